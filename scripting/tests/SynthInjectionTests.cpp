// The Synth object's event injection: artificial notes with their ids in the controller's
// store, the block-length rule of the audio thread, note-offs by key and by id, controllers,
// fades, message holders, attached notes and the on-screen keyboard route.

#include "MidiScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingApiSynth.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"

namespace
{
using namespace quor;
using namespace quor::midi_script_test;
using T = QuorEvent::Type;
using F = MidiScriptFixture;

TEST (SynthInjection, NoteOnGetsAnIdThatStoreTablesAndMessageKnow)
{
    // The rendered note-on runs whatever function noteOnAction holds at that moment, and Out
    // carries results back to the test. The other tests swap the action between blocks in the same
    // way.
    F f (makeActionScript());
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Out.id = Synth.addNoteOn(1, 60, 100, 0); };").wasOk());

    f.render ({ F::noteOn (48, 64, 900) });
    const int id = f.outValue ("id");
    // Asserted rather than expected, because an id of 0 or below would make the lookups that
    // follow meaningless.
    ASSERT_GT (id, 0);

    const auto notes = ofType (f.handledEvents(), T::NoteOn);
    ASSERT_EQ (notes.size(), 2u);
    // Both note-ons carry timestamp 64, so the injected one is picked by its id and not by its
    // position in the list.
    const auto& injected = notes[1].getEventId() == id ? notes[1] : notes[0];
    EXPECT_EQ (injected.getEventId(), id);
    EXPECT_EQ (injected.getTimestamp(), 64) << "at the current event";
    EXPECT_TRUE (injected.isArtificial());
    EXPECT_EQ (injected.getNoteNumber(), 60);
    EXPECT_EQ (injected.getVelocity(), 100);

    auto& ids = f.mc.getEventIdHandler();
    // Event ids are 16 bits wide, hence the cast from the script's int.
    EXPECT_TRUE (ids.isArtificialEventActive ((uint16_t) id));
    // The id is held in three places that must agree: the handler's set of active events, its last
    // id per channel and key, and the Message object's table per key.
    EXPECT_EQ (ids.getLastArtificialNoteOnId (1, 60), id);
    EXPECT_EQ (f.script->getApiObjects().message->getArtificialNoteOnId (60), id);
    EXPECT_EQ (f.synth->getNumActiveVoices(), 2) << "both notes sound";

    // Runs outside the callback and after the block, so the note must still count as active once
    // its event has been handled.
    ASSERT_TRUE (f.execute ("Out.active = Synth.isArtificialEventActive(" + juce::String (id) + ");").wasOk());
    EXPECT_TRUE ((bool) f.outValue ("active"));
}

// On the audio thread the block's length is taken off the timestamp; elsewhere it is kept.
TEST (SynthInjection, BlockLengthRuleOnTheAudioThreadOnly)
{
    F f (makeActionScript());
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Out.id = Synth.addNoteOn(1, 60, 100, 600); };").wasOk());

    f.render ({ F::noteOn (48, 10, 900) });
    const int audioId = f.outValue ("id");
    const auto inBlock = ofType (f.handledEvents(), T::NoteOn);
    ASSERT_EQ (inBlock.size(), 2u);
    EXPECT_EQ (inBlock[1].getEventId(), audioId);
    // 600 less the block of 512 leaves 88, and the triggering event's own 10 makes 98, inside the
    // running block. Without the subtraction the note would wait at 610 and be missing from this
    // list.
    EXPECT_EQ (inBlock[1].getTimestamp(), 600 - 512 + 10);

    // From the test thread, outside any callback: queued, 600 samples into the next block.
    ASSERT_TRUE (f.execute ("Out.id = Synth.addNoteOn(1, 62, 100, 600);").wasOk());
    const int otherId = f.outValue ("id");
    EXPECT_GT (otherId, 0);
    // The Message object's table knows the id before any block has run; the id handler is only
    // asked after the note has been rendered.
    EXPECT_EQ (f.script->getApiObjects().message->getArtificialNoteOnId (62), otherId) << "recorded at once";

    // The note waits at 600, which lies beyond this block's 512 samples, so nothing is due yet.
    // The block takes 512 off, and the next one plays the note at 88.
    f.render ({});
    EXPECT_TRUE (ofType (f.handledEvents(), T::NoteOn).empty());
    f.render ({});
    const auto later = ofType (f.handledEvents(), T::NoteOn);
    ASSERT_EQ (later.size(), 1u);
    EXPECT_EQ (later[0].getEventId(), otherId);
    EXPECT_EQ (later[0].getTimestamp(), 600 - 512);
    EXPECT_EQ (f.mc.getEventIdHandler().getLastArtificialNoteOnId (1, 62), otherId) << "stored by the block";
}

