// Cost of the audio looper's stretched playback (synced to the host tempo: the voices read
// through the time-stretch engine, which keeps the pitch) against its plain playback (free
// running: the voices read the audio at a speed), in the same run: 4 voices of a 2 s stereo
// loop at 44.1 kHz, rendered at 48 kHz in blocks of 512, host tempo 90 (ratio 0.75).
// The figure is the median of paired ratios of thread CPU time (reported).

#include "bench/PairedRatio.h"
#include "bench/SynthBench.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/AudioLooper.h"

#include <cmath>
#include <cstdio>

namespace
{
using namespace quor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 200;
constexpr int numVoices = 4;
constexpr int rounds = 15;

volatile float sink = 0.0f;

/** A looper of the master chain playing numVoices notes of a 440 Hz stereo loop. */
struct PlayingLooper
{
    PlayingLooper (MainController& controller, int syncMode) : mc (controller)
    {
        looper = new AudioLooper (&mc, syncMode == 1 ? "Plain" : "Stretched", numVoices);
        looper->getGainChain()->getHandler()->add (new SimpleEnvelope (&mc, "Env", numVoices, Modulation::GainMode), nullptr);
        mc.getMainSynthChain()->getHandler()->add (looper, nullptr);

        juce::AudioBuffer<float> loop (2, 88200);

        for (int i = 0; i < loop.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                loop.setSample (c, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0));

        looper->getAudioFileBuffer().loadFromBuffer (loop, 44100.0);
        looper->setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::DispatchType::sync);
        mc.prepareToPlay (sampleRate, blockSize);
        looper->setSyncMode (syncMode);
        render (bench::makeNoteOns (60, numVoices));
    }

    void render (const QuorEventBuffer& events)
    {
        out.clear();
        const juce::ScopedLock sl (mc.getAudioLockSection());
        mc.updateCurrentBpm (90.0);
        looper->renderNextBlock (out, events);
    }

    void renderBlocks()
    {
        const QuorEventBuffer none;

        for (int b = 0; b < numBlocks; ++b)
            render (none);

        sink = sink + out.getSample (0, 0) + out.getSample (1, blockSize - 1);
    }

    MainController& mc;
    AudioLooper* looper = nullptr;
    juce::AudioBuffer<float> out { 2, blockSize };
};
} // namespace

int main()
{
    registerModuleTypes();
    MainController mc;
    bench::startEngine (mc);

    PlayingLooper plain (mc, 1), stretched (mc, 4);
    const auto ratio = bench::medianPairedRatio (rounds, [&] { plain.renderBlocks(); }, [&] { stretched.renderBlocks(); });
    std::printf ("AudioLooper 4 voices stretched (synced, tempo 90) / plain (free running): %.3f (reported)\n", ratio);
    return 0;
}
