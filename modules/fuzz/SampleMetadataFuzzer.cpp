// Any bytes as a WAV or AIFF file: the shared chunk check, then (when it passes) the format's
// reader and the metadata tree, as parseSampleFile runs them.
#include "tools/audio/AudioChunkCheck.h"
#include "modules/sampler/SampleMetadata.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream check (data, size, false);
    quor::AudioChunkCheck::Layout layout;

    if (quor::AudioChunkCheck::check (check, layout).failed())
        return 0;

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    for (juce::AudioFormat* format : { (juce::AudioFormat*) &wav, (juce::AudioFormat*) &aiff })
    {
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new juce::MemoryInputStream (data, size, false), true));

        if (reader != nullptr)
        {
            const auto tree = quor::sample_metadata::createSampleMetadataTree (reader->metadataValues);

            if (! tree.hasType ("Metadata") || tree.getNumProperties() > 8)
                __builtin_trap();
        }
    }

    return 0;
}
