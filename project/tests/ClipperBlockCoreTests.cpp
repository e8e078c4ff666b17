// Once its controls have settled the clip core runs in block passes, two samples at a time;
// while they move it runs sample by sample. Both must give the same samples and readings bit
// for bit: each equivalence render runs once each way (on the path this run uses; the suite
// runs again with SSE2 forced) and the two are compared bit for bit.

#include "project/tests/ClipperScenarios.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class ClipperBlockCoreShares : public testing::TestWithParam<int>
{
};

TEST_P (ClipperBlockCoreShares, BlockPassesGiveTheSampleBySampleCoresOutput)
{
    namespace S = clipper_scenarios;
    const auto scenarios = S::makeScenarios();
    const auto inputs = S::makeInputs();
    std::vector<float> blocks, samples;
    std::vector<size_t> share;

    for (auto k = (size_t) GetParam(); k < scenarios.size(); k += 6)
    {
        share.push_back (k);
        S::render (scenarios[k], S::inputOf (inputs, scenarios[k], k), blocks);
        S::render (scenarios[k], S::inputOf (inputs, scenarios[k], k), samples,
                   [] (S::ClipperEngine& engine) { engine.setBlockCoreEnabled (false); });
    }

    ASSERT_EQ (blocks.size(), samples.size());
    const auto perScenario = (size_t) (2 * S::numSamples + 16);

    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ (std::memcmp (&blocks[i], &samples[i], sizeof (float)), 0)
            << "scenario " << share[i / perScenario] << ", value " << i % perScenario << ": " << blocks[i] << " against " << samples[i];
}

INSTANTIATE_TEST_SUITE_P (ClipperShares, ClipperBlockCoreShares, testing::Range (0, 6));
} // namespace
