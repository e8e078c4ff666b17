// The growth measure of the cost checks: the two workloads take turns, and each keeps its
// least timing, so one slow spell changes neither figure.
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (GrowthOfLeast, TakesTurnsAndDividesTheLeastTimingsWhateverSpellSlowedOne)
{
    struct Case
    {
        const char* what;
        std::vector<double> small, large;
        double growth;
    };

    const Case cases[] = {
        { "steady", { 1.0, 1.0, 1.0 }, { 5.0, 5.0, 5.0 }, 5.0 },
        { "a slow spell during the second small run", { 1.0, 9.0, 1.0 }, { 5.0, 5.0, 5.0 }, 5.0 },
        { "a slow spell during the first large run", { 1.0, 1.0, 1.0 }, { 40.0, 5.0, 6.0 }, 5.0 },
        { "the least of each, from different turns", { 2.0, 1.0, 3.0 }, { 7.0, 9.0, 4.0 }, 4.0 },
        { "a small workload too short to time", { 0.0, 0.0, 0.0 }, { 1.0e-5, 1.0e-5, 1.0e-5 }, 10.0 },
    };

    for (const auto& c : cases)
    {
        std::string order;
        size_t s = 0, l = 0;
        const auto growth = quor::test::growthOfLeast ([&] { order += 's'; return c.small[s++]; },
                                                       [&] { order += 'l'; return c.large[l++]; });
        EXPECT_DOUBLE_EQ (growth, c.growth) << c.what;
        EXPECT_EQ (order, "slslsl") << c.what;
    }
}
