// The product's first blocks after what a host does off the audio thread while it plays: a
// prepare, a restored project state (setStateInformation), a restored preset (the wrapper's
// readStateInformation, through which a .vstpreset's bytes arrive), the host's bypass switched on
// and off, the soft bypass switched, the oversampling changed, and a prepare at another rate or
// block size, at each oversampling setting. The very first block after each, and the one after
// it, run on an audio thread of their own and neither allocate, free nor take a blocking lock: no
// block runs between the action and the counted ones.
#include "core/processors/ModulatorSynthChain.h"
#include "frontend/FrontendProcessor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/frontend/PluginCreation.h"
#include "ProductHostSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace product_first_block_tests
{
using product_test::parameterWithId;
using product_test::PlayingHead;

constexpr int blockSize = 512;
constexpr int oversampleAttribute = 8, bypassAttribute = 15; // the clipper node's "Oversample" and "Bypass"

struct BlockCounts
{
    int allocations = 0, frees = 0, locks = 0;
    bool finite = true, changed = false; // changed: the output is not the block's input as it came in

    bool isClean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
    juce::String toString() const { return juce::String (allocations) + "/" + juce::String (frees) + "/" + juce::String (locks); }
};

/** One instance of the product on the host's message thread, its blocks on new threads. */
struct Product
{
    Product()
    {
        created.reset (quor::createPluginFilterBody());
        processor = dynamic_cast<quor::FrontendProcessor*> (created.get());

        if (processor != nullptr)
            processor->setPlayHead (&head);
    }

    ~Product()
    {
        if (processor != nullptr)
        {
            processor->setPlayHead (nullptr);
            processor->releaseResources();
        }
    }

    void prepare (double rate, int newBlockSize = blockSize)
    {
        currentBlockSize = newBlockSize;
        processor->enableAllBuses();
        processor->setRateAndBufferSizeDetails (rate, currentBlockSize);
        processor->prepareToPlay (rate, currentBlockSize);
    }

    /** Sets a control by its plain value as a host does (the oversampling's 0 to 4 is 1x to 16x). */
    void setPlain (const char* id, float plain, float maximum)
    {
        if (auto* param = parameterWithId (*processor, id))
            param->setValueNotifyingHost (plain / maximum);
        else
            ADD_FAILURE() << "no parameter " << id;
    }

    /** Waits until the clipper's attribute holds the plain value: a control set while the host
        plays reaches the clipper through the script thread, in its own time. */
    bool clipperReaches (int attribute, float plain)
    {
        auto* chain = processor->getMainSynthChain()->getEffectChain()->getHandler();
        auto* clipper = chain->getNumProcessors() > 0 ? dynamic_cast<quor::HardcodedMasterFX*> (chain->getProcessor (0)) : nullptr;

        return clipper != nullptr
               && quor::test::pumpUntil ([&] { return std::abs (clipper->getAttribute (attribute) - plain) < 1.0e-4f; }, 10000);
    }

    /** Runs two blocks of a sine with a note on an audio thread of its own, counting each. */
    std::array<BlockCounts, 2> countTwoBlocks (bool hostBypassed = false)
    {
        std::array<BlockCounts, 2> counts;
        const int numSamples = currentBlockSize;
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        std::thread audio ([&]
        {
            for (size_t b = 0; b < counts.size(); ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        buffer.setSample (c, i, 0.9f * std::sin (0.05f * (float) (head.samples + i)));

                midi.clear();

                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);

                {
                    const quor::test::ScopedAllocationCounter allocations;
                    const quor::test::ScopedLockCounter locks;

                    if (hostBypassed)
                        processor->processBlockBypassed (buffer, midi);
                    else
                        processor->processBlock (buffer, midi);

                    counts[b].allocations = allocations.getNumAllocations();
                    counts[b].frees = allocations.getNumFrees();
                    counts[b].locks = locks.getNumLocks();
                }

                for (int c = 0; c < 2; ++c)
                {
                    for (int i = 0; i < numSamples; ++i)
                    {
                        const auto y = buffer.getSample (c, i);
                        counts[b].finite = counts[b].finite && std::isfinite (y);
                        counts[b].changed = counts[b].changed || y != 0.9f * std::sin (0.05f * (float) (head.samples + i));
                    }
                }

                head.samples += numSamples;
            }
        });

        audio.join();
        return counts;
    }

    quor::test::TemporaryAppData appData;
    PlayingHead head;
    int currentBlockSize = blockSize;
    std::unique_ptr<juce::AudioProcessor> created;
    quor::FrontendProcessor* processor = nullptr;
};

