#include "ScriptTestSupport.h"
#include "core/main_controller/GlobalScriptCompileBroadcaster.h"
#include "quor_test/ThreadCpuTime.h"
#include <thread>

namespace engine_timeout_tests
{

using quor::GlobalScriptCompileBroadcaster;
using quor::QuorJavascriptEngine;

/** What a run that was to end at its time-out gave: its located error and the thread time it took. */
struct TimedOutRun
{
    juce::String located;
    double seconds = 0.0;
};

/** Runs the code in the fixture's engine, with the engine's time-out. */
TimedOutRun runUntilTheTimeOut (quor::script_test::ScriptFixture& f, const juce::String& code)
{
    TimedOutRun r;
    r.seconds = quor::test::threadSecondsFor ([&] {
        QuorJavascriptEngine::RunScope run (f.engine);
        r.located = f.run (code);
    });

    return r;
}

/** Runs the work and gives how long it took, in seconds. */
template <typename Work>
double secondsTaken (Work&& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

TEST (EngineTimeout, EndlessLoopsInTextStopWithALocatedError)
{
    struct Case { const char* code; const char* location; };

    for (auto c : { Case { "var i = 0;\nwhile (true) { i++; }", "Line 2" },
                    Case { "for (i = 0; i >= 0; i = 0) {}", "Line 1" },
                    Case { "var a = [1, 2];\nfor (x in a) { while (x > 0) {} }", "Line 2" },
                    Case { "function spin() { do { } while (true); }\nspin();", "Line 1" } })
    {
        quor::script_test::ScriptFixture f;
        f.engine.maximumExecutionTime = 0.1;

        // Processor time: a loaded machine stretches the run's wall-clock time, not its work.
        juce::Result r = juce::Result::ok();
        const auto seconds = quor::test::threadSecondsFor ([&] { r = f.engine.execute (c.code); });

        EXPECT_TRUE (r.failed()) << c.code;
        EXPECT_EQ (r.getErrorMessage(), "Execution timed out") << c.code;
        EXPECT_LT (seconds, 5.0) << c.code;

        // execute() gives the bare message; the error itself carries the loop's location.
        QuorJavascriptEngine::RunScope run (f.engine);
        const auto located = f.run (c.code);
        EXPECT_TRUE (located.startsWith (juce::String (c.location) + ", column ")) << located;
        EXPECT_TRUE (located.endsWith (": Execution timed out")) << located;
    }
}

TEST (EngineTimeout, CallbacksAndExternalCallsReportTheLocation)
{
    QuorJavascriptEngine engine;
    engine.registerCallbackName ("onInit", 0, 0.0);
    engine.registerCallbackName ("onTimer", 0, 0.0);
    engine.maximumExecutionTime = 0.1;

    ASSERT_TRUE (engine.execute ("function onTimer()\n{\n  while (true) {}\n}\nfunction spin() { for (i = 0; i < 1; i = 0) {} }").wasOk());

    juce::Result r = juce::Result::ok();
    engine.executeCallback (1, &r);
    // Located inside the loop's line; the column is where the parser placed the loop node.
    EXPECT_TRUE (r.getErrorMessage().startsWith ("onTimer() - Line 3, column ")) << r.getErrorMessage();
    EXPECT_TRUE (r.getErrorMessage().endsWith (": Execution timed out ")) << r.getErrorMessage();

    engine.callExternalFunction (engine.getRootObject()->getProperty ("spin"), juce::var::NativeFunctionArgs ({}, nullptr, 0), &r);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Line 5, column ")) << r.getErrorMessage();
    EXPECT_TRUE (r.getErrorMessage().endsWith (": Execution timed out ")) << r.getErrorMessage();

    // The engine is usable again afterwards: each run gets a fresh deadline.
    EXPECT_TRUE (engine.execute ("var ok = 0; for (i = 0; i < 100; i++) ok++;").wasOk());
    EXPECT_EQ (engine.getRootObject()->getProperty ("ok"), juce::var (100));
}

TEST (EngineTimeout, CompileTimeoutSetting)
{
    struct Case { juce::var setting; double seconds; };

    for (const auto& c : { Case { juce::var(), 5.0 }, Case { juce::var::undefined(), 5.0 }, Case { 1.0, 2.0 },
                           Case { 0, 2.0 }, Case { 7.5, 7.5 } })
        EXPECT_EQ (GlobalScriptCompileBroadcaster::getCompileTimeout (c.setting), c.seconds) << c.setting.toString();
}

TEST (EngineTimeout, CompilingAnEndlessLoopGivesItsThreadBack)
{
    QuorJavascriptEngine engine;

    // The shortest compile time-out a setting can ask for.
    engine.maximumExecutionTime = GlobalScriptCompileBroadcaster::getCompileTimeout (0.5);

    // At least the time-out on the wall clock (a loaded machine can only lengthen it), and
    // within its bound in processor time (the work past the deadline is the engine's).
    juce::Result r = juce::Result::ok();
    double processorSeconds = 0.0;
    const auto seconds = secondsTaken ([&] {
        processorSeconds = quor::test::threadSecondsFor ([&] { r = engine.execute ("var n = 0;\nwhile (n >= 0) { n = (n + 1) % 1000; }"); });
    });

    EXPECT_EQ (r.getErrorMessage(), "Execution timed out");
    EXPECT_GE (seconds, 1.9);
    EXPECT_LT (processorSeconds, 4.0);
}

TEST (EngineTimeout, AbortFromAnotherThreadStopsARunningScript)
{
    QuorJavascriptEngine engine;
    engine.maximumExecutionTime = 60.0;

    std::atomic<bool> running { false };
    engine.registerNativeObject ("started", juce::var (juce::var::NativeFunction ([&] (const juce::var::NativeFunctionArgs&)
    {
        running = true;
        return juce::var();
    })));

    // The script thread's processor time from the abort to its end: the work it does before
    // it notices, which a loaded machine does not stretch.
    juce::Result r = juce::Result::ok();
    std::atomic<double> secondsAtEnd { 0.0 };
    std::thread scriptThread ([&] {
        r = engine.execute ("started();\nwhile (true) {}");
        secondsAtEnd = quor::test::threadSecondsOf (pthread_self());
    });

    while (! running)
        juce::Thread::sleep (1);

    const auto secondsAtAbort = quor::test::threadSecondsOf (scriptThread.native_handle());
    ASSERT_GE (secondsAtAbort, 0.0);
    engine.abortEverything();
    scriptThread.join();

    EXPECT_EQ (r.getErrorMessage(), "Execution timed out");
    EXPECT_LT (secondsAtEnd.load() - secondsAtAbort, 5.0);
}

// The built-ins that walk a whole text character by character stop with their run: on a
// 128 MB text toUpperCase and capitalize each held their thread half a second past the run's
// time-out, and splitCamelCase of a text of one long word a second. The time-out is a tenth of what the call takes without one, so it falls inside
// the call; the stopped run must end well before the call would have.
TEST (EngineTimeout, BuiltInsThatWalkAWholeTextEndWithTheirRun)
{
    const char* calls[] = {
        "var r = s.toUpperCase();",
        "var r = s.toLowerCase();",
        "var r = s.capitalize();",
        "var r = s.hash();",
        "var r = s.splitCamelCase();",
    };

    for (const auto* call : calls)
    {
        // 64 MB, made first in a run without a deadline.
        quor::script_test::ScriptFixture f;
        ASSERT_EQ (f.run ("var s = 'ab c'; for (var i = 0; i < 24; i++) s += s;"), "");

        const auto wholeCall = quor::test::threadSecondsFor ([&] { EXPECT_EQ (f.run (call), "") << call; });

        f.engine.maximumExecutionTime = wholeCall / 10.0;
        const auto stopped = runUntilTheTimeOut (f, call);

        EXPECT_TRUE (stopped.located.startsWith ("Line 1, column ")) << call << ": " << stopped.located;
        EXPECT_TRUE (stopped.located.endsWith (": Execution timed out")) << call << ": " << stopped.located;
        EXPECT_LT (stopped.seconds, wholeCall / 2.0) << call << ": the whole call took " << wholeCall << " s";
    }
}

TEST (EngineTimeout, ABareRootHasNoDeadline)
{
    quor::script_test::ScriptFixture f;
    EXPECT_EQ (f.run ("var n = 0; for (i = 0; i < 20000; i++) n++;"), "");
    EXPECT_EQ (f.eval ("n"), juce::var (20000));
}

} // namespace engine_timeout_tests

// Two arrays that share their parts ([d, d] nested 60 levels) take 2^60 element pairs to
// compare: every comparison of values ends with the run's time-out and a located error, where
// it ran on past any time-out and held its thread for good.
TEST (EngineTimeout, ComparingArraysThatShareTheirPartsEndsAtTheTimeOut)
{
    const char* comparisons[] = {
        "r = d == e;",
        "r = d != e;",
        "switch (d) { case e: r = 1; }",
        "r = [e].indexOf(d);",
        "r = [e].contains(d);",
        "[e].remove(d);",
        "[e].pushIfNotAlreadyThere(d);",
    };

    for (const auto* comparison : comparisons)
    {
        quor::script_test::ScriptFixture f;
        f.engine.maximumExecutionTime = 0.2;
        const auto code = juce::String ("var r = 0; var d = []; var e = []; for (var k = 0; k < 60; k++) { d = [d, d]; e = [e, e]; }\n")
                          + comparison;

        const auto stopped = engine_timeout_tests::runUntilTheTimeOut (f, code);

        EXPECT_TRUE (stopped.located.startsWith ("Line 2, column ")) << comparison << ": " << stopped.located;
        EXPECT_TRUE (stopped.located.endsWith (": Execution timed out")) << comparison << ": " << stopped.located;
        EXPECT_LT (stopped.seconds, 5.0) << comparison;

        // The engine runs the next script, and arrays of the same shape but small compare
        // (with a time-out no loaded machine reaches).
        f.engine.maximumExecutionTime = 10.0;
        QuorJavascriptEngine::RunScope again (f.engine);
        EXPECT_EQ (f.run ("d = []; e = []; for (k = 0; k < 8; k++) { d = [d, d]; e = [e, e]; } r = d == e;"), "") << comparison;
        EXPECT_EQ (f.eval ("r"), juce::var (true)) << comparison;
    }
}
