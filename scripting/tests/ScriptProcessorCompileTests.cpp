// The compile cycle of script processors: where and when it runs, located errors, the
// time-out, and control values across compilations.

#include "ScriptProcessorTestSupport.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

TEST (ScriptCompile, RunsOnTheScriptThreadWithTheAudioSuspendedAndAudioResumes)
{
    MainController mc;
    // The harness constructor returns once the engine is active. That is what sends the compile to
    // the script thread; without a running engine it would run on the caller, as the next test
    // shows.
    AudioHarness audio (mc);
    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("Test.hit(\"onInit\");\n"));

    const auto r = compileAndWait (p);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    // On success the index is numCallbacks, one past the last snippet. On failure it is the index
    // of the snippet that failed.
    EXPECT_EQ (r.index, JavascriptMidiProcessor::numCallbacks);

    const auto hits = p.getHits();
    ASSERT_EQ (hits.size(), 1);
    EXPECT_EQ (hits[0].threadName, "Javascript Thread");
    // The state is recorded inside Test.hit, so it shows the suspension while onInit runs, not
    // before or after it.
    EXPECT_TRUE (hits[0].audioSuspended);
    // The harness feeds blocks of ones, so a block whose last sample is zero was muted by the
    // suspension.
    EXPECT_GT (audio.silentBlocks.load(), 0);

    // The suspension ticket went back with the task: the audio fades in again.
    EXPECT_TRUE (test::pumpUntil ([&] { return audio.lastSample.load() == 1.0f; }, 3000));
    EXPECT_EQ (mc.getKillStateHandler().getNumPendingTickets(), 0);
}

// There is no AudioHarness here, so the engine never becomes active and the compile needs no
// suspension or thread change.
TEST (ScriptCompile, BeforeTheEngineRunsTheRequestCompilesAtOnce)
{
    MainController mc;
    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("Test.hit(\"onInit\");\n"));

    bool called = false;
    // Capturing the local by reference works because the callback runs during the call. Nothing is
    // pumped before the check, so a queued callback would leave called false.
    p.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { called = r.r.wasOk(); });

    EXPECT_TRUE (called) << "the callback runs before compileScript returns";
    ASSERT_EQ (p.getHits().size(), 1);
    // Test.hit writes "<main>" when the current thread is not a juce::Thread, as is the case for
    // the thread running the test.
    EXPECT_EQ (p.getHits()[0].threadName, "<main>");
}

TEST (ScriptCompile, SyntaxErrorsCarryCallbackLineAndColumn)
{
    struct Case
    {
        const char* onInit;
        const char* onNoteOnBody;
        // 0 is onInit and 1 is onNoteOn. Errors in onInit carry no callback name in their
        // location, while those in onNoteOn start with "onNoteOn() - ".
        int snippetIndex;
        const char* locationStart; // the located message starts with this
    };

    // Columns count from 1; a tab counts as one column.
    const Case cases[] = {
        { "var a = 1;\nvar b = ;\n", "", 0, "Line 2, column 9" },
        { "var ok = 1;\n", "\tvar x = 1;\n\tvar y = ;", 1, "onNoteOn() - Line 4, column 10" },
        { "var ok = 1;\n", "\tif (true {", 1, "onNoteOn() - Line 3, column 11" },
        { "var ok = 1;\nfunction f() { return 1 }\nf(;\n", "", 0, "Line 3, column 3" },
    };

    MainController mc;

    for (const auto& c : cases)
    {
        TestScriptProcessor p (&mc);
        p.setScript (makeScript (c.onInit, c.onNoteOnBody));

        const auto r = compileAndWait (p);
        EXPECT_TRUE (r.r.failed()) << c.onInit;
        EXPECT_EQ (r.index, c.snippetIndex) << r.r.getErrorMessage();
        EXPECT_TRUE (r.r.getErrorMessage().startsWith (c.locationStart)) << r.r.getErrorMessage();
        EXPECT_FALSE (p.wasLastCompileOK());
        // The error kept by the processor must be the same text that the callback received.
        EXPECT_EQ (p.getLastErrorMessage().getErrorMessage(), r.r.getErrorMessage());
    }
}

