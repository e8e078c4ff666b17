// The one-pole smoother against the closed forms: pole x = exp(-2 pi (1000 / ms) / rate)
// and, for a unit step from rest, y[n] = 1 - x^(n + 1) after n + 1 samples.

#include "tools/audio/Smoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace smoother_tests_testfile
{

using quor::Smoother;

TEST (Smoother, PoleAndStepResponseMatchTheClosedFormAtSeveralRates)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const float ms : { 1.0f, 20.0f, 200.0f, 1000.0f })
        {
            Smoother s;
            // The time is set after the rate here; the opposite order is covered by
            // PrepareAppliesTheStoredTime.
            s.prepareToPlay (rate);
            s.setSmoothingTime (ms);

            // For 20 ms at 44100 Hz the corner is 1000 / 20 = 50 Hz, so the pole is exp(-0.00712),
            // about 0.9929.
            const double pole = std::exp (-2.0 * juce::MathConstants<double>::pi * (1000.0 / ms) / rate);
            ASSERT_NEAR (s.getCoefficient(), pole, 2.0e-6) << rate << " Hz, " << ms << " ms";

            // Step from rest, against 1 - c^n with the smoother's own (single-precision) pole c:
            // checked at the first sample and near the 2 %, 50 % and 99 % points.
            const double c = s.getCoefficient();
            // Solves pole^n = 0.5 for n. At 20 ms and 44100 Hz that is 97.3, rounded up to 98, so
            // the checks fall at samples 1, 1, 98 and 686. Seven half-lives leave 1/128 of the
            // step, which is the 99 % point. The max() matters for short times: at 1 ms and 22050
            // Hz half is 3, and 3 / 50 would give sample 0.
            const int half = (int) std::ceil (std::log (0.5) / std::log (pole));
            const std::vector<int> checks { 1, std::max (1, half / 50), half, 7 * half };
            const int last = checks.back();

            double worst = 0.0;
            int worstAt = 0;
            for (int n = 1; n <= last; ++n)
            {
                // Runs for each n, checked or not, because every output depends on the state left
                // by the one before.
                const float y = s.smooth (1.0f);
                if (std::find (checks.begin(), checks.end(), n) == checks.end())
                    continue;

                // Uses c, not the double-precision pole: at 1000 ms and 192 kHz a rounding of 3e-8
                // in the pole, raised to n = 21181, already shifts the result by about 3e-4, more
                // than the limit below.
                const double expected = 1.0 - std::pow (c, n);
                const double error = std::abs (y - expected);
                if (error > worst)
                {
                    worst = error;
                    worstAt = n;
                }
            }

            // Rounding of the float recursion over up to ~150,000 steps.
            EXPECT_LT (worst, 1.0e-4) << rate << " Hz, " << ms << " ms, at " << worstAt;
        }
    }
}

