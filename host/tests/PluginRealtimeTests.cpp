// The product's audio thread as a host reaches it: through the VST3 bundle, the wrapper
// around the processor and the host's own VST3 class, every block after the first few
// neither allocates nor gives memory back, at 1x and oversampled, on a stereo and on a mono
// track, idle and driven. The first blocks may: the host class sizes its channel lists on
// the first call.
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/AudioFixtures.h"

#include <gtest/gtest.h>

namespace
{
using namespace acceptance;

struct RealtimeCase
{
    const char* name;
    int numChannels;
    float oversampling; // the knob's plain value: 0 is 1x, 2 is 4x
    float drive;        // dB into both stages
};

/** The allocations and frees of the blocks run after the warm-up ones, on this thread. */
struct BlockCounts
{
    int allocations = 0, frees = 0;
};

BlockCounts countBlocks (PluginUnderTest& plugin, int numChannels, int blockSize)
{
    auto& p = plugin.instance();
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    const auto signal = musicLikeSignal (blockSize * 40, 48000.0, 1.5f);

    BlockCounts counts;

    for (int b = 0; b < 40; ++b)
    {
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, signal, c, b * blockSize, blockSize);

        midi.clear();
        const quor::test::ScopedAllocationCounter counter;
        p.processBlock (block, midi);

        if (b >= 8)
        {
            counts.allocations += counter.getNumAllocations();
            counts.frees += counter.getNumFrees();
        }
    }

    return counts;
}
} // namespace

TEST (PluginRealtime, BlocksThroughTheBundleNeitherAllocateNorFreeOnAStereoOrMonoTrack)
{
    const RealtimeCase cases[] = {
        { "stereo 1x idle", 2, 0.0f, 0.0f },
        { "stereo 1x driven", 2, 0.0f, 6.0f },
        { "stereo 4x driven", 2, 2.0f, 6.0f },
        { "mono 1x driven", 1, 0.0f, 6.0f },
        { "mono 4x idle", 1, 2.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginUnderTest plugin;
        plugin.setPlain ("knbOs", c.oversampling);
        plugin.setPlain ("knbDrive", c.drive);
        plugin.setPlain ("knbStage2", c.drive);
        plugin.prepare (48000.0, 512, c.numChannels);
        plugin.instance().setNonRealtime (false);

        const auto counts = countBlocks (plugin, c.numChannels, 512);
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.frees, 0);
    }
}
