// The product's audio thread as a host reaches it: through the VST3 bundle, the wrapper
// around the processor and the host's own VST3 class, every block after the first few
// neither allocates nor gives memory back, at 1x and oversampled, on a stereo and on a mono
// track, idle and driven. The first blocks may: the host class sizes its channel lists on
// the first call.
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>


#include <functional>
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

/** What the blocks run after the warm-up ones took on this thread: allocations and frees,
    blocking locks (all of them, and those the bundle's own code took). */
struct BlockCounts
{
    int allocations = 0, frees = 0, locks = 0, bundleLocks = 0, blocks = 0;
    bool bundleFound = false; ///< whether the bundle's code was placed, where it was given
};

using BlockFill = std::function<void (int block, juce::MidiBuffer&)>;
using BlockCall = std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

/** Runs 40 blocks of the music-like signal on this thread, the way the case's host calls them
    (fill sets up each block's MIDI and parameter changes before the call), and counts those
    after the eighth. The bundle's locks are counted where its code is given. */
BlockCounts countBlocks (int numChannels, int blockSize, const BlockCall& call, const BlockFill& fill = {}, const void* bundleCode = nullptr)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto signal = musicLikeSignal (blockSize * 40, 48000.0, 1.5f);
    BlockCounts counts;

    for (int b = 0; b < 40; ++b)
    {
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, signal, c % 2, b * blockSize, blockSize);

        midi.clear();

        if (fill)
            fill (b, midi);

        const quor::test::ScopedAllocationCounter allocations;
        const quor::test::ScopedLockCounter locks;
        int bundleLocks = 0;
        {
            const quor::test::ScopedLockCounter inBundle (bundleCode);
            call (block, midi);
            bundleLocks = inBundle.getNumLocks();
            counts.bundleFound = inBundle.hasFoundItsObject();
        }

        if (b >= 8)
        {
            counts.allocations += allocations.getNumAllocations();
            counts.frees += allocations.getNumFrees();
            counts.locks += locks.getNumLocks();
            counts.bundleLocks += bundleLocks;
            ++counts.blocks;
        }
    }

    return counts;
}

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
    return countBlocks (numChannels, blockSize, [&p] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) { p.processBlock (block, midi); });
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

