// Once its controls have settled the clip core runs in block passes, two samples at a time;
// while they move it runs sample by sample. Both must give the same samples and readings bit
// for bit: each equivalence render runs once each way (on the path this run uses; the suite
// runs again with SSE2 forced) and the two are compared bit for bit.

#include "project/tests/ClipperScenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

/** Both channels of a render, the left first. */
std::vector<float> channelsOf (const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> out;

    for (int c = 0; c < 2; ++c)
        out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return out;
}

/** Whether two renders hold the same samples bit for bit; else the first that differs. */
testing::AssertionResult sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return testing::AssertionFailure() << a.size() << " values against " << b.size();

    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return testing::AssertionFailure() << "value " << i << ": " << a[i] << " against " << b[i];

    return testing::AssertionSuccess();
}

/** Both channels of the input run through a fresh engine with the block core on or off, with
    the settings (index, value) and in host blocks of the pattern's sizes, taken in turn. */
std::vector<float> renderInBlocks (const juce::AudioBuffer<float>& input, bool blockCore,
                                   const std::vector<std::pair<int, double>>& settings, const std::vector<int>& pattern)
{
    namespace S = clipper_scenarios;
    auto engine = std::make_unique<S::ClipperEngine>();
    engine->prepare (48000.0, 512);
    engine->setBlockCoreEnabled (blockCore);

    for (const auto& [index, value] : settings)
        engine->parameters().set (index, value);

    auto buffer = input;

    for (int pos = 0, which = 0; pos < buffer.getNumSamples(); ++which)
    {
        const int n = std::min (pattern[(size_t) which % pattern.size()], buffer.getNumSamples() - pos);
        float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
        engine->process (channels, 2, n);
        pos += n;
    }

    return channelsOf (buffer);
}

/** Controls that rest, move away and come back to the values they rested at (a target, a
    knee, the mix, a curve mode), each for a few blocks, with settled stretches between: the
    core that starts settled where its controls rest must still give the sample-by-sample
    core's output, at the host rate and oversampled (2 and 4 times). */
TEST (ClipperBlockCore, ControlsThatMoveAndComeBackGiveTheSampleBySampleCoresOutput)
{
    namespace S = clipper_scenarios;
    namespace P = project::orvo_clip;
    // Block index -> changes applied before it.
    const std::vector<std::pair<int, std::vector<std::pair<int, double>>>> schedule {
        { 3, { { P::Drive, 0.0 } } },   { 4, { { P::Drive, 6.0 } } },   { 12, { { P::Knee, 20.0 } } },
        { 13, { { P::Knee, 50.0 } } },  { 20, { { P::Mix, 60.0 } } },   { 21, { { P::Mix, 100.0 } } },
        { 28, { { P::Mode, 2.0 } } },   { 29, { { P::Mode, 4.0 } } },   { 36, { { P::Output, -3.0 }, { P::Output, 0.0 } } },
        { 40, { { P::Bypass1, 1.0 } } }, { 41, { { P::Bypass1, 0.0 } } },
    };
    const auto input = S::makeInput (0);

    for (const int oversample : { 0, 1, 2 })
    {
        std::vector<float> outputs[2];

        for (const bool blockCore : { true, false })
        {
            auto engine = std::make_unique<S::ClipperEngine>();
            engine->prepare (48000.0, 128);
            engine->setBlockCoreEnabled (blockCore);

            for (const auto& [index, value] : std::vector<std::pair<int, double>> { { P::Oversample, (double) oversample }, { P::Drive, 6.0 },
                                                                                     { P::Input, 6.0 }, { P::Knee, 50.0 }, { P::Mode, 4.0 } })
                engine->parameters().set (index, value);

            auto buffer = input;
            size_t next = 0;

            for (int block = 0, pos = 0; pos + 128 <= S::numSamples; ++block, pos += 128)
            {
                if (next < schedule.size() && schedule[next].first == block)
                    for (const auto& [index, value] : schedule[next++].second)
                        engine->parameters().set (index, value);

                float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
                engine->process (channels, 2, 128);
            }

            outputs[blockCore ? 0 : 1] = channelsOf (buffer);
        }

        ASSERT_TRUE (sameBits (outputs[0], outputs[1])) << "oversample " << oversample;
    }
}

/** Twice the rate with odd host blocks: a stretch of the settled core then holds two samples
    more than a multiple of four, whose last pair takes another way back into the up-sampled
    block than the groups of four before it. Both ways must give the sample-by-sample core's
    output, linked and not, with either filter. */