TEST (SynthInjection, ChecksOfTheNoteAndControllerMethods)
{
    // The holder is left without a type, which is what the "Event is empty" row needs. The script
    // also leaves the fix flag unset, which the attachNote row relies on.
    F f (makeActionScript ("var holder = Engine.createMessageHolder();"));

    // One call per row, run inside a note-on callback, with what it returns, what it adds to the
    // block and what it reports.
    struct Case
    {
        const char* call;
        int expectedResult;      // -2: the result is an id (above 0)
        int injectedEvents;      // events the call adds to the block
        const char* consoleText; // "" when nothing is reported
    };

    // The rows sit on both sides of each limit. addNoteOn accepts velocity 0 while playNote
    // refuses it. Refused note calls return -1, but refused controller, fade and holder calls give
    // 0, so for those only the event count and the console text tell failure from success. The
    // fade on the unknown id 4321 both adds an event and reports: the fade goes in, but no
    // note-off joins it, as one does when the note is known.
    const Case cases[] = {
        { "Synth.addNoteOn(1, 127, 100, 0)", -2, 1, "" },
        { "Synth.addNoteOn(1, 128, 100, 0)", -1, 0, "Note number must be between 0 and 127" },
        { "Synth.addNoteOn(17, 60, 100, 0)", -1, 0, "Channel must be between 1 and 16." },
        { "Synth.addNoteOn(0, 60, 100, 0)", -1, 0, "Channel must be between 1 and 16." },
        { "Synth.addNoteOn(1, 60, 128, 0)", -1, 0, "Velocity must be between 0 and 127" },
        { "Synth.addNoteOn(1, 60, 100, -1)", -1, 0, "Timestamp must be >= 0" },
        { "Synth.addNoteOn(1, 60, 0, 0)", -2, 1, "" },
        { "Synth.playNote(60, 0)", -1, 0, "A velocity of 0 is not valid!" },
        { "Synth.playNote(60, 100)", -2, 1, "" },
        { "Synth.playNoteWithStartOffset(1, 60, 100, 65536)", -1, 0, "Max start offset is 65536 (2^16)" },
        { "Synth.playNoteWithStartOffset(1, 60, 100, -1)", -1, 0, "Max start offset is 65536 (2^16)" },
        { "Synth.playNoteWithStartOffset(1, 60, 100, 65535)", -2, 1, "" },
        { "Synth.addController(1, 7, 128, 0)", 0, 0, "CC Value must be between 0 and 127" },
        { "Synth.addController(1, 128, 1, 0)", 0, 0, "CC number must be between 0 and 127" },
        { "Synth.addController(1, 7, 127, -1)", 0, 0, "Timestamp must be > 0" },
        { "Synth.addController(1, 7, 127, 0)", 0, 1, "" },
        { "Synth.sendController(0, 10)", 0, 0, "CC number must be positive" },
        { "Synth.sendController(7, -1)", 0, 0, "CC value must be positive" },
        { "Synth.addVolumeFade(0, 100, -6)", 0, 0, "Event ID must be positive" },
        { "Synth.addVolumeFade(70000, 100, -6)", 0, 0, "Event ID must be below 65536" },
        { "Synth.addPitchFade(5, -1, 1, 0)", 0, 0, "Fade time must be positive" },
        { "Synth.addVolumeFade(4321, 100, -100)", 0, 1, "NoteOn with ID4321 wasn't found" },
        { "Synth.noteOffByEventId(-1)", 0, 0, "Event ID must be positive" },
        { "Synth.addMessageFromHolder(5)", 0, 0, "Not a message holder" },
        { "Synth.addMessageFromHolder(holder)", 0, 0, "Event is empty" },
        { "Synth.attachNote(1, 2)", 0, 0, "You must call setFixNoteOnAfterNoteOff() before calling this method" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        // The row's call becomes the body of the action, so it runs on the audio thread as part of
        // the block rendered below.
        ASSERT_TRUE (f.execute ("noteOnAction = function() { Out.r = " + juce::String (c.call) + "; };").wasOk());

        // Empties the reports left by earlier rows, so that a message found below can only come
        // from this call.
        f.flushSoftErrors();
        f.render ({ F::noteOn (40, 0, 900) });
        const int r = f.outValue ("r");

        if (c.expectedResult == -2)
            EXPECT_GT (r, 0);
        else
            EXPECT_EQ (r, c.expectedResult);

        // Handled and pending events are added up because an injected event may fall in this block
        // or in a later one. The 1 is the played note-on itself.
        EXPECT_EQ ((int) f.handledEvents().size() + (int) f.pendingEvents().size(), 1 + c.injectedEvents);

        if (juce::String (c.consoleText).isNotEmpty())
            EXPECT_TRUE (f.waitForConsoleLine (c.consoleText)) << f.console.joinIntoString ("\n");
        else
            EXPECT_TRUE (f.flushSoftErrors().isEmpty()) << "nothing reported";

        f.render ({ F::noteOff (40, 0, 900) }); // the voices go, so the next case starts alike
        f.synth->resetAllVoices();
    }
}

TEST (SynthInjection, StartOffsetAndControllerFieldsAreKept)
{
    F f (makeActionScript());
    // Controller numbers 128 and 129 are not sent as controllers: 128 becomes a pitch bend and 129
    // an aftertouch event, so only numbers 7 and 74 show up as controller events below.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Synth.playNoteWithStartOffset(3, 61, 90, 65535);"
                            " Synth.addController(2, 7, 127, 5); Synth.sendController(128, 8192);"
                            " Synth.sendController(129, 300); Synth.sendController(74, 300); };").wasOk());

    f.render ({ F::noteOn (40, 20, 900) });
    const auto events = f.handledEvents();

    const auto notes = ofType (events, T::NoteOn);
    ASSERT_EQ (notes.size(), 2u);
    // 65535 is the largest offset accepted and also the largest 16-bit value, so a narrower or
    // signed field would show here.
    EXPECT_EQ (notes[1].getStartOffset(), 65535);
    EXPECT_EQ (notes[1].getChannel(), 3);

    const auto controllers = ofType (events, T::Controller);
    // The list is in time order, not call order: number 74 comes at the event's own 20, number 7
    // at 20 + 5 = 25, although it was added first.
    ASSERT_EQ (controllers.size(), 2u);
    EXPECT_EQ (controllers[0].getTimestamp(), 20);
    EXPECT_FALSE (controllers[0].isArtificial()) << "sendController counts as played";
    EXPECT_EQ (controllers[0].getControllerNumber(), 74);
    // Only the low 8 bits of the value survive: 300 - 256 = 44. The aftertouch value below is cut
    // in the same way.
    EXPECT_EQ (controllers[0].getControllerValue(), 300 & 0xff);
    EXPECT_EQ (controllers[1].getTimestamp(), 25);
    EXPECT_TRUE (controllers[1].isArtificial());
    EXPECT_EQ (controllers[1].getChannel(), 2);

    const auto bends = ofType (events, T::PitchBend);
    ASSERT_EQ (bends.size(), 1u);
    EXPECT_EQ (bends[0].getChannel(), 1);
    // A bend travels as two 7-bit halves, the low one in the note number and the high one in the
    // velocity: 8192 = 64 * 128 + 0.
    EXPECT_EQ (bends[0].getNoteNumber(), 0);
    EXPECT_EQ (bends[0].getVelocity(), 64);

    const auto touch = ofType (events, T::Aftertouch);
    ASSERT_EQ (touch.size(), 1u);
    EXPECT_EQ (touch[0].getNoteNumber(), 0);
    EXPECT_EQ (touch[0].getVelocity(), 300 & 0xff);
}

