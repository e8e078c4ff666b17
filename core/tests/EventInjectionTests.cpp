// Injected events of the MIDI processor chain (carried out on the audio thread or queued from
// other threads), the controller's all-notes-off request, global pitch factor and lock-free
// MIDI output, the synth's timer slots and the keyboard's script route.

#include "core/processors/MidiProcessorChain.h"
#include "core/tests/MainControllerTestSupport.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
using T = QuorEvent::Type;
using Injection = MidiProcessorChain::Injection;

QuorEvent make (T type, int note, int id, int timestamp, int velocity = 100)
{
    QuorEvent e (type, (uint8_t) note, (uint8_t) velocity, 1);
    e.setEventId (id);
    e.setTimestamp (timestamp);
    e.setArtificial();
    return e;
}

Injection of (Injection::Kind kind, const QuorEvent& e)
{
    Injection in;
    in.kind = kind;
    in.event = e;
    return in;
}

Injection forId (Injection::Kind kind, int id, int timestamp, int raw = 0)
{
    Injection in;
    in.kind = kind;
    in.id = (uint16_t) id;
    in.timestamp = timestamp;
    in.rawTimestamp = raw;
    return in;
}

struct ChainFixture
{
    ChainFixture() { synth.prepareToPlay (44100.0, 512); }

    /** The chain's block over an empty buffer: the injected events that fall into it. */
    std::vector<QuorEvent> block (int numSamples = 512)
    {
        QuorEventBuffer b;
        chain().renderNextEventBuffer (b, numSamples);
        std::vector<QuorEvent> events;

        for (int i = 0; i < b.getNumUsed(); ++i)
            events.push_back (b.getEvent (i));

        return events;
    }

    MidiProcessorChain& chain() { return *synth.getMidiProcessorChain(); }
    EventIdHandler& ids() { return mc.getEventIdHandler(); }

    MainController mc;
    DeferredDeletionWaiter waiter;
    TestSineSynth synth { &mc, "Sine" };
};
} // namespace

TEST (EventInjection, EachKindKeepsStoreTablesAndPendingEventsInStep)
{
    ChainFixture f;
    const auto id = f.ids().reserveEventId();
    ASSERT_TRUE (f.chain().inject (of (Injection::Kind::noteOn, make (T::NoteOn, 60, id, 700))));
    EXPECT_TRUE (f.ids().isArtificialEventActive (id));
    EXPECT_EQ (f.ids().getLastArtificialNoteOnId (1, 60), id);

    // A note-off by key with id 0 takes the key's last artificial note-on.
    ASSERT_TRUE (f.chain().inject (of (Injection::Kind::noteOff, make (T::NoteOff, 60, 0, 800, 127))));
    // A note-off by id takes the stored note-on out of the store.
    ASSERT_TRUE (f.chain().inject (forId (Injection::Kind::noteOffForId, id, 900)));
    EXPECT_FALSE (f.ids().isArtificialEventActive (id));
    // Without a stored note-on only the first pending event with the id moves.
    EXPECT_FALSE (f.chain().inject (forId (Injection::Kind::noteOffForId, id, 50, 600)));
    EXPECT_FALSE (f.chain().inject (forId (Injection::Kind::endNoteAfterFade, id, 5)));

    EXPECT_TRUE (f.block().empty());
    const auto events = f.block();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].getType(), T::NoteOn);
    EXPECT_EQ (events[0].getTimestamp(), 600 - 512) << "moved by the retiming";
    EXPECT_EQ (events[1].getType(), T::NoteOff);
    EXPECT_EQ (events[1].getEventId(), id);
    EXPECT_EQ (events[1].getVelocity(), 127);
    EXPECT_EQ (events[2].getType(), T::NoteOff);
    EXPECT_EQ (events[2].getVelocity(), 1) << "the note-off by id";
    EXPECT_EQ (events[2].getTimestamp(), 900 - 512);
}

