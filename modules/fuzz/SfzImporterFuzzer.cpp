// Any bytes as an SFZ file's bytes through the importer, as every caller's file is read (the
// importer's own byte entry point: plain UTF-8, other text converted, malformed UTF-8 shown
// with replacement characters): every outcome is a tree or a parsing error. The same bytes as
// a project's sample-map file are read as the pool reads one. The entries of either map are
// then built as a sample set builds them (XYZSampleMapProvider::applySampleProperties) on one
// short stereo file: keys and velocities stay notes, the audio stays inside the file's
// samples and finite, the loop inside the audio, the copies within the set's limit.
#include "compression/pools/PoolContent.h"
#include "modules/sampler/SfzImporter.h"
#include "modules/sampler/XYZSampleMapProvider.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/UniqueFolder.h"

#include <cmath>

namespace
{
using Reference = quor::MultiChannelAudioBuffer::SampleReference;

/** The file every entry plays: 300 stereo samples of a falling ramp. */
Reference::Ptr sharedAudio()
{
    Reference::Ptr r (new Reference (true, "ramp.wav"));
    r->sampleRate = 44100.0;
    r->buffer.setSize (2, 300);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            r->buffer.setSample (c, i, 1.0f - (float) i / 300.0f);

    return r;
}

void buildEntries (const juce::ValueTree& map)
{
    static const auto shared = sharedAudio();
    auto copiesLeft = quor::XYZSampleMapProvider::maxCopiedSamplesPerSet;

    for (const auto& sample : map)
    {
        if (! sample.hasType ("sample"))
            continue;

        quor::MultiChannelAudioBuffer::XYZItem item;
        quor::MultiChannelAudioBuffer::SampleReference::Ptr data;

        // A set whose copies pass the limit is refused with a text, as buildSampleSet refuses it.
        try
        {
            data = quor::XYZSampleMapProvider::applySampleProperties (sample, shared, item, copiesLeft);
        }
        catch (const juce::String& refusal)
        {
            if (refusal.isEmpty() || copiesLeft < 0)
                __builtin_trap();

            return;
        }

        if (data == nullptr || item.keyRange.getStart() < 0 || item.keyRange.getEnd() > 128 || item.veloRange.getStart() < 0
            || item.veloRange.getEnd() > 128 || ! std::isfinite (item.root))
            __builtin_trap();

        const auto& b = data->buffer;

        if (b.getNumSamples() > shared->buffer.getNumSamples() || b.getNumChannels() < 1 || b.getNumChannels() > 2
            || data->loopRange.getStart() < 0 || data->loopRange.getEnd() > b.getNumSamples())
            __builtin_trap();

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        // A file that does not exist in a folder of this process's own: a sample or include the
        // text names resolves there, never to another program's files.
        static const quor::ScopedUniqueFolder own ("quor-sfz-fuzz");
        quor::SfzImporter importer (own.getChildFile ("instrument.sfz"));
        const auto map = importer.importSfzBytes (data, size);

        if (! map.hasType ("samplemap") || (int) map["RRGroupAmount"] < 1)
            __builtin_trap();

        buildEntries (map);
    }
    catch (const quor::SfzImporter::SfzParsingError& e)
    {
        if (e.message.isEmpty())
            __builtin_trap();
    }

    static const quor::PoolBase::DataProvider::Compressor compressor;
    static juce::AudioFormatManager* const noFormats = new juce::AudioFormatManager();
    const quor::pool_content::DecodeContext context { compressor, *noFormats, 1, false, 0 };
    juce::ValueTree map;
    juce::var info;

    if (quor::pool_content::decode (std::make_unique<juce::MemoryInputStream> (data, size, false), map, info, context).wasOk())
        buildEntries (map);

    return 0;
}
