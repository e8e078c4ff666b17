// Fuzzes what pool data and project folders feed the pools: a whole pool file (header and
// chunks), single chunks read as audio, image, sample map or MIDI file, and a sample-map
// file of a project folder. The first byte chooses. Audio decodes within a small budget
// (16 MB) so that inputs reach it; no decode may pass it.

#include "compression/pools/PoolCollection.h"
#include "compression/pools/PoolContent.h"
#include "compression/fuzz/DecoderFuzzFlags.h"

namespace
{
struct NoFolders : public quor::FileHandlerBase
{
    juce::File getSubDirectory (int) const override { return {}; }
};

struct NoHost : public quor::PoolHost
{
    const quor::FileHandlerBase& getProjectFileHandler() const override { return folders; }
    const quor::FileHandlerBase* getExpansionFileHandler (const juce::String&) const override { return nullptr; }
    juce::StringArray getExpansionNames() const override { return {}; }
    void logMessage (const juce::String&) override {}
    int getDeviceType() const override { return 0; }
    NoFolders folders;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    static juce::ScopedJuceInitialiser_GUI* const gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);

    const auto kind = data[0] % 6;
    auto chunk = std::make_unique<juce::MemoryInputStream> (data + 1, size - 1, false);
    const quor::PoolBase::DataProvider::Compressor compressor;
    juce::var info;

    switch (kind)
    {
        case 0:
        {
            static juce::AudioFormatManager* const formats = []
            {
                auto* m = new juce::AudioFormatManager();
                m->registerBasicFormats();
                return m;
            }();

            constexpr juce::int64 budget = 16 * 1024 * 1024;
            juce::AudioBuffer<float> buffer;
            compressor.read (std::move (chunk), buffer, *formats, info, budget);

            if ((juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * 4 > budget)
                __builtin_trap();

            break;
        }

        case 1:
        {
            juce::Image image;
            compressor.read (std::move (chunk), image, 1, info);
            juce::ImageCache::releaseUnusedImages();
            break;
        }

        case 2:
        {
            juce::ValueTree tree;
            compressor.read (std::move (chunk), tree);
            break;
        }

        case 4:
        {
            juce::MidiFile midi;
            compressor.read (std::move (chunk), midi);

            // What was read must copy: JUCE's copy matches note pairs again.
            const juce::MidiFile copy (midi);
            juce::ignoreUnused (copy);
            break;
        }

        case 5:
        {
            static juce::AudioFormatManager* const noFormats = new juce::AudioFormatManager();
            juce::ValueTree tree;
            const quor::pool_content::DecodeContext context { compressor, *noFormats, 1, false, 0 };
            quor::pool_content::decode (std::move (chunk), tree, info, context);
            break;
        }

        default:
        {
            static NoHost* const host = new NoHost();
            quor::PoolCollection pools (*host, host->folders, false);
            auto& maps = pools.getSampleMapPool();

            if (maps.getDataProvider().restorePool (chunk.release()).wasOk())
                maps.loadAllEmbeddedEntries();

            break;
        }
    }

    return 0;
}