TEST (EventInjection, QueuedInjectionsArriveInOrderAtTheNextBlock)
{
    ChainFixture f;
    std::vector<uint16_t> reserved;

    std::thread other ([&]
    {
        for (int i = 0; i < 100; ++i)
        {
            const auto id = f.ids().reserveEventId();
            reserved.push_back (id);
            EXPECT_TRUE (f.chain().queueInjection (of (Injection::Kind::noteOn, make (T::NoteOn, 40 + i % 20, id, 2 * i))));
            EXPECT_TRUE (f.chain().queueInjection (forId (Injection::Kind::noteOffForId, id, 2 * i + 1)));
        }
    });
    other.join();

    EXPECT_FALSE (f.ids().isArtificialEventActive (reserved.front())) << "nothing happens before the block";
    const auto events = f.block();
    ASSERT_EQ (events.size(), 200u);

    for (size_t i = 0; i < reserved.size(); ++i)
    {
        EXPECT_EQ (events[2 * i].getEventId(), reserved[i]);
        EXPECT_TRUE (events[2 * i].isNoteOn());
        EXPECT_EQ (events[2 * i + 1].getEventId(), reserved[i]);
        EXPECT_TRUE (events[2 * i + 1].isNoteOff());
        EXPECT_FALSE (f.ids().isArtificialEventActive (reserved[i]));
    }

    EXPECT_EQ (f.chain().getNumDroppedEvents(), 0);
}

