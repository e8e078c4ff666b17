#include "project/orvo_clip/StereoOversampler.h"
#include "project/tests/SimdPathTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using project::orvo_clip::StereoOversampler;
using OS = juce::dsp::Oversampling<float>;

std::unique_ptr<OS> makeJuceOversampler (StereoOversampler::Kind kind, int numStages, int maximumBlock)
{
    auto os = std::make_unique<OS> (2);
    os->clearOversamplingStages();
    const auto type = kind == StereoOversampler::Kind::polyphaseIIR ? OS::filterHalfBandPolyphaseIIR : OS::filterHalfBandFIREquiripple;

    for (int stage = 0; stage < numStages; ++stage)
    {
        const auto width = stage == 0 ? 0.06f : 0.14f;
        os->addOversamplingStage (type, width, -110.0f, width, -108.0f);
    }

    os->setUsingIntegerLatency (false);
    os->initProcessing ((size_t) maximumBlock);
    return os;
}

/** The same work on the oversampled signal for both: a soft clip, so down-sampling sees
    what a clipper would give it. */
void shape (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::tanh (1.5f * x[i]);
}
/** Runs one block (input a, both channels) through JUCE's oversampler and ours, shaping the
    up-sampled signal alike; returns how many up-sampled and output samples differ, and adds
    the output's energy. */
int mismatchesOfBlock (OS& reference, StereoOversampler& ours, juce::AudioBuffer<float>& a, double& energy)
{
    const int len = a.getNumSamples();
    juce::AudioBuffer<float> b;
    b.makeCopyOf (a);
    int mismatches = 0;

    juce::dsp::AudioBlock<float> block (a);
    auto up = reference.processSamplesUp (block);
    auto* const* ourUp = ours.processUp (b.getArrayOfWritePointers(), len);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < len * ours.getFactor(); ++i)
            mismatches += up.getSample (c, i) != ourUp[c][i] ? 1 : 0;

        shape (up.getChannelPointer ((size_t) c), len * ours.getFactor());
        shape (ourUp[c], len * ours.getFactor());
    }

    reference.processSamplesDown (block);
    ours.processDown (b.getArrayOfWritePointers(), len);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < len; ++i)
        {
            mismatches += a.getSample (c, i) != b.getSample (c, i) ? 1 : 0;
            energy += (double) b.getSample (c, i) * b.getSample (c, i);
        }
    }

    return mismatches;
}
} // namespace

class StereoOversamplerOnEachPath : public simd_path_test::OnEachSimdPath
{
};

TEST_P (StereoOversamplerOnEachPath, ComputesJucesOversamplingBitForBit)
{
    constexpr int maximumBlock = 600;
    const int blockSizes[] = { 1, 3, 64, 511, 512, 2, 600, 7 };

    for (auto kind : { StereoOversampler::Kind::polyphaseIIR, StereoOversampler::Kind::equirippleFIR })
    {
        for (int numStages = 1; numStages <= 4; ++numStages)
        {
            SCOPED_TRACE (testing::Message() << (kind == StereoOversampler::Kind::polyphaseIIR ? "IIR" : "FIR") << ", " << numStages << " stages");
            auto reference = makeJuceOversampler (kind, numStages, maximumBlock);
            StereoOversampler ours;
            ours.prepare (kind, numStages, maximumBlock);
            ASSERT_EQ (ours.getFactor(), 1 << numStages);

            juce::Random random (numStages);
            int mismatches = 0;
            double energy = 0.0;

            for (int round = 0; round < 2; ++round)
            {
                for (int len : blockSizes)
                {
                    // Different channels: noise on the left, a loud sine on the right, and a
                    // quiet tail that exercises the snap to zero of the IIR states.
                    juce::AudioBuffer<float> a (2, len);

                    for (int i = 0; i < len; ++i)
                    {
                        const auto quiet = round == 1 && len == 600;
                        a.setSample (0, i, quiet ? 1.0e-9f * random.nextFloat() : random.nextFloat() * 2.0f - 1.0f);
                        a.setSample (1, i, quiet ? 0.0f : 1.3f * (float) std::sin (0.37 * (i + 13 * len)));
                    }

                    mismatches += mismatchesOfBlock (*reference, ours, a, energy);
                }

                // After a reset both start again from silence.
                reference->reset();
                ours.reset();
            }

            EXPECT_EQ (mismatches, 0);
            EXPECT_GT (energy, 100.0); // the comparison saw the signal, not silence
        }
    }
}