TEST (ProductFirstBlock, TheFirstBlocksAfterEachHostActionNeitherAllocateFreeNorLockAtEveryOversampling)
{
    if (! quor::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "locks are not counted under a sanitizer";

    // A state of other settings, saved by another instance, for the restores.
    juce::MemoryBlock otherState;
    {
        Product other;
        ASSERT_NE (other.processor, nullptr);
        other.setPlain ("knbDrive", 9.0f, 12.0f);
        other.setPlain ("knbMix", 50.0f, 100.0f);
        other.setPlain ("knbOs", 3.0f, 4.0f);
        other.setPlain ("btnDelta", 1.0f, 1.0f);
        other.processor->getStateInformation (otherState);
    }

    using Action = std::function<bool (Product&, int oversampling)>; // true: the blocks run through the host's bypass
    const std::pair<const char*, Action> actions[] = {
        { "prepare", [] (Product&, int) { return false; } },
        { "setStateInformation", [&] (Product& p, int) { p.processor->setStateInformation (otherState.getData(), (int) otherState.getSize()); return false; } },
        { "preset restore", [&] (Product& p, int) { EXPECT_TRUE (p.processor->readStateInformation (otherState.getData(), (int) otherState.getSize()).wasOk()); return false; } },
        { "host bypass on", [] (Product&, int) { return true; } },
        { "soft bypass on", [] (Product& p, int) {
              p.setPlain ("btnBypass", 1.0f, 1.0f);
              EXPECT_TRUE (p.clipperReaches (bypassAttribute, 1.0f));
              return false; } },
        { "oversampling changed", [] (Product& p, int os) {
              const auto next = (float) ((os + 2) % 5);
              p.setPlain ("knbOs", next, 4.0f);
              EXPECT_TRUE (p.clipperReaches (oversampleAttribute, next));
              return false; } },
        { "prepare at 96 kHz", [] (Product& p, int) { p.prepare (96000.0); return false; } },
        { "prepare for blocks of 2048", [] (Product& p, int) { p.prepare (48000.0, 2048); return false; } },
    };

    juce::StringArray faults;

    for (int os = 0; os <= 4; ++os)
    {
        for (const auto& [name, action] : actions)
        {
            const auto what = juce::String (1 << os) + "x, first blocks after " + name;
            SCOPED_TRACE (what);
            Product p;
            ASSERT_NE (p.processor, nullptr);
            ASSERT_TRUE (p.processor->getLoadResult().wasOk()) << p.processor->getLoadResult().getErrorMessage();
            p.setPlain ("knbOs", (float) os, 4.0f);
            p.setPlain ("knbDrive", 6.0f, 12.0f);
            p.prepare (48000.0);
            ASSERT_TRUE (p.clipperReaches (oversampleAttribute, (float) os));

            // Every action but the first one comes while the host plays: blocks have run before it.
            if (juce::String (name) != "prepare")
                p.countTwoBlocks();

            const bool bypassed = action (p, os);
            auto counts = p.countTwoBlocks (bypassed);

            EXPECT_TRUE (counts[0].finite && counts[1].finite);
            EXPECT_TRUE (counts[1].changed) << "the block came out as it went in: nothing rendered it";

            if (! counts[0].isClean() || ! counts[1].isClean())
                faults.add (what + ": first " + counts[0].toString() + ", second " + counts[1].toString());

            if (bypassed)
            {
                // And back out of the host's bypass.
                counts = p.countTwoBlocks (false);

                if (! counts[0].isClean() || ! counts[1].isClean())
                    faults.add (what + " and off: first " + counts[0].toString() + ", second " + counts[1].toString());
            }
        }
    }

    EXPECT_TRUE (faults.isEmpty()) << "allocations/frees/locks of " << faults.size() << " rows:\n" << faults.joinIntoString ("\n");
}

} // namespace product_first_block_tests
