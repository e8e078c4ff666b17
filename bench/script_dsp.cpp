// Cost of the scripts' DSP modules through their script object (DspInstance, native block
// path: module lock, channel pointers, the module's processBlock) on stereo blocks of 512
// samples, each against a plain loop of the same arithmetic in the same run: the biquad
// (peak, double-precision state), the smoothed gainer (fast mode) and the stereo widener
// (three allpasses per channel and the mid/side width). Target: at most 1.3.

#include "bench/BenchRatio.h"
#include "dsp_library/script_dsp/Biquad.h"
#include "scripting/api_objects/DspFactory.h"
#include "scripting/api_objects/QuorCoreDspFactory.h"
#include "tools/helpers/FloatSanitizers.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 400;
constexpr int rounds = 15;

using quor::bench::BlockFunction;
using quor::FloatSanitizers;

// Creates the module by its id and prepares it, so callers may set parameters and process at once.
quor::DspInstance::Ptr makeInstance (const char* id)
{
    // Shares the handler that main keeps alive. Without main's reference the handler would be
    // destroyed at the end of each call.
    juce::SharedResourcePointer<quor::DspFactory::Handler> handler;
    auto instance = handler->getStaticFactory (quor::QuorCoreDspFactory::getFactoryId())->createModule (id, {});
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

// The returned function holds a reference, not a share of ownership: the instance must outlive it,
// as the pointers in main do.
BlockFunction throughInstance (quor::DspInstance& instance)
{
    return [&instance] (juce::AudioBuffer<float>& b)
    {
        instance.processChannels (b.getArrayOfWritePointers(), 2, b.getNumSamples());
    };
}

/** Runs the instance on silence long enough for every smoothed value to arrive. */
void settle (quor::DspInstance& instance)
{
    juce::AudioBuffer<float> b (2, blockSize);

    // 2000 x 512 = 1,024,000 samples, about 21 seconds of audio at 48 kHz. The buffer is cleared
    // each time because the module writes its output into it.
    for (int i = 0; i < 2000; ++i)
    {
        b.clear();
        instance.processChannels (b.getArrayOfWritePointers(), 2, blockSize);
    }
}

// The baseline filter, with two state values per channel. Its design values (4, 1000.0, 0.8, 6.0)
// must match parameters 3, 0, 1 and 2 as main sets them, or the two sides compute different
// filters.
struct PlainBiquad
{
    quor::ScriptingDsp::Biquad::Coefficients k = quor::ScriptingDsp::Biquad::design (4, sampleRate, 1000.0, 0.8, 6.0);
    double state[2][2] = {};

    void process (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* x = b.getWritePointer (c);
            FloatSanitizers::sanitizeArray (x, b.getNumSamples());
            // The state runs in locals during the loop and is stored afterwards, so the next block
            // continues where this one ended.
            auto s1 = state[c][0], s2 = state[c][1];

            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const auto in = (double) x[i];
                // The order matters: the output needs the old s1, and the new s1 needs the old s2.
                // From zero state an input of 1 gives b0, and leaves b1 - a1 * b0 in s1 as the
                // next output for an input of 0.
                const auto out = k.b0 * in + s1;
                s1 = k.b1 * in - k.a1 * out + s2;
                s2 = k.b2 * in - k.a2 * out;
                x[i] = (float) out;
            }

            state[c][0] = s1;
            state[c][1] = s2;
        }
    }
};

// The baseline gain loop. It starts at its target of 0.5, so the gain stays there while the
// smoothing is still computed for each sample.
struct PlainGainer
{
    float g = 0.5f;
    // One-pole coefficient for 1000 / 200 = 5 Hz: exp (-2 pi * 5 / 48000), about 0.99935.
    const float x = std::exp (-6.2831855f * (1000.0f / 200.0f) / (float) sampleRate);

    void process (juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer (0);
        auto* r = b.getWritePointer (1);
        FloatSanitizers::sanitizeArray (l, b.getNumSamples());
        FloatSanitizers::sanitizeArray (r, b.getNumSamples());
        auto gain = g;

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // The distance to the target shrinks by the factor x per sample. Both channels take
            // the same gain, so it advances once per frame.
            gain = 0.5f + x * (gain - 0.5f);
            l[i] *= gain;
            r[i] *= gain;
        }

        g = gain;
    }
};

