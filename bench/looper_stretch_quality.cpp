// The looper voice's stretched playback against Rubber Band's fine engine (real-time mode,
// Debian's librubberband), in one run: a 2 s stereo loop at 44.1 kHz (a 440 Hz sine, and a
// speech-like tone: 20 harmonics of 150 Hz under three formants) stretched by the time
// ratios 0.5, 0.8, 1, 1.25 and 2 and rendered at 44.1, 48 and 96 kHz in blocks of 512.
// Each cell is the THD+N (everything but the tone's harmonics, against them) and the pitch
// error in cents of the analysed stretch of output; then the thread CPU of one stretched
// voice against Rubber Band's on the same loop (ratio 0.75 at 48 kHz), and the plain
// (free running) voice's against the same baseline.

#include "bench/PairedRatio.h"
#include "modules/synths/LoopSamplePlayer.h"
#include "test_support/quor_test/HarmonicFit.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using namespace quor;

constexpr double loopRate = 44100.0;
constexpr int loopLength = 88200;
constexpr int block = 512;
constexpr size_t analysed = 32768;

struct Tone
{
    const char* name;
    double f0;
    int harmonics;
};

const Tone tones[] = { { "sine 440 Hz", 440.0, 1 }, { "speech-like 150 Hz", 150.0, 20 } };

juce::AudioBuffer<float> makeLoop (const Tone& t)
{
    const auto tone = test::harmonicTone (t.f0, t.harmonics, loopRate, loopLength);
    juce::AudioBuffer<float> b (2, loopLength);

    for (int c = 0; c < 2; ++c)
        std::copy (tone.begin(), tone.end(), b.getWritePointer (c));

    return b;
}

/** One looper voice's player, stretched, at the processing rate. */
struct OurVoice
{
    OurVoice (const juce::AudioBuffer<float>& l, double rate) : loop (l), scratch ((size_t) 8 * block)
    {
        player.setResampling (rate / loopRate, scratch.data(), (int) scratch.size());
        player.enableTimeStretch (true);
        player.prepareStretchEngine (2, loopRate, block);
        player.startStretch();
        spec.loop = true;
    }

    void render (double timeRatio)
    {
        player.renderStretched (loop, position, out, 0, block, spec, timeRatio);
    }

    const juce::AudioBuffer<float>& loop;
    std::vector<float> scratch;
    LoopSamplePlayer player;
    LoopSamplePlayer::RenderSpec spec;
    double position = 0.0;
    juce::AudioBuffer<float> out { 2, block };
};

/** The plain player of a free-running voice at the processing rate. */
struct PlainVoice
{
    PlainVoice (const juce::AudioBuffer<float>& l, double rate) : loop (l) { spec.loop = true; spec.increment = loopRate / rate; }
    void render (double) { LoopSamplePlayer::render (loop, position, out, 0, block, spec); }

    const juce::AudioBuffer<float>& loop;
    LoopSamplePlayer::RenderSpec spec;
    double position = 0.0;
    juce::AudioBuffer<float> out { 2, block };
};

/** Rubber Band's fine engine in real-time mode: it stretches at the loop's rate and its
    pitch scale converts to the processing rate. */
struct RubberBandVoice
{
    RubberBandVoice (const juce::AudioBuffer<float>& l, double rate, double timeRatio)
        : loop (l), stretcher ((size_t) loopRate, 2, RubberBand::RubberBandStretcher::OptionProcessRealTime | RubberBand::RubberBandStretcher::OptionEngineFiner)
    {
        stretcher.setMaxProcessSize (block * 8);
        stretcher.setTimeRatio (rate / loopRate / timeRatio);
        stretcher.setPitchScale (loopRate / rate);
        in.setSize (2, block * 8);
    }

    void render (double)
    {
        while (stretcher.available() < block)
        {
            const auto n = juce::jlimit (1, block * 8, (int) stretcher.getSamplesRequired());

            for (int i = 0; i < n; ++i)
            {
                for (int c = 0; c < 2; ++c)
                    in.setSample (c, i, loop.getSample (c, position));

                position = (position + 1) % loopLength;
            }

            stretcher.process (in.getArrayOfReadPointers(), (size_t) n, false);
        }

        stretcher.retrieve (out.getArrayOfWritePointers(), block);
    }

    const juce::AudioBuffer<float>& loop;
    RubberBand::RubberBandStretcher stretcher;
    juce::AudioBuffer<float> in;
    int position = 0;
    juce::AudioBuffer<float> out { 2, block };
};

/** Renders 0.6 s to settle, then the analysed stretch, and fits the tone's harmonics. */
template <typename Voice>
test::HarmonicFitResult measure (Voice& v, double rate, double timeRatio, const Tone& t)
{
    std::vector<float> left;
    const auto settle = (size_t) (0.6 * rate);

    while (left.size() < settle + analysed)
    {
        v.render (timeRatio);
        left.insert (left.end(), v.out.getReadPointer (0), v.out.getReadPointer (0) + block);
    }

    return test::fitHarmonics (left.data() + settle, analysed, rate, t.f0, t.harmonics, 10.0);
}

volatile float sink = 0.0f;

template <typename Voice>
void renderBlocks (Voice& v, double timeRatio)
{
    for (int b = 0; b < 200; ++b)
        v.render (timeRatio);

    sink = sink + v.out.getSample (0, 0);
}
} // namespace

int main()
{
    std::printf ("Looper stretch against Rubber Band (fine engine, real time): THD+N dB / pitch error cents\n");
    std::printf ("%-20s %7s %6s | %9s %8s | %9s %8s | %s\n", "tone", "rate", "ratio", "ours dB", "cents", "RB dB", "cents", "ours - RB dB");

    double worstGap = -1.0e9;

    for (const auto& t : tones)
    {
        const auto loop = makeLoop (t);

        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const double ratio : { 0.5, 0.8, 1.0, 1.25, 2.0 })
            {
                OurVoice ours (loop, rate);
                RubberBandVoice rb (loop, rate, ratio);
                const auto a = measure (ours, rate, ratio, t);
                const auto b = measure (rb, rate, ratio, t);
                const auto gap = a.noiseAndDistortionDb - b.noiseAndDistortionDb;
                worstGap = juce::jmax (worstGap, gap);
                std::printf ("%-20s %7.0f %6.2f | %9.1f %8.3f | %9.1f %8.3f | %+.1f\n", t.name, rate, ratio,
                             a.noiseAndDistortionDb, a.centsFrom (t.f0), b.noiseAndDistortionDb, b.centsFrom (t.f0), gap);
            }
        }
    }

    std::printf ("worst THD+N gap, ours - Rubber Band: %+.1f dB (target: at most +6)\n", worstGap);

    // CPU of one voice, the speech-like loop at 48 kHz, ratio 0.75.
    const auto loop = makeLoop (tones[1]);
    OurVoice ours (loop, 48000.0);
    PlainVoice plain (loop, 48000.0);
    RubberBandVoice rb (loop, 48000.0, 0.75);
    const auto stretched = bench::medianPairedRatio (9, [&] { renderBlocks (rb, 0.75); }, [&] { renderBlocks (ours, 0.75); });
    const auto plainRatio = bench::medianPairedRatio (9, [&] { renderBlocks (rb, 0.75); }, [&] { renderBlocks (plain, 0.75); });
    std::printf ("one stretched voice / Rubber Band, thread CPU: %.3f (target: at most 2)\n", stretched);
    std::printf ("one plain voice / Rubber Band, thread CPU: %.3f (reported)\n", plainRatio);
    return 0;
}
