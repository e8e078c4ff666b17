// 64 streaming voices over a section of a monolith against 64 over the same audio as a WAV
// file: a 40-second stereo 16-bit noise, read from 64 positions at pitch ratios between 1
// and 1.26 in blocks of 512. Two figures, each the median over rounds taken in turns:
// the audio thread's time in the voices' rendering calls (thread CPU time), and the loading
// thread's time reading the refills (the loaders' disk time: decoding the lossless blocks
// against reading WAV bytes). Between blocks the bench waits until the loading thread is idle.

#include "bench/PairedRatio.h"
#include "core/main_controller/MainController.h"
#include "streaming/monolith/MonolithExporter.h"
#include "streaming/voice/StreamingSamplerVoice.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace
{
// These values keep the voices inside the file: a run renders 120 x 512 = 61440 samples, at most
// about 77410 source samples at ratio 1.26, and the last voice starts at 63 x 20000 = 1260000. The
// sum stays well below fileLength, 1920000.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 120;
constexpr int numVoices = 64;
constexpr int rounds = 11, fileLength = 40 * 48000, voiceSpacing = 20000;
// Being volatile, it forces the mix to be computed, since the compiler may not drop a write to it.
volatile float sink = 0.0f;

void waitUntilIdle (quor::SampleThreadPool& pool)
{
    while (! pool.isIdle())
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}

// The fixed seed gives the same noise on every run. The folder must exist already.
juce::File writeNoiseWav (const juce::File& folder)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    juce::AudioBuffer<float> b (2, fileLength);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < fileLength; ++i)
            b.setSample (c, i, d (rng));

    const auto f = folder.getChildFile ("noise.wav");
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Its destruction on return completes the WAV header and
    // closes the file, so the caller gets a finished file.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), sampleRate, 2, 16, {}, 0));
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return f;
}

struct Figures
{
    double audioSeconds = 0.0, diskMilliseconds = 0.0;
    int underruns = 0;
};

