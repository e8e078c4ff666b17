/*
 * Feeds sines of known pitch through the stretcher and judges what comes out: its frequency, its
 * level and how much input was read. Input goes through start once, which returns how many samples
 * it took, and then through process block by block from that position on. A 440 Hz sine must stay
 * at 440 Hz at the time ratios tried and move only with the transposition. The last test feeds NaN
 * input and extreme block sizes while it counts allocations.
 */
#include "dsp_library/stretch/SampleStretcher.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace stretch_test
{

constexpr double rate = 44100.0;

std::vector<float> sine (double hz, int n)
{
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

    return x;
}

/** Runs the mono signal through the stretcher in blocks of 512 outputs, each taking
    512 * ratio inputs (the fraction carried), as the players do. */
std::vector<float> stretch (quor::SampleStretcher& s, const std::vector<float>& input, double ratio, int numBlocks, int& consumed)
{
    const float* in[2] = { input.data(), input.data() };
    // The count that start returns is where the first block begins to read; beginning at 0 again
    // would feed the pre-roll twice.
    consumed = s.start (in, (int) input.size());
    std::vector<float> out ((size_t) (numBlocks * 512)), right ((size_t) 512);
    double carry = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // The exact share need not be a whole number, so the rounding error moves on to the next
        // block. A ratio of 0.91875 wants 470.4 inputs: the first block takes 470 and carries 0.4,
        // the second wants 470.8, takes 471 and carries -0.2. The total stays within half a sample
        // of the exact one.
        const auto e = 512 * ratio + carry;
        const auto k = (int) std::lround (e);
        carry = e - k;
        const float* blockIn[2] = { input.data() + consumed, input.data() + consumed };
        float* blockOut[2] = { out.data() + b * 512, right.data() };
        s.process (blockIn, k, blockOut, 512);
        consumed += k;
    }

    return out;
}

/** Frequency from the upward zero crossings between the first and the last one. */
double zeroCrossingFrequency (const std::vector<float>& x, int from)
{
    int first = -1, last = -1, count = 0;

    for (int i = from + 1; i < (int) x.size(); ++i)
    {
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            // The first crossing only marks the start, so count is the number of whole periods
            // between first and last.
            if (first < 0)
                first = i;
            else
                ++count;

            last = i;
        }
    }

    return count > 0 ? count * rate / (last - first) : 0.0;
}

/** The smallest and largest peak of 10 ms windows from sample `from` on. */
std::pair<float, float> envelopeRange (const std::vector<float>& x, int from)
{
    float lo = 1.0e9f, hi = 0.0f;

    // Even at 220 Hz a window of 441 samples holds two periods of about 200, so its peak comes
    // near the amplitude and a low one means a gap. A tail shorter than a window is left out.
    for (int start = from; start + 441 <= (int) x.size(); start += 441)
    {
        float peak = 0.0f;

        for (int i = start; i < start + 441; ++i)
            peak = juce::jmax (peak, std::abs (x[(size_t) i]));

        lo = juce::jmin (lo, peak);
        hi = juce::jmax (hi, peak);
    }

    return { lo, hi };
}

TEST (SampleStretcher, TimeRatiosKeepThePitchAndTranspositionsMoveIt)
{
    struct Case { double ratio, semitones, expectedHz; };

    for (auto c : { Case { 0.5, 0.0, 440.0 }, Case { 1.0, 0.0, 440.0 }, Case { 2.0, 0.0, 440.0 },
                    Case { 1.0, 12.0, 880.0 }, Case { 0.5, 12.0, 880.0 }, Case { 1.0, -12.0, 220.0 } })
    {
        SCOPED_TRACE (juce::String (c.ratio) + " " + juce::String (c.semitones));
        quor::SampleStretcher s;
        ASSERT_TRUE (s.configure (2, rate));
        s.setTransposeSemitones (c.semitones, 0.17);
        // Six seconds are 264600 samples; the ratio 2 reads the most, 160 * 512 * 2 = 163840 plus
        // the pre-roll.
        const auto input = sine (440.0, (int) rate * 6);
        int consumed = 0;
        const auto out = stretch (s, input, c.ratio, 160, consumed);

        EXPECT_NEAR (zeroCrossingFrequency (out, 4096), c.expectedHz, c.expectedHz * 0.01);

        const auto [lo, hi] = envelopeRange (out, 4096);
        EXPECT_GT (lo, 0.4f) << "no holes in the output";
        EXPECT_LT (hi, 0.6f);

        // The input is read at the ratio: the pre-roll plus 512 * ratio per block.
        EXPECT_EQ (consumed, s.getPreRoll() + (int) std::lround (160 * 512 * c.ratio));
    }
}

