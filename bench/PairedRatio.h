#pragma once

#include "test_support/quor_test/ThreadCpuTime.h"

#include <algorithm>
#include <vector>

namespace quor::bench
{

/** The median of a list of figures (0 for none). */
inline double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/** The median over rounds of the thread CPU time of measured divided by that of baseline,
    the two timed back to back and in turns (so drifts of the machine hit both alike),
    after one untimed run of each that warms the caches and the branch predictors. */
template <typename Baseline, typename Measured>
double medianPairedRatio (int rounds, Baseline&& baseline, Measured&& measured)
{
    baseline(), measured();
    std::vector<double> ratios;

    for (int round = 0; round < rounds; ++round)
    {
        double tb, tm;

        if (round % 2 == 0)
            tb = quor::test::threadSecondsFor (baseline), tm = quor::test::threadSecondsFor (measured);
        else
            tm = quor::test::threadSecondsFor (measured), tb = quor::test::threadSecondsFor (baseline);

        ratios.push_back (tm / tb);
    }

    return median (ratios);
}

/** medianPairedRatio where each timed run calls baseline, or measured, `repeats` times: for
    work of one block, too short to time on its own. */
template <typename Baseline, typename Measured>
double medianRepeatedRatio (int rounds, int repeats, Baseline&& baseline, Measured&& measured)
{
    return medianPairedRatio (
        rounds,
        [&] {
            for (int i = 0; i < repeats; ++i)
                baseline();
        },
        [&] {
            for (int i = 0; i < repeats; ++i)
                measured();
        });
}

} // namespace quor::bench
