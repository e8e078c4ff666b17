// The plug-in's entry at every oversampling factor: a root matrix of more than two channels
// routes the root's channels on the mono and the stereo bus as at the host's rate, in blocks
// as announced and longer, and a block of no channels moves the root on as any block.
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/ChannelLevelFx.h"
#include "frontend/FrontendProcessor.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using quor::test::ChannelLevelFx;

constexpr double hostRate = 48000.0;
constexpr int announced = 480;
constexpr int length = 9600;

/** A front end without product data whose root writes each of its channels' own level. */
struct LevelProcessor : quor::FrontendProcessor
{
    LevelProcessor() : quor::FrontendProcessor (Resources {})
    {
        getMainSynthChain()->getEffectChain()->getHandler()->add (levels = new ChannelLevelFx (this), nullptr);
    }

    ChannelLevelFx* levels = nullptr;
};

using quor::test::routedLevel;

/** Prepares p on a mono or a stereo bus for blocks of `announced`, oversampled by the factor. */
bool prepare (LevelProcessor& p, int numChannels, int factor)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! p.setBusesLayout (layout))
        return false;

    p.setRateAndBufferSizeDetails (hostRate, announced);
    p.prepareToPlay (hostRate, announced);

    if (factor == 1)
        return true;

    p.setMinimumSampleRate (hostRate * factor);

    if (! quor::test::pumpUntil ([&] { return p.getOversamplingFactor() == factor; }))
        return false;

    // Waits for the loading thread's own prepare (under the audio lock) to end.
    p.prepareToPlay (hostRate, announced);
    return true;
}

/** Plays the buffer through the plug-in's entry in host blocks of `sent` samples, on a thread
    of its own as a host's audio thread; each block has channelsOfBlock (index) channels (at
    most the buffer's). Gives the allocations made there. */
int play (LevelProcessor& p, juce::AudioBuffer<float>& buffer, int sent, const std::function<int (int)>& channelsOfBlock)
{
    std::vector<juce::AudioBuffer<float>> blocks;

    for (int start = 0, index = 0; start < buffer.getNumSamples(); start += sent, ++index)
    {
        float* channels[2] = {};

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels[c] = buffer.getWritePointer (c, start);

        blocks.emplace_back (channels, channelsOfBlock (index), juce::jmin (sent, buffer.getNumSamples() - start));
    }

    int allocations = -1;
    juce::MidiBuffer midi;

    std::thread audio ([&] {
        const quor::test::ScopedAllocationCounter counter;

        for (auto& block : blocks)
        {
            midi.clear();
            p.processBlock (block, midi);
        }

        allocations = counter.getNumAllocations();
    });
    audio.join();
    return allocations;
}

std::string describe (int numChannels, int sent, int factor)
{
    return std::string (numChannels == 1 ? "mono" : "stereo") + (sent > announced ? ", long host blocks" : ", host blocks") + " at "
           + std::to_string (factor) + "x";
}
} // namespace

TEST (PluginRootLayouts, ARootMatrixOfMoreThanTwoChannelsRoutesAlikeOnEveryBusAtEveryFactor)
{
    quor::test::TemporaryAppData appData;

    for (const auto numChannels : { 1, 2 })
    {
        for (const auto sent : { announced, 1200 })
        {
            for (const auto factor : { 1, 2, 4 })
            {
                SCOPED_TRACE (describe (numChannels, sent, factor));
                LevelProcessor p;
                ASSERT_TRUE (quor::test::routeRootMatrix (p));
                ASSERT_TRUE (prepare (p, numChannels, factor));

                juce::AudioBuffer<float> buffer (numChannels, length);
                buffer.clear();
                EXPECT_EQ (play (p, buffer, sent, [&] (int) { return numChannels; }), 0) << "malloc on the audio thread";

                // The oversampler's filters pass a constant level on once they have settled; the
                // engine renders a mono bus in stereo and gives it the left output.
                const auto tolerance = factor == 1 ? 1.0e-6f : 1.0e-3f;

                for (int d = 0; d < numChannels; ++d)
                    for (const auto at : { length / 2, length - 1 })
                        EXPECT_NEAR (buffer.getSample (d, at), routedLevel (d, 2), tolerance) << "channel " << d << " at " << at;

                p.releaseResources();
            }
        }
    }
}

TEST (PluginRootLayouts, ABlockOfNoChannelsMovesTheRootOnAsAnyBlockAtEveryFactor)
{
    quor::test::TemporaryAppData appData;

    for (const auto sent : { announced, 1200 })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            SCOPED_TRACE (describe (2, sent, factor));
            LevelProcessor p;
            ASSERT_TRUE (prepare (p, 2, factor));

            juce::AudioBuffer<float> buffer (2, length);
            buffer.clear();
            EXPECT_EQ (play (p, buffer, sent, [&] (int block) { return block == 1 ? 0 : 2; }), 0) << "malloc on the audio thread";
            EXPECT_EQ (p.levels->rendered, (juce::int64) length * factor) << "the host's samples at the root's rate";

            p.releaseResources();
        }
    }
}