TEST (ScriptCompile, EndlessOnInitStopsAtTheCompileTimeoutAndTheThreadCompilesAgain)
{
    MainController mc;
    // Only the time-out has a value here; other settings get a void var. The 0.5 s lies below the
    // 2 s minimum on purpose, so the test covers the lower limit as well as the time-out.
    mc.getScriptCompileBroadcaster().setSettingsSource ([] (const juce::Identifier& id)
    {
        return id == juce::Identifier ("CompileTimeout") ? juce::var (0.5) : juce::var();
    });

    // With the engine running, the endless loop occupies the script thread and leaves this thread
    // free to pump messages. It also makes the script thread's processor time the right one to
    // measure.
    AudioHarness audio (mc);
    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("var i = 0;\nwhile (true) { i++; }\n"));

    // At least 2 s on the wall clock (a loaded machine can only lengthen it), and within its
    // bound in processor time (the script thread's and this one's).
    const auto scriptThread = (pthread_t) mc.getJavascriptThreadPool().getThreadId();
    const auto scriptThreadStart = test::threadSecondsOf (scriptThread);
    // The reading is subtracted from a later one below, so a negative start value would spoil the
    // sum.
    ASSERT_GE (scriptThreadStart, 0.0);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    JavascriptProcessor::SnippetResult r;
    // The 15 s wait is far longer than the expected 2 s, so a slow machine still delivers the
    // result. The time this thread spends pumping is measured too.
    const auto callerSeconds = test::threadSecondsFor ([&] { r = compileAndWait (p, 15000); });
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    // Both threads are added up: about 2 s of looping on the script thread plus the caller's
    // pumping must stay under 8 s. Time during which other processes hold the processor does not
    // count.
    const auto processorSeconds = test::threadSecondsOf (scriptThread) - scriptThreadStart + callerSeconds;

    ASSERT_TRUE (r.r.failed());
    EXPECT_TRUE (r.r.getErrorMessage().contains ("Execution timed out")) << r.r.getErrorMessage();
    // The while loop is on the second line of onInit, so the time-out is reported where the script
    // was stuck.
    EXPECT_TRUE (r.r.getErrorMessage().startsWith ("Line 2")) << r.r.getErrorMessage();
    EXPECT_GE (seconds, 2.0) << "a setting below 2 s still gives 2 s";
    EXPECT_LT (processorSeconds, 8.0);

    // The same processor compiles again on the same thread, which shows that the time-out ended
    // the loop and did not leave the thread blocked.
    p.setScript (makeScript ("Test.hit(\"again\");\n"));
    const auto again = compileAndWait (p);
    EXPECT_TRUE (again.r.wasOk()) << again.r.getErrorMessage();
    ASSERT_EQ (p.getHits().size(), 1);
    EXPECT_EQ (p.getHits()[0].threadName, "Javascript Thread");
}

TEST (ScriptCompile, CompileTimeoutSettingTable)
{
    struct Case { juce::var setting; double expected; };

    // No setting gives the default of 5 s, 0.5 is raised to the minimum of 2 s, and 12 passes
    // through unchanged.
    for (const auto& c : { Case { juce::var(), 5.0 }, Case { 0.5, 2.0 }, Case { 12.0, 12.0 } })
    {
        GlobalScriptCompileBroadcaster b;
        auto value = c.setting;
        b.setSettingsSource ([value] (const juce::Identifier&) { return value; });
        EXPECT_EQ (b.getCompileTimeout(), c.expected) << c.setting.toString();
    }
}

TEST (ScriptCompile, ControlValuesSurviveAFailedCompile)
{
    MainController mc;
    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("var ok = 1;\n"));

    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    // The map stands for the interface's controls: exportContentValues reads it and
    // restoreContentValues writes to it.
    p.values["Knob1"] = 0.25;

    // A good compile saves the values first and restores them after the snippets ran.
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    EXPECT_EQ (p.values["Knob1"], juce::var (0.25));

    // The failed compile restores nothing; the next good one restores the values saved
    // before the failed one, not whatever the content held after it.
    p.setScript (makeScript ("var broken = ;\n"));
    // The counter is compared because the map alone could not tell a skipped restore from one that
    // wrote the same 0.25 again.
    const auto restoresBefore = p.numRestores;
    ASSERT_TRUE (compileAndWait (p).r.failed());
    EXPECT_EQ (p.numRestores, restoresBefore);

    p.values["Knob1"] = 0.9; // what a half-built content would report
    p.setScript (makeScript ("var ok = 2;\n"));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    // The value went from 0.25 to a failed compile and then to 0.9. Getting 0.25 back shows that
    // the good compile used the values kept across the failure and did not save the 0.9 over them.
    EXPECT_EQ (p.values["Knob1"], juce::var (0.25));
}

TEST (ScriptCompile, AFailedValueRestoreIsReportedAndTheCompileStillSucceeds)
{
    MainController mc;
    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("var ok = 1;\n"));
    // The hook still writes the values and then returns this text as a failed Result.
    p.restoreError = "Knob1: value out of range";

    const auto r = compileAndWait (p);
    // The restore error has its own getter and must not turn the compile result into a failure.
    EXPECT_TRUE (r.r.wasOk());
    EXPECT_TRUE (p.wasLastCompileOK());
    EXPECT_EQ (p.getLastRestoreError(), "Knob1: value out of range");

    bool found = false;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m)
    {
        // The result is accumulated, so messages drained after the matching one cannot reset it.
        found = found || m.text.contains ("Knob1: value out of range");
    });
    EXPECT_TRUE (found) << "the restore error reaches the console";
}

