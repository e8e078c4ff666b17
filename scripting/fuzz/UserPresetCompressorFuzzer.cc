// Fuzzes the user-preset expansion: size limits before zstd runs, the bounded tree reader
// after it, and a failed expansion leaving the target tree untouched.

#include "scripting_base/support/UserPresetCompressor.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static quor::UserPresetCompressor compressor;

    const juce::MemoryBlock frame (data, size);
    juce::ValueTree tree ("Unchanged");

    if (compressor.expand (frame, tree).failed() && ! tree.hasType ("Unchanged"))
        __builtin_trap();

    return 0;
}
