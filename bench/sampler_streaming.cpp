// Cost on the audio thread of 64 streaming voices against 64 bare interpolating reads of the
// same audio held in memory. Both read a 40-second stereo float file from 64 positions at
// pitch ratios between 1 and 1.26 in blocks of 512, interpolate linearly and add into a mix.
// The streaming voices read their preload and the two buffers the loading thread refills;
// between blocks the bench waits until the loading thread is idle (the baseline pauses as
// long), and only the rendering calls are timed (the thread CPU time of the audio thread).
// A second figure runs the whole sampler module (64 voices with the default envelope, gains
// and the synth's summing) against the same baseline, for information. BENCH_WHOLE=1 holds
// the whole sample in memory instead: what the voices cost without streaming.

#include "bench/PairedRatio.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/sampler/ModulatorSampler.h"
#include "modules/sampler/ModulatorSamplerVoice.h"

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 120;
constexpr int numVoices = 64;
constexpr int rounds = 15;
constexpr int fileLength = 40 * 48000;
constexpr int voiceSpacing = 20000;

volatile float sink = 0.0f;

double ratioOfVoice (int v) { return std::pow (2.0, (double) (v % 5) / 12.0); }

juce::AudioBuffer<float> makeNoise()
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    juce::AudioBuffer<float> b (2, fileLength);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < fileLength; ++i)
            b.setSample (c, i, d (rng));

    return b;
}

juce::File writeFile (const juce::AudioBuffer<float>& audio)
{
    auto f = juce::File::createTempFile (".wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), sampleRate, 2, 32, {}, 0));
    w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return f;
}

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** The median over rounds of the measured time over the baseline's, both the thread time of
    their rendering calls only (what they return), in turns, after one run of each. */
template <typename Baseline, typename Measured>
double medianRatio (Baseline& baseline, Measured&& measured)
{
    baseline();
    measured();
    std::vector<double> ratios;

    for (int round = 0; round < rounds; ++round)
    {
        double tb, tm;

        if (round % 2 == 0)
            tb = baseline(), tm = measured();
        else
            tm = measured(), tb = baseline();

        ratios.push_back (tm / tb);
    }

    return quor::bench::median (ratios);
}

/** The pause between two blocks of the baseline, as long as the streaming side's wait for
    the loading thread usually is: both render every block after the same kind of pause
    (a real audio callback is paced too), so neither runs with caches kept hot by the other. */
void pauseBetweenBlocks()
{
    std::this_thread::sleep_for (std::chrono::microseconds (50));
}

void waitUntilIdle (quor::SampleThreadPool& pool)
{
    while (! pool.isIdle())
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}

void consume (const juce::AudioBuffer<float>& b)
{
    sink = sink + b.getSample (0, 17) + b.getSample (1, blockSize - 1);
}

/** 64 linear interpolations from memory, each into a voice buffer added into the mix. */
struct BareReads
{
    explicit BareReads (const juce::AudioBuffer<float>& a) : audio (a) {}

    double operator()()
    {
        std::vector<double> positions ((size_t) numVoices);

        for (int v = 0; v < numVoices; ++v)
            positions[(size_t) v] = (double) (v * voiceSpacing);

        double seconds = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto t0 = threadSeconds();
            mix.clear();

            for (int v = 0; v < numVoices; ++v)
            {
                const auto delta = ratioOfVoice (v);
                auto p = positions[(size_t) v];
                const auto* l = audio.getReadPointer (0);
                const auto* r = audio.getReadPointer (1);
                auto* outL = voice.getWritePointer (0);
                auto* outR = voice.getWritePointer (1);

                for (int i = 0; i < blockSize; ++i)
                {
                    const int index = (int) p;
                    const auto alpha = (float) (p - (double) index);
                    outL[i] = l[index] + alpha * (l[index + 1] - l[index]);
                    outR[i] = r[index] + alpha * (r[index + 1] - r[index]);
                    p += delta;
                }

                positions[(size_t) v] = p;

                for (int c = 0; c < 2; ++c)
                    mix.addFrom (c, 0, voice, c, 0, blockSize);
            }

            consume (mix);
            seconds += threadSeconds() - t0;
            pauseBetweenBlocks();
        }

        return seconds;
    }

    const juce::AudioBuffer<float>& audio;
    juce::AudioBuffer<float> voice { 2, blockSize }, mix { 2, blockSize };
};