TEST (ClipperBlockCore, OddHostBlocksAtTwiceTheRateGiveTheSampleBySampleCoresOutput)
{
    namespace S = clipper_scenarios;
    namespace P = project::orvo_clip;
    const auto input = S::makeInput (1);
    const std::vector<std::vector<int>> blockPatterns { { 7 }, { 13, 1, 333 }, { 129, 63 } };

    for (const int linearPhase : { 0, 1 })
        for (const double link : { 0.0, 1.0 })
            for (const auto& pattern : blockPatterns)
            {
                const std::vector<std::pair<int, double>> settings {
                    { P::Oversample, 1.0 }, { P::LinearPhase, (double) linearPhase }, { P::StereoLink, link }, { P::Input, 6.0 },
                    { P::Drive, 6.0 }, { P::Stage2, 6.0 }, { P::Ceiling, -6.0 }, { P::Character, 40.0 }
                };
                const std::vector<float> outputs[2] = { renderInBlocks (input, true, settings, pattern),
                                                        renderInBlocks (input, false, settings, pattern) };

                ASSERT_TRUE (sameBits (outputs[0], outputs[1])) << "linear phase " << linearPhase << ", link " << link << ", first block " << pattern[0];
            }
}

/** A signal that goes quiet and comes back: driven noise, then silence (where the DC blocker
    decays through tiny values to rest, held still), then a level below every knee (where the
    distortion it sees is nil or nearly so), then driven again, each for a few hundred
    samples. The settled core steps the blocker two samples at a time while it works and one
    at a time while it rests or flushes; every change between the two must give the
    sample-by-sample core's output, at the host rate and at twice it, in even and odd host
    blocks. */
TEST (ClipperBlockCore, ASignalThatGoesQuietAndComesBackGivesTheSampleBySampleCoresOutput)
{
    namespace S = clipper_scenarios;
    namespace P = project::orvo_clip;
    const auto noise = S::makeInput (1);
    // Per stretch of 768 samples: the noise's gain (0 is silence).
    const float gains[] = { 2.0f, 0.0f, 0.01f, 2.0f, 0.0f, 0.0f, 2.0f, 0.01f };
    static_assert (sizeof (gains) / sizeof (gains[0]) * 768 == S::numSamples);
    juce::AudioBuffer<float> input (2, S::numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < S::numSamples; ++i)
            input.setSample (c, i, gains[i / 768] * noise.getSample (c, i));

    for (const int oversample : { 0, 1 })
        for (const int blockSize : { 64, 37 })
        {
            const std::vector<std::pair<int, double>> settings {
                { P::Oversample, (double) oversample }, { P::Input, 6.0 }, { P::Drive, 6.0 }, { P::Stage2, 6.0 }, { P::Ceiling, -6.0 }
            };
            const std::vector<float> outputs[2] = { renderInBlocks (input, true, settings, { blockSize }),
                                                    renderInBlocks (input, false, settings, { blockSize }) };

            ASSERT_TRUE (sameBits (outputs[0], outputs[1])) << "oversample " << oversample << ", blocks of " << blockSize;
        }
}

/** The curves' knees from the hard clip (a knee of 0, whose width vanishes) to the widest, in
    every curve mode, linked and unlinked, with one stage and two, at the host rate: the
    settled stage 2 takes a loop built for knees wider than the vanishing width where its
    curve's and the soft clip's are, and one that tests the width where they are not, and
    each must give the sample-by-sample core's output, in host blocks of 64 and of 37. */
TEST (ClipperBlockCore, KneesFromTheHardClipToTheWidestGiveTheSampleBySampleCoresOutput)
{
    namespace S = clipper_scenarios;
    namespace P = project::orvo_clip;
    const auto input = S::makeInput (2);

    for (const int mode : { 0, 1, 2, 3, 4 })
        for (const double knee : { 0.0, 1.0e-4, 1.0, 50.0, 100.0 })
            for (const double link : { 0.0, 1.0 })
                for (const double dual : { 0.0, 1.0 })
                    for (const int blockSize : { 64, 37 })
                    {
                        const std::vector<std::pair<int, double>> settings {
                            { P::Oversample, 0.0 }, { P::Mode, (double) mode }, { P::Mode1, (double) mode }, { P::Knee, knee }, { P::Knee1, knee },
                            { P::StereoLink, link }, { P::DualStage, dual }, { P::Input, 6.0 }, { P::Drive, 6.0 }, { P::Stage2, 6.0 },
                            { P::Ceiling, -6.0 }
                        };
                        const std::vector<float> outputs[2] = { renderInBlocks (input, true, settings, { blockSize }),
                                                                renderInBlocks (input, false, settings, { blockSize }) };

                        ASSERT_TRUE (sameBits (outputs[0], outputs[1]))
                            << "mode " << mode << ", knee " << knee << ", link " << link << ", dual " << dual << ", blocks of " << blockSize;
                    }
}
} // namespace
