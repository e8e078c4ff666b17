// Fuzzes what pool data feeds the pools: a whole pool file (header and chunks),
// and single chunks read as audio, image, sample map or MIDI file. The first byte
// chooses.

#include "compression/pools/PoolCollection.h"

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

    const auto kind = data[0] % 5;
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

            juce::AudioBuffer<float> buffer;
            compressor.read (std::move (chunk), buffer, *formats, info, quor::PoolAudioDecoder::maxDecodedBytesPerPool);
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