TEST (EventInjection, FullBuffersDropAndCountWithoutAllocating)
{
    ChainFixture f;
    int allocations = -1;

    {
        ScopedAllocationCounter counter;

        for (int i = 0; i < 300; ++i)
            f.chain().inject (of (Injection::Kind::plain, make (T::Controller, 7, 0, 1000)));

        allocations = counter.getNumAllocations();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (f.chain().getNumDroppedEvents(), 300 - QuorEventBuffer::bufferSize);

    for (int i = 0; i < MidiProcessorChain::injectionQueueCapacity + 10; ++i)
        f.chain().queueInjection (of (Injection::Kind::plain, make (T::Controller, 7, 0, 5)));

    EXPECT_EQ (f.chain().getNumDroppedEvents(), 300 - QuorEventBuffer::bufferSize + 10);
}

TEST (EventInjection, AllNotesOffEndsTheAttachments)
{
    ChainFixture f;
    f.chain().setFixNoteOnAfterNoteOff (true);
    ASSERT_TRUE (f.chain().attachNote (10, 11));

    QuorEventBuffer b;
    b.addEvent (QuorEvent (T::AllNotesOff, 0, 0, 1));
    f.chain().renderNextEventBuffer (b, 512);

    QuorEventBuffer offs;
    offs.addEvent (make (T::NoteOff, 60, 10, 0));
    f.chain().renderNextEventBuffer (offs, 512);
    EXPECT_EQ (offs.getNumUsed(), 1) << "no attached note-off any more";
}

TEST (EngineEvents, AllNotesOffRequestReachesTheNextBlockOnce)
{
    TestController mc;
    mc.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    auto firstEventType = [&]
    {
        const auto& events = mc.getMainSynthChain()->getEventBuffer();
        return events.getNumUsed() > 0 ? events.getEvent (0).getType() : T::Empty;
    };

    mc.allNotesOff();
    EXPECT_TRUE (mc.isAllNotesOffPending());
    mc.processBlockChunked (buffer, midi);
    EXPECT_EQ (firstEventType(), T::AllNotesOff);
    EXPECT_EQ (mc.getMainSynthChain()->getEventBuffer().getEvent (0).getChannel(), 0);
    EXPECT_FALSE (mc.isAllNotesOffPending());

    mc.processBlockChunked (buffer, midi);
    EXPECT_EQ (firstEventType(), T::Empty);
}

TEST (EngineEvents, AnAllChannelAllNotesOffEndsVoicesOfEveryChannel)
{
    SineSynthFixture f;
    f.render ({ SineSynthFixture::noteOn (60, 1, 0, 1), SineSynthFixture::noteOn (64, 2, 0, 5) });
    ASSERT_EQ (f.numActive(), 2);

    f.render ({ QuorEvent (T::AllNotesOff, 0, 0, 0) });
    f.render ({});
    EXPECT_EQ (f.numActive(), 0);
}

TEST (EngineEvents, MidiOutputFromAnyThreadWithoutLocks)
{
    TestController mc;
    mc.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    // A host buffer with room for the whole output queue (256 events of 9 bytes).
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    std::thread other ([&]
    {
        for (int i = 0; i < 600; ++i)
        {
            QuorEvent e (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
            e.setTimestamp (i % 500);
            mc.addMidiOutputEvent (e);
        }
    });
    other.join();

    const int queued = 600 - mc.getNumDroppedMidiOutputEvents();
    EXPECT_EQ (queued, 512) << "the lock-free queue holds 512";

    mc.processBlockChunked (buffer, midi, 4096);
    EXPECT_EQ (midi.getNumEvents(), QuorEventBuffer::bufferSize) << "the output queue holds 256 of them";
    EXPECT_EQ (mc.getNumDroppedMidiOutputEvents(), 600 - QuorEventBuffer::bufferSize);
}

TEST (EngineEvents, GlobalPitchFactorTransposesNewVoicesAndRefusesNonsense)
{
    SineSynthFixture f;
    f.mc.setGlobalPitchFactor (2.0);

    for (double bad : { 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        f.mc.setGlobalPitchFactor (bad);
        EXPECT_EQ (f.mc.getGlobalPitchFactor(), 2.0) << bad;
    }

    f.render ({ SineSynthFixture::noteOn (60, 1, 0) });
    ASSERT_EQ (f.numActive(), 1);

    for (auto* v : f.synth->getActiveVoices())
        EXPECT_NEAR (v->getStartUptimeDelta(), 2.0 * SineSynthFixture::phaseStep (60), 1e-12);
}

TEST (SynthTimerSlots, ClaimsAreExclusiveAcrossThreads)
{
    SineSynthFixture f;
    std::atomic<int> failures { 0 };
    std::vector<int> claimed (8, -2);
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&, t] { claimed[(size_t) t] = f.synth->claimTimerSlot (0.1 + t); if (claimed[(size_t) t] < 0) failures.fetch_add (1); });

    for (auto& t : threads)
        t.join();

    std::set<int> slots;

    for (int c : claimed)
        if (c >= 0)
            slots.insert (c);

    EXPECT_EQ (slots.size(), (size_t) ModulatorSynth::numTimers) << "four distinct slots";
    EXPECT_EQ (failures.load(), 8 - ModulatorSynth::numTimers);
    EXPECT_EQ (f.synth->claimTimerSlot (0.5), -1);
    EXPECT_EQ (f.synth->claimTimerSlot (0.0), -1) << "0 is a free slot's mark, not an interval";

    f.synth->stopSynthTimer (2);
    EXPECT_EQ (f.synth->claimTimerSlot (0.5), 2);
}

TEST (KeyboardRoute, MessagesAreKeptWithTheirTimeAndExpire)
{
    CustomKeyboardState state;

    for (int i = 0; i < CustomKeyboardState::maxUiMessages + 6; ++i)
        state.addUiMessage (0x90, (juce::uint8) (i % 128), 100);

    const auto messages = state.getRecentUiMessages();
    ASSERT_EQ (messages.size(), CustomKeyboardState::maxUiMessages) << "the oldest gave way";
    EXPECT_EQ (messages.getFirst().getNoteNumber(), 6);
    EXPECT_EQ (messages.getLast().getNoteNumber(), CustomKeyboardState::maxUiMessages + 5);
    EXPECT_FALSE (state.isNoteOn (1, 6)) << "the held keys do not change";

    EXPECT_TRUE (pumpUntil ([&] { return state.getRecentUiMessages().isEmpty(); }, 5000)) << "gone after 500 ms";
}
