// The bundle's first blocks after what a host does while it plays, through JUCE's VST3 wrapper
// and the host's own VST3 class: a project state restored, a .vstpreset loaded, the host's bypass
// switched on and off, the oversampling changed and a prepare at another rate, at 1x to 16x. The
// first block after each, and the one after it, run on a new audio thread and neither allocate,
// free nor take a blocking lock; no block runs between the action and the counted ones. Where the
// host's bypass switches, the host class itself takes one lock (its bypass parameter's listeners):
// there the bundle's own code is held to none.
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

namespace
{
using namespace acceptance;

constexpr int blockSize = 512;

struct BlockCounts
{
    int allocations = 0, frees = 0, locks = 0, bundleLocks = 0;
    bool finite = true;

    /** hostLocksCount: false where the host's own class takes a lock of its own in the block (it
        tells its bypass parameter's listeners of a switch, under their lock): the bundle's code
        is held to none there. */
    bool isClean (bool hostLocksCount) const noexcept
    {
        return allocations == 0 && frees == 0 && (locks == 0 || ! hostLocksCount) && bundleLocks == 0;
    }

    juce::String toString() const
    {
        return juce::String (allocations) + "/" + juce::String (frees) + "/" + juce::String (locks) + " (bundle "
               + juce::String (bundleLocks) + ")";
    }
};

/** Two blocks of the music-like signal on a new thread, through the host's bypass or not. */
std::array<BlockCounts, 2> countTwoBlocks (PluginUnderTest& plugin, bool hostBypass)
{
    std::array<BlockCounts, 2> counts;
    const auto signal = musicLikeSignal (blockSize * 2, defaultSampleRate, 1.5f);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    auto& p = plugin.instance();
    const auto* code = bundleCode();

    std::thread ([&]
    {
        for (size_t b = 0; b < counts.size(); ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal, c, (int) b * blockSize, blockSize);

            midi.clear();
            const quor::test::ScopedAllocationCounter allocations;
            const quor::test::ScopedLockCounter locks;
            {
                const quor::test::ScopedLockCounter inBundle (code);

                if (hostBypass)
                    p.processBlockBypassed (block, midi);
                else
                    p.processBlock (block, midi);

                counts[b].bundleLocks = inBundle.getNumLocks();
            }
            counts[b].allocations = allocations.getNumAllocations();
            counts[b].frees = allocations.getNumFrees();
            counts[b].locks = locks.getNumLocks();
            counts[b].finite = allFinite (block);
        }
    }).join();

    return counts;
}

void prepareForRealtime (PluginUnderTest& plugin, double rate)
{
    plugin.prepare (rate, blockSize, 2);
    plugin.instance().setNonRealtime (false);
}
} // namespace

TEST (PluginFirstBlock, TheFirstBlocksAfterEachHostActionNeitherAllocateFreeNorLockAtEveryOversampling)
{
    if (! quor::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "locks are not counted under a sanitizer";

    // The state and the preset of an instance with other settings.
    juce::MemoryBlock otherState, otherPreset;
    {
        PluginUnderTest other;
        other.setPlain ("knbDrive", 9.0f);
        other.setPlain ("knbMix", 50.0f);
        other.setPlain ("knbOs", 3.0f);
        other.prepare (defaultSampleRate, blockSize);
        otherState = other.saveHostState();
        otherPreset = other.savePresetFile();
    }
    ASSERT_GT (otherPreset.getSize(), 0u);

    using Action = std::function<bool (PluginUnderTest&, int oversampling)>; // true: the blocks run through the host's bypass
    const std::pair<const char*, Action> actions[] = {
        { "a project state restored", [&] (PluginUnderTest& p, int) { p.restoreHostState (otherState); return false; } },
        { "a .vstpreset loaded", [&] (PluginUnderTest& p, int) { EXPECT_TRUE (p.loadPresetFile (otherPreset)); return false; } },
        { "the host's bypass on", [] (PluginUnderTest&, int) { return true; } },
        { "the oversampling changed", [] (PluginUnderTest& p, int os) { p.setPlain ("knbOs", (float) ((os + 2) % 5)); return false; } },
        { "a prepare at 96 kHz", [] (PluginUnderTest& p, int) { prepareForRealtime (p, 96000.0); return false; } },
    };

    juce::StringArray faults;

    for (int os = 0; os <= 4; ++os)
    {
        for (const auto& [name, action] : actions)
        {
            const auto what = juce::String (1 << os) + "x, after " + name;
            SCOPED_TRACE (what);
            PluginUnderTest plugin;
            plugin.setPlain ("knbOs", (float) os);
            plugin.setPlain ("knbDrive", 6.0f);
            prepareForRealtime (plugin, defaultSampleRate);

            // The host plays before it acts. Its VST3 class (JUCE's hosting, not the bundle) grows
            // its channel pointer lists in its very first call, 4 allocations and 2 frees there.
            countTwoBlocks (plugin, false);

            const bool bypassed = action (plugin, os);
            auto counts = countTwoBlocks (plugin, bypassed);
            EXPECT_TRUE (counts[0].finite && counts[1].finite);

            if (! counts[0].isClean (! bypassed) || ! counts[1].isClean (! bypassed))
                faults.add (what + ": first " + counts[0].toString() + ", second " + counts[1].toString());

            if (bypassed)
            {
                counts = countTwoBlocks (plugin, false);

                if (! counts[0].isClean (false) || ! counts[1].isClean (false))
                    faults.add (what + " and off: first " + counts[0].toString() + ", second " + counts[1].toString());
            }
        }
    }

    EXPECT_TRUE (faults.isEmpty()) << "allocations/frees/locks of " << faults.size() << " rows:\n" << faults.joinIntoString ("\n");
}
