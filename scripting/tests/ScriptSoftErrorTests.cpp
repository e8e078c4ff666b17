// Soft errors of script methods: located at the call, written to the console at once off the
// audio thread and through the bounded record queue from the audio thread, drops counted.

#include "MidiScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "scripting_base/api/ScriptSoftError.h"

namespace
{
using namespace quor;
using namespace quor::midi_script_test;
using F = MidiScriptFixture;

/** onNoteOn and onController each make one soft error, at known places. */
const char* const erringScript = "var n = 0;\n"
                                 "function onNoteOn()\n{\n\tn = 1;\n\tSynth.addNoteOn(17, 60, 100, 0);\n}\n"
                                 "function onNoteOff()\n{\n}\n"
                                 "function onController()\n{\n  Message.setNoteNumber(61);\n}\n"
                                 "function onTimer()\n{\n}\n"
                                 "function onControl(number, value)\n{\n}\n";

// Reported lines count from the callback's own "function" line, not from the top of the script,
// and columns count from 1 with a tab as one column.
TEST (ScriptSoftErrors, AudioThreadReportsReachTheConsoleWithCallbackLineAndColumn)
{
    F f (erringScript);

    f.render ({ F::noteOn (60, 0, 900) });
    // In onNoteOn the call is on the fourth line. The tab is column 1 and "Synth.addNoteOn" fills
    // 2 to 16, so the opening bracket, which marks the call, is column 17.
    EXPECT_TRUE (f.waitForConsoleLine ("Script: onNoteOn() - Line 4, column 17: Channel must be between 1 and 16."))
        << f.console.joinIntoString ("\n");

    f.render ({ F::controller (1, 5, 0) });
    // Two spaces and the 21 characters of "Message.setNoteNumber" put the bracket at column 24.
    // The argument 61 is a valid note, so the error comes from the callback it is used in.
    EXPECT_TRUE (f.waitForConsoleLine ("Script: onController() - Line 3, column 24: Call of setNoteNumber() outside of noteOn / noteOff callback"))
        << f.console.joinIntoString ("\n");

    // The report changed nothing for the script: the callback ran to its end.
    EXPECT_TRUE (f.script->isLastResultOk());
}

TEST (ScriptSoftErrors, OtherThreadsWriteAtOnce)
{
    // The faulty call stands outside any function, so it runs while the fixture loads the script
    // and is reported as onInit().
    F f ("Synth.addNoteOn(1, 300, 1, 0);\n"
         "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
         "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n");

    // onInit ran on the script thread: its report is in the console without a drain.
    const auto lines = f.takeConsole();
    EXPECT_TRUE (lines.contains ("Script: onInit() - Line 1, column 16: Note number must be between 0 and 127")) << lines.joinIntoString ("\n");
    EXPECT_EQ (f.script->getSoftErrorQueue().drain(), 0) << "nothing went through the queue";
}

TEST (ScriptSoftErrors, AFullQueueDropsAndTheDrainSaysHowMany)
{
    // One note makes 1000 reports within a single render, with no drain in between, so the queue's
    // capacity has to stay below 1000 for this test to drop any.
    F f ("var i = 0;\n"
         "function onNoteOn()\n{\n\tfor (i = 0; i < 1000; i++)\n\t\tSynth.addNoteOn(0, 60, 100, 0);\n}\n"
         "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
         "function onControl(number, value)\n{\n}\n");

    // Empties what loading may have left, so that the lines counted below come from this note
    // alone.
    f.flushSoftErrors();
    f.render ({ F::noteOn (60, 0, 900) });
    const auto lines = f.flushSoftErrors();

    // One line for each record that fitted, plus the closing line with the drop count.
    ASSERT_EQ (lines.size(), ScriptSoftErrorQueue::capacity + 1);
    EXPECT_EQ (lines[0], "Script: onNoteOn() - Line 4, column 18: Channel must be between 1 and 16.");
    EXPECT_EQ (lines[lines.size() - 1], "Script: " + juce::String (1000 - ScriptSoftErrorQueue::capacity)
                                            + " script error reports were dropped (the report queue was full)");
    // The total survives the drain that reported it; only the report itself is not repeated.
    EXPECT_EQ (f.script->getSoftErrorQueue().getNumDropped(), 1000 - ScriptSoftErrorQueue::capacity);
    EXPECT_EQ (f.script->getSoftErrorQueue().drain(), 0) << "a count is reported once";
}

TEST (ScriptSoftErrors, RecordsAreMadeAndQueuedWithoutAllocating)
{
    const juce::String program ("function onNoteOn()\n{\n\tSynth.addNoteOn(17, 1, 1, 0);\n}\n");
    const juce::String file;
    // The site holds a raw pointer into the program's text, so the string must outlive it
    // unchanged. The text is ASCII, which lets a character index serve as a byte offset.
    const auto* position = program.getCharPointer().getAddress() + program.indexOf ("(17");
    const ScriptCallSite site { &program, &file, position };
    ScriptSoftErrorQueue queue ({});

    {
        const ScriptCallSite::Scope scope (site);
        // Counting starts after the strings, the queue and the scope are set up, so only making
        // and pushing records is measured.
        test::ScopedAllocationCounter counter;

        for (int i = 0; i < 300; ++i)
            queue.push (ScriptSoftError::make (ScriptSoftError::Id::noteOnNotFound, i));

        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    EXPECT_EQ (ScriptCallSite::getCurrent(), nullptr) << "the scope ended";
    const auto e = ScriptSoftError::make (ScriptSoftError::Id::noteOnNotFound, 42);
    EXPECT_EQ (e.toString(), "NoteOn with ID42 wasn't found") << "outside a call: no location";

    juce::StringArray lines;
    ScriptSoftErrorQueue sinkQueue ([&] (const juce::String& s) { lines.add (s); });
    {
        const ScriptCallSite::Scope scope (site);
        sinkQueue.push (ScriptSoftError::make (ScriptSoftError::Id::illegalCall, 0, 0, "a()", "b"));
    }
    // The scope has ended by now, yet the line still carries its location: the record took it when
    // it was made, not when it was drained.
    sinkQueue.drain();
    EXPECT_EQ (lines.joinIntoString ("|"), "onNoteOn() - Line 3, column 17: Call of a() outside of b callback");
}

TEST (ScriptSoftErrors, EveryMessageHasItsText)
{
    using I = ScriptSoftError::Id;

    for (int i = 0; i < (int) I::numIds; ++i)
    {
        // Every placeholder kind gets a value, so a "%" left in the text means one was not filled
        // in.
        auto e = ScriptSoftError::make ((I) i, 1, 2, "x", "y");
        e.scriptText = "z";
        EXPECT_TRUE (e.getMessage().isNotEmpty()) << i;
        EXPECT_FALSE (e.getMessage().contains ("%")) << i << ": " << e.getMessage();
    }
}

} // namespace