double streamingVoicesRatio (quor::MainController& mc, const juce::File& file, BareReads& baseline, int& underruns)
{
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    quor::StreamingSamplerSound::Ptr sound = new quor::StreamingSamplerSound (file, nullptr);
    sound->setPreloadSize (std::getenv ("BENCH_WHOLE") != nullptr ? -1 : 8192, true);

    juce::AudioBuffer<float> temp (2, blockSize * 8), voiceBuffer (2, blockSize), mix (2, blockSize);
    juce::OwnedArray<quor::StreamingSamplerVoice> voices;

    for (int v = 0; v < numVoices; ++v)
    {
        auto* voice = voices.add (new quor::StreamingSamplerVoice (&pool));
        voice->prepareToPlay (sampleRate, blockSize);
        voice->setTemporaryVoiceBuffer (&temp);
        voice->getLoader().setBufferSize (4096);
    }

    auto measured = [&]
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto* voice = voices[v];
            voice->setSampleStartOffset (v * voiceSpacing);
            voice->startNote (sound.get());
            voice->setUptimeDelta (ratioOfVoice (v));
        }

        waitUntilIdle (pool);
        double seconds = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto t0 = threadSeconds();
            mix.clear();

            for (auto* voice : voices)
            {
                voice->renderNextBlock (voiceBuffer, 0, blockSize);

                for (int c = 0; c < 2; ++c)
                    mix.addFrom (c, 0, voiceBuffer, c, 0, blockSize);
            }

            consume (mix);
            seconds += threadSeconds() - t0;
            waitUntilIdle (pool);
        }

        return seconds;
    };

    const auto ratio = medianRatio (baseline, measured);

    for (auto* voice : voices)
        underruns += voice->getLoader().getNumUnderruns();

    for (auto* voice : voices)
        voice->reset();

    waitUntilIdle (pool);
    return ratio;
}

double samplerModuleRatio (quor::MainController& mc, const juce::File& file, BareReads& baseline, int& underruns)
{
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    quor::ModulatorSynthChainFactoryType factory (numVoices, mc.getMainSynthChain());
    std::unique_ptr<quor::ModulatorSampler> sampler (dynamic_cast<quor::ModulatorSampler*> (
        factory.createProcessor (factory.getProcessorTypeIndex (quor::ModulatorSampler::typeId), "Sampler")));
    sampler->getGainChain()->getHandler()->getProcessor (0)->setAttribute (quor::SimpleEnvelope::Attack, 0.0f, quor::dispatch::DispatchType::dontDispatch);
    sampler->setAttributeDirect (quor::ModulatorSampler::SamplerRepeatMode, (float) quor::ModulatorSampler::PlayOver);

    juce::ValueTree map ("samplemap");
    juce::ValueTree sample ("sample");
    sample.setProperty ("FileName", file.getFullPathName(), nullptr);
    sample.setProperty ("Root", 60, nullptr);
    sample.setProperty ("LoKey", 0, nullptr);
    sample.setProperty ("HiKey", 127, nullptr);
    sample.setProperty ("HiVel", 127, nullptr);
    sample.setProperty ("SampleStartMod", 65535, nullptr);
    map.addChild (sample, -1, nullptr);
    sampler->getSampleMap()->loadUnsavedValueTree (map);
    sampler->prepareToPlay (sampleRate, blockSize);

    std::thread ([&mc] {
        auto& k = mc.getKillStateHandler();
        k.advanceKillState();
        k.endOfBlock();
    }).join();

    juce::AudioBuffer<float> out (2, blockSize);

    auto measured = [&]
    {
        double seconds = 0.0;

        {
            // Every voice starts at its own offset (an event's start offset in samples).
            quor::QuorEventBuffer events;

            for (int v = 0; v < numVoices; ++v)
            {
                quor::QuorEvent on (quor::QuorEvent::Type::NoteOn, 60 + v % 5, 100, 1);
                on.setStartOffset ((juce::uint16) juce::jmin (65535, v * voiceSpacing / 20));
                events.addEvent (on);
            }

            out.clear();
            const auto t0 = threadSeconds();
            const juce::ScopedLock sl (mc.getAudioLockSection());
            sampler->renderNextBlock (out, events);
            seconds += threadSeconds() - t0;
        }

        waitUntilIdle (pool);

        for (int b = 1; b < numBlocks; ++b)
        {
            out.clear();
            quor::QuorEventBuffer none;
            const auto t0 = threadSeconds();
            {
                const juce::ScopedLock sl (mc.getAudioLockSection());
                sampler->renderNextBlock (out, none);
            }
            consume (out);
            seconds += threadSeconds() - t0;
            waitUntilIdle (pool);
        }

        const juce::ScopedLock sl (mc.getAudioLockSection());

        for (int i = 0; i < numVoices; ++i)
            if (auto* v = sampler->getSamplerVoice (i); v->isVoiceActiveFlag())
                v->clearVoiceState();

        return seconds;
    };

    const auto ratio = medianRatio (baseline, measured);

    for (int i = 0; i < numVoices; ++i)
        underruns += sampler->getSamplerVoice (i)->getWrappedVoice().getLoader().getNumUnderruns();

    sampler.reset();
    waitUntilIdle (pool);
    return ratio;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    quor::registerModuleTypes();

    const auto audio = makeNoise();
    const auto file = writeFile (audio);

    BareReads baseline (audio);
    int underruns = 0;

    {
        quor::MainController mc;
        const auto voices = streamingVoicesRatio (mc, file, baseline, underruns);
        std::printf ("64 streaming voices / 64 bare interpolating reads from memory: %.3f (target at most 1.5)\n", voices);
        std::printf ("underruns of the streaming voices: %d\n", underruns);
    }

    {
        quor::MainController mc;
        const auto module = samplerModuleRatio (mc, file, baseline, underruns);
        std::printf ("sampler module, 64 voices / 64 bare interpolating reads from memory: %.3f (for information)\n", module);
    }

    std::printf ("underruns: %d\n", underruns);
    file.deleteFile();
    return 0;
}