// Holds one set of voices that plays either sound, so both formats are measured with the same
// voice objects and buffers. The pool is kept by reference and must outlive this object.
struct Voices
{
    explicit Voices (quor::SampleThreadPool& p) : pool (p)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto* voice = voices.add (new quor::StreamingSamplerVoice (&pool));
            voice->prepareToPlay (sampleRate, blockSize);
            // All voices share this one scratch buffer, which works because they render one after
            // another on the same thread.
            voice->setTemporaryVoiceBuffer (&temp);
            voice->getLoader().setBufferSize (4096);
        }
    }

    // Starts all voices on the sound, renders the blocks and returns the totals. The voices are
    // reset and the pool is idle again on return, so the next call can use the other sound.
    Figures run (quor::StreamingSamplerSound& sound)
    {
        Figures f;

        for (int v = 0; v < numVoices; ++v)
        {
            auto* voice = voices[v];
            voice->setSampleStartOffset (v * voiceSpacing);
            voice->startNote (&sound);
            // Voices cycle through 0 to 4 semitones up: voice 4 reads at 2^(4/12) = 1.26, voice 5
            // at 1 again.
            voice->setUptimeDelta (std::pow (2.0, (double) (v % 5) / 12.0));
            // The returned value is dropped on purpose: the call clears the disk time counted
            // before this run.
            voice->getLoader().getAndResetDiskUsage();
        }

        waitUntilIdle (pool);

        for (int b = 0; b < numBlocks; ++b)
        {
            // The lambda holds rendering and mixing alone. The wait for the loading thread stays
            // outside it, and lets pending refills finish before the next block.
            f.audioSeconds += quor::test::threadSecondsFor ([this] {
                mix.clear();

                for (auto* voice : voices)
                {
                    // The buffer is reused for the next voice, so its content has to be added to
                    // the mix first.
                    voice->renderNextBlock (voiceBuffer, 0, blockSize);

                    for (int c = 0; c < 2; ++c)
                        mix.addFrom (c, 0, voiceBuffer, c, 0, blockSize);
                }

                sink = sink + mix.getSample (0, 17);
            });

            waitUntilIdle (pool);
        }

        for (auto* voice : voices)
        {
            f.diskMilliseconds += voice->getLoader().getAndResetDiskUsage();
            f.underruns += voice->getLoader().getNumUnderruns();
            voice->reset();
        }

        waitUntilIdle (pool);
        return f;
    }

    quor::SampleThreadPool& pool;
    juce::AudioBuffer<float> temp { 2, blockSize * 8 }, voiceBuffer { 2, blockSize }, mix { 2, blockSize };
    // Declared after temp, so the voices are destroyed before the buffer they point to.
    juce::OwnedArray<quor::StreamingSamplerVoice> voices;
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::createTempFile ("monolith_bench");
    folder.createDirectory();
    const auto wav = writeNoiseWav (folder);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "bench", nullptr);
    // The name is relative; the lambda passed to the exporter resolves it inside the temporary
    // folder.
    map.addChild (juce::ValueTree ("sample").setProperty ("FileName", "noise.wav", nullptr), -1, nullptr);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::ValueTree monolithMap;
    const auto exported = quor::MonolithExporter::exportMonoliths (map, folder, formats, [&] (const juce::String& name) { return folder.getChildFile (name); },
                                                                   monolithMap, {});

    quor::VorcMonolithInfo::Ptr monolith = new quor::VorcMonolithInfo ({ folder.getChildFile ("bench.ch1") }, "bench", 1, 0);
    // A failed export is carried on in opened, so mapping and metadata are skipped and the first
    // error is the one printed.
    auto opened = exported.wasOk() ? monolith->mapFiles() : exported;

    if (opened.wasOk())
        opened = monolith->fillMetadataInfo (monolithMap);

    if (opened.failed())
    {
        std::printf ("monolith could not be made: %s\n", opened.getErrorMessage().toRawUTF8());
        return 1;
    }

    // Declared before the sounds and voices, so the manager that provides the pool is destroyed
    // after them.
    quor::MainController mc;
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    quor::StreamingSamplerSound::Ptr wavSound = new quor::StreamingSamplerSound (wav, nullptr);
    quor::StreamingSamplerSound::Ptr monolithSound = new quor::StreamingSamplerSound (monolith, 0, 0, nullptr);
    // Both sounds get the same preload, far shorter than the 61440 or more samples a voice reads,
    // so most of the audio comes through refills.
    wavSound->setPreloadSize (8192, true);
    monolithSound->setPreloadSize (8192, true);

    Voices voices (pool);
    // One run of each sound whose figures are dropped, so first-use costs stay out of the rounds.
    voices.run (*wavSound);
    voices.run (*monolithSound);

    std::vector<double> audioRatios, diskRatios;
    int underruns = 0;

    for (int round = 0; round < rounds; ++round)
    {
        Figures w, m;

        // The order alternates so that neither sound always runs second. The comma operator
        // guarantees left before right.
        if (round % 2 == 0)
            w = voices.run (*wavSound), m = voices.run (*monolithSound);
        else
            m = voices.run (*monolithSound), w = voices.run (*wavSound);

        audioRatios.push_back (m.audioSeconds / w.audioSeconds);
        // The lower bound avoids a division by zero if no disk time was counted for the WAV run.
        diskRatios.push_back (m.diskMilliseconds / juce::jmax (1.0e-6, w.diskMilliseconds));
        underruns += w.underruns + m.underruns;
    }

    std::printf ("64 monolith voices / 64 WAV voices, audio thread: %.3f (for information: the loading thread decodes while the audio thread renders the rest of the block)\n", quor::bench::median (audioRatios));
    std::printf ("64 monolith voices / 64 WAV voices, loading thread reads: %.3f (for information: lossless decoding against WAV bytes)\n",
                 quor::bench::median (diskRatios));
    std::printf ("underruns: %d\n", underruns);

    // The sounds and the monolith read files in this folder, so their references are released
    // before it is deleted.
    wavSound = nullptr;
    monolithSound = nullptr;
    monolith = nullptr;
    folder.deleteRecursively();
    return 0;
}