TEST (SampleStretcher, ResamplesBetweenTheSourceAndTheProcessingRate)
{
    // A source at 44.1 kHz played at 48 kHz: the engine renders at the source rate and the
    // scratch is read back, so a 440 Hz sine stays 440 Hz at the processing rate.
    quor::SampleStretcher s;
    s.configure (2, rate);
    std::vector<float> scratch (2 * 1024);
    const auto ratio = rate / 48000.0;
    s.setResampleBuffer (ratio, scratch.data(), (int) scratch.size());
    EXPECT_EQ (s.getResampleRatio(), ratio);

    const auto input = sine (440.0, (int) rate * 4);
    const float* in[2] = { input.data(), input.data() };
    int consumed = s.start (in, (int) input.size());
    std::vector<float> out (512 * 100), right (512);

    for (int b = 0; b < 100; ++b)
    {
        // 512 * 0.91875 is 470.4, so each block hands in 470 samples; the fraction is not carried
        // here.
        const auto k = juce::roundToInt (512 * ratio);
        const float* blockIn[2] = { input.data() + consumed, input.data() + consumed };
        float* blockOut[2] = { out.data() + b * 512, right.data() };
        s.process (blockIn, k, blockOut, 512);
        consumed += k;
    }

    // Counted here because zeroCrossingFrequency divides by the 44.1 kHz rate and would report
    // this 440 Hz output as 404.25 Hz.
    int first = -1, last = -1, count = 0;

    for (int i = 4097; i < (int) out.size(); ++i)
        if (out[(size_t) i - 1] < 0.0f && out[(size_t) i] >= 0.0f)
        {
            if (first < 0) first = i; else ++count;
            last = i;
        }

    EXPECT_NEAR (count * 48000.0 / (last - first), 440.0, 4.4);
}

TEST (SampleStretcher, ConfiguresOnceAndNeverAllocatesWhileProcessing)
{
    quor::SampleStretcher s;
    EXPECT_TRUE (s.configure (2, rate));
    EXPECT_FALSE (s.configure (2, rate));
    EXPECT_FALSE (s.configure (0, rate));
    EXPECT_FALSE (s.configure (2, 0.0));
    EXPECT_EQ (s.getNumConfigurations(), 1);
    EXPECT_EQ (quor::SampleStretcher::create ("other"), nullptr);
    EXPECT_EQ (quor::SampleStretcher::create ({})->getName(), "signalsmith");

    std::vector<float> input (100000, std::numeric_limits<float>::quiet_NaN()), out (512), right (512);
    const float* in[2] = { input.data(), input.data() };
    float* o[2] = { out.data(), right.data() };

    // Counting starts after the vectors above have made their own allocations.
    quor::test::ScopedAllocationCounter counter;
    s.start (in, 100000);
    s.process (in, 1024, o, 512);
    s.process (in, 0, o, 512);
    s.process (in, 90000, o, 512);
    s.setTransposeSemitones (100.0, 0.0);
    s.process (in, 512, o, 512);
    s.reset();
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (s.getTransposeSemitones(), 24.0);

    for (auto v : out)
        ASSERT_EQ (v, 0.0f) << "non-finite input is silence";

    // Before configure nothing is written.
    quor::SampleStretcher unconfigured;
    // The size stays 512, so the vector keeps its storage and o[0] still points at it.
    out.assign (512, 0.25f);
    unconfigured.process (in, 512, o, 512);
    EXPECT_EQ (out[0], 0.25f);
}

} // namespace stretch_test
