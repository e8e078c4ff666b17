// The on-screen keyboard's notes reach the next engine block's MIDI buffer, and the engine
// raises one MIDI-input flag per interface reader, lock- and allocation-free.

#include "core/tests/MainControllerTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quor;
using namespace quor::test;

namespace
{
/** Keeps the MIDI buffer each engine block hands on (room reserved before the blocks run). */
struct RecordingController : public TestController
{
    RecordingController() { seen.reserve (64); }

    void handleHostMidi (const juce::MidiBuffer& midi, int numSamples) override
    {
        TestController::handleHostMidi (midi, numSamples);

        // Events past the reserved capacity are dropped: growing the vector here would add an
        // allocation to the block that the audio-thread test measures.
        for (const auto m : midi)
            if (seen.size() < seen.capacity())
                seen.push_back ({ blocks, m.samplePosition, m.getMessage().getRawData()[0], m.getMessage().getRawData()[1] });

        // Counted after the recording, so each event carries the zero-based index of its block.
        ++blocks;
    }

    // The last two are the message's first two raw bytes, so for a controller event note holds the
    // controller number.
    struct Seen { int block, position; juce::uint8 status, note; };
    std::vector<Seen> seen;
    int blocks = 0;
};
} // namespace

TEST (KeyboardInput, NotesPlayedOnTheStateJoinTheNextBlockOnceAndRaiseEveryReadersFlag)
{
    RecordingController mc;
    mc.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    MidiInputFlags::Reader led (mc.getMidiInputFlags()), display (mc.getMidiInputFlags());

    mc.processBlockChunked (buffer, midi);
    EXPECT_TRUE (mc.seen.empty());
    EXPECT_FALSE (led.checkAndClear()) << "an empty block marks nothing";

    mc.getKeyboardState().noteOn (3, 60, 1.0f);
    EXPECT_TRUE (mc.getKeyboardState().isNoteOn (3, 60));
    mc.processBlockChunked (buffer, midi);

    ASSERT_EQ (mc.seen.size(), 1u);
    // The empty block above was block 0.
    EXPECT_EQ (mc.seen[0].block, 1);
    EXPECT_EQ (mc.seen[0].position, 0);
    // 0x90 is note-on and the low four bits hold the channel less one: 0x90 + (3 - 1) = 0x92.
    EXPECT_EQ (mc.seen[0].status, 0x92) << "note-on, channel 3";
    EXPECT_EQ (mc.seen[0].note, 60);

    // Each reader sees the block once; the other's read does not clear it.
    EXPECT_TRUE (led.checkAndClear());
    EXPECT_FALSE (led.checkAndClear());
    EXPECT_TRUE (display.checkAndClear());

    // The same midi buffer is passed again, so a note left behind in it would be recorded a second
    // time.
    mc.processBlockChunked (buffer, midi);
    EXPECT_EQ (mc.seen.size(), 1u) << "a note enters one block only";

    mc.getKeyboardState().noteOff (3, 60, 0.5f);
    mc.processBlockChunked (buffer, midi);
    ASSERT_EQ (mc.seen.size(), 2u);
    EXPECT_EQ (mc.seen[1].status, 0x82);
    EXPECT_EQ (mc.seen[1].note, 60);
    EXPECT_TRUE (led.checkAndClear());

    // Host input marks the flags as well.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);
    mc.processBlockChunked (buffer, midi);
    EXPECT_TRUE (display.checkAndClear());
}

TEST (KeyboardInput, ReadersBeyondTheSlotsReadFalseAndFreedSlotsAreReused)
{
    MidiInputFlags flags;
    // Held by pointer so that one reader can be destroyed alone, which frees its slot while the
    // others keep theirs.
    std::vector<std::unique_ptr<MidiInputFlags::Reader>> readers;

    // One more than there are slots, so the last reader made goes without.
    for (int i = 0; i < MidiInputFlags::maxReaders + 1; ++i)
        readers.push_back (std::make_unique<MidiInputFlags::Reader> (flags));

    EXPECT_TRUE (readers[MidiInputFlags::maxReaders - 1]->hasSlot());
    EXPECT_FALSE (readers.back()->hasSlot());

    flags.mark();
    EXPECT_TRUE (readers.front()->checkAndClear());
    EXPECT_FALSE (readers.back()->checkAndClear());

    // This reader never read the mark above, so its slot is given up with the flag still raised.
    // The other slots are taken, so late can only get this one.
    readers[5].reset();
    MidiInputFlags::Reader late (flags);
    EXPECT_TRUE (late.hasSlot());
    EXPECT_FALSE (late.checkAndClear()) << "a new reader starts clear, whatever the slot held";
}

TEST (KeyboardInput, MarkingOnTheAudioThreadTakesNoLockNorAllocation)
{
    RecordingController mc;
    mc.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Room for the keyboard's note, so that adding it to this buffer in the measured block needs
    // no allocation.
    midi.ensureSize (1024);
    MidiInputFlags::Reader led (mc.getMidiInputFlags());

    // Played before the counters exist: only the block that picks the note up is measured.
    mc.getKeyboardState().noteOn (1, 64, 0.8f);
    // Starting at -1 makes the checks for 0 fail if the thread never stored its counts.
    int allocations = -1, locks = -1;

    std::thread audio ([&]
    {
        // Made inside the thread, so that starting the thread is not counted.
        ScopedAllocationCounter allocationCounter;
        ScopedLockCounter lockCounter;
        mc.getMidiInputFlags().mark();
        mc.processBlockChunked (buffer, midi);
        allocations = allocationCounter.getNumAllocations();
        locks = lockCounter.getNumLocks();
    });
    audio.join();

    EXPECT_EQ (allocations, 0);

    if (ScopedLockCounter::isAvailable())
    {
        EXPECT_EQ (locks, 0);
    }

    // Shows that the measured block did carry the note, so the zero counts don't come from an idle
    // one.
    EXPECT_EQ (mc.seen.size(), 1u);
    EXPECT_TRUE (led.checkAndClear());
}

TEST (KeyboardInput, ReadersOnTwoThreadsNeverLoseOrShareAMark)
{
    MidiInputFlags flags;
    MidiInputFlags::Reader a (flags), b (flags);
    std::atomic<bool> stop { false };
    std::atomic<int> seenA { 0 }, seenB { 0 };
    constexpr int marks = 2000;

    // The writer marks only after both readers took the previous mark, so each reader must
    // see every one of them exactly once.
    std::thread readerA ([&] { while (! stop.load()) if (a.checkAndClear()) ++seenA; });
    std::thread readerB ([&] { while (! stop.load()) if (b.checkAndClear()) ++seenB; });

    for (int i = 0; i < marks; ++i)
    {
        flags.mark();

        // A flag holds one mark at most, so a second mark before a read would merge with the
        // first. For i = 0 this waits until both counts are 1, and for the last i until both are
        // 2000.
        while (seenA.load() <= i || seenB.load() <= i)
            std::this_thread::yield();
    }

    // Both readers have taken the last mark by now, so stopping them can't cut one off.
    stop.store (true);
    readerA.join();
    readerB.join();
    EXPECT_EQ (seenA.load(), marks);
    EXPECT_EQ (seenB.load(), marks);
}