TEST (ScriptCompile, BadScriptsEndWithALocatedErrorAndLeaveTheProcessorUsable)
{
    struct Case { const char* onInit; const char* expected; };

    const Case cases[] = {
        { "function f(n) { return f(n + 1); }\nf(0);\n", "Line 1" },          // unbounded recursion
        { "var s = \"\\xff\";\nvar t = @;\n", "Line 2, column 9" },           // invalid character
    };

    MainController mc;

    for (const auto& c : cases)
    {
        TestScriptProcessor p (&mc);
        p.setScript (makeScript (c.onInit));

        const auto r = compileAndWait (p);
        EXPECT_TRUE (r.r.failed()) << c.onInit;
        EXPECT_TRUE (r.r.getErrorMessage().startsWith (c.expected)) << r.r.getErrorMessage();

        // The same processor is used again, so anything the failed compile left in it would show
        // up here.
        p.setScript (makeScript ("Test.hit(\"fine\");\n"));
        EXPECT_TRUE (compileAndWait (p).r.wasOk());
    }
}

TEST (ScriptCompile, AnIncludeOfItselfEndsWithALocatedError)
{
    MainController mc;
    juce::ValueTree scripts ("ExternalScripts");
    // The include is on the second line of the embedded text, which is where the "(2)" in the
    // expected message comes from.
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Self.js" }, { "Content", "var n = 1;\ninclude(\"Self.js\");\n" } }), nullptr);
    mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);

    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("include(\"Self.js\");\n"));

    const auto r = compileAndWait (p);
    EXPECT_TRUE (r.r.failed());
    EXPECT_TRUE (r.r.getErrorMessage().startsWith ("Self.js (")) << r.r.getErrorMessage();

    // At once, at the include in Self.js that closes the cycle: the first include is the only
    // one recorded (every caller and kind of cycle: ScriptIncludeCycleTests.cpp).
    EXPECT_EQ (r.r.getErrorMessage().trimEnd(), "Self.js (2): include: Self.js: include cycle Self.js -> Self.js");
    ASSERT_NE (p.getScriptEngine(), nullptr);
    EXPECT_EQ (p.getScriptEngine()->getNumIncludedFiles(), 1);

    // The cycle must not leave state behind that makes a later script without includes fail.
    p.setScript (makeScript ("var fine = 1;\n"));
    EXPECT_TRUE (compileAndWait (p).r.wasOk());
}

// An embedded file that is empty is included as the empty script it is, where it read as not
// found; one the project could not read gives the reason, and one that is not there says so.
TEST (ScriptCompile, AnIncludedEmbeddedFileIsFoundWhenEmptyAndOneThatCouldNotBeReadSaysWhy)
{
    MainController mc;
    juce::ValueTree scripts ("ExternalScripts");
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Empty.js" }, { "Content", "" } }), nullptr);
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Blank.js" }, { "Content", "\n" } }), nullptr);
    // This entry has a "Problem" instead of a "Content". Its text becomes the reason in the error,
    // which keeps an unreadable file apart from both an empty and a missing one.
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Bad.js" }, { "Problem", "can't be read: invalid UTF-8 at byte 14" } }), nullptr);
    mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);

    struct Case
    {
        const char* file;
        const char* error; // empty: the script compiles
    };

    for (const auto& c : { Case { "Empty.js", "" }, Case { "Blank.js", "" },
                           Case { "Bad.js", "include: Bad.js: can't be read: invalid UTF-8 at byte 14" },
                           Case { "Missing.js", "include: Missing.js: not found" } })
    {
        TestScriptProcessor p (&mc);
        // The statement after the include shows that the script goes on past an empty file.
        p.setScript (makeScript ("include(\"" + juce::String (c.file) + "\");\nvar after = 1;\n"));
        const auto r = compileAndWait (p);

        if (juce::String (c.error).isEmpty())
            EXPECT_TRUE (r.r.wasOk()) << c.file << ": " << r.r.getErrorMessage();
        else
            EXPECT_TRUE (r.r.getErrorMessage().contains (c.error)) << c.file << ": " << r.r.getErrorMessage();
    }

    // The merged export takes the embedded empty file too, not a file of that name on disk.
    {
        // The decoy on disk has the same name as the embedded file but different content, so "var
        // disk" in the output would mean that the embedded empty file was passed over.
        const auto folder = quor::test::createUniqueTemporaryFolder ("quor_embedded_empty");
        ASSERT_TRUE (folder.getChildFile ("Empty.js").replaceWithText ("var disk = 1;\n"));
        TestScriptProcessor p (&mc);
        p.setScriptFolder (folder);
        p.setScript (makeScript ("include(\"Empty.js\");\nvar after = 1;\n"));
        const auto merged = p.exportMergedScript();
        EXPECT_FALSE (merged.contains ("var disk")) << merged;
        // Without this check an export that returned nothing at all would also pass the one above.
        EXPECT_TRUE (merged.contains ("var after")) << merged;
        folder.deleteRecursively();
    }

    // The broadcaster's own answer, which every caller of the embedded files shares.
    using Kind = GlobalScriptCompileBroadcaster::EmbeddedFile::Kind;
    const auto empty = mc.getScriptCompileBroadcaster().findEmbeddedFile ("Empty.js");
    // Callers have to look at kind, not at the content: an empty string is a valid content of a
    // found file.
    EXPECT_TRUE (empty.kind == Kind::found && empty.toResult().wasOk());
    EXPECT_EQ (empty.content, "");
    const auto bad = mc.getScriptCompileBroadcaster().findEmbeddedFile ("Bad.js");
    EXPECT_TRUE (bad.kind == Kind::unreadable);
    EXPECT_EQ (bad.toResult().getErrorMessage(), "can't be read: invalid UTF-8 at byte 14");
    const auto missing = mc.getScriptCompileBroadcaster().findEmbeddedFile ("Missing.js");
    EXPECT_TRUE (missing.kind == Kind::notFound);
    EXPECT_EQ (missing.toResult().getErrorMessage(), "not found");
}

} // namespace

