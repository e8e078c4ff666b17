// The clipper meters a host block in pieces of its maximum block length (4096 samples, or the
// announced block when that is longer), whatever the factor: the oversamplers' scratch holds
// less at the higher factors when the host announced a short block, and a piece then runs
// through them in parts, but its peak hold, gain-reduction follow, clip activity and
// loudness still take one step for the whole piece. So the readings after any host block
// are those of an engine whose scratch holds a whole piece (announced 4096), fed the same
// blocks: at every factor and filter, for blocks short, odd and long, at the rates the
// engine falls back from, and with non-finite samples in the input.

#include "project/nodes/orvo_clip_dsp.h"
#include "project/tests/ClipperTestHelpers.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>

namespace
{
using namespace clipper_test;

/** A driven stereo signal whose level swells and falls (so the holds, the follow and the
    decay all take part), with a quiet stretch and a burst of full-scale noise. */
juce::AudioBuffer<float> makeSwellingSignal (int length)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (97);

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / 48000.0;
        const auto swell = 0.2 + 2.8 * std::pow (std::sin (juce::MathConstants<double>::pi * t * 1.7), 2.0);
        const bool quiet = (i / 9000) % 5 == 3;
        const bool burst = (i / 2500) % 11 == 7;
        const auto level = quiet ? 0.02 : swell;

        for (int c = 0; c < 2; ++c)
        {
            const auto phase = juce::MathConstants<double>::twoPi * 997.0 * t + c;
            auto v = (float) (level * std::sin (phase));

            if (burst)
                v += 1.5f * (2.0f * random.nextFloat() - 1.0f);

            b.setSample (c, i, v);
        }
    }

    return b;
}

enum class BadSamples
{
    none,
    nan,
    infinity
};

/** Puts non-finite samples into the signal: single ones, and a run across a piece boundary. */
void spoil (juce::AudioBuffer<float>& b, BadSamples bad)
{
    if (bad == BadSamples::none)
        return;

    const auto value = bad == BadSamples::nan ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();

    for (int i = 1000; i < b.getNumSamples(); i += 7919)
        b.setSample (i % 2, i, i % 3 == 0 ? -value : value);

    for (int i = 4090; i < std::min (b.getNumSamples(), 4110); ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, value);
}

void setDrivenControls (ClipperEngine& engine, int oversample, int linearPhase)
{
    auto& p = engine.parameters();
    p.set (P::Oversample, oversample);
    p.set (P::LinearPhase, linearPhase);
    p.set (P::Drive, 9.0);
    p.set (P::Stage2, 4.0);
    p.set (P::Stage1, -3.0);
    p.set (P::Ceiling, -2.0);
    p.set (P::Mode, 2);
    p.set (P::Knee, 30.0);
}

/** Where the readings differ beyond float noise (the oversamplers snap their tiny states to
    zero at the end of each call, and a piece run in parts makes more calls); empty if nowhere. */
std::string differenceOf (const ClipperEngine::Readings& r, const ClipperEngine::Readings& whole)
{
    std::string what;
    const auto check = [&what] (const char* name, double value, double reference, double tolerance) {
        if (! (std::abs (value - reference) <= tolerance))
            what += std::string (name) + " " + std::to_string (value) + " (whole pieces " + std::to_string (reference) + ") ";
    };
    const auto linear = [] (float reference) { return 1.0e-5 * std::max (1.0f, std::abs (reference)); };

    check ("input peak left", r.inputPeak[0], whole.inputPeak[0], linear (whole.inputPeak[0]));
    check ("input peak right", r.inputPeak[1], whole.inputPeak[1], linear (whole.inputPeak[1]));
    check ("output peak left", r.outputPeak[0], whole.outputPeak[0], linear (whole.outputPeak[0]));
    check ("output peak right", r.outputPeak[1], whole.outputPeak[1], linear (whole.outputPeak[1]));
    check ("true peak", r.truePeak, whole.truePeak, linear (whole.truePeak));
    check ("gain reduction", r.gainReduction, whole.gainReduction, 1.0e-3);
    check ("stage-1 gain reduction", r.gainReduction1, whole.gainReduction1, 1.0e-3);
    check ("stage-2 gain reduction", r.gainReduction2, whole.gainReduction2, 1.0e-3);
    check ("clip activity", r.clipActivity, whole.clipActivity, 0.01);
    check ("short-term loudness", r.shortTermLoudness, whole.shortTermLoudness, 1.0e-3);
    check ("integrated loudness", r.integratedLoudness, whole.integratedLoudness, 1.0e-3);
    check ("silence", r.silenceSeconds, whole.silenceSeconds, 1.0e-9);
    return what;
}

