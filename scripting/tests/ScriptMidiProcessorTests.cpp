// The script MIDI processor: callbacks by event type, the timer slot rule, the silenced
// timer after an error, and deferred mode with its bounded queue.

#include "ScriptProcessorTestSupport.h"

namespace
{
using namespace quor;
using namespace quor::script_processor_test;
using T = QuorEvent::Type;

/** Every callback reports its name; onTimer fails while failTimer is set. */
juce::String makeReportingScript()
{
    return "var failTimer = false;\n"
           "function onNoteOn()\n{\n\tfailTimer = false;\n\tTest.hit(\"onNoteOn\");\n}\n"
           "function onNoteOff()\n{\n\tTest.hit(\"onNoteOff\");\n}\n"
           "function onController()\n{\n\tTest.hit(\"onController\");\n}\n"
           "function onTimer()\n{\n\tTest.hit(\"onTimer\");\n\tif (failTimer) { var x = \"a\" - 1; }\n}\n"
           "function onControl(number, value)\n{\n\tTest.hit(\"onControl\");\n}\n";
}

juce::StringArray hitNames (const TestScriptProcessor& p)
{
    juce::StringArray names;

    for (const auto& h : p.getHits())
        names.add (h.name);

    return names;
}

TEST (ScriptMidiProcessor, TypeAndSnippetLayout)
{
    MainController mc;
    TestScriptProcessor p (&mc);

    EXPECT_EQ (p.getType().toString(), "ScriptProcessor");
    EXPECT_EQ (p.getName(), "Script Processor");
    EXPECT_EQ (p.getDescription(), "MIDI Processor that allows scripting.");
    ASSERT_EQ (p.getNumSnippets(), 6);

    const char* names[] = { "onInit", "onNoteOn", "onNoteOff", "onController", "onTimer", "onControl" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p.getSnippet (i)->getCallbackName().toString(), names[i]);

    EXPECT_EQ (p.getSnippet (JavascriptMidiProcessor::onControl)->getNumArgs(), 2);
    EXPECT_EQ (p.getSnippet (6), nullptr);
    // The callback editor states follow the four of every processor.
    EXPECT_EQ (p.getEditorStateIdentifier (4).toString(), "contentShown");
    EXPECT_EQ (p.getEditorStateIdentifier (11).toString(), "externalPopupShown");
    EXPECT_TRUE (p.getEditorState (4));
    EXPECT_TRUE (p.getEditorState (5));
    EXPECT_FALSE (p.getEditorState (6));
}

TEST (ScriptMidiProcessor, CallbacksByEventType)
{
    MainController mc;
    TestScriptProcessor p (&mc);

    // Before the first compilation events pass untouched.
    QuorEvent early (T::NoteOn, 60, 100, 1);
    const auto copy = early;
    p.processQuorEvent (early);
    EXPECT_EQ (early, copy);
    EXPECT_TRUE (p.getHits().isEmpty());

    p.setScript (makeReportingScript());
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    struct Case { T type; const char* callback; };

    for (const auto& c : { Case { T::NoteOn, "onNoteOn" }, Case { T::NoteOff, "onNoteOff" }, Case { T::Controller, "onController" },
                           Case { T::PitchBend, "onController" }, Case { T::Aftertouch, "onController" },
                           Case { T::ProgramChange, "onController" }, Case { T::SongPosition, "" }, Case { T::MidiStart, "" },
                           Case { T::MidiStop, "" }, Case { T::VolumeFade, "" }, Case { T::AllNotesOff, "" }, Case { T::Empty, "" } })
    {
        const auto before = p.getHits().size();
        QuorEvent e (c.type, 64, 100, 1);
        p.processQuorEvent (e);

        const auto names = hitNames (p);
        EXPECT_EQ (names.size() - before, juce::String (c.callback).isEmpty() ? 0 : 1) << (int) c.type;

        if (juce::String (c.callback).isNotEmpty())
        {
            EXPECT_EQ (names[names.size() - 1], c.callback);
        }
    }
}

TEST (ScriptMidiProcessor, TimerEventsOfItsSlotOnlyAndSilenceAfterAnError)
{
    MainController mc;
    TestScriptProcessor p (&mc);
    p.setScript (makeReportingScript());
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    p.setTimerIndex (2);

    auto other = QuorEvent::createTimerEvent (3, 0);
    p.processQuorEvent (other);
    EXPECT_FALSE (other.isIgnored());
    EXPECT_TRUE (p.getHits().isEmpty());

    auto mine = QuorEvent::createTimerEvent (2, 0);
    p.processQuorEvent (mine);
    EXPECT_TRUE (mine.isIgnored());
    EXPECT_EQ (hitNames (p).joinIntoString (","), "onTimer");

    // Make onTimer fail on the audio path: it stays silent until the next compile, even after
    // another callback succeeded (a callback failing at every tick would raise the
    // interpreter's exception at every tick on the audio thread).
    p.getScriptEngine()->execute ("failTimer = true;");
    auto tick = [&p] { auto e = QuorEvent::createTimerEvent (2, 0); p.processQuorEvent (e); };

    tick(); // runs and fails
    ASSERT_TRUE (test::pumpUntil ([&p] { return ! p.isLastResultOk(); }));
    EXPECT_TRUE (p.getLastErrorMessage().getErrorMessage().startsWith ("onTimer() - Line 4")) << p.getLastErrorMessage().getErrorMessage();
    tick(); // silent
    QuorEvent note (T::NoteOn, 60, 100, 1);
    p.processQuorEvent (note); // succeeds and clears failTimer
    tick(); // still silent: onTimer is stopped
    EXPECT_EQ (hitNames (p).joinIntoString (","), "onTimer,onTimer,onNoteOn");

    // Off the audio path (the message-thread timer) the last result rules: silent after an
    // error until another callback succeeds.
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    p.clearHits();
    p.getScriptEngine()->execute ("failTimer = true;");
    p.runTimerCallback (false); // runs and fails
    EXPECT_TRUE (p.getLastErrorMessage().getErrorMessage().startsWith ("onTimer() - Line 4")) << p.getLastErrorMessage().getErrorMessage();
    p.runTimerCallback (false); // silent
    p.processQuorEvent (note);  // succeeds and clears failTimer
    p.runTimerCallback (false); // runs again
    EXPECT_EQ (hitNames (p).joinIntoString (","), "onTimer,onNoteOn,onTimer");
}

TEST (ScriptMidiProcessor, DeferredModeRunsReadOnlyOnTheScriptThreadAndReportsDrops)
{
    MainController mc;
    AudioHarness audio (mc);
    TestScriptProcessor p (&mc);
    p.setScript (makeReportingScript());
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    juce::CriticalSection seenLock;
    juce::Array<int> seenNotes;
    std::atomic<int> writable { 0 };

    p.eventHook = [&] (QuorEvent* e, bool isWritable)
    {
        if (e == nullptr)
            return;

        const juce::ScopedLock sl (seenLock);
        seenNotes.add (e->getNoteNumber());
        writable += isWritable ? 1 : 0;
    };

    p.deferCallbacks (true);

    QuorEvent ignored (T::NoteOn, 1, 100, 1);
    ignored.ignoreEvent (true);
    QuorEvent artificial (T::NoteOn, 2, 100, 1);
    artificial.setArtificial();
    p.processQuorEvent (ignored);
    p.processQuorEvent (artificial);

    // 600 events into a 512-event queue: 88 are dropped and counted.
    for (int i = 0; i < 600; ++i)
    {
        QuorEvent e (T::NoteOn, (uint8_t) (i % 128), 100, 1);
        p.processQuorEvent (e);
    }

    EXPECT_EQ (p.getNumDroppedDeferredEvents(), 600 - (JavascriptMidiProcessor::deferredQueueCapacity - 2));
    p.drainDeferredEvents();
    EXPECT_EQ (p.getNumDroppedDeferredEvents(), 0);

    ASSERT_TRUE (test::pumpUntil ([&] { return p.getHits().size() == JavascriptMidiProcessor::deferredQueueCapacity - 2; }, 10000))
        << p.getHits().size();

    for (const auto& h : p.getHits())
        EXPECT_EQ (h.threadName, "Javascript Thread");

    const juce::ScopedLock sl (seenLock);
    ASSERT_EQ (seenNotes.size(), JavascriptMidiProcessor::deferredQueueCapacity - 2);

    for (int i = 0; i < seenNotes.size(); ++i)
        EXPECT_EQ (seenNotes[i], i % 128) << "queue order";

    EXPECT_EQ (writable.load(), 0) << "deferred callbacks are read-only";

    bool reported = false;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m)
    {
        reported = reported || m.text == "Interface: 90 deferred MIDI events were dropped (the queue was full)";
    });
    EXPECT_TRUE (reported);
}

} // namespace
