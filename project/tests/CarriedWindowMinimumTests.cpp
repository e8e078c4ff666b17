/*
 * Checks a running minimum over 61 values, fed in passes, against answers worked out
 * independently. Both tests restart it from 60 values of history, push the rest pass by pass and
 * compare each output exactly, which works because a minimum is one of its inputs and involves no
 * rounding. The first test searches random dips by brute force; the second knows from position
 * alone when a single dip counts.
 */
#include "project/orvo_clip/CarriedWindowMinimum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
using project::orvo_clip::CarriedWindowMinimum;

constexpr int window = 61;

/** Values at most 1, as the limiter's wanted gains are: runs of ones broken by dips. */
std::vector<double> dippedValues (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (0.0, 1.0);
    std::vector<double> values ((size_t) n, 1.0);

    for (auto& v : values)
        if (dist (rng) < 0.2)
            v = dist (rng);

    return values;
}

struct PassPlan
{
    const char* name;
    std::vector<int> lengths; // cycled
    int restartEvery;         // restart from the history every so many passes (0: never)
};

TEST (CarriedWindowMinimum, PassAfterPassGivesTheMinimumOfTheLast61Values)
{
    const PassPlan plans[] = {
        { "one at a time", { 1 }, 0 },
        { "blocks of 64", { 64 }, 0 },
        { "a window's length and around it", { 60, 61, 62 }, 0 },
        { "ragged", { 3, 200, 1, 17, 256, 59, 122 }, 0 },
        { "ragged, restarted every third pass", { 3, 200, 1, 17, 256, 59, 122 }, 3 },
        { "restarted every pass", { 5, 64, 130 }, 1 },
    };

    for (const auto& plan : plans)
    {
        // An output covers its own value and the 60 before it, so 60 values must precede the first
        // one pushed.
        constexpr int total = 6000, kept = window - 1;
        // kept ones before the first value, as a fresh limiter's history holds.
        auto values = dippedValues (kept + total, 3);
        std::fill (values.begin(), values.begin() + kept, 1.0);
        CarriedWindowMinimum<window> minimum;
        minimum.restart (values.data());
        // Holds the longest pass in the table, 256; a longer length there needs a larger buffer.
        std::vector<double> minima (256);
        int pos = kept, pass = 0;

        while (pos < kept + total)
        {
            // The last pass is cut to what remains: the ragged lengths sum to 658, so nine rounds
            // reach 5922, then come 3 and 75 instead of 200.
            const int n = std::min (plan.lengths[(size_t) pass % plan.lengths.size()], kept + total - pos);

            // The history handed over is the 60 values ending just before pos, so a restart
            // between passes must not change any output.
            if (plan.restartEvery > 0 && pass % plan.restartEvery == 0)
                minimum.restart (values.data() + pos - kept);

            minimum.push (values.data() + pos, n, minima.data());

            for (int i = 0; i < n; ++i)
            {
                // The end is exclusive, hence the + 1: at pos 60 and i 0 the range is indices 0 to
                // 60.
                const auto expected = *std::min_element (values.begin() + pos + i - kept, values.begin() + pos + i + 1);
                ASSERT_EQ (minima[(size_t) i], expected) << plan.name << ": pass " << pass << ", value " << pos + i - kept;
            }

            pos += n;
            ++pass;
        }
    }
}

TEST (CarriedWindowMinimum, ADipLeavesTheMinimumExactly61ValuesAfterItEntered)
{
    // One dip amid ones, pushed in passes that split the window at every place.
    for (const int passLength : { 1, 2, 7, 60, 61, 62, 100 })
    {
        constexpr int kept = window - 1;
        std::vector<double> values ((size_t) (kept + 400), 1.0);
        const int dip = kept + 150;
        values[(size_t) dip] = 0.25;
        CarriedWindowMinimum<window> minimum;
        minimum.restart (values.data());
        std::vector<double> minima ((size_t) passLength);

        for (int pos = kept; pos < (int) values.size(); pos += passLength)
        {
            const int n = std::min (passLength, (int) values.size() - pos);
            minimum.push (values.data() + pos, n, minima.data());

            for (int i = 0; i < n; ++i)
            {
                const int at = pos + i;
                // The dip sits at index 210, so 0.25 is expected from 210 to 270 and 1.0 again
                // from 271.
                ASSERT_EQ (minima[(size_t) i], at >= dip && at < dip + window ? 0.25 : 1.0) << "passes of " << passLength << ", value " << at;
            }
        }
    }
}

} // namespace