// A bank runs one oversampler per block, all in one scratch: blocks handed round all eight
// settings in turn (each picking up where its last block left its filters) still give
// JUCE's output bit for bit.
TEST_P (StereoOversamplerOnEachPath, OversamplersSharingOneScratchEachComputeJucesOutput)
{
    constexpr int maximumBlock = 512;
    StereoOversampler::Scratch scratch;
    std::vector<std::unique_ptr<OS>> references;
    std::vector<std::unique_ptr<StereoOversampler>> ours;

    for (auto kind : { StereoOversampler::Kind::polyphaseIIR, StereoOversampler::Kind::equirippleFIR })
    {
        // From the smallest factor up: the scratch grows after the first ones are prepared.
        for (int numStages = 1; numStages <= 4; ++numStages)
        {
            references.push_back (makeJuceOversampler (kind, numStages, maximumBlock));
            ours.push_back (std::make_unique<StereoOversampler>());
            ours.back()->prepare (kind, numStages, maximumBlock, &scratch);
        }
    }

    juce::Random random (5);
    int mismatches = 0;
    double energy = 0.0;
    const int blockSizes[] = { 512, 1, 77, 256, 3 };

    for (int block = 0; block < 80; ++block)
    {
        const auto which = (size_t) (block * 3 % 8);
        const int len = blockSizes[block % 5];
        juce::AudioBuffer<float> a (2, len);

        for (int i = 0; i < len; ++i)
        {
            a.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
            a.setSample (1, i, 1.3f * (float) std::sin (0.29 * (i + 11 * block)));
        }

        mismatches += mismatchesOfBlock (*references[which], *ours[which], a, energy);
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_GT (energy, 100.0);
}

// An oversampler that has run already, then another prepared into the same scratch for longer
// blocks (the scratch's memory moves): the first works in the scratch's new memory from its
// next block on, and still gives JUCE's output.
TEST_P (StereoOversamplerOnEachPath, AnOversamplerThatRanBeforeTheSharedScratchGrewWorksInItsNewMemory)
{
    for (auto kind : { StereoOversampler::Kind::polyphaseIIR, StereoOversampler::Kind::equirippleFIR })
    {
        SCOPED_TRACE (kind == StereoOversampler::Kind::polyphaseIIR ? "IIR" : "FIR");
        StereoOversampler::Scratch scratch;
        auto reference = makeJuceOversampler (kind, 1, 64);
        StereoOversampler first, second;
        first.prepare (kind, 1, 64, &scratch);

        juce::Random random (9);
        int mismatches = 0;
        double energy = 0.0;

        const auto runFirst = [&] (int numBlocks)
        {
            for (int block = 0; block < numBlocks; ++block)
            {
                juce::AudioBuffer<float> a (2, 64);

                for (int i = 0; i < 64; ++i)
                {
                    a.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
                    a.setSample (1, i, 1.3f * (float) std::sin (0.31 * (i + 64 * block)));
                }

                mismatches += mismatchesOfBlock (*reference, first, a, energy);
            }
        };

        runFirst (5);
        const auto generationBefore = scratch.getGeneration();
        second.prepare (kind, 4, 4096, &scratch);
        ASSERT_NE (scratch.getGeneration(), generationBefore); // the scratch did grow
        runFirst (5);

        // The one stage's signal is the scratch's signal 0.
        juce::AudioBuffer<float> a (2, 64);
        a.clear();
        auto* const* up = first.processUp (a.getArrayOfWritePointers(), 64);
        EXPECT_EQ (up[0], scratch.signal (0, 0));
        EXPECT_EQ (up[1], scratch.signal (0, 1));
        EXPECT_EQ (mismatches, 0);
        EXPECT_GT (energy, 10.0);
    }
}

INSTANTIATE_TEST_SUITE_P (BothPaths, StereoOversamplerOnEachPath, BOTH_SIMD_PATHS);
