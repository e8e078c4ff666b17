// The product's audio thread as a host reaches it: through the VST3 bundle, the wrapper
// around the processor and the host's own VST3 class, every block after the first few
// neither allocates nor gives memory back, at 1x and oversampled, on a stereo and on a mono
// track, idle and driven. The first blocks may: the host class sizes its channel lists on
// the first call.
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/AudioFixtures.h"

#include <gtest/gtest.h>

#include <thread>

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

/** Sets the oversampling knob and both stages' drive, prepares for a track of the given
    channels at 48 kHz in blocks of 512 and switches to real-time rendering, as a host does. */
void prepareDriven (PluginUnderTest& plugin, float oversampling, float drive, int numChannels)
{
    plugin.setPlain ("knbOs", oversampling);
    plugin.setPlain ("knbDrive", drive);
    plugin.setPlain ("knbStage2", drive);
    plugin.prepare (48000.0, 512, numChannels);
    plugin.instance().setNonRealtime (false);
}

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
        prepareDriven (plugin, c.oversampling, c.drive, c.numChannels);

        const auto counts = countBlocks (plugin, c.numChannels, 512);
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.frees, 0);
    }
}

namespace
{
/** What the blocks run on a series of host threads counted: each thread is new to the
    plug-in, as in a host whose audio work moves over a pool of threads. */
struct ThreadsInTurnCounts
{
    int allocations = 0, frees = 0, blocks = 0, nonFiniteBlocks = 0;
};

/** Runs numBlocks blocks in all, spread over numThreads threads started one after the other
    (each joins before the next starts), every block counted on its thread. */
ThreadsInTurnCounts runOnHostThreadsInTurn (PluginUnderTest& plugin, int numThreads, int numBlocks, int numChannels, int blockSize)
{
    auto& p = plugin.instance();
    const auto signal = musicLikeSignal (blockSize * 64, 48000.0, 1.5f);
    ThreadsInTurnCounts counts;

    for (int t = 0; t < numThreads; ++t)
    {
        const int blocksHere = numBlocks / numThreads + (t < numBlocks % numThreads ? 1 : 0);
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        std::thread ([&]
        {
            for (int b = 0; b < blocksHere; ++b)
            {
                const auto from = ((counts.blocks + b) % 64) * blockSize;

                for (int c = 0; c < numChannels; ++c)
                    block.copyFrom (c, 0, signal, c, from, blockSize);

                midi.clear();
                const quor::test::ScopedAllocationCounter counter;
                p.processBlock (block, midi);
                counts.allocations += counter.getNumAllocations();
                counts.frees += counter.getNumFrees();

                if (! allFinite (block))
                    ++counts.nonFiniteBlocks;
            }
        }).join();

        counts.blocks += blocksHere;
    }

    return counts;
}
} // namespace

// A host that moves its audio work over a pool of threads: 10,000 blocks through the bundle on
// 32 host threads in turn, each new to the plug-in, neither allocate nor free after prepare
// (and the warm-up blocks of the preparing thread), at 1x and 4x. On 64 threads in turn as well:
// no thread's first block allocates, and the sound stays finite.
TEST (PluginRealtime, BlocksOnManyHostThreadsInTurnNeitherAllocateNorFree)
{
    struct Case { const char* name; float oversampling; int numThreads; int numBlocks; };
    const Case cases[] = {
        { "1x, 32 threads", 0.0f, 32, 10000 },
        { "4x, 32 threads", 2.0f, 32, 10000 },
        { "4x, 64 threads", 2.0f, 64, 2000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginUnderTest plugin;
        prepareDriven (plugin, c.oversampling, 6.0f, 2);

        // The host class sizes its channel lists on its first calls, on the preparing thread.
        countBlocks (plugin, 2, 512);

        const auto counts = runOnHostThreadsInTurn (plugin, c.numThreads, c.numBlocks, 2, 512);
        EXPECT_EQ (counts.blocks, c.numBlocks);
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.frees, 0);
        EXPECT_EQ (counts.nonFiniteBlocks, 0);
    }
}
