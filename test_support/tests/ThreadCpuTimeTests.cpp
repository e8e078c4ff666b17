// The growth measure of the cost checks: the two workloads take turns after an untimed first
// run of each, and each keeps its least timing, so one slow spell changes neither figure.
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (GrowthOfLeast, TakesTurnsAndDividesTheLeastTimingsWhateverSpellSlowedOne)
{
    struct Case
    {
        const char* what;
        std::vector<double> small, large; // the first of each is the untimed run
        double growth;
    };

    const Case cases[] = {
        { "steady", { 1.0, 1.0, 1.0, 1.0 }, { 5.0, 5.0, 5.0, 5.0 }, 5.0 },
        { "a slow spell during the second small run", { 1.0, 1.0, 9.0, 1.0 }, { 5.0, 5.0, 5.0, 5.0 }, 5.0 },
        { "a slow spell during the first large run", { 1.0, 1.0, 1.0, 1.0 }, { 5.0, 40.0, 5.0, 6.0 }, 5.0 },
        { "the least of each, from different turns", { 1.0, 2.0, 1.0, 3.0 }, { 1.0, 7.0, 9.0, 4.0 }, 4.0 },
        { "a small workload too short to time", { 0.0, 0.0, 0.0, 0.0 }, { 1.0e-5, 1.0e-5, 1.0e-5, 1.0e-5 }, 10.0 },
        { "a slow first run of the large workload", { 1.0, 1.0, 1.0, 1.0 }, { 30.0, 5.0, 5.0, 5.0 }, 5.0 },
        { "a fast first run of the small workload", { 0.1, 1.0, 1.0, 1.0 }, { 5.0, 5.0, 5.0, 5.0 }, 5.0 },
    };

    for (const auto& c : cases)
    {
        std::string order;
        size_t s = 0, l = 0;
        const auto growth = quor::test::growthOfLeast ([&] { order += 's'; return c.small[s++]; },
                                                       [&] { order += 'l'; return c.large[l++]; });
        EXPECT_DOUBLE_EQ (growth, c.growth) << c.what;
        EXPECT_EQ (order, "slslslsl") << c.what;
    }
}
