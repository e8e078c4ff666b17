// The product's audio thread, as a host drives it: transport playing, MIDI notes and
// controllers in. It never allocates and never waits for a lock (counted down to malloc and
// pthread_mutex_lock).
#include "core/processors/ModulatorSynthChain.h"
#include "frontend/FrontendProcessor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/frontend/PluginCreation.h"
#include "ProductHostSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace product_realtime_tests
{
using product_test::parameterWithId;
using product_test::PlayingHead;

/** The heap allocations and blocking locks of the blocks run through it, with the first
    block that made one. */
struct AudioThreadCounts
{
    int allocations = 0, locks = 0, firstAllocatingBlock = -1, firstLockingBlock = -1;

    void processCounted (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block)
    {
        const quor::test::ScopedAllocationCounter allocationCounter;
        const quor::test::ScopedLockCounter lockCounter;
        p.processBlock (buffer, midi);

        if (allocationCounter.getNumAllocations() > 0 && firstAllocatingBlock < 0)
            firstAllocatingBlock = block;

        if (lockCounter.getNumLocks() > 0 && firstLockingBlock < 0)
            firstLockingBlock = block;

        allocations += allocationCounter.getNumAllocations();
        locks += lockCounter.getNumLocks();
    }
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
    AudioThreadCounts counts;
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

            counts.processCounted (*p, buffer, midi, block);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    allFinite = allFinite && std::isfinite (buffer.getSample (c, i));

            head.samples += blockSize;
        }
    });

    audio.join();

    EXPECT_EQ (counts.allocations, 0) << "first in block " << counts.firstAllocatingBlock;
    EXPECT_EQ (counts.locks, 0) << "first in block " << counts.firstLockingBlock;
    EXPECT_TRUE (allFinite);

    p->setPlayHead (nullptr);
    p->releaseResources();
}