// Every way a host calls a block takes no blocking lock on its audio thread, through the bundle,
// the wrapper and the host's own VST3 class: a lock another thread may hold makes the audio wait
// on it. JUCE's wrapper took the processor's callback lock around each block, and the list that
// carries a block's MIDI events between host and plug-in locked on every call to it: 5 locks a
// block with no event, 15 with four. Idle and driven, oversampled, mono, with notes in each block,
// with a control moved before each block, through the host's bypass, rendering offline, blocks of
// one sample and a block longer than announced (run in slices). MIDI controllers and the pitch wheel
// reach a VST3 plug-in as parameter changes: JUCE's host class tells its own parameter's
// listeners of each on the audio thread, under their lock (host code, the plug-in's caller), so
// for them only the bundle's own code is held to none.
TEST (PluginRealtime, NoBlockTakesABlockingLockOnAnyPathAHostCalls)
{
    if (! quor::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "locks are not counted under a sanitizer";

    const auto notes = [] (int b, juce::MidiBuffer& midi)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, (juce::uint8) 100), 3);
        midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60 + b % 12, 90), 100);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60 + b % 12), 200);
        midi.addEvent (juce::MidiMessage::noteOn (16, 30, (juce::uint8) 1), 511);
    };
    const auto controllers = [] (int b, juce::MidiBuffer& midi)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + b % 16, 7, b % 128), 40);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127 - b % 128), 41);
        midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + b), 300);
    };

    enum class Midi { none, notes, controllers };

    struct Case
    {
        const char* name;
        int numChannels;
        float oversampling;
        float drive;
        int preparedBlock, block;
        bool offline, hostBypass, moveAControl;
        Midi midi;
    };

    const Case cases[] = {
        { "stereo 1x idle", 2, 0.0f, 0.0f, 512, 512, false, false, false, Midi::none },
        { "stereo 4x driven", 2, 2.0f, 6.0f, 512, 512, false, false, false, Midi::none },
        { "mono 1x driven", 1, 0.0f, 6.0f, 512, 512, false, false, false, Midi::none },
        { "notes in each block", 2, 0.0f, 6.0f, 512, 512, false, false, false, Midi::notes },
        { "controllers and the pitch wheel in each block", 2, 0.0f, 6.0f, 512, 512, false, false, false, Midi::controllers },
        { "a control moved before each block", 2, 1.0f, 6.0f, 512, 512, false, false, true, Midi::none },
        { "through the host's bypass", 2, 0.0f, 6.0f, 512, 512, false, true, false, Midi::notes },
        { "rendering offline", 2, 2.0f, 6.0f, 512, 512, true, false, false, Midi::none },
        { "blocks of one sample", 2, 0.0f, 6.0f, 512, 1, false, false, false, Midi::none },
        { "a block longer than announced", 2, 0.0f, 6.0f, 256, 512, false, false, false, Midi::notes },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginUnderTest plugin;
        plugin.setPlain ("knbOs", c.oversampling);
        plugin.setPlain ("knbDrive", c.drive);
        plugin.setPlain ("knbStage2", c.drive);
        plugin.prepare (48000.0, c.preparedBlock, c.numChannels);
        plugin.instance().setNonRealtime (c.offline);

        const auto* code = bundleCode();
        ASSERT_NE (code, nullptr);
        auto* mix = plugin.parameter ("knbMix");
        ASSERT_NE (mix, nullptr);
        auto& p = plugin.instance();

        const auto call = [&] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
        {
            if (c.hostBypass)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
        };

        const auto fill = [&] (int b, juce::MidiBuffer& midi)
        {
            if (c.moveAControl)
                mix->setValue ((float) (b % 10) / 10.0f);

            if (c.midi == Midi::notes)
                notes (b, midi);
            else if (c.midi == Midi::controllers)
                controllers (b, midi);
        };

        const auto counts = countBlocks (c.numChannels, c.block, call, fill, code);

        ASSERT_EQ (counts.blocks, 32);
        ASSERT_TRUE (counts.bundleFound) << "the bundle's code lies in no loaded object";
        EXPECT_EQ (counts.bundleLocks, 0) << counts.bundleLocks / counts.blocks << " a block in the bundle's code";

        if (c.midi != Midi::controllers)
        {
            EXPECT_EQ (counts.locks, 0) << counts.locks / counts.blocks << " a block";
        }

        EXPECT_EQ (counts.allocations, 0);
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

// A host's audio thread that hands the plug-in a control's new value in the block (the change
// the host made a moment before, which its message thread has not passed to the plug-in's
// controller yet): the block takes no blocking lock in the bundle's code, for every control and
// the host's bypass. The wrapper set each such value through setValueNotifyingHost, whose
// listener calls took the parameter's listener lock on the audio thread (the listeners, the
// wrapper's own, do nothing inside a host's change).
TEST (PluginRealtime, AValueTheHostHandsOverInTheBlockTakesNoLock)
{
    if (! quor::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "locks are not counted under a sanitizer";

    PluginUnderTest plugin;
    plugin.prepare (48000.0, 512, 2);
    plugin.instance().setNonRealtime (false);
    auto& p = plugin.instance();
    const auto* code = bundleCode();
    ASSERT_NE (code, nullptr);

    juce::Array<juce::AudioProcessorParameter*> parameters;

    for (auto& row : productParameters())
        parameters.add (plugin.parameter (row.id));

    parameters.add (p.getBypassParameter());

    for (auto* parameter : parameters)
    {
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (parameter->getName (100));

        int locks = -1;
        bool found = false;

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            // Two blocks first: the thread's own first block sets it up.
            for (int b = 0; b < 2; ++b)
            {
                block.clear();
                p.processBlock (block, midi);
            }

            parameter->setValue (parameter->getValue() > 0.5f ? 0.25f : 0.75f);
            block.clear();
            const quor::test::ScopedLockCounter inBundle (code);
            p.processBlock (block, midi);
            locks = inBundle.getNumLocks();
            found = inBundle.hasFoundItsObject();
        });
        audio.join();

        EXPECT_TRUE (found);
        EXPECT_EQ (locks, 0) << "blocking locks in the bundle's code";
    }
}
