// Feeds any bytes to the monolith reader: the first 18 bytes are the sample's place in the
// map (offset and length in frames, little-endian 64-bit, then the split index and the split
// count), the rest is the ".ch1" file. Mapping, the metadata check and the section reads must
// refuse or read them without reading outside the file.

#include "streaming/monolith/VorcMonolithInfo.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/UniqueFolder.h"

namespace
{
juce::int64 readLE64 (const uint8_t* d)
{
    juce::uint64 v = 0;

    for (int i = 0; i < 8; ++i)
        v |= (juce::uint64) d[i] << (8 * i);

    return (juce::int64) v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr size_t placeSize = 18;

    if (size < placeSize)
        return 0;

    static const quor::ScopedUniqueFolder own ("quor-monolith-fuzz"); // this process's, removed when it ends
    const auto& folder = own.get();

    const int numSplits = data[17] % 3;
    const auto file = folder.getChildFile ("m.ch1"); // one position: "ch1" with or without splits
    file.replaceWithData (data + placeSize, size - placeSize);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "m", nullptr);
    map.setProperty ("SaveMode", 2, nullptr);

    if (numSplits > 0)
        map.setProperty ("MonolithSplitAmount", 1, nullptr);

    juce::ValueTree sample ("sample");
    sample.setProperty ("FileName", "s.wav", nullptr);
    sample.setProperty ("MonolithOffset", readLE64 (data), nullptr);
    sample.setProperty ("MonolithLength", readLE64 (data + 8), nullptr);
    sample.setProperty ("MonolithSplitIndex", (int) data[16] % 4, nullptr);
    map.addChild (sample, -1, nullptr);

    {
        quor::VorcMonolithInfo::FileReference reference (map);
        reference.addSearchFolder (folder);
        juce::Array<juce::File> files;

        if (reference.findFiles (files).failed())
            return 0;

        quor::VorcMonolithInfo::Ptr info = new quor::VorcMonolithInfo (files, reference.getId(), reference.getNumChannels(), reference.getNumSplits());

        if (info->mapFiles().failed() || info->fillMetadataInfo (map).failed())
            return 0;

        auto reader = info->createMonolithReader (0, 0);

        if (reader == nullptr)
            return 0;

        // Bounded work per input: the section's first and last 8192 frames and one past it.
        juce::AudioBuffer<float> buffer (2, 8192);
        const auto length = reader->lengthInSamples;
        reader->read (&buffer, 0, 8192, 0, true, true);
        reader->read (&buffer, 0, 8192, juce::jmax ((juce::int64) 0, length - 8192), true, true);
        reader->read (&buffer, 0, 16, length, true, true);
    }

    return 0;
}
