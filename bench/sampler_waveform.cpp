// The sampler sound waveform of a 10-minute sample at 1200 x 300 (the sound's reader handed to
// the thumbnail, its paths computed and the display with its areas painted into an image)
// against juce::AudioThumbnail of the same file (read through a reader of the same format,
// fed block by block and drawn into an image of the same size), as the median of paired
// thread-CPU-time ratios. The thumbnail computes on the calling thread for the measurement,
// so no work escapes to its worker.

#include "bench/BenchArguments.h"
#include "bench/PairedRatio.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "frontend/panels/SamplerSoundWaveform.h"
#include "modules/ModuleTypes.h"
#include "modules/sampler/SampleMap.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <climits>
#include <iostream>

namespace
{
// Both sides work on the same 10-minute stereo signal: 44100 x 600 = 26,460,000 samples per
// channel, or 22,050 samples behind each of the 1200 pixel columns.
constexpr double sampleRate = 44100.0;
constexpr int width = 1200, height = 300;
constexpr int minutes = 10;

// Fills the file block by block through one reused buffer, so the whole signal is not held in
// memory. The writer is destroyed on return, which completes the WAV before the caller opens it.
juce::File writeLongFile (const juce::File& f)
{
    const int total = (int) (minutes * 60 * sampleRate);
    juce::WavAudioFormat wav;
    // A juce::FileOutputStream on an existing file starts at its end, so an old file has to go
    // first.
    f.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), sampleRate, 2, 16, {}, 0));
    juce::AudioBuffer<float> block (2, 65536);
    // The fixed seed gives the same noise, and so the same file, on every run.
    juce::Random r (7);

    for (int pos = 0; pos < total; pos += block.getNumSamples())
    {
        // The total is no multiple of the block: 403 full blocks make 26,411,008 samples and the
        // last one writes the remaining 48,992.
        const int n = juce::jmin (block.getNumSamples(), total - pos);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, 0.4f * std::sin ((float) (pos + i) * 0.002f) * (0.6f + 0.4f * r.nextFloat()));

        w->writeFromAudioSampleBuffer (block, 0, n);
    }

    return f;
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    // Components and images need JUCE's GUI set up. Declared before them, it is also torn down
    // after them.
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 5, 3);
    quor::registerModuleTypes();

    const auto folder = juce::File::createTempFile ("sampler_waveform_bench");
    folder.createDirectory();
    const auto file = writeLongFile (folder.getChildFile ("long.wav"));

    quor::MainController mc;
    quor::ModulatorSynthChainFactoryType factory (4, mc.getMainSynthChain());
    std::unique_ptr<quor::Processor> p (factory.createProcessor (factory.getProcessorTypeIndex (quor::ModulatorSampler::typeId), "Sampler"));
    // Borrowed from p, which stays the owner.
    auto* sampler = dynamic_cast<quor::ModulatorSampler*> (p.get());

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Bench", nullptr);
    juce::ValueTree s ("sample");
    s.setProperty ("FileName", file.getFullPathName(), nullptr);
    // The first element spells out its type so that the list's type can be deduced; the others
    // convert to it. One sample covers all keys and velocities, and its loop from 1,000,000 to
    // 20,000,000 lies inside the 26,460,000 samples.
    for (auto [id, v] : { std::pair<const char*, int> { "Root", 60 }, { "LoKey", 0 }, { "HiKey", 127 }, { "LoVel", 0 }, { "HiVel", 127 },
                          { "LoopEnabled", 1 }, { "LoopStart", 1000000 }, { "LoopEnd", 20000000 } })
        s.setProperty (id, v, nullptr);
    map.addChild (s, -1, nullptr);
    sampler->getSampleMap()->loadUnsavedValueTree (map);
    auto* sound = sampler->getSampleMap()->getSound (0);

    if (sound == nullptr)
    {
        std::cout << "the sampler did not load the 10-minute sample\n";
        return 1;
    }

    // The images share format and size and are made once outside the timing, so allocating them
    // weighs on neither side.
    juce::Image ours (juce::Image::ARGB, width, height, true), theirs (juce::Image::ARGB, width, height, true);

    // Builds the component anew in each run, so set-up, computing and painting all count.
    auto samplerWaveform = [&]
    {
        quor::SamplerSoundWaveform w (sampler);
        w.setSize (width, height);
        auto o = w.getThumbnail()->getRenderOptions();
        // Set before the sound is handed over: work done on another thread would be missing from
        // the calling thread's CPU time and make the ratio too low.
        o.multithreadThreshold = INT_MAX;
        w.getThumbnail()->setRenderOptions (o);
        w.setSoundToDisplay (sound);
        juce::Graphics g (ours);
        // Paints the children as well, without a window on screen.
        w.paintEntireComponent (g, false);
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Reader, cache and thumbnail are local to the run, so no result of an earlier round can be
    // reused.
    auto juceThumbnail = [&]
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioThumbnailCache cache (1);
        // One thumbnail point per 512 samples gives about 43 points per pixel column (22,050 /
        // 512).
        juce::AudioThumbnail th (512, formats, cache);
        // The thumbnail has to know channels, rate and length before it takes blocks.
        th.reset ((int) reader->numChannels, reader->sampleRate, reader->lengthInSamples);
        juce::AudioBuffer<float> block ((int) reader->numChannels, 65536);

        for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += block.getNumSamples())
        {
            const int n = (int) juce::jmin ((juce::int64) block.getNumSamples(), reader->lengthInSamples - pos);
            reader->read (&block, 0, n, pos, true, true);
            th.addBlock (pos, block, 0, n);
        }

        juce::Graphics g (theirs);
        g.fillAll (juce::Colour (0xff383838));
        th.drawChannels (g, { 0, 0, width, height }, 0.0, th.getTotalLength(), 1.0f);
    };

    // The baseline goes first and the measured side second; the result is the second's time over
    // the first's.
    const auto ratio = quor::bench::medianPairedRatio (rounds, juceThumbnail, samplerWaveform);

    std::cout << "sampler sound waveform, " << minutes << " min stereo at 44.1 kHz onto " << width << " x " << height << " px\n"
              << "  ratio to juce::AudioThumbnail of the same file (read + addBlock + drawChannels): " << ratio << " (target <= 1.5)\n";

    // The sampler goes before the folder, so that a file it holds open does not hinder the
    // deletion. The sampler and sound pointers are invalid from here on.
    p = nullptr;
    folder.deleteRecursively();
    return 0;
}
