// The Message object's artificial events, stored messages and MIDI output, and the message
// holder object.

#include "MidiScriptTestSupport.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"

namespace
{
using namespace quor;
using namespace quor::midi_script_test;
using T = QuorEvent::Type;
using F = MidiScriptFixture;

// The renders below form one sequence: each starts from the id store, the key table and the voices
// that the one before left behind, so they can't be reordered or split without repeating the
// note-on.
TEST (MessageArtificial, NoteOnAndNoteOffPairAndIgnoringTheNoteOffRestoresTheNoteOn)
{
    F f (makeActionScript());
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Out.first = Message.makeArtificial();"
                            " Out.second = Message.makeArtificial(); Out.orLocal = Message.makeArtificialOrLocal(); };"
                            "noteOffAction = function() { Out.off = Message.makeArtificial(); Message.ignoreEvent(true); };").wasOk());

    f.render ({ F::noteOn (60, 0, 900) });
    const int first = f.outValue ("first");
    const int local = f.outValue ("orLocal");
    EXPECT_NE (first, 900);
    EXPECT_EQ ((int) f.outValue ("second"), first) << "already artificial: the id stays";
    EXPECT_NE (local, first) << "or-local: a fresh id";
    // The key table holds the id handed out last. The callback ran makeArtificialOrLocal after the
    // two makeArtificial calls, so key 60 answers with the second id and not with the first.
    EXPECT_EQ (f.script->getApiObjects().message->getArtificialNoteOnId (60), local);

    auto& ids = f.mc.getEventIdHandler();
    EXPECT_TRUE (ids.isArtificialEventActive ((uint16_t) local));
    const auto notes = ofType (f.handledEvents(), T::NoteOn);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].getEventId(), local) << "the event itself changed";
    EXPECT_TRUE (notes[0].isArtificial());

    // The note-off takes the note-on's id and its store slot; ignoring it puts both back.
    f.render ({ F::noteOff (60, 0, 900) });
    // The note-off came in with id 900 and the script still reads the note-on's id, because
    // makeArtificial ran before ignoreEvent in the callback.
    EXPECT_EQ ((int) f.outValue ("off"), local);
    // Three places must be restored together: the handler's store slot, its last id for channel 1
    // and key 60, and the Message object's key table. The next note-off can only pair up again if
    // they are.
    EXPECT_TRUE (ids.isArtificialEventActive ((uint16_t) local));
    EXPECT_EQ (ids.getLastArtificialNoteOnId (1, 60), local);
    EXPECT_EQ (f.script->getApiObjects().message->getArtificialNoteOnId (60), local);
    const auto offs = ofType (f.handledEvents(), T::NoteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_TRUE (offs[0].isIgnored());
    EXPECT_EQ (f.synth->getNumActiveVoices(), 1) << "the note stays on";

    // Without ignoring, the note-off ends the note and empties the slot.
    ASSERT_TRUE (f.execute ("noteOffAction = function() { Out.off = Message.makeArtificial(); };").wasOk());
    // The same note-off once more. It finds the pair that the ignored one put back, which is why
    // the script reads the same id a second time.
    f.render ({ F::noteOff (60, 0, 900) });
    EXPECT_EQ ((int) f.outValue ("off"), local);
    EXPECT_FALSE (ids.isArtificialEventActive ((uint16_t) local));
    EXPECT_EQ (f.synth->getNumActiveVoices(), 0);

    // A note-off whose key has no stored note-on: id 0 and ignored.
    f.render ({ F::noteOff (60, 0, 900) });
    // The callback no longer calls ignoreEvent here, so the ignored flag checked below comes from
    // makeArtificial itself when it finds no note-on to pair with.
    EXPECT_EQ ((int) f.outValue ("off"), 0);
    const auto orphan = ofType (f.handledEvents(), T::NoteOff);
    ASSERT_EQ (orphan.size(), 1u);
    EXPECT_TRUE (orphan[0].isIgnored());
    EXPECT_EQ (f.script->getApiObjects().message->getArtificialNoteOnId (60), 0);
}

