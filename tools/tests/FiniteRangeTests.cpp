/*
 * Checks finiteRangeOf, which returns the lowest and highest of a run of float samples, against a
 * plain loop that handles one sample at a time. A ramp builder makes the signals, and a shared
 * helper runs both functions on the same slice and compares their ends for exact equality. The
 * tests vary length, start and the place of a bad sample. Some also state the expected end
 * outright, so they do not rest on the loop alone.
 */
#include "tools/complex_data/FiniteRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quor
{
namespace
{
// The sample-by-sample scan the waveform paths used: non-finite samples read as 0.
juce::Range<float> scannedFiniteRange (const float* d, int num)
{
    // These zeros are returned only when num is 0 or less; otherwise the first pass overwrites
    // both.
    float lo = 0.0f, hi = 0.0f;

    for (int i = 0; i < num; ++i)
    {
        const auto v = std::isfinite (d[i]) ? d[i] : 0.0f;
        // The first sample seeds both ends, so 0 is not pulled into the range of a signal that
        // never reaches it: samples 2.0 and 2.3 give 2.0 to 2.3, not 0 to 2.3.
        lo = i == 0 ? v : juce::jmin (lo, v);
        hi = i == 0 ? v : juce::jmax (hi, v);
    }

    return { lo, hi };
}

// Since 7 and 13 share no factor, (i * 7) % 13 takes each value from 0 to 12 once in 13 samples,
// in jumbled order. The values therefore stay within six steps of offset, lowest at i = 0 and
// highest at i = 11.
std::vector<float> finiteRangeRamp (int n, float offset, float step)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = offset + step * (float) ((i * 7) % 13) - step * 6.0f;

    return v;
}

// The caller must keep start + num within v. A NaN in either end fails the check, because NaN
// equals nothing.
void expectSameFiniteRange (const std::vector<float>& v, int start, int num, const char* what)
{
    const auto expected = scannedFiniteRange (v.data() + start, num);
    const auto found = finiteRangeOf (v.data() + start, num);
    EXPECT_EQ (found.getStart(), expected.getStart()) << what << ", start " << start << ", " << num << " samples";
    EXPECT_EQ (found.getEnd(), expected.getEnd()) << what << ", start " << start << ", " << num << " samples";
}

TEST (FiniteRange, NoSamplesReadAsZeroToZero)
{
    const float one = 0.5f;
    EXPECT_EQ (finiteRangeOf (nullptr, 10), juce::Range<float>());
    EXPECT_EQ (finiteRangeOf (&one, 0), juce::Range<float>());
    EXPECT_EQ (finiteRangeOf (&one, -3), juce::Range<float>());
    EXPECT_EQ (finiteRangeOf (&one, 1), juce::Range<float> (0.5f, 0.5f));
}

TEST (FiniteRange, EveryLengthAndStartMatchesTheScan)
{
    // Lengths around the four-sample steps and their tails, from every start within a step.
    const auto v = finiteRangeRamp (96, 0.1f, 0.03f);

    for (int start = 0; start < 4; ++start)
        for (int num = 1; num <= 40; ++num)
            expectSameFiniteRange (v, start, num, "ramp");
}

TEST (FiniteRange, ANonFiniteSampleAnywhereReadsAsZero)
{
    const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN() };

    // Signals all above 0 and all below 0, so the zero read for a bad sample shows in the range.
    for (const auto offset : { 2.0f, -2.0f })
    {
        for (const auto bad : nonFinite)
        {
            // The lengths cover less than one step of four (1, 3), whole steps (8) and whole steps
            // with one sample left over (9, 17, 33).
            for (const int num : { 1, 3, 8, 9, 17, 33 })
            {
                for (int at = 0; at < num; ++at)
                {
                    auto v = finiteRangeRamp (num, offset, 0.05f);
                    v[(size_t) at] = bad;
                    expectSameFiniteRange (v, 0, num, "one non-finite sample");

                    // With offset 2 the good samples lie between 1.7 and 2.3, so the zero must be
                    // the start; with offset -2 it must be the end.
                    const auto r = finiteRangeOf (v.data(), num);
                    EXPECT_EQ (offset > 0.0f ? r.getStart() : r.getEnd(), 0.0f) << "at " << at << " of " << num;
                }
            }
        }
    }
}

TEST (FiniteRange, OnlyNonFiniteSamplesGiveZero)
{
    std::vector<float> v (21, std::numeric_limits<float>::quiet_NaN());
    v[3] = std::numeric_limits<float>::infinity();
    v[12] = -std::numeric_limits<float>::infinity();

    const auto r = finiteRangeOf (v.data(), (int) v.size());
    EXPECT_EQ (r.getStart(), 0.0f);
    EXPECT_EQ (r.getEnd(), 0.0f);
}

TEST (FiniteRange, ExtremeFiniteValuesAreKept)
{
    // The largest finite floats and the smallest subnormals are samples like any other.
    std::vector<float> v (19, 0.25f);
    v[5] = std::numeric_limits<float>::max();
    v[14] = -std::numeric_limits<float>::max();
    v[9] = std::numeric_limits<float>::denorm_min();
    expectSameFiniteRange (v, 0, (int) v.size(), "extremes");
    EXPECT_EQ (finiteRangeOf (v.data(), (int) v.size()).getEnd(), std::numeric_limits<float>::max());
    EXPECT_EQ (finiteRangeOf (v.data(), (int) v.size()).getStart(), -std::numeric_limits<float>::max());

    std::vector<float> tiny (11, std::numeric_limits<float>::denorm_min());
    tiny[7] = -std::numeric_limits<float>::denorm_min();
    expectSameFiniteRange (tiny, 0, (int) tiny.size(), "subnormals");
}

} // namespace
} // namespace quor