#include "core/processors/MidiProcessorChain.h"

namespace
{
TEST (ScriptCompile, TheLoadersCompileAllStepReachesEveryScriptProcessorOfTheTree)
{
    using namespace quor;
    using namespace quor::script_processor_test;

    MainController mc;
    auto chain = std::make_unique<MidiProcessorChain> (&mc, "Midi Processor", nullptr);
    // The chain owns both processors once they are added. The raw pointers are for the checks and
    // must not be used after the chain is reset.
    auto* a = new TestScriptProcessor (&mc, "A");
    auto* b = new TestScriptProcessor (&mc, "B");
    a->setScript (makeScript ("Test.hit(\"a\");\n"));
    b->setScript (makeScript ("Test.hit(\"b\");\n"));
    chain->getHandler()->add (a, nullptr);
    chain->getHandler()->add (b, nullptr);

    // With compilation disabled the loader's step runs no script, so the hit logs stay empty.
    mc.setScriptCompilationEnabled (false);
    mc.getModuleTreeLoader().compileAllScripts (*chain);
    EXPECT_TRUE (a->getHits().isEmpty());

    mc.setScriptCompilationEnabled (true);
    mc.getModuleTreeLoader().compileAllScripts (*chain);
    // No messages are pumped before this check, so the compiles finish within compileAllScripts;
    // the engine is not running here. Exactly one hit also shows that the disabled call left no
    // compile behind to run later.
    EXPECT_EQ (a->getHits().size(), 1);
    EXPECT_EQ (b->getHits().size(), 1);

    // The chain hands its children to deferred deletion on the message thread.
    chain.reset();
    // Gives the deferred deletion time to run while the controller, which the processors refer to,
    // still exists.
    test::pumpMessages (50);
}
} // namespace

namespace
{
TEST (ScriptCompile, IncludedFilesAreWatchedAndAFailingOneGetsTheMessage)
{
    using namespace quor;
    using namespace quor::script_processor_test;

    const auto folder = quor::test::createUniqueTemporaryFolder ("quor_watch");
    ASSERT_TRUE (folder.isDirectory());
    const auto good = folder.getChildFile ("Good.js");
    const auto bad = folder.getChildFile ("Bad.js");
    good.replaceWithText ("var g = 1;");
    // The first line is valid and the error is in the second, so the file is found and read before
    // it fails.
    bad.replaceWithText ("var b = 1;\nvar c = ;\n");

    MainController mc;
    TestScriptProcessor p (&mc);
    // The good file has to come first: the bad one fails the compile, and the checks below expect
    // the good one at index 0.
    p.setScript (makeScript ("include(\"" + good.getFullPathName() + "\");\ninclude(\"" + bad.getFullPathName() + "\");\n"));

    const auto r = compileAndWait (p);
    ASSERT_TRUE (r.r.failed());
    // The file that caused the failure is on the watch list too, not just the one that was
    // included successfully.
    ASSERT_EQ (p.getNumWatchedFiles(), 2) << r.r.getErrorMessage();
    EXPECT_EQ (p.getWatchedFile (0), good);
    // The error belongs to the file that caused it, so the good file's message stays empty
    // although the compile as a whole failed.
    EXPECT_TRUE (p.getWatchedFileMessage (good.getFullPathName()).isEmpty());
    EXPECT_TRUE (p.getWatchedFileMessage (bad.getFullPathName()).isNotEmpty()) << r.r.getErrorMessage();

    folder.deleteRecursively();
}
} // namespace