// A later makeArtificial (also the one in sendToMidiOut) forgets the removed note-on.
TEST (MessageArtificial, AnyLaterMakeArtificialEndsTheRestoreWindow)
{
    // In the note-off callback the first makeArtificial takes the note-on out of the store, and
    // the one inside sendToMidiOut then drops the memory of it. When ignoreEvent runs last, it has
    // nothing left to put back.
    F f (makeActionScript());
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Out.on = Message.makeArtificial(); };"
                            "noteOffAction = function() { Message.makeArtificial(); Message.sendToMidiOut();"
                            " Message.ignoreEvent(true); };").wasOk());

    f.render ({ F::noteOn (60, 0, 900) });
    const int on = f.outValue ("on");
    f.render ({ F::noteOff (60, 0, 900) });

    EXPECT_FALSE (f.mc.getEventIdHandler().isArtificialEventActive ((uint16_t) on)) << "not put back";
    // Zero dropped output events shows that the forwarded note-off was not turned away by a full
    // output queue.
    EXPECT_EQ (f.mc.getNumDroppedMidiOutputEvents(), 0);
}

TEST (MessageArtificial, ControllerNumbersAboveTheNoteRangeAreStoredAndSkipTheKeyTables)
{
    F f (makeActionScript());
    // The same setter runs on two event types: 129 on a real controller and 200 on a note-on. Both
    // numbers lie above the 0 to 127 that a key table can index.
    ASSERT_TRUE (f.execute ("controllerAction = function() { Message.setControllerNumber(129); Out.n = Message.getControllerNumber(); };"
                            "noteOnAction = function() { Message.setControllerNumber(200); Out.id = Message.makeArtificial(); };").wasOk());

    f.render ({ F::controller (7, 3, 0) });
    EXPECT_EQ ((int) f.outValue ("n"), 129) << "stored as it is (the controller event keeps its type)";
    const auto cc = ofType (f.handledEvents(), T::Controller);
    ASSERT_EQ (cc.size(), 1u);
    // Controller number and note number are one field of the event, so the 129 shows up here too.
    // On a message holder the same number would also change the type to aftertouch.
    EXPECT_EQ (cc[0].getNoteNumber(), 129);

    // A note-on renumbered to 200: it gets an id and a store slot, and no key table is written.
    f.render ({ F::noteOn (60, 0, 900) });
    const int id = f.outValue ("id");
    EXPECT_GT (id, 0);
    EXPECT_TRUE (f.mc.getEventIdHandler().isArtificialEventActive ((uint16_t) id));
    // Had the number been masked into the table, 200 & 127 = 72 would be the key written, so that
    // entry is checked for 0.
    EXPECT_EQ (f.mc.getEventIdHandler().getLastArtificialNoteOnId (1, 200 & 127), 0);

    // Covers the event's former key 60 as well as every other key: the renumbered note must leave
    // no id in the table.
    for (int key = 0; key < ScriptingApi::Message::numNoteIds; ++key)
        EXPECT_EQ (f.script->getApiObjects().message->getArtificialNoteOnId (key), 0) << key;
}

TEST (MessageArtificial, StoreCopiesTheEventIntoAHolderAndNothingElse)
{
    F f (makeActionScript ("const var h = Engine.createMessageHolder();"));
    // A value that is no holder, such as 5, is passed over without ending the callback: the dump
    // after it is still evaluated and shows the event stored just before.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Message.store(h); Message.store(5); Out.d = h.dump(); };").wasOk());

    f.render ({ F::noteOn (61, 33, 900) });
    // The fixture's arguments are key, timestamp and event id, so 61, 33 and 900 come back in
    // those fields.
    EXPECT_EQ (f.outValue ("d").toString(), "Type: NoteOn, Channel: 1, Number: 61, Value: 100, EventId: 900, Timestamp: 33, ");

    // Outside a callback there is no event: store leaves the holder as it is.
    ASSERT_TRUE (f.execute ("var h2 = Engine.createMessageHolder(); Message.store(h2); Out.d2 = h2.dump();"
                            " Out.artificial = Message.isArtificial();").wasOk());
    EXPECT_EQ (f.outValue ("d2").toString(), "Type: Empty, Channel: 0, Number: 0, Value: 0, EventId: 0, Timestamp: 0, ");
    EXPECT_FALSE ((bool) f.outValue ("artificial"));
}

