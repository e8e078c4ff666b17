// quor-host interactive counts the parameter changes and gestures the plug-in reports on
// whatever thread reports them. MIDI controllers in a block reach a VST3 plug-in as parameter
// changes, and JUCE's hosting class tells the instance's listeners of each on the thread that
// runs the block: there the session's counting must add no lock and no allocation to what the
// hosting itself takes.
#include "InteractiveSession.h"
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace
{
using namespace acceptance;

/** What the blocks after the first eight took on the thread that ran them. */
struct AudioThreadCounts
{
    int allocations = 0, locks = 0, blocks = 0;
};

/** Runs 40 blocks of silence on a thread of their own, each with MIDI controllers (another
    controller number in each block, so every block reaches parameters no block reached before). */
AudioThreadCounts runBlocksWithControllers (juce::AudioPluginInstance& instance)
{
    AudioThreadCounts counts;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (int b = 0; b < 40; ++b)
        {
            block.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + b, 64), 10);
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 20 + b, 100), 200);

            const quor::test::ScopedAllocationCounter allocations;
            const quor::test::ScopedLockCounter locks;
            instance.processBlock (block, midi);

            if (b >= 8)
            {
                counts.allocations += allocations.getNumAllocations();
                counts.locks += locks.getNumLocks();
                ++counts.blocks;
            }
        }
    });

    audio.join();
    return counts;
}
} // namespace

TEST (InteractiveSessionAudioThread, CountingTheControllersOfABlockAddsNoLockNorAllocation)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PluginUnderTest plugin;
    plugin.prepare (48000.0, 512, 2);
    plugin.instance().setNonRealtime (false);

    const auto unheard = runBlocksWithControllers (plugin.instance());
    std::ostringstream out;
    quor::host::InteractiveSession session (plugin.host(), out, 48000.0, 512);
    const auto heard = runBlocksWithControllers (plugin.instance());

    ASSERT_EQ (heard.blocks, 32);
    EXPECT_EQ (heard.allocations, unheard.allocations) << "allocations the session's counting added";

    if (quor::test::ScopedLockCounter::isAvailable())
    {
        EXPECT_EQ (heard.locks, unheard.locks) << "blocking locks the session's counting added";
    }

    // The session heard them all the same: 2 controllers in each of the 40 blocks.
    ASSERT_TRUE (session.handleCommand ("gestures"));
    int changes = 0;

    for (const auto& line : juce::StringArray::fromLines (juce::String (out.str())))
        if (line.startsWith ("gesture "))
            changes += line.fromFirstOccurrenceOf (" changes ", false, false).getIntValue();

    EXPECT_EQ (changes, 80) << out.str();
}