TEST (SynthInjection, NoteOffByKeyComesOneSampleLaterWithTheLastArtificialId)
{
    F f (makeActionScript());
    // The note-on action injects key 60 and the note-off action ends it by key, without passing
    // the id on, so the id has to be looked up.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Out.id = Synth.addNoteOn(1, 60, 100, 0); };"
                            "noteOffAction = function() { Synth.noteOff(60); };").wasOk());

    f.render ({ F::noteOn (48, 0, 900) });
    const int id = f.outValue ("id");
    // A separate block, so the injected note has started and its id is stored before the note-off
    // callback asks for it.
    f.render ({ F::noteOff (48, 0, 900) });

    const auto offs = ofType (f.handledEvents(), T::NoteOff);
    // The played note-off for key 48 comes first and the injected one for key 60 second, one
    // sample later.
    ASSERT_EQ (offs.size(), 2u);
    const auto& injected = offs[1];
    EXPECT_EQ (injected.getTimestamp(), 1);
    // A note-off by key carries velocity 127; the one made by id in the next test carries 1.
    EXPECT_EQ (injected.getVelocity(), 127);
    EXPECT_EQ (injected.getEventId(), id);
    EXPECT_TRUE (injected.isArtificial());
    EXPECT_EQ (f.synth->getNumActiveVoices(), 0) << "both notes ended";
    EXPECT_TRUE (f.mc.getEventIdHandler().isArtificialEventActive ((uint16_t) id)) << "a note-off by key leaves the store alone";
}