TEST (Smoother, TimesThatSwitchSmoothingOffOrWaitForTheRate)
{
    struct Case
    {
        const char* name;
        float ms;
        // Whether prepareToPlay() runs before the time is set.
        bool prepared;
        bool smoothing;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    const Case cases[] = {
        { "time 0 passes through", 0.0f, true, false },
        { "negative time is off", -20.0f, true, false },
        { "NaN time is off", nan, true, false },
        { "infinite time is off", inf, true, false },
        { "minus infinity is off", -inf, true, false },
        { "before the rate is known values pass through", 20.0f, false, false },
        { "a valid time smooths", 20.0f, true, true },
    };

    for (auto& c : cases)
    {
        Smoother s;
        if (c.prepared)
            s.prepareToPlay (44100.0);
        s.setSmoothingTime (c.ms);

        EXPECT_EQ (s.isSmoothingValues(), c.smoothing) << c.name;

        // From rest a smoothed first sample is only (1 - x) * 0.75, about 0.005 for 20 ms at 44100
        // Hz, while a smoother that is off must return the input bit for bit.
        const float y = s.smooth (0.75f);
        if (c.smoothing)
        {
            EXPECT_LT (y, 0.75f) << c.name;
        }
        else
        {
            EXPECT_EQ (y, 0.75f) << c.name;
        }

        std::vector<float> block (64, 0.5f);
        s.smoothBuffer (block.data(), (int) block.size());
        for (auto v : block)
            ASSERT_TRUE (std::isfinite (v)) << c.name;
        if (! c.smoothing)
        {
            EXPECT_EQ (block.back(), 0.5f) << c.name;
        }
    }
}

TEST (Smoother, PrepareAppliesTheStoredTime)
{
    Smoother s;
    s.setSmoothingTime (200.0f);
    // isActive() already answers true for a stored time without a rate, whereas
    // isSmoothingValues() is false in that state, as the table above checks.
    EXPECT_TRUE (s.isActive());
    EXPECT_EQ (s.smooth (1.0f), 1.0f);

    s.prepareToPlay (44100.0);
    // 200 ms corresponds to 1000 / 200 = 5 Hz, the factor in the exponent.
    EXPECT_NEAR (s.getCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi * 5.0 / 44100.0), 1.0e-7);

    s.prepareToPlay (96000.0); // a rate change re-derives the pole from the stored time
    EXPECT_NEAR (s.getCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi * 5.0 / 96000.0), 1.0e-7);

    for (const double badRate : { 0.0, -44100.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        // The first bad rate follows a valid 96000, so it has to switch off a smoother that was
        // running, not merely leave one off.
        s.prepareToPlay (badRate);
        EXPECT_FALSE (s.isSmoothingValues()) << badRate;
        EXPECT_EQ (s.smooth (0.25f), 0.25f) << badRate;
    }
}

TEST (Smoother, NonFiniteInputsCountAsZeroAndBlocksEqualSingleValues)
{
    Smoother a, b;
    for (auto* s : { &a, &b })
    {
        s->prepareToPlay (48000.0);
        s->setSmoothingTime (5.0f);
        // Starting from 1, each zero input multiplies the state by the pole, so the outputs read
        // x, x * x and so on.
        s->resetToValue (1.0f);
    }

    const float x = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 200.0 / 48000.0);
    EXPECT_NEAR (a.smooth (std::numeric_limits<float>::quiet_NaN()), x, 1.0e-6);
    EXPECT_NEAR (a.smooth (std::numeric_limits<float>::infinity()), x * x, 1.0e-6);
    // Real zeros bring b to the state a reached through NaN and infinity, which makes the exact
    // comparisons below possible.
    b.smooth (0.0f);
    b.smooth (0.0f);

    std::vector<float> block { 0.3f, -0.2f, 1.0f, 0.0f, 0.5f, 0.9f, 0.1f };
    std::vector<float> single;
    // The input block stays untouched here because b overwrites it in place afterwards.
    for (auto v : block)
        single.push_back (a.smooth (v));

    b.smoothBuffer (block.data(), (int) block.size());
    EXPECT_EQ (block, single);
    EXPECT_EQ (b.getCurrentValue(), single.back());
}

TEST (Smoother, TimeChangesOnAnotherThreadNeverTearTheCoefficients)
{
    // With a consistent pair a0 = 1 - x and b0 = -x, a step input of 1 from a state of 1
    // stays exactly 1; a torn pair gives 1 - x1 + x2, visibly away from 1.
    Smoother s;
    s.prepareToPlay (44100.0);
    s.setSmoothingTime (1.0f);
    s.resetToValue (1.0f);

    std::atomic<bool> stop { false };
    // The two times are far apart on purpose: their poles are about 0.752 and 0.9997, so a mixed
    // pair would miss 1 by about 0.25, against a limit of 1e-5.
    std::thread control ([&] {
        int i = 0;
        while (! stop.load())
            s.setSmoothingTime ((i++ % 2) == 0 ? 0.5f : 500.0f);
    });

    std::vector<float> block (128);
    float worst = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        // smoothBuffer() writes its output over the input, so the step has to be refilled for each
        // block.
        std::fill (block.begin(), block.end(), 1.0f);
        s.smoothBuffer (block.data(), (int) block.size());
        for (auto v : block)
            worst = std::max (worst, std::abs (v - 1.0f));
    }

    // Must come before join(), since the control thread loops until it sees the flag.
    stop = true;
    control.join();
    EXPECT_LT (worst, 1.0e-5f);
}

} // namespace smoother_tests_testfile
