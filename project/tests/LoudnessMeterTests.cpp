#include "project/orvo_clip/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace project::orvo_clip;

constexpr double kPi = 3.141592653589793;

/** Runs a stereo sine of the given peak level through K-weighting into the meter. */
void feedSine (LoudnessMeter& meter, Biquad (&shelf)[2], Biquad (&highPass)[2], double fs, double frequency, double peakDb, double seconds, bool stereo = true)
{
    const auto amplitude = std::pow (10.0, peakDb / 20.0);
    const auto n = (int) std::lround (seconds * fs);
    static int phase = 0;

    for (int i = 0; i < n; ++i, ++phase)
    {
        const auto x = amplitude * std::sin (2.0 * kPi * frequency * phase / fs);
        const auto yl = highPass[0].processSample (shelf[0].processSample (x));
        const auto yr = highPass[1].processSample (shelf[1].processSample (stereo ? x : 0.0));
        meter.addPower (yl * yl + yr * yr);
    }
}

struct LoudnessTest : public ::testing::Test
{
    void SetUp() override { prepare (48000.0); }

    void prepare (double rate)
    {
        fs = rate;

        for (int c = 0; c < 2; ++c)
        {
            shelf[c] = {};
            highPass[c] = {};
            designKWeighting (shelf[c], highPass[c], fs);
        }

        meter.prepare ((int) std::lround (0.1 * fs));
    }

    double fs = 48000.0;
    Biquad shelf[2], highPass[2];
    LoudnessMeter meter;
};

TEST_F (LoudnessTest, KWeightingAt48kMatchesThePublishedCoefficients)
{
    // ITU-R BS.1770-4, tables 1 and 2.
    EXPECT_NEAR (shelf[0].b0, 1.53512485958697, 1.0e-8);
    EXPECT_NEAR (shelf[0].b1, -2.69169618940638, 1.0e-8);
    EXPECT_NEAR (shelf[0].b2, 1.19839281085285, 1.0e-8);
    EXPECT_NEAR (shelf[0].a1, -1.69065929318241, 1.0e-8);
    EXPECT_NEAR (shelf[0].a2, 0.73248077421585, 1.0e-8);
    EXPECT_EQ (highPass[0].b0, 1.0);
    EXPECT_EQ (highPass[0].b1, -2.0);
    EXPECT_EQ (highPass[0].b2, 1.0);
    EXPECT_NEAR (highPass[0].a1, -1.99004745483398, 1.0e-8);
    EXPECT_NEAR (highPass[0].a2, 0.99007225036621, 1.0e-8);
}

TEST_F (LoudnessTest, StartsSilentAndIgnoresSignalsBelowTheAbsoluteGate)
{
    EXPECT_EQ (meter.getShortTerm(), -60.0f);
    EXPECT_EQ (meter.getIntegrated(), -60.0f);

    // 300 ms: three blocks, not yet a gating block.
    feedSine (meter, shelf, highPass, fs, 1000.0, -20.0, 0.3);
    EXPECT_EQ (meter.getIntegrated(), -60.0f);
    EXPECT_NEAR (meter.getShortTerm(), -20.0f, 0.1f);

    meter.reset();
    feedSine (meter, shelf, highPass, fs, 1000.0, -75.0, 2.0);
    EXPECT_EQ (meter.getIntegrated(), -60.0f);
}

struct ToneCase
{
    double rate;
    double peakDb;
    bool stereo;
    double expected; // LUFS, from BS.1770: a 1 kHz sine reads its RMS level plus ~0.69 dB K-weighting - 0.691
};

TEST_F (LoudnessTest, SteadyTonesReadTheirStandardLoudness)
{
    // EBU Tech 3341 case 1: a stereo 1 kHz sine at -23 dBFS reads -23.0 LUFS;
    // BS.1770: a 0 dBFS 997 Hz sine in one channel reads -3.01 LKFS.
    const ToneCase cases[] = {
        { 48000.0, -23.0, true, -23.0 },
        { 44100.0, -23.0, true, -23.0 },
        { 96000.0, -23.0, true, -23.0 },
        { 48000.0, 0.0, false, -3.01 },
        { 48000.0, -18.0, false, -21.01 },
    };

    for (const auto& c : cases)
    {
        prepare (c.rate);
        feedSine (meter, shelf, highPass, fs, c.stereo ? 1000.0 : 997.0, c.peakDb, 4.0, c.stereo);
        EXPECT_NEAR (meter.getIntegrated(), c.expected, 0.05) << c.rate << " " << c.peakDb;
        EXPECT_NEAR (meter.getShortTerm(), c.expected, 0.05) << c.rate << " " << c.peakDb;
    }
}