TEST (SynthInjection, NoteOffByIdClearsTheStoreAndASecondOneRetimes)
{
    F f (makeActionScript());
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Out.id = Synth.addNoteOn(1, 60, 100, 0); };").wasOk());
    f.render ({ F::noteOn (48, 0, 900) });
    const int id = f.outValue ("id");
    EXPECT_EQ (f.synth->getNumActiveVoices(), 2);

    // The id is pasted into the new action as a literal. The new action adds no note of its own,
    // so the block can only gain note-offs.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Synth.noteOffByEventId(" + juce::String (id) + ");"
                            " Out.afterFirst = Synth.isArtificialEventActive(" + juce::String (id) + ");"
                            " Synth.noteOffByEventId(" + juce::String (id) + "); };").wasOk());
    // Another key with its own event id, so the two notes already sounding are not touched by the
    // trigger itself.
    f.render ({ F::noteOn (50, 100, 901) });

    // The first call has already removed the id from the store, so the second one cannot rely on
    // it and has to find the note-off that is still waiting.
    EXPECT_FALSE ((bool) f.outValue ("afterFirst"));
    const auto offs = ofType (f.handledEvents(), T::NoteOff);
    ASSERT_EQ (offs.size(), 1u) << "the second call adds nothing";
    EXPECT_EQ (offs[0].getEventId(), id);
    EXPECT_EQ (offs[0].getVelocity(), 1);
    EXPECT_EQ (offs[0].getTimestamp(), 0) << "made at the event (100), moved to 0 by the second call";
    EXPECT_TRUE (offs[0].isArtificial());
}

TEST (SynthInjection, FixFlagCancelsAPendingNoteOnInsteadOfAddingANoteOff)
{
    F f (makeActionScript ("Synth.setFixNoteOnAfterNoteOff(true);"));
    // 612 on the audio thread: the block's 512 samples come off, so the note-on waits at 100.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { var n = Synth.addNoteOn(1, 60, 100, 612); Out.id = n;"
                            " Synth.noteOffByEventId(n); };").wasOk());

    // The note-on and its cancelling note-off are both requested in this one callback, so the
    // note-on has not been played when the second call looks for it.
    f.render ({ F::noteOn (48, 0, 900) });
    const int id = f.outValue ("id");
    const auto events = f.handledEvents();

    // No note-off is needed because the note never starts. The cancelled note-on stays in the
    // list, marked as ignored, and takes no voice.
    EXPECT_TRUE (ofType (events, T::NoteOff).empty());
    const auto notes = ofType (events, T::NoteOn);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[1].getEventId(), id);
    EXPECT_TRUE (notes[1].isIgnored());
    EXPECT_EQ (f.synth->getNumActiveVoices(), 1) << "only the played note sounds";
}