// Driven as a user drives it (noise at +6 dBFS into Input +6 dB, both stages driving, ceiling
// -6 dB, true-peak guard, link on): both clip stages and the limiter work on every block.
// Among the blocks, one of NaN and infinite samples and one with 10,000 MIDI events.
TEST (ProductRealtime, DrivenBlocksWithBadSamplesAndAMidiBurstNeitherAllocateNorLock)
{
    quor::test::TemporaryAppData appData;
    std::unique_ptr<juce::AudioProcessor> created (quor::createPluginFilterBody());
    auto* p = dynamic_cast<quor::FrontendProcessor*> (created.get());
    ASSERT_NE (p, nullptr);

    auto* chain = p->getMainSynthChain()->getEffectChain()->getHandler();
    auto* clipper = chain->getNumProcessors() > 0 ? dynamic_cast<quor::HardcodedMasterFX*> (chain->getProcessor (0)) : nullptr;
    ASSERT_NE (clipper, nullptr);

    // Normalised host values and the clipper attribute (plain value) each one must reach.
    const struct { const char* id; float normalised; int attribute; float plain; } settings[] = {
        { "knbInput", 0.75f, 0, 6.0f }, { "knbDrive", 0.5f, 1, 6.0f }, { "knbStage2", 1.0f, 17, 6.0f },
        { "knbCeiling", 0.5f, 2, -6.0f }, { "knbGuard", 1.0f, 22, 2.0f }, { "btnStereoLink", 1.0f, 14, 1.0f },
    };

    for (const auto& s : settings)
    {
        auto* param = parameterWithId (*p, s.id);
        ASSERT_NE (param, nullptr) << s.id;
        param->setValueNotifyingHost (s.normalised);
    }

    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        for (const auto& s : settings)
            if (std::abs (clipper->getAttribute (s.attribute) - s.plain) > 1.0e-4f)
                return false;

        return true;
    }, 5000));

    constexpr int blockSize = 128, numBlocks = 10000, badBlock = 3000, burstBlock = 6000, burstSize = 10000;
    p->enableAllBuses();
    p->setRateAndBufferSizeDetails (48000.0, blockSize);
    p->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) burstSize * 16);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };
    AudioThreadCounts counts;
    int firstNonFiniteBlock = -1;
    float drivenPeak = 0.0f;
    juce::Random random (91);
    quor::test::CapturedLog log;

    std::thread audio ([&]
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, block == badBlock ? bad[(size_t) (i + c) % 4] : 2.0f * (2.0f * random.nextFloat() - 1.0f));

            midi.clear();

            if (block == burstBlock)
                for (int e = 0; e < burstSize; ++e)
                    midi.addEvent (e % 2 == 0 ? juce::MidiMessage::controllerEvent (1 + e % 16, e % 120, e % 128)
                                              : juce::MidiMessage::noteOn (1 + e % 16, e % 128, (juce::uint8) (1 + e % 127)),
                                   e % blockSize);

            counts.processCounted (*p, buffer, midi, block);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto y = buffer.getSample (c, i);

                    if (! std::isfinite (y) && firstNonFiniteBlock < 0)
                        firstNonFiniteBlock = block;

                    drivenPeak = block > 10 ? juce::jmax (drivenPeak, std::abs (y)) : drivenPeak;
                }
            }
        }
    });

    audio.join();

    EXPECT_EQ (counts.allocations, 0) << "first in block " << counts.firstAllocatingBlock;
    EXPECT_EQ (counts.locks, 0) << "first in block " << counts.firstLockingBlock;
    EXPECT_EQ (firstNonFiniteBlock, -1);
    // The ceiling of -6 dB holds (the true-peak guard keeps the samples below it).
    EXPECT_GT (drivenPeak, 0.3f);
    EXPECT_LE (drivenPeak, 0.5012f);
    // No console flood: the audio thread writes no line, the burst none either.
    EXPECT_LE (log.getLines().size(), 2) << log.getLines().joinIntoString ("\n");

    p->releaseResources();
}
// A host that sends more than it announced, with a burst of MIDI in the block: the block is
// served in pieces, and the MIDI of each piece is copied into buffers sized when preparing.
// On a stereo track the engine cuts the block into chunks; on a mono track the front end
// cuts it into pieces of its scratch buffer. Neither copy may grow its buffer on the audio
// thread, whatever the burst.
TEST (ProductRealtime, OversizedBlocksWithAMidiBurstNeitherAllocateOnAStereoNorOnAMonoTrack)
{
    quor::test::TemporaryAppData appData;
    constexpr int announced = 128, sent = 1024, burstSize = 10000;

    for (const int numChannels : { 2, 1 })
    {
        std::unique_ptr<juce::AudioProcessor> p (quor::createPluginFilterBody());
        ASSERT_NE (p, nullptr);

        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p->setBusesLayout (layout)) << numChannels;
        p->setRateAndBufferSizeDetails (48000.0, announced);
        p->prepareToPlay (48000.0, announced);

        juce::AudioBuffer<float> buffer (numChannels, sent);
        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) burstSize * 16);
        AudioThreadCounts counts;
        bool finite = true;

        std::thread audio ([&]
        {
            for (int block = 0; block < 8; ++block)
            {
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < sent; ++i)
                        buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (block * sent + i)));

                midi.clear();

                for (int e = 0; e < burstSize; ++e)
                    midi.addEvent (e % 2 == 0 ? juce::MidiMessage::noteOn (1 + e % 16, e % 128, (juce::uint8) (1 + e % 127))
                                              : juce::MidiMessage::noteOff (1 + e % 16, (e + 64) % 128),
                                   (int) ((long long) e * sent / burstSize));

                counts.processCounted (*p, buffer, midi, block);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < sent; ++i)
                        finite = finite && std::isfinite (buffer.getSample (c, i));
            }
        });

        audio.join();

        EXPECT_EQ (counts.allocations, 0) << numChannels << " channels, first in block " << counts.firstAllocatingBlock;
        EXPECT_TRUE (finite) << numChannels << " channels";
        p->releaseResources();
    }
}
} // namespace product_realtime_tests
