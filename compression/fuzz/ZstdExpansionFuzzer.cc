// Fuzzes zstd expansion into each value kind, with and without a dictionary, and the input
// stream: memory follows the frame's real content, never its claimed size, and no expansion
// hands out more than its caller's cap (a small one here, so that inputs reach it).

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "compression/zstd/ZstdInputStream.h"
#include "compression/fuzz/DecoderFuzzFlags.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr size_t cap = 1 << 20;
    const juce::MemoryBlock frame (data, size);

    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> plain;
    zstd::ZCompressor<quor::SampleMapDictionaryProvider> withDictionary;

    juce::MemoryBlock block;
    juce::String text;
    juce::ValueTree tree;

    if (plain.expand (frame, block, cap).wasOk() && block.getSize() > cap)
        __builtin_trap();

    plain.expand (frame, text, cap);
    plain.expand (frame, tree);
    withDictionary.expand (frame, tree, cap);

    auto inplace = frame;

    if (plain.expandInplace (inplace, cap).wasOk() && inplace.getSize() > cap)
        __builtin_trap();

    try
    {
        zstd::ZstdInputStream in (new juce::MemoryInputStream (frame, false), (juce::int64) cap);
        juce::MemoryBlock all;
        in.readIntoMemoryBlock (all);

        if (all.getSize() > cap)
            __builtin_trap();
    }
    catch (const juce::String&) {} // damaged data or the cap: the stream's refusals

    return 0;
}