// The baseline widener: three allpass stages in series with different delays left and right, then
// the mid/side width. Its constants stand for the settled module, so main settles the instance
// before comparing.
struct PlainWidener
{
    // The widener's allpass delays at amount 0.5 and its width 0.8 (mid/side width 1.6).
    static constexpr float delays[3][2] = { { 0.25f, 0.55f }, { 0.85f, 1.15f }, { 1.55f, 2.15f } };
    // Last input and last output, per stage and channel, kept across blocks.
    double x1[3][2] = {}, y1[3][2] = {};
    const float width = 1.6f;

    void process (juce::AudioBuffer<float>& b)
    {
        const int n = b.getNumSamples();

        // Each stage works in place, so the next one filters its output.
        for (int stage = 0; stage < 3; ++stage)
        {
            for (int c = 0; c < 2; ++c)
            {
                auto* s = b.getWritePointer (c);
                FloatSanitizers::sanitizeArray (s, n);
                // First-order allpass coefficient for a delay in samples: 0.25 gives 0.75 / 1.25 =
                // 0.6, and delays above 1 give a negative value.
                const auto a = (1.0 - (double) delays[stage][c]) / (1.0 + (double) delays[stage][c]);
                auto px = x1[stage][c], py = y1[stage][c];

                for (int i = 0; i < n; ++i)
                {
                    const auto in = (double) s[i];
                    // With a = 0.6 an impulse of 1 gives 0.6, then 0.6 * (0 - 0.6) + 1 = 0.64: the
                    // phase changes but the level at each frequency does not.
                    const auto out = a * (in - py) + px;
                    px = in;
                    py = out;
                    s[i] = (float) out;
                }

                x1[stage][c] = px;
                y1[stage][c] = py;
            }
        }

        auto* l = b.getWritePointer (0);
        auto* r = b.getWritePointer (1);
        FloatSanitizers::sanitizeArray (l, n);
        FloatSanitizers::sanitizeArray (r, n);
        // Width 1.6 gives a mid gain of 0.2 and a side gain of 0.8.
        const auto midGain = 0.5f * (2.0f - width), sideGain = 0.5f * width;

        for (int i = 0; i < n; ++i)
        {
            // Both values are taken before either channel is overwritten. Left 1 and right 0 give
            // m = 0.2 and s = 0.8, so left becomes 1.0 and right -0.6.
            const auto m = (l[i] + r[i]) * midGain;
            const auto s = (l[i] - r[i]) * sideGain;
            l[i] = m + s;
            r[i] = m - s;
        }
    }
};

// Takes the measured side first, the reverse of medianPairedRatio's order in the other benchmarks.
double medianRatio (const BlockFunction& ours, const BlockFunction& baseline)
{
    return quor::bench::medianBlockRatio (ours, baseline, blockSize, numBlocks, rounds);
}
} // namespace

int main()
{
    juce::SharedResourcePointer<quor::DspFactory::Handler> handler; // one factory for the whole run

    auto biquad = makeInstance ("biquad");
    biquad->setParameter (3, 4);
    biquad->setParameter (0, 1000.0);
    biquad->setParameter (1, 0.8);
    biquad->setParameter (2, 6.0);
    PlainBiquad plainBiquad;
    std::printf ("%-48s %6.3f (target at most 1.3)\n", "script biquad (peak) / plain loop",
                 medianRatio (throughInstance (*biquad), [&] (juce::AudioBuffer<float>& b) { plainBiquad.process (b); }));

    auto gainer = makeInstance ("smoothed_gainer");
    // No settling here: the plain loop does the same arithmetic whatever the gain is.
    gainer->setParameter (0, 0.5);
    PlainGainer plainGainer;
    std::printf ("%-48s %6.3f (target at most 1.3)\n", "script smoothed gainer (fast mode) / plain loop",
                 medianRatio (throughInstance (*gainer), [&] (juce::AudioBuffer<float>& b) { plainGainer.process (b); }));

    auto widener = makeInstance ("stereo");
    // Parameter 0 at 0.8 matches the plain loop's width of 1.6, and parameter 1 at 0.5 its delays.
    widener->setParameter (0, 0.8);
    widener->setParameter (1, 0.5);
    // After the parameters are set and before timing, so that no glide towards them is measured.
    settle (*widener);
    PlainWidener plainWidener;
    std::printf ("%-48s %6.3f (target at most 1.3)\n", "script stereo widener / plain loop",
                 medianRatio (throughInstance (*widener), [&] (juce::AudioBuffer<float>& b) { plainWidener.process (b); }));
    return 0;
}
