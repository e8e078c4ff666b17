// The script "MidiPlayer" object bound to a real MIDI player module: its methods' results and
// error texts, editing with undo, the transport with the master clock, recording through a
// record callback, and the playback and sequence callbacks.

#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/midi/MidiPlayer.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/LockCounter.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/api_objects/ScriptingMidiPlayer.h"
#include "scripting/processors/ScriptModuleBase.h"
#include "scripting/tests/EngineBlockOwner.h"
#include "scripting/tests/MidiScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quor
{
namespace
{
/** A MIDI player "Player" in the root chain's MIDI chain and a script "Refs" that holds it as
    `mp` (Synth.getMidiPlayer); Out.name = value hands values back. */
struct ScriptPlayerFixture
{
    // The comma expression registers the module types before the base fixture is built, because
    // base is the first member and its constructor already needs them. moreOnInit follows the line
    // that declares mp, so it can use mp, and the names it declares can be used by later run()
    // code.
    explicit ScriptPlayerFixture (const juce::String& moreOnInit = {})
        : base ((registerModuleTypes(), midi_script_test::makeActionScript()), midi_script_test::Host::rootChain)
    {
        // The player has to sit in the chain under the id "Player" before the Refs script is
        // added, because that script's first line looks it up by this id in its onInit.
        player = dynamic_cast<MidiPlayer*> (createModuleInChain (base.mc.getMainSynthChain(), "MidiPlayer", ModulatorSynth::MidiProcessor));
        player->setId ("Player");
        // The sample and tick figures in these tests rest on this rate of 48,000 Hz.
        player->prepareToPlay (48000.0, 512);
        refs = base.addScript ("Refs", midi_script_test::makeActionScript ("const var mp = Synth.getMidiPlayer(\"Player\");\n" + moreOnInit));
    }

    /** Runs code outside any callback: "" or the error. */
    juce::String run (const juce::String& code)
    {
        // The code runs inside the Refs script, so it sees mp and whatever moreOnInit declared
        // there. An empty string stands for success, which lets a failed comparison with "" print
        // the script's own error text.
        const auto r = midi_script_test::MidiScriptFixture::execute (*refs, code);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    juce::var out (const juce::String& name) const { return base.outValue (name); }

    /** Runs the code and gives the error text the object reported (the debug log's line). */
    juce::String reportOf (const juce::String& code)
    {
        // The log has to exist before the code runs in order to catch its lines. An error that the
        // object reports is not a script error: run() must still give "", and only the log carries
        // the text.
        test::CapturedLog log;
        EXPECT_EQ (run (code), "");
        return log.getLines().joinIntoString ("\n");
    }

    JavascriptMidiProcessor* script() const { return refs; }

    // This member is declared first, so it is built before the two pointers below are filled and
    // destroyed after them. The pointers refer to a module and a script that live in its tree and
    // are not deleted here.
    midi_script_test::MidiScriptFixture base;
    MidiPlayer* player = nullptr;
    JavascriptMidiProcessor* refs = nullptr;
};

// Declared at script level through moreOnInit, so that the tests can pass it by name as a record
// callback. It overwrites the note number whatever came in, which makes an edited event easy to
// tell from an unedited one.
const char* const toSixtyFunction = "inline function toSixty(m) { m.setNoteNumber(60); }";

// One script run stores a result for each call in Out, and the C++ side then compares them. The
// error cases follow on the same player, so they also show that a refused call leaves the script
// able to go on.
TEST (MidiPlayerScript, MethodsGiveTheirResultsAndTheirErrorTexts)
{
    ScriptPlayerFixture f (toSixtyFunction);

    // The order matters: isEmpty, play and getLastPlayedNotePosition are asked once before
    // create(), while the player holds no sequence, and the calls after it see exactly one
    // sequence of two 4/4 bars. The last line passes a number instead of a function to
    // setPlaybackCallback, which must not raise a script error.
    ASSERT_EQ (f.run (R"(
        Out.ticks = mp.getTicksPerQuarter();
        Out.emptyBefore = mp.isEmpty();
        Out.playWithout = mp.play(0);
        Out.lastStopped = mp.getLastPlayedNotePosition();
        mp.create(4, 4, 2);
        Out.emptyAfter = mp.isEmpty();
        Out.tracks = mp.getNumTracks();
        Out.sequences = mp.getNumSequences();
        Out.bars = mp.getTimeSignature().NumBars;
        Out.zero = mp.getEventListFromSequence(0).length;
        Out.pastEnd = mp.getEventListFromSequence(2).length;
        Out.current = mp.getEventListFromSequence(-1).length;
        Out.isSeqEmpty99 = mp.isSequenceEmpty(99);
        mp.setPlaybackPosition(1.5);
        Out.position = mp.asMidiProcessor().getAttribute(0);
        Out.asId = mp.asMidiProcessor().getId();
        mp.setPlaybackCallback(5, false);
    )"), "");

    EXPECT_EQ ((int) f.out ("ticks"), 960);
    EXPECT_TRUE ((bool) f.out ("emptyBefore"));
    // Without a sequence play() gives false and the last played position is -1. Both are plain
    // results, not script errors.
    EXPECT_FALSE ((bool) f.out ("playWithout"));
    EXPECT_EQ ((int) f.out ("lastStopped"), -1);
    EXPECT_FALSE ((bool) f.out ("emptyAfter"));
    EXPECT_EQ ((int) f.out ("tracks"), 1);
    EXPECT_EQ ((int) f.out ("sequences"), 1);
    EXPECT_EQ ((double) f.out ("bars"), 2.0);
    // Two bars of four quarters each: 2 * 4 = 8 quarters.
    EXPECT_EQ (f.player->getCurrentSequence()->getLengthInQuarters(), 8.0);
    EXPECT_EQ ((int) f.out ("zero"), 0) << "index 0 names no sequence";
    EXPECT_EQ ((int) f.out ("pastEnd"), 0) << "count + 1 names no sequence";
    EXPECT_EQ ((int) f.out ("current"), 0) << "-1 is the current (empty) sequence";
    // A sequence number that names nothing counts as empty and raises no error.
    EXPECT_TRUE ((bool) f.out ("isSeqEmpty99"));
    // The script asked for position 1.5. Attribute 0 reads back 1.0, so a position past the end is
    // limited to the end.
    EXPECT_EQ ((double) f.out ("position"), 1.0);
    EXPECT_EQ (f.out ("asId").toString(), "Player");

    struct Case
    {
        const char* code;
        const char* text;
    };

    // Each row pairs a call with a part of the text it must report. The sync row is refused
    // because this test sets no sync mode on the engine clock. The two record callback rows
    // differ: 5 is no function at all, while the anonymous function is one, but not an inline
    // function.
    const Case cases[] = {
        { "mp.flushMessageList(5);", "Input is not an array" },
        { "mp.flushMessageList([1, 2]);", "Illegal item in message list:" },
        { "mp.flushMessageListToSequence([], 99);", "Can't find sequence with one based index 99" },
        { "mp.setFile(5, false, true);", "Can't parse file name" },
        { "mp.saveAsMidiFile(5, 1);", "Can't parse file name" },
        { "mp.setRecordEventCallback(5);", "You need to pass in an inline function" },
        { "mp.setRecordEventCallback(function(m) {});", "This callable object is not realtime safe!" },
        { "mp.connectToMetronome(\"Metronome1\");", "Can't find metronome FX with ID Metronome1" },
        { "mp.connectToPanel(5);", "Invalid panel" },
        { "mp.setSyncToMasterClock(true);", "You have to enable the master clock before using this method" },
    };

    // The check looks for the text inside the log instead of comparing the whole of it, because a
    // message may carry more, such as the item that follows "Illegal item in message list:".
    for (const auto& c : cases)
        EXPECT_TRUE (f.reportOf (c.code).contains (c.text)) << c.code;

    EXPECT_EQ (f.reportOf ("mp.setRecordEventCallback(toSixty);"), "")
        << "an inline function is real-time safe";
    EXPECT_TRUE (f.reportOf ("Synth.getMidiPlayer(\"Nope\");").contains ("Nope was not found"));
    EXPECT_EQ (f.player->isSyncedToMasterClock(), false) << "the refused sync changed nothing";
}

// The same two messages are written once and read back in both time units, then as rectangles, and
// finally carried through undo and redo. All the results are gathered in one run, so each step
// works on the state the one before it left.
TEST (MidiPlayerScript, FlushedListsAreUndoableAndReadBackInSamplesOrTicks)
{
    ScriptPlayerFixture f;

    // Index 1 is the note-off, so both timestamps that are read back belong to the end of the
    // note. Ticks have to be switched off again before convertEventListToNoteRectangles, because
    // the messages on and off carry samples. The flush is a single undo step: undo empties the
    // list and redo brings both events back.
    ASSERT_EQ (f.run (R"(
        mp.create(4, 4, 4);
        var on = Engine.createMessageHolder();
        on.setType(1); on.setChannel(1); on.setNoteNumber(64); on.setVelocity(100); on.setTimestamp(24000);
        var off = on.clone();
        off.setType(2); off.setTimestamp(48000);
        mp.flushMessageList([on, off]);
        Out.samples = mp.getEventList()[1].getTimestamp();
        mp.setUseTimestampInTicks(true);
        Out.ticks = mp.getEventList()[1].getTimestamp();
        Out.rects = mp.getNoteRectangleList([0, 0, 1600, 100]);
        mp.setUseTimestampInTicks(false);
        Out.converted = mp.convertEventListToNoteRectangles([on, off], [0, 0, 1600, 100]);
        mp.undo();
        Out.afterUndo = mp.getEventList().length;
        mp.redo();
        Out.afterRedo = mp.getEventList().length;
        mp.setUseGlobalUndoManager(false);
        mp.undo();
        Out.withoutUndo = mp.getEventList().length;
    )"), "");

    // At 48 kHz and 120 bpm one quarter (960 ticks) is 24,000 samples.
    EXPECT_EQ ((int) f.out ("samples"), 48000);
    // The note-off at 48,000 samples lies two quarters in: 48,000 / 24,000 * 960 = 1,920 ticks.
    EXPECT_EQ ((int) f.out ("ticks"), 1920);

    // 16 quarters over 1600 pixels: the note (quarter 1 to 2) is 100 wide at x 100.
    const auto rect = getRectangleFromVar (f.out ("rects")[0]);
    // The only note takes the full height of the area, so y is 0 and the height is 100.
    EXPECT_EQ (rect, juce::Rectangle<float> (100.0f, 0.0f, 100.0f, 100.0f));
    // The conversion works from the messages alone, without the sequence, and must give the same
    // rectangle as the flushed list.
    EXPECT_EQ (getRectangleFromVar (f.out ("converted")[0]), rect);

    EXPECT_EQ ((int) f.out ("afterUndo"), 0);
    EXPECT_EQ ((int) f.out ("afterRedo"), 2);
    EXPECT_EQ ((int) f.out ("withoutUndo"), 2) << "undo without an undo manager changes nothing";
    // Switching the global undo manager off leaves the player with none, which is why the undo
    // that follows in the script has nothing to revert.
    EXPECT_EQ (f.player->getUndoManager(), nullptr);
}

// While the player is synced, play and record hand the start to the master clock. Their false
// result means that the call itself started nothing, not that it failed, so run() still gives "".
TEST (MidiPlayerScript, TheMasterClockTakesOverPlayRecordAndStop)
{
    ScriptPlayerFixture f;
    // The clock needs a sync mode before the script runs, otherwise setSyncToMasterClock(true) is
    // refused with an error text and the player stays unsynced.
    f.base.mc.getEngineClock().setSyncMode (EngineClock::InternalOnly);

    ASSERT_EQ (f.run (R"(
        mp.create(4, 4, 1);
        mp.setSyncToMasterClock(true);
        Out.play = mp.play(0);
        Out.record = mp.record(0);
    )"), "");

    EXPECT_TRUE (f.player->isSyncedToMasterClock());
    EXPECT_FALSE ((bool) f.out ("play"));
    EXPECT_FALSE ((bool) f.out ("record"));
    // The record request is kept as pending instead of being carried out by the call.
    EXPECT_TRUE (f.player->isRecordPending());

    ASSERT_EQ (f.run ("Out.stop = mp.stop(0);"), "");
    EXPECT_FALSE ((bool) f.out ("stop"));
    EXPECT_FALSE (f.player->isRecordPending()) << "stop clears the pending record";
    // The clock never started the player in this test, so stop() finds it in the Stop state and
    // leaves it there.
    EXPECT_EQ (f.player->getPlayState(), MidiSequencePlayer::Stop);
}

// Notes are recorded through the player's block processing, and the finished sequence is read to
// see the callback's edit in every stored event.
TEST (MidiPlayerScript, ARecordCallbackEditsEveryRecordedEvent)
{
    ScriptPlayerFixture f (toSixtyFunction);

    ASSERT_EQ (f.run (R"(
        mp.create(4, 4, 4);
        mp.setRecordEventCallback(toSixty);
    )"), "");

    // This player is not synced to the clock, so record() takes effect at once and the state is
    // Recording before the block arrives.
    ASSERT_TRUE (f.player->record (0));
    ASSERT_EQ (f.player->getRecordState(), MidiPlayer::Recording);

    // Two overlapping notes that fit into one block of 512 samples: note 40 from 10 to 300 and
    // note 72 from 20 to 400. Neither is 60, so a 60 in the result can only come from toSixty.
    QuorEventBuffer buffer;
    buffer.addEvent (midi_script_test::MidiScriptFixture::noteOn (40, 10, 1));
    buffer.addEvent (midi_script_test::MidiScriptFixture::noteOn (72, 20, 2));
    buffer.addEvent (midi_script_test::MidiScriptFixture::noteOff (40, 300, 1));
    buffer.addEvent (midi_script_test::MidiScriptFixture::noteOff (72, 400, 2));
    f.player->preprocessBuffer (buffer, 512);
    f.player->stop (0);
    // The sequence is read only after the record state has gone back to Idle, and messages are
    // pumped until then.
    ASSERT_TRUE (test::pumpUntil ([&f] { return f.player->getRecordState() == MidiPlayer::Idle; }));

    const auto events = f.player->getCurrentSequence()->getEventList (48000.0, 120.0);
    // The exact size is asserted first, because the loop below would pass on an empty list.
    // Note-offs are edited like note-ons, so each pair still matches.
    ASSERT_EQ (events.size(), 4);

    for (const auto& e : events)
        EXPECT_EQ (e.getNoteNumber(), 60);
}

// This follows the callbacks through their life: the asynchronous playback function, its
// synchronous replacement and its removal, with the sequence function running alongside.
TEST (MidiPlayerScript, PlaybackAndSequenceCallbacksFollowThePlayer)
{
    ScriptPlayerFixture f;

    // The counters are set to 0 before anything is registered, because the script only ever adds
    // to them. create() comes before setSequenceCallback, so the first call already finds one
    // sequence.
    ASSERT_EQ (f.run (R"(
        Out.asyncCalls = 0;
        Out.syncCalls = 0;
        Out.sequenceCalls = 0;
        mp.create(4, 4, 4);
        mp.setSequenceCallback(function(player) { Out.sequenceCalls = Out.sequenceCalls + 1; Out.sequenceArg = player.getNumSequences(); });
        mp.setPlaybackCallback(function(timestamp, state) { Out.asyncCalls = Out.asyncCalls + 1; Out.asyncTs = timestamp; Out.asyncState = state; }, false);
    )"), "");

    ASSERT_TRUE (test::pumpUntil ([&f] { return (int) f.out ("sequenceCalls") == 1; })) << "posted once at once";
    EXPECT_EQ ((int) f.out ("sequenceArg"), 1);

    // Two changes inside one timer period reach the function as one call with the second.
    f.player->play (0);
    f.player->stop (3);
    ASSERT_TRUE (test::pumpUntil ([&f] { return (int) f.out ("asyncCalls") >= 1; }));
    // The wait above ends at one call or more, and this line then rules out a second one. The call
    // carries the later change, stop(3): timestamp 3 and state 0.
    EXPECT_EQ ((int) f.out ("asyncCalls"), 1);
    EXPECT_EQ ((int) f.out ("asyncTs"), 3);
    EXPECT_EQ ((int) f.out ("asyncState"), 0);

    // A change on its own gets its own call, so the count goes to 2, with timestamp 7 and state 1
    // for playing.
    f.player->play (7);
    ASSERT_TRUE (test::pumpUntil ([&f] { return (int) f.out ("asyncCalls") == 2; }));
    EXPECT_EQ ((int) f.out ("asyncTs"), 7);
    EXPECT_EQ ((int) f.out ("asyncState"), 1);

    // A synchronous updater calls before the change returns and never runs its timer.
    ASSERT_EQ (f.run ("mp.setPlaybackCallback(function(timestamp, state) { Out.syncCalls = Out.syncCalls + 1; Out.syncState = state; }, true);"), "");
    // Handing mp out through Out gives the C++ side the script object itself, whose updater can
    // then be inspected directly.
    ASSERT_EQ (f.run ("Out.object = mp;"), "");
    auto* object = dynamic_cast<ScriptingObjects::ScriptedMidiPlayer*> (f.out ("object").getObject());
    ASSERT_NE (object, nullptr);
    ASSERT_NE (object->getPlaybackUpdater(), nullptr);
    EXPECT_TRUE (object->getPlaybackUpdater()->isSynchronous());
    EXPECT_FALSE (object->getPlaybackUpdater()->isTimerRunning());

    // The player still runs from play(7), so this stop is a real change. No messages are pumped
    // before the check, which proves that the call happened inside stop().
    f.player->stop (0);
    EXPECT_EQ ((int) f.out ("syncCalls"), 1);
    EXPECT_EQ ((int) f.out ("syncState"), 0);

    // A new sequence reaches the sequence callback.
    ASSERT_EQ (f.run ("mp.create(3, 4, 2);"), "");
    // The second create() adds a sequence instead of replacing the first, so the function is told
    // of 2.
    ASSERT_TRUE (test::pumpUntil ([&f] { return (int) f.out ("sequenceCalls") == 2; }));
    EXPECT_EQ ((int) f.out ("sequenceArg"), 2);

    // Anything that is not a function clears the playback callback, and the updater goes with it.
    ASSERT_EQ (f.run ("mp.setPlaybackCallback(5, false);"), "");
    EXPECT_EQ (object->getPlaybackUpdater(), nullptr);
}

// Two script objects are made from one processor reference. A sequence created through a has to
// show up through b, although the two objects compare as different.
TEST (MidiPlayerScript, AMidiProcessorReferenceTurnsIntoAPlayer)
{
    ScriptPlayerFixture f ("const var asProcessor = Synth.getMidiProcessor(\"Player\");");

    ASSERT_EQ (f.run (R"(
        const var a = asProcessor.asMidiPlayer();
        const var b = asProcessor.asMidiPlayer();
        a.create(4, 4, 1);
        Out.fromB = b.getNumSequences();
        Out.distinct = a != b;
    )"), "");

    EXPECT_EQ ((int) f.out ("fromB"), 1) << "both objects hold the same player";
    EXPECT_TRUE ((bool) f.out ("distinct"));
}

// Refused arguments come first, while the metronome has no player, so that any wrong connection
// shows. The accepted forms, an id and a reference, follow.
TEST (MidiPlayerScript, ConnectToMetronomeFindsTheMetronomeByIdOrReferenceAndReportsWhatItCannot)
{
    ScriptPlayerFixture f;
    auto* root = f.base.mc.getMainSynthChain();
    auto* metronome = dynamic_cast<MidiMetronome*> (createModuleInChain (root, "MidiMetronome", ModulatorSynth::EffectChain));
    auto* gain = createModuleInChain (root, "SimpleGain", ModulatorSynth::EffectChain);
    ASSERT_NE (metronome, nullptr);
    ASSERT_NE (gain, nullptr);
    // The ids have to be set before the script below is added, since its onInit looks both effects
    // up by them.
    metronome->setId ("Click");
    gain->setId ("Gain");

    // A second script takes the effects' references in its onInit, where references are made.
    auto* refs = f.base.addScript ("EffectRefs", midi_script_test::makeActionScript (
        "const var mp = Synth.getMidiPlayer(\"Player\");\n"
        "const var clickRef = Synth.getEffect(\"Click\");\n"
        "const var gainRef = Synth.getEffect(\"Gain\");\n"));
    ASSERT_NE (refs, nullptr);

    // The fixture's own reportOf runs code in Refs, which does not know clickRef and gainRef. This
    // one runs it in EffectRefs and treats a script error as a failure too.
    auto reportOf = [refs] (const juce::String& code)
    {
        test::CapturedLog log;
        const auto r = midi_script_test::MidiScriptFixture::execute (*refs, code);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        return log.getLines().joinIntoString ("\n");
    };

    struct Case
    {
        const char* code;
        const char* text;
    };

    // A reference is reported by the id of its module, so gainRef gives "Gain", and the number 5
    // is reported as the text "5".
    const Case refused[] = {
        { "mp.connectToMetronome(\"Metronome1\");", "Can't find metronome FX with ID Metronome1" },
        { "mp.connectToMetronome(\"Gain\");", "Can't find metronome FX with ID Gain" },     // an effect, not a metronome
        { "mp.connectToMetronome(\"Player\");", "Can't find metronome FX with ID Player" }, // the player itself
        { "mp.connectToMetronome(gainRef);", "Can't find metronome FX with ID Gain" },
        { "mp.connectToMetronome(5);", "Can't find metronome FX with ID 5" },
    };

    for (const auto& c : refused)
    {
        EXPECT_TRUE (reportOf (c.code).contains (c.text)) << c.code;
        EXPECT_EQ (metronome->getConnectedPlayer(), nullptr) << c.code;
    }

    EXPECT_EQ (reportOf ("mp.connectToMetronome(\"Click\");"), "");
    EXPECT_EQ (metronome->getConnectedPlayer(), f.player) << "found by its id";

    // The connection made by id is taken away first, otherwise the check after the reference call
    // would pass without that call doing anything.
    metronome->connectToPlayer (nullptr);
    EXPECT_EQ (reportOf ("mp.connectToMetronome(clickRef);"), "");
    EXPECT_EQ (metronome->getConnectedPlayer(), f.player) << "found by a script reference";

    // The connected metronome reads the player's clock: a script start shows up there.
    ASSERT_EQ (f.run ("mp.create(4, 4, 2); mp.play(0);"), "");
    f.base.renderEngineBlocks (2);
    PlayerClock::Block block;
    ASSERT_TRUE (f.player->getPlayerClock()->read (block));
    ASSERT_EQ (block.numSegments, 1);
    EXPECT_TRUE (block.segments[0].playing);
    // The tick has moved past 0 after two rendered blocks, so the clock is really advancing and
    // not only marked as playing.
    EXPECT_GT (block.segments[0].tick, 0.0);
}

// A synchronous playback function that fails or passes its budget inside the engine block stops
// quietly: the play-state change takes no more allocations and blocking locks than one whose
// function runs through, and the console gets the function's located line once, off the audio
// thread.
TEST (MidiPlayerScript, ASynchronousPlaybackFunctionFailingInsideTheEngineBlockStopsQuietly)
{
    // Each entry supplies a function body that makes the function stop and the text expected in
    // the console for it.
    const auto& ways = test::stopWays;

    /** The allocations and blocking locks of play and stop changes on the block's thread, inside
        the audio lock, with onPlayback as the player's synchronous playback function. */
    const auto playbackFunction = [] (const char* body)
    {
        // The counter goes up before the body runs, so a call that fails halfway is still counted.
        return "inline function onPlayback(timestamp, state) { Out.calls = Out.calls + 1; " + juce::String (body) + " }";
    };

    // Both the reference and the failing fixture go through this same sequence, so a difference in
    // the returned counts can only come from the function body.
    const auto changes = [] (ScriptPlayerFixture& f)
    {
        EXPECT_EQ (f.run ("mp.create(4, 4, 4);\n"
                          "Out.calls = 0;\n"
                          "mp.setPlaybackCallback(onPlayback, true);"),
                   "");
        f.script()->getScriptEngine()->maximumExecutionTime = 0.05;
        std::pair<int, int> counts { 0, 0 };

        f.base.audio->run ([&]
        {
            // The audio lock is taken before the counters exist, so taking it does not count as a
            // blocking lock of the change.
            const LockHelpers::ScopedTypeLock al (f.base.mc, LockHelpers::AudioLock);

            // Three rounds of play and stop make six play-state changes. The counters are new in
            // each round and are added up in counts.
            for (int i = 0; i < 3; ++i)
            {
                const test::ScopedAllocationCounter allocations;
                const test::ScopedLockCounter locks;
                f.player->play (i);
                f.player->stop (i + 1);
                counts.first += allocations.getNumAllocations();
                counts.second += locks.getNumLocks();
            }
        }, false);

        return counts;
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        // The empty body gives the reference: all six calls run through, and its counts hold what
        // a change costs by itself.
        ScriptPlayerFixture f (playbackFunction (""));
        const auto like = changes (f);
        EXPECT_EQ ((int) f.out ("calls"), 6);
        f.base.takeConsole();

        ScriptPlayerFixture failing (playbackFunction (way.body));
        const auto got = changes (failing);

        // At least one call is asked for, not six, because a function that has failed need not be
        // called for the remaining changes.
        EXPECT_GE ((int) failing.out ("calls"), 1) << "the function ran inside the block";
        // The counts are compared with the reference and not with 0, because a play-state change
        // allocates by itself.
        EXPECT_EQ (got.first, like.first) << "allocations inside the engine block";

        if (test::ScopedLockCounter::isAvailable())
        {
            EXPECT_EQ (got.second, like.second) << "blocking locks inside the engine block";
        }

        // The message arrives from another thread after the block, so the test waits for it for up
        // to 2,000 ms.
        EXPECT_TRUE (failing.base.waitForConsoleLine ("function() - ", 2000)) << "no console line";
        const auto lines = failing.base.takeConsole().joinIntoString ("\n");
        EXPECT_TRUE (lines.contains (way.text)) << lines;
        // The first and the last place of the marker are the same only if it occurs once. The wait
        // above has already made sure that it occurs.
        EXPECT_EQ (lines.indexOf ("function() - "), lines.lastIndexOf ("function() - ")) << "once: " << lines;
    }
}

// An endless synchronous function of the player inside the engine block (the playback function,
// the record-event function) runs on the audio-thread callbacks' budget whatever ran on the engine
// before it: a compile (its time-out is seconds), a control callback (5 s) or an audio-thread
// callback. Its thread's processor time until it stops is the budget.
TEST (MidiPlayerScript, AnEndlessSynchronousFunctionInsideTheEngineBlockTakesTheAudioCallbacksBudget)
{
    using Before = test::PriorRun;
    const auto& priors = test::priorRuns;

    struct Caller
    {
        const char* what;
        const char* registration;
        bool records; // the block's trigger: a recorded note, else a play-state change
    };

    // The same endless function serves both callers: the first is triggered by a play-state
    // change, the second by a note in a recorded buffer.
    const Caller callers[] = { { "the synchronous playback function", "mp.setPlaybackCallback(endless, true);", false },
                               { "the record-event function", "mp.setRecordEventCallback(endless);", true } };

    constexpr double budget = ScriptModuleBase::audioCallbackTimeoutSeconds;

    for (const auto& caller : callers)
    {
        for (const auto& prior : priors)
        {
            const auto label = juce::String (caller.what) + ", " + prior.what;
            SCOPED_TRACE (label.toStdString());

            // A new fixture for each pair keeps one run's state out of the next. The counters are
            // script variables, copied to Out only outside the block, and armed lets the test turn
            // the endless loop off later.
            ScriptPlayerFixture f ("var calls = 0;\n"
                                   "var heard = 0;\n"
                                   "noteOnAction = function() { heard = heard + 1; };\n"
                                   "var armed = true;\n"
                                   "inline function endless(a, b) { calls = calls + 1; if (armed) { local i = 0; while (true) { i = i + 1; } } }");
            ASSERT_EQ (f.run ("mp.create(4, 4, 4);\n" + juce::String (caller.registration)), "");

            // A prior compile needs no branch here, because the fixture and the run() above have
            // just compiled code.
            if (prior.before == Before::controlCallback)
            {
                auto r = juce::Result::ok();
                f.script()->runOnControlCallback (nullptr, 0.5, &r);
                ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            }
            else if (prior.before == Before::audioCallback)
            {
                // A note the script's onNoteOn answers on the block's thread.
                f.base.render ({ midi_script_test::MidiScriptFixture::noteOn (60, 0) });
                ASSERT_EQ (f.run ("Out.heard = heard;"), "");
                ASSERT_EQ ((int) f.out ("heard"), 1) << "the note reached onNoteOn";
            }

            // Recording starts after the note above, which the player would record.
            if (caller.records)
            {
                ASSERT_TRUE (f.player->record (0));
                ASSERT_EQ (f.player->getRecordState(), MidiPlayer::Recording);
            }

            // From here on calls covers only the block below and not anything the preparation may
            // have triggered.
            ASSERT_EQ (f.run ("calls = 0;"), "");
            QuorEventBuffer recorded;
            recorded.addEvent (midi_script_test::MidiScriptFixture::noteOn (40, 10, 1));
            // The starting values of -1 fail the checks below if the function handed to the audio
            // thread never runs: -1 is neither above half the budget nor equal to 0.
            double cpuSeconds = -1.0;
            int allocations = -1, locks = -1;

            f.base.audio->run ([&]
            {
                const LockHelpers::ScopedTypeLock al (f.base.mc, LockHelpers::AudioLock);
                const test::ScopedAllocationCounter allocationCounter;
                const test::ScopedLockCounter lockCounter;

                // Processor time of this thread is measured instead of elapsed time, so waiting
                // for a busy machine does not add to the result.
                cpuSeconds = test::threadSecondsFor ([&]
                {
                    if (caller.records)
                        f.player->preprocessBuffer (recorded, 512);
                    else
                        f.player->play (0);
                });

                allocations = allocationCounter.getNumAllocations();
                locks = lockCounter.getNumLocks();
            }, false);

            std::printf ("%s: %.3f s of processor time, the audio-thread callbacks' budget %.3f s\n", label.toRawUTF8(), cpuSeconds, budget);
            // Stopping the player on this thread calls the function too.
            ASSERT_EQ (f.run ("Out.calls = calls; armed = false;"), "");
            EXPECT_GE ((int) f.out ("calls"), 1) << "the function ran inside the block";
            // The window is wide, from half the budget to four times the budget. It leaves room
            // for coarse time checks, yet a time-out counted in seconds would fall outside it.
            EXPECT_GT (cpuSeconds, budget / 2) << "it ran on until its budget";
            EXPECT_LT (cpuSeconds, 4.0 * budget) << "the audio-thread callbacks' budget is " << budget << " s";

            // The play-state change itself allocates (as with a function that runs through);
            // a recorded event's function call allocates nothing.
            if (caller.records)
            {
                EXPECT_EQ (allocations, 0) << "allocations inside the engine block";
            }

            if (test::ScopedLockCounter::isAvailable())
            {
                EXPECT_EQ (locks, 0) << "blocking locks inside the engine block";
            }

            f.player->stop (0);
        }
    }
}

} // namespace
} // namespace quor