TEST_F (LoudnessTest, RelativeGateDropsTheQuietParts)
{
    // EBU Tech 3341 case 3 (shortened): -36, -23, -36 dBFS stereo 1 kHz; gated reading -23.0.
    feedSine (meter, shelf, highPass, fs, 1000.0, -36.0, 5.0);
    feedSine (meter, shelf, highPass, fs, 1000.0, -23.0, 30.0);
    feedSine (meter, shelf, highPass, fs, 1000.0, -36.0, 5.0);
    EXPECT_NEAR (meter.getIntegrated(), -23.0, 0.1);

    // Short-term covers only the last 3 s: the quiet tail.
    EXPECT_NEAR (meter.getShortTerm(), -36.0, 0.1);
}

} // namespace

TEST (LoudnessMeterInput, NonFinitePowersAreSkipped)
{
    // A steady power of 0.1 with NaN and infinities mixed in reads as the steady power alone.
    LoudnessMeter clean, poisoned;
    clean.prepare (4800);
    poisoned.prepare (4800);
    const double bad[] = { std::nan (""), HUGE_VAL, -HUGE_VAL };

    for (int i = 0; i < 48000; ++i)
    {
        clean.addPower (0.1);
        poisoned.addPower (0.1);

        if (i % 1000 == 0)
            poisoned.addPower (bad[(i / 1000) % 3]);
    }

    const auto expected = (float) (10.0 * std::log10 (0.1) - 0.691);
    EXPECT_NEAR (clean.getIntegrated(), expected, 1.0e-3);
    EXPECT_EQ (poisoned.getIntegrated(), clean.getIntegrated());
    EXPECT_EQ (poisoned.getShortTerm(), clean.getShortTerm());
}

TEST (LoudnessMeterInput, NonFinitePowersKeepTheBlocksInTime)
{
    // A 100 ms block closes after its number of samples, bad ones included: a run of bad
    // powers neither holds back the first 400 ms gating block nor lets the blocks fall
    // behind the signal. The bad samples are left out of their block's mean.
    struct Case
    {
        int badFrom, numBad;
        const char* name;
    };

    const Case cases[] = { { 2048, 512, "a run of 512 within the first block" },
                           { 4700, 200, "a run across a block edge" },
                           { 4800, 4800, "the whole second block" } };
    const double bad[] = { std::nan (""), HUGE_VAL, -HUGE_VAL };

    for (const auto& c : cases)
    {
        for (bool oneByOne : { true, false })
        {
            LoudnessMeter meter;
            meter.prepare (4800);
            std::vector<float> powers (4 * 4800, 0.1f);

            for (int i = c.badFrom; i < c.badFrom + c.numBad; ++i)
                powers[(size_t) i] = (float) bad[i % 3];

            if (oneByOne)
                for (auto p : powers)
                    meter.addPower (p);
            else
                meter.addPowers (powers.data(), (int) powers.size());

            // The fourth block has just closed: the first gating block is in. A block of bad
            // powers only reads as silence; a partly bad block reads its good powers.
            const auto silentBlocks = c.numBad == 4800 ? 1.0 : 0.0;
            const auto shortTerm = 10.0 * std::log10 (0.1f * (4.0 - silentBlocks) / 4.0) - 0.691;
            const auto name = std::string (c.name) + (oneByOne ? ", one by one" : ", in a block");
            EXPECT_NEAR (meter.getShortTerm(), shortTerm, 1.0e-3) << name;
            EXPECT_NEAR (meter.getIntegrated(), shortTerm, 1.0e-3) << name;
        }
    }
}