TEST (SynthInjection, AttachedNotesEndWithTheirOriginalAndTheTableRefusesWhatItCannotHold)
{
    F f (makeActionScript ("Synth.setFixNoteOnAfterNoteOff(true);"));
    // Ties the injected note to the id of the played one. The flag set at start-up is required:
    // without it attachNote() reports an error and attaches nothing.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { var a = Synth.addNoteOn(1, 64, 100, 0); Out.a = a;"
                            " Out.attached = Synth.attachNote(Message.getEventId(), a); };").wasOk());

    f.render ({ F::noteOn (48, 0, 900) });
    EXPECT_TRUE ((bool) f.outValue ("attached"));
    const int a = f.outValue ("a");
    EXPECT_EQ (f.synth->getNumActiveVoices(), 2);

    f.render ({ F::noteOff (48, 10, 900) });
    // The script sets no noteOffAction, so the second note-off comes from the attachment alone. It
    // takes the timestamp of the original's note-off, 10, without the extra sample that noteOff()
    // by key adds.
    const auto offs = ofType (f.handledEvents(), T::NoteOff);
    ASSERT_EQ (offs.size(), 2u);
    EXPECT_EQ (offs[1].getEventId(), a);
    EXPECT_TRUE (offs[1].isArtificial());
    EXPECT_EQ (offs[1].getTimestamp(), 10);
    EXPECT_EQ (f.synth->getNumActiveVoices(), 0);

    // 15 attached notes per original; the sixteenth and an id of 0 are refused.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { var n = 0; for (var i = 1; i <= 16; i++)"
                            " { if (Synth.attachNote(7000, 100 + i)) n++; } Out.n = n;"
                            " Out.zero = Synth.attachNote(7001, 0); };").wasOk());
    f.render ({ F::noteOn (48, 0, 902) });
    EXPECT_EQ ((int) f.outValue ("n"), 15);
    EXPECT_FALSE ((bool) f.outValue ("zero"));
}

TEST (SynthInjection, VolumeFadeToSilenceEndsTheNoteAfterTheFade)
{
    F f (makeActionScript());
    // A target of -100 counts as silence, so this fade also schedules the note-off checked below.
    // The pitch target of 300 lies outside what the event can hold.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { var n = Synth.addNoteOn(1, 60, 100, 0); Out.id = n;"
                            " Synth.addVolumeFade(n, 100, -100); Synth.addPitchFade(n, 50, 300, -7); };").wasOk());

    f.render ({ F::noteOn (48, 30, 900) });
    const int id = f.outValue ("id");
    const auto events = f.handledEvents();

    const auto fades = ofType (events, T::VolumeFade);
    ASSERT_EQ (fades.size(), 1u);
    EXPECT_EQ (fades[0].getEventId(), id);
    EXPECT_EQ (fades[0].getFadeTime(), 100);
    EXPECT_EQ (fades[0].getGain(), -100);
    EXPECT_EQ (fades[0].getTimestamp(), 30);

    const auto pitch = ofType (events, T::PitchFade);
    ASSERT_EQ (pitch.size(), 1u);
    // Only the target is clamped, 300 to 127. Wrapping to 8 bits would have given 44, a plausible
    // but wrong pitch.
    EXPECT_EQ (pitch[0].getCoarseDetune(), 127) << "an out-of-range target is clamped, not wrapped";
    EXPECT_EQ (pitch[0].getFineDetune(), -7);

    // 100 ms at 44.1 kHz: 4411 samples after the event, so pending beyond this block.
    const auto pending = ofType (f.pendingEvents(), T::NoteOff);
    // The note-off is looked for among the pending events, since the handled list covers only the
    // block just rendered.
    ASSERT_EQ (pending.size(), 1u);
    EXPECT_EQ (pending[0].getEventId(), id);
    EXPECT_EQ (pending[0].getVelocity(), 1);
    // The fade lasts 4410 samples and the note-off comes one sample after it. Pending timestamps
    // count from the start of the next block, so the 512 samples just played are taken off: 3929.
    EXPECT_EQ (pending[0].getTimestamp(), 30 + 4411 - 512);
    // The id leaves the store when the fade is requested, long before its note-off is due.
    EXPECT_FALSE (f.mc.getEventIdHandler().isArtificialEventActive ((uint16_t) id));
}

