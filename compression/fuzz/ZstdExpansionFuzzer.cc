// Fuzzes zstd expansion into each value kind, with and without a dictionary:
// memory follows the frame's real content, never its claimed size.

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock frame (data, size);

    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> plain;
    zstd::ZCompressor<quor::SampleMapDictionaryProvider> withDictionary;

    juce::MemoryBlock block;
    juce::String text;
    juce::ValueTree tree;

    plain.expand (frame, block);
    plain.expand (frame, text);
    plain.expand (frame, tree);
    withDictionary.expand (frame, tree);
    return 0;
}