// The forwarded event leaves the controller's MIDI output once, at its position in the block.
TEST (MessageArtificial, SendToMidiOutLeavesThePluginOnceAtItsTimestamp)
{
    // The script sits in the root chain because this test needs the controller's whole path, from
    // pending keyboard input to the MIDI output of an engine block.
    F f ("function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\n"
         "function onController()\n{\n\tMessage.sendToMidiOut();\n}\n"
         "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n",
         Host::rootChain);

    juce::MidiMessage cc (juce::MidiMessage::controllerEvent (1, 21, 99));
    cc.setTimeStamp (77);
    ASSERT_TRUE (f.mc.getKeyboardState().addPendingInput (cc));

    const auto first = f.renderEngineBlocks (1);
    // One event means that the forwarded controller is all that leaves: the input is not passed on
    // a second time beside it.
    ASSERT_EQ (first.getNumEvents(), 1);
    const auto sent = *first.begin();
    EXPECT_EQ (sent.samplePosition, 77);
    EXPECT_TRUE (sent.getMessage().isControllerOfType (21));
    EXPECT_EQ (sent.getMessage().getControllerValue(), 99);

    // No new input is added for this block, so an event here could only be a repeat from the
    // output queue.
    EXPECT_EQ (f.renderEngineBlocks (1).getNumEvents(), 0) << "sent once";
}

TEST (MessageHolder, SettersCutOrClampAndTheTypeFollowsTheControllerNumber)
{
    ScriptingObjects::ScriptingMessageHolder h (nullptr);

    // Each case pairs a write with the read that shows its effect. They all capture the one holder
    // and run in order, so a case starts with the fields its predecessors set.
    struct Case { std::function<void()> action; std::function<int()> read; int expected; };
    // Note numbers are cut to a byte before the limit of 127 applies: 300 & 255 = 44, while -1
    // becomes 255 and then 127. Gain is clamped to -100..36 without a cut. Transpose and coarse
    // detune wrap as signed bytes, so 255 reads as -1 and 130 as -126. The start offset keeps 16
    // bits: 70000 - 65536 = 4464. A negative timestamp becomes 0, and one of 2^28 + 5 reads as 5
    // although the raw word still holds bit 28.
    const Case cases[] = {
        { [&] { h.setNoteNumber (200); }, [&] { return h.getNoteNumber(); }, 127 },
        { [&] { h.setNoteNumber (300); }, [&] { return h.getNoteNumber(); }, 44 },
        { [&] { h.setNoteNumber (-1); }, [&] { return h.getNoteNumber(); }, 127 },
        { [&] { h.setGain (-120); }, [&] { return h.getGain(); }, -100 },
        { [&] { h.setGain (50); }, [&] { return h.getGain(); }, 36 },
        { [&] { h.setGain (-7); }, [&] { return h.getGain(); }, -7 },
        { [&] { h.setTransposeAmount (255); }, [&] { return h.getTransposeAmount(); }, -1 },
        { [&] { h.setCoarseDetune (130); }, [&] { return h.getCoarseDetune(); }, -126 },
        { [&] { h.setFineDetune (-5); }, [&] { return h.getFineDetune(); }, -5 },
        { [&] { h.setChannel (300); }, [&] { return h.getChannel(); }, 44 },
        { [&] { h.setStartOffset (70000); }, [&] { return h.getMessageCopy().getStartOffset(); }, 70000 & 0xffff },
        { [&] { h.setTimestamp (-5); }, [&] { return h.getTimestamp(); }, 0 },
        { [&] { h.setTimestamp ((1 << 28) + 5); }, [&] { return h.getTimestamp(); }, 5 },
        { [&] { h.setTimestamp ((1 << 28) + 5); }, [&] { return (int) (h.getMessageCopy().getRawTimestampWord() & 0x3fffffff); }, (1 << 28) + 5 },
        { [&] { h.setType (1); h.setNoteNumber (60); }, [&] { return h.getControllerNumber(); }, 60 },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        cases[i].action();
        EXPECT_EQ (cases[i].read(), cases[i].expected);
    }

    // Number 128 turns the holder into a pitch bend. It was a note-on after the last case above.
    h.setControllerNumber (128);
    EXPECT_EQ (h.getMessageCopy().getType(), T::PitchBend);
    EXPECT_EQ (h.getControllerNumber(), 128);
    // The 14-bit value is split into two 7-bit halves: 8192 = 64 * 128 + 0, so the number field
    // holds the low part 0 and the velocity field the high part 64.
    h.setControllerValue (8192);
    EXPECT_EQ (h.getNoteNumber(), 0);
    EXPECT_EQ (h.getVelocity(), 64);
    EXPECT_EQ (h.getControllerValue(), 8192);
    EXPECT_EQ (h.dump().indexOf ("Number: "), -1) << h.dump();
    EXPECT_EQ (h.dump().indexOf ("EventId: "), -1);
    EXPECT_TRUE (h.dump().contains ("Value: 8192, "));

    // Number 129 selects aftertouch, which isController also counts as a controller.
    h.setControllerNumber (129);
    EXPECT_TRUE (h.isMonophonicAfterTouch());
    EXPECT_TRUE (h.isController());
    EXPECT_EQ (h.getControllerNumber(), 129);

    // The flag has to be set before the timestamp, since the point is that writing the time leaves
    // it alone.
    h.ignoreEvent (true);
    h.setTimestamp (12);
    EXPECT_TRUE (h.getMessageCopy().isIgnored()) << "the flag survives a new timestamp";
}