TEST (SynthInjection, MessageHolderEventsKeepTheirTimestamps)
{
    // Types: 1 NoteOn, 2 NoteOff, 3 Controller.
    F f (makeActionScript ("const var offHolder = Engine.createMessageHolder();\n"
                           "offHolder.setType(2); offHolder.setChannel(1); offHolder.setNoteNumber(61);"
                           " offHolder.setTimestamp(300);\n"
                           "const var onHolder = Engine.createMessageHolder();\n"
                           "onHolder.setType(1); onHolder.setChannel(1); onHolder.setNoteNumber(61);"
                           " onHolder.setVelocity(90); onHolder.setTimestamp(40);\n"
                           "const var ccHolder = Engine.createMessageHolder();\n"
                           "ccHolder.setType(3); ccHolder.setControllerNumber(1);"
                           " ccHolder.setTimestamp(200);\n"));
    // The note-on has to be added before the note-off: the id is looked up at the time of the
    // call, and only then is there an artificial note-on for key 61 to find.
    ASSERT_TRUE (f.execute ("noteOnAction = function() { Out.on = Synth.addMessageFromHolder(onHolder);"
                            " Out.off = Synth.addMessageFromHolder(offHolder);"
                            " Out.cc = Synth.addMessageFromHolder(ccHolder); };").wasOk());

    f.render ({ F::noteOn (48, 100, 900) });
    const int on = f.outValue ("on");
    // The return value depends on the type: the new id for a note-on, the timestamp (300) for a
    // note-off and 0 for a controller.
    EXPECT_GT (on, 0);
    EXPECT_EQ ((int) f.outValue ("off"), 300);
    EXPECT_EQ ((int) f.outValue ("cc"), 0);

    const auto events = f.handledEvents();
    const auto notes = ofType (events, T::NoteOn);
    ASSERT_EQ (notes.size(), 2u);
    // The injected note comes first because 40 lies before the played note's 100, although it was
    // added in that note's callback.
    EXPECT_EQ (notes[0].getEventId(), on);
    EXPECT_EQ (notes[0].getTimestamp(), 40) << "no current-event offset";
    EXPECT_TRUE (notes[0].isArtificial());

    const auto offs = ofType (events, T::NoteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].getEventId(), on) << "id 0 takes the key's last artificial note-on";
    EXPECT_EQ (offs[0].getTimestamp(), 300);
    EXPECT_EQ (ofType (events, T::Controller).size(), 1u);
}

