// The product's audio thread, as a host drives it: transport playing, MIDI notes and
// controllers in. It never allocates and never waits for a lock (counted down to malloc and
// pthread_mutex_lock).
#include "frontend/FrontendProcessor.h"
#include "project/frontend/PluginCreation.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace product_realtime_tests
{
/** A playing transport at 120 bpm whose position moves on with every block. */
struct PlayingHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (120.0);
        p.setIsPlaying (true);
        p.setTimeInSamples (samples);
        p.setPpqPosition ((double) samples / 48000.0 * 2.0);
        p.setTimeSignature (TimeSignature { 4, 4 });
        return p;
    }

    int64_t samples = 0;
};

TEST (ProductRealtime, TheAudioThreadNeitherAllocatesNorLocks)
{
    quor::test::TemporaryAppData appData;
    std::unique_ptr<juce::AudioProcessor> created (quor::createPluginFilterBody());
    auto* p = dynamic_cast<quor::FrontendProcessor*> (created.get());
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->getLoadResult().wasOk()) << p->getLoadResult().getErrorMessage();

    constexpr int blockSize = 512;
    PlayingHead head;
    p->setPlayHead (&head);
    p->enableAllBuses();
    p->setRateAndBufferSizeDetails (48000.0, blockSize);
    p->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int allocations = 0, locks = 0, firstAllocatingBlock = -1, firstLockingBlock = -1;
    bool allFinite = true;

    // The blocks run on a thread of their own, as a host's audio thread does.
    std::thread audio ([&]
    {
        for (int block = 0; block < 64; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (block * blockSize + i)));

            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + block % 8, (block * 7) % 128), 17);

            if (block % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 100), 100);

            if (block % 4 == 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block - 2) % 12), 200);

            {
                const quor::test::ScopedAllocationCounter allocationCounter;
                const quor::test::ScopedLockCounter lockCounter;
                p->processBlock (buffer, midi);

                if (allocationCounter.getNumAllocations() > 0 && firstAllocatingBlock < 0)
                    firstAllocatingBlock = block;

                if (lockCounter.getNumLocks() > 0 && firstLockingBlock < 0)
                    firstLockingBlock = block;

                allocations += allocationCounter.getNumAllocations();
                locks += lockCounter.getNumLocks();
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    allFinite = allFinite && std::isfinite (buffer.getSample (c, i));

            head.samples += blockSize;
        }
    });

    audio.join();

    EXPECT_EQ (allocations, 0) << "first in block " << firstAllocatingBlock;
    EXPECT_EQ (locks, 0) << "first in block " << firstLockingBlock;
    EXPECT_TRUE (allFinite);

    p->setPlayHead (nullptr);
    p->releaseResources();
}
} // namespace product_realtime_tests