TEST (MessageHolder, UnknownTypesChangeNothingAndAreReported)
{
    script_test::LogCapture log;
    ScriptingObjects::ScriptingMessageHolder h (nullptr);
    // A known type other than the default, so that a rejected type can be told apart from a reset
    // to Empty.
    h.setType (2);

    // 14 is the first value past the last event type, 13, and -1 lies just below the first.
    for (int bad : { 14, -1, 1000 })
    {
        h.setType (bad);
        EXPECT_EQ (h.getMessageCopy().getType(), T::NoteOff) << bad;
        EXPECT_EQ (log.lastScriptError(), "Unknown Type: " + juce::String (bad));
    }
}

TEST (MessageHolder, DumpOfAFreshHolderAndCloneIndependence)
{
    ScriptingObjects::ScriptingMessageHolder h (nullptr);
    EXPECT_EQ (h.dump(), "Type: Empty, Channel: 0, Number: 0, Value: 0, EventId: 0, Timestamp: 0, ");
    EXPECT_EQ (h.getObjectName().toString(), "MessageHolder");

    h.setType (1);
    h.setNoteNumber (64);
    // The var keeps the reference-counted clone alive. The raw pointer taken from it below is
    // valid only as long as that reference is held.
    const auto copyVar = h.clone();
    auto* copy = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (copyVar.getObject());
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getMessageCopy(), h.getMessageCopy());

    // Writing to the copy must not reach the original, which keeps its 64: the two share no event.
    copy->setNoteNumber (10);
    EXPECT_EQ (h.getNoteNumber(), 64);
    EXPECT_TRUE (copy->isNoteOn());
    EXPECT_FALSE (copy->isNoteOff());
}

TEST (MessageHolder, ConstantsAreTheEventTypes)
{
    ScriptingObjects::ScriptingMessageHolder h (nullptr);
    // The position in this list is the numeric type, so the order matters: setType (1) gives
    // NoteOn and setType (2) NoteOff in the tests above.
    const char* names[] = { "Empty", "NoteOn", "NoteOff", "Controller", "PitchBend", "Aftertouch", "AllNotesOff",
                            "SongPosition", "MidiStart", "MidiStop", "VolumeFade", "PitchFade", "TimerEvent", "ProgramChange" };

    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ (h.getConstantName (i).toString(), names[i]);
        EXPECT_EQ ((int) h.getConstantValue (i), i);
    }
}

} // namespace