TEST (SynthInjection, KeyboardRouteQueuesTheMessageOnly)
{
    F f (makeActionScript());

    // The expected values are the three raw bytes of the MIDI message.
    struct Case { const char* call; int status, note, velocity; };
    // The status byte is the message type plus the channel less one: channel 20 is limited to 16,
    // giving 0x90 + 15 = 0x9f. Note 188 is 128 + 60, so its low 7 bits are 60. Velocity 200 fits
    // in 8 bits and is then limited to 127, whereas 300 is first cut to 44 and so never reaches
    // the limit.
    const Case cases[] = {
        { "Synth.playNoteFromUI(1, 60, 300)", 0x90, 60, 44 },  // the low 8 bits of 300
        { "Synth.playNoteFromUI(1, 60, 200)", 0x90, 60, 127 }, // limited to 127
        { "Synth.playNoteFromUI(20, 188, 1)", 0x9f, 60, 1 },   // channel limited, note cut to 7 bits
        { "Synth.noteOffFromUI(2, 61)", 0x81, 61, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        ASSERT_TRUE (f.execute (c.call).wasOk());
        // The list keeps earlier messages, so each row reads only the last entry.
        const auto messages = f.mc.getKeyboardState().getRecentUiMessages();
        ASSERT_FALSE (messages.isEmpty());
        const auto& m = messages.getLast();
        EXPECT_EQ (m.getRawData()[0], c.status);
        EXPECT_EQ (m.getRawData()[1], c.note);
        EXPECT_EQ (m.getRawData()[2], c.velocity);
    }

    EXPECT_FALSE (f.mc.getKeyboardState().isNoteOnForChannels (0xffff, 60)) << "the held keys stay as they were";
    // An empty block gives the audio side its chance to pick up the queued messages; no voice may
    // start from them.
    f.render ({});
    EXPECT_EQ (f.synth->getNumActiveVoices(), 0) << "the audio path does not read the route";
}

TEST (SynthInjection, WithoutAMidiChainInjectionFailsAsEachMethodSays)
{
    script_test::LogCapture log;
    // Declared before the Synth object, which holds a plain pointer to it, so it is destroyed
    // after that object.
    auto owner = std::make_unique<ProcessorWithScriptingContent>();
    ScriptingApi::Synth synth (owner.get(), nullptr, nullptr);

    // Called directly from C++, without a script around it, so the error is read from the log and
    // the return value is the method's own fallback.
    EXPECT_EQ (synth.addNoteOn (1, 60, 100, 0), -1);
    EXPECT_EQ (log.lastScriptError(), "Only valid in MidiProcessors");
    synth.noteOffByEventId (3);
    EXPECT_EQ (log.lastScriptError(), "Can't call this outside of MIDI script processors");
    synth.startTimer (0.1);
    // The refused start leaves the timer stopped and its interval at 0.
    EXPECT_EQ (log.lastScriptError(), "Timers only work in MIDI processors!");
    EXPECT_FALSE (synth.isTimerRunning());
    EXPECT_EQ (synth.getTimerInterval(), 0.0);
    // From here on only the return values are checked: false, 0 and false.
    EXPECT_FALSE (synth.attachNote (1, 2));
    EXPECT_EQ (synth.addMessageFromHolder (juce::var (5)), 0);
    EXPECT_FALSE (synth.isArtificialEventActive (1));
}

// Values a script can pass that are no number in range: each call reports or falls back, none
// crashes, none allocates on the audio thread, and the callback runs to its end.
TEST (SynthInjection, HostileArgumentsFallBackWithoutCrashingOrAllocating)
{
    // Each odd value goes to a parameter that expects a number. The one valid call passes its
    // numbers as strings and keeps the id, so the fades after it act on a real note. done is
    // raised on the last line, so it counts only callbacks that got through the whole list.
    F f ("const var nan = Math.sqrt(-1);\nconst var inf = 1.0 / 0.0;\nconst var obj = { a: 1 };\nvar id = 0;\nvar done = 0;\n"
         "function onNoteOn()\n{\n"
         "\tSynth.addNoteOn(nan, 60, 100, 0);\n"
         "\tSynth.addNoteOn(1, inf, 100, 0);\n"
         "\tSynth.addNoteOn(obj, 60, 100, 0);\n"
         "\tSynth.addNoteOn(1, 60, -inf, 0);\n"
         "\tid = Synth.addNoteOn(\"1\", \"60\", \"100\", \"0\");\n"
         "\tSynth.addNoteOn(1, 61, 100, 1e12);\n"
         "\tSynth.noteOffDelayedByEventId(nan, nan);\n"
         "\tSynth.noteOffDelayedByEventId(1e12, -1e12);\n"
         "\tSynth.addVolumeFade(1e12, inf, -inf);\n"
         "\tSynth.addVolumeFade(id, 1e12, -100);\n"
         "\tSynth.addPitchFade(id, -inf, nan, nan);\n"
         "\tSynth.addPitchFade(id, 10, 1e12, -1e12);\n"
         "\tSynth.addController(-1, nan, inf, -inf);\n"
         "\tSynth.sendController(inf, nan);\n"
         "\tSynth.attachNote(nan, inf);\n"
         "\tSynth.startTimer(nan);\n"
         "\tSynth.startTimer(-inf);\n"
         "\tSynth.playNoteFromUI(nan, inf, -inf);\n"
         "\tSynth.addMessageFromHolder(obj);\n"
         "\tSynth.isArtificialEventActive(inf);\n"
         "\tMessage.setNoteNumber(nan);\n"
         "\tMessage.delayEvent(-1e12);\n"
         "\tMessage.setGain(inf);\n"
         "\tMessage.setStartOffset(nan);\n"
         "\tdone = done + 1;\n"
         "}\n"
         "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
         "function onControl(number, value)\n{\n}\n");

    f.render ({ F::noteOn (40, 0, 900) }); // the first block may fill caches
    juce::AudioBuffer<float> out (2, F::blockSize);

    // Everything in the lambda is counted, including the building of the event buffer, so nothing
    // in it may allocate or block.
    const auto [allocations, locks] = f.audio->countWhileRunning ([&]
    {
        for (int b = 0; b < 20; ++b)
        {
            QuorEventBuffer events;
            // A new key and id per block, so no block repeats the note of the one before.
            events.addEvent (F::noteOn (40 + b, 10, 901 + b));
            // A try-lock, because a blocking lock call would be counted and fail the check below.
            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
            f.synth->renderNextBlock (out, events);
        }
    });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0) << "blocking lock calls on the audio thread";
    EXPECT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();
    ASSERT_TRUE (f.execute ("Out.done = done; Out.id = id;").wasOk());
    // One block to warm up plus the 20 counted ones.
    EXPECT_EQ ((int) f.outValue ("done"), 21) << "every callback ran to its end";
    EXPECT_GT ((int) f.outValue ("id"), 0) << "texts are read as numbers";
    // Neither NaN nor minus infinity may start a timer, so the script still holds no timer slot.
    EXPECT_EQ (f.script->getTimerIndex(), -1);

    // Collects the reports of all the blocks before searching, since the order of the messages
    // does not matter here.
    const auto lines = f.flushSoftErrors().joinIntoString ("\n");

    for (const char* expected : { "Channel must be between 1 and 16.", "Note number must be between 0 and 127",
                                  "Velocity must be between 0 and 127", "Event ID must be positive", "Event ID must be below 65536",
                                  "Fade time must be positive", "You must call setFixNoteOnAfterNoteOff() before calling this method",
                                  "The timer interval must be a finite number of seconds", "Not a message holder" })
        EXPECT_TRUE (lines.contains (expected)) << expected;

    // A fade of "1e12" ms ends its note at the latest timestamp an event can have.
    bool farNoteOff = false;

    // 1 << 27 samples is about 50 minutes at 44.1 kHz, far beyond what any other call in the
    // script schedules, so only the huge fade on the valid id can get there.
    for (const auto& e : f.pendingEvents())
        farNoteOff = farNoteOff || (e.isNoteOff() && e.getTimestamp() > (1 << 27));

    EXPECT_TRUE (farNoteOff);
}