TEST (ClipperPieceMeters, ABlockLongerThanTheScratchIsMeteredAsWholePieces)
{
    struct Setting
    {
        int oversample, linearPhase;
    };

    struct Row
    {
        const char* name;
        std::vector<int> blocks;
        int announced = 512;
        double rate = 48000.0;
        BadSamples bad = BadSamples::none;
        // Through the node the hosting effect drives (prepare and process of the opaque node).
        bool throughNode = false;
    };

    const Setting settings[] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 2, 0 }, { 2, 1 }, { 3, 0 }, { 3, 1 }, { 4, 0 }, { 4, 1 } };
    const std::vector<int> mixed { 1, 4097, 65536, 333 };
    // Shorter, for the rows whose point is not the longest block: still blocks of one
    // piece and a sample, of several pieces, and shorter than a piece.
    const std::vector<int> shortMixed { 1, 4097, 9000, 333 };
    const Row rows[] = {
        { "blocks of 512", { 512 } },
        { "blocks of 4097", { 4097 } },
        { "mixed blocks", mixed },
        { "mixed blocks, announced 64", mixed, 64 },
        { "blocks of 65536", { 65536 } },
        { "blocks of 1", { 1 } },
        { "mixed blocks through the node", shortMixed, 512, 48000.0, BadSamples::none, true },
        { "rate 0", shortMixed, 512, 0.0 },
        { "rate 10 MHz", shortMixed, 512, 1.0e7 },
        { "NaN in the input", shortMixed, 512, 48000.0, BadSamples::nan },
        { "infinity in the input", shortMixed, 512, 48000.0, BadSamples::infinity },
    };

    const auto length = std::accumulate (mixed.begin(), mixed.end(), 0);
    auto clean = makeSwellingSignal (length);

    for (const auto& row : rows)
    {
        // One round of a pattern of mixed sizes, else the whole signal (but for blocks of 1,
        // which take long at 16 times: a shorter stretch shows them).
        const int rowLength = row.blocks.size() > 1 ? std::accumulate (row.blocks.begin(), row.blocks.end(), 0)
                            : row.blocks[0] == 1    ? 6000
                                                    : length;
        juce::AudioBuffer<float> input (2, rowLength);

        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, clean, c, 0, rowLength);

        spoil (input, row.bad);

        for (const auto& setting : settings)
        {
            SCOPED_TRACE (testing::Message() << row.name << ", oversample " << setting.oversample << ", linear phase " << setting.linearPhase);

            std::unique_ptr<ClipperEngine> engine;
            project::orvo_clip_dsp<1>* node = nullptr;

            if (row.throughNode)
            {
                auto n = std::make_unique<project::orvo_clip_dsp<1>>();
                n->prepare ({ row.rate, row.announced, 2, nullptr });
                node = n.get();
                engine = std::move (n);
            }
            else
            {
                engine = makeEngine (row.rate, row.announced);
            }

            // The engine whose scratch holds a whole piece at every factor.
            auto whole = makeEngine (row.rate, 4096);
            ASSERT_EQ (engine->getMaximumBlockLength(), whole->getMaximumBlockLength());
            // 0 and 10 MHz are no audio rates: the engine runs at 48 kHz instead.
            EXPECT_EQ (engine->getSampleRate(), 48000.0);

            setDrivenControls (*engine, setting.oversample, setting.linearPhase);
            setDrivenControls (*whole, setting.oversample, setting.linearPhase);

            auto out = input, wholeOut = input;
            int allocations = 0;
            bool finite = true;
            size_t which = 0;

            for (int pos = 0; pos < rowLength;)
            {
                const auto n = std::min (row.blocks[which++ % row.blocks.size()], rowLength - pos);
                float* channels[2] = { out.getWritePointer (0, pos), out.getWritePointer (1, pos) };
                float* wholeChannels[2] = { wholeOut.getWritePointer (0, pos), wholeOut.getWritePointer (1, pos) };

                {
                    const quor::test::ScopedAllocationCounter counter;

                    if (node != nullptr)
                    {
                        nodeflow::NodeProcessData data;
                        data.data = channels;
                        data.numChannels = 2;
                        data.numSamples = n;
                        node->process (data);
                    }
                    else
                    {
                        engine->process (channels, 2, n);
                    }

                    allocations += counter.getNumAllocations() + counter.getNumFrees();
                }

                whole->process (wholeChannels, 2, n);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        finite = finite && std::isfinite (out.getSample (c, pos + i));

                pos += n;
                const auto difference = differenceOf (engine->getReadings(), whole->getReadings());

                if (! difference.empty())
                {
                    ADD_FAILURE() << "after sample " << pos << ": " << difference;
                    break;
                }
            }

            EXPECT_TRUE (finite);
            EXPECT_EQ (allocations, 0);
            // The driven signal shows gain reduction: the comparison is not of zeros.
            EXPECT_LT (whole->getReadings().gainReduction, -0.5f);
        }
    }
}

} // namespace