namespace
{
TEST (LoudnessMeterBlocks, ABlockOfPowersReadsAsThePowersOneByOne)
{
    // Levels that cross the gates, runs that end on and across 100 ms block edges, and
    // non-finite powers that count for nothing.
    std::vector<float> powers;

    for (int i = 0; i < 40000; ++i)
    {
        const auto level = std::pow (10.0f, (float) ((i / 2500) % 8) * -1.2f);
        powers.push_back (level * (0.5f + 0.5f * (float) std::sin (0.01 * i)));

        if (i % 997 == 3)
            powers.back() = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    }

    LoudnessMeter single, blocks;
    single.prepare (480);
    blocks.prepare (480);
    const int runs[] = { 1, 479, 480, 481, 7, 2000, 64 };
    size_t which = 0;

    for (size_t pos = 0; pos < powers.size();)
    {
        const auto n = std::min ((size_t) runs[which++ % std::size (runs)], powers.size() - pos);

        for (size_t i = pos; i < pos + n; ++i)
            single.addPower (powers[i]);

        blocks.addPowers (powers.data() + pos, (int) n);
        pos += n;
        ASSERT_EQ (blocks.getShortTerm(), single.getShortTerm()) << pos;
        ASSERT_EQ (blocks.getIntegrated(), single.getIntegrated()) << pos;
    }

    EXPECT_GT (single.getIntegrated(), LoudnessMeter::silentReading);
}

TEST (LoudnessMeterBlocks, FinitePowersReadTheSameThroughEitherBlockCall)
{
    // Finite powers across the gates and the block edges: addFinitePowers, which skips the
    // search for non-finite ones, and addFiniteSum of runs the caller has summed onto the
    // block's sum itself (up to each block's end), read the same as addPowers and as addPower
    // one by one.
    std::vector<float> powers;

    for (int i = 0; i < 40000; ++i)
    {
        const auto level = std::pow (10.0f, (float) ((i / 3100) % 7) * -1.4f);
        powers.push_back (level * (0.5f + 0.5f * (float) std::cos (0.013 * i)));
    }

    for (const int blockLength : { 480, 4800 })
    {
        LoudnessMeter single, checked, known, summed;
        single.prepare (blockLength);
        checked.prepare (blockLength);
        known.prepare (blockLength);
        summed.prepare (blockLength);
        const int runs[] = { 64, 1, blockLength - 1, blockLength, blockLength + 1, 5, 4097 };
        size_t which = 0;

        for (size_t pos = 0; pos < powers.size();)
        {
            const auto n = std::min ((size_t) runs[which++ % std::size (runs)], powers.size() - pos);

            for (size_t i = pos; i < pos + n; ++i)
                single.addPower (powers[i]);

            checked.addPowers (powers.data() + pos, (int) n);
            known.addFinitePowers (powers.data() + pos, (int) n);

            for (size_t at = pos; at < pos + n;)
            {
                const auto left = summed.getSamplesLeftInBlock();
                ASSERT_TRUE (left >= 1 && left <= blockLength) << left;
                const auto m = std::min ((size_t) left, pos + n - at);
                double sum = summed.getBlockSum();

                for (size_t i = at; i < at + m; ++i)
                    sum += (double) powers[i];

                summed.addFiniteSum (sum, (int) m);
                at += m;
            }

            pos += n;
            ASSERT_EQ (summed.getShortTerm(), single.getShortTerm()) << blockLength << " " << pos;
            ASSERT_EQ (summed.getIntegrated(), single.getIntegrated()) << blockLength << " " << pos;
            ASSERT_EQ (known.getShortTerm(), single.getShortTerm()) << blockLength << " " << pos;
            ASSERT_EQ (known.getIntegrated(), single.getIntegrated()) << blockLength << " " << pos;
            ASSERT_EQ (known.getShortTerm(), checked.getShortTerm()) << blockLength << " " << pos;
            ASSERT_EQ (known.getIntegrated(), checked.getIntegrated()) << blockLength << " " << pos;
        }

        EXPECT_GT (known.getIntegrated(), LoudnessMeter::silentReading) << blockLength;
    }
}
} // namespace