// A flood of injections in one callback: the pending buffer keeps what fits, the rest is
// dropped and counted, reported once, and the block ends (at the latest when the callback's
// budget of 50 ms of the audio thread's processor time is spent: then as many calls were made
// as the script counted).
TEST (SynthInjection, AHundredThousandNoteOnsInOneCallbackAreDroppedAndCounted)
{
    // calls is raised before the injection, so it can be one ahead if the run is stopped between
    // the two. The timestamp 2000 becomes 1488 once the block's 512 samples are taken off, so no
    // injected note is due in this block and all of them compete for room in the pending buffer.
    F f ("var i = 0;\nvar calls = 0;\n"
         "function onNoteOn()\n{\n\tfor (i = 0; i < 100000; i++)\n\t{\n\t\tcalls++;\n\t\tSynth.addNoteOn(1, 60, 100, 2000);\n\t}\n}\n"
         "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
         "function onControl(number, value)\n{\n}\n");

    f.flushSoftErrors();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    f.render ({ F::noteOn (40, 0, 900) });
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_TRUE (f.execute ("Out.calls = calls;").wasOk());
    const int calls = (int) f.outValue ("calls");
    // Makes sure that the buffer really overflowed before the budget ended the run; otherwise the
    // drop count below would prove nothing.
    ASSERT_GT (calls, QuorEventBuffer::bufferSize);

    // The run may have stopped at the call that its count had just announced.
    auto* chain = f.synth->getMidiProcessorChain();
    EXPECT_NEAR ((double) chain->getNumDroppedEvents(), (double) (calls - QuorEventBuffer::bufferSize), 1.0);
    // Full to the last place: dropping starts only when nothing more fits.
    EXPECT_EQ ((int) f.pendingEvents().size(), QuorEventBuffer::bufferSize);

    juce::StringArray lines;
    // The report arrives through the message loop, so lines are gathered while pumping and kept
    // for the count that follows.
    ASSERT_TRUE (test::pumpUntil ([&] { lines.addArray (f.flushSoftErrors()); return lines.joinIntoString ("\n").contains ("Injected events are being dropped"); }));
    int dropLines = 0;

    for (const auto& l : lines)
        dropLines += l.contains ("Injected events are being dropped") ? 1 : 0;

    EXPECT_EQ (dropLines, 1) << lines.joinIntoString ("\n");
    // The duration is only recorded, not checked, because it depends on the machine.
    RecordProperty ("flood_milliseconds", juce::String (elapsed, 1).toStdString());
    RecordProperty ("flood_calls", calls);
}

} // namespace
