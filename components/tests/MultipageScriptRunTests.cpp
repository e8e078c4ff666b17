// How page scripts run: every place that runs one names it when it fails or times out, a loop
// that calls back into the engine still ends at its deadline, and closing the dialog ends the
// running script at once and lets nothing run after.
#include <gtest/gtest.h>

#include "components/multipage/factory/Actions.h"
#include "components/tests/MultipageTaskFixture.h"
#include "test_support/quor_test/HangGuard.h"

#include <functional>

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
/** What ends a run that does not end by itself, so that a fault fails the test instead of
    hanging it: the State's engine stopped (the guard does so again and again until dismissed). */
std::function<void()> stopTheEngineOf (State& s)
{
    return [&s] {
        if (auto* e = s.javascriptEngine.get())
            e->stop();
    };
}

bool hasLocatedTimeOut (const TaskFixture& f, const juce::String& where)
{
    for (const auto& l : f.lines)
        if (l.startsWith ("ERROR: " + where + ": Line ") && l.contains ("Execution timed-out"))
            return true;

    return false;
}
} // namespace

// Each caller of the shared script run with a script that never ends: the run ends at the
// time-out and the log names where it ran (the element and its event, the asset's file, the
// bound callback, the HTML element's head script, the request task), then the engine's line
// and column.
TEST (MultipageScripts, EveryPlaceAScriptRunsLogsItsTimeOutWithWhereItRan)
{
    const TempFolder project;
    project.getFolder().getChildFile ("spin.js").replaceWithText ("var n = 0;\nwhile (true) { n++; }");
    const auto spinFile = project.getFolder().getChildFile ("spin.js").getFullPathName();

    struct Case
    {
        juce::String element;
        juce::String where;
        std::function<void (TaskFixture&)> run;
    };

    const auto perform = [] (const char* id) {
        return [id] (TaskFixture& f) {
            auto* a = f.find<factory::Action> (id);
            ASSERT_NE (a, nullptr) << id;
            a->perform();

            if (dynamic_cast<BackgroundTask*> (a) != nullptr)
            {
                EXPECT_TRUE (f.waitForJobs());
            }
        };
    };

    const Case cases[] = {
        { R"({"Type": "JavascriptFunction", "ID": "loop", "EventTrigger": "OnCall", "Code": "var i = 0;\nwhile (true) { i++; }"})",
          "JavascriptFunction \"loop\"", perform ("loop") },
        { R"({"Type": "JavascriptFunction", "ID": "fromFile", "EventTrigger": "OnCall", "Code": "${spin}"})",
          "JavascriptFunction \"fromFile\" (${spin}: " + spinFile + ")", perform ("fromFile") },
        { R"js({"Type": "Button", "ID": "go", "Text": "Go", "Code": "(function() { while (true) {} })()"})js", "Button \"go\" (click)",
          [] (TaskFixture& f) {
              auto* go = f.find<Dialog::PageBase> ("go");
              ASSERT_NE (go, nullptr);
              go->fireValueEvent ("click");
          } },
        { R"({"Type": "JavascriptFunction", "ID": "caller", "EventTrigger": "OnCall", "Code": "var f = document.bindCallback('spin', function() { while (true) {} }); f();"})",
          "callback \"spin\"", perform ("caller") },
        { R"({"Type": "HtmlElement", "ID": "html", "Code": "<html><head><script>while (true) {}</script></head><body><p>x</p></body></html>"})",
          "HtmlElement \"html\" <script>", [] (TaskFixture&) {} },
        { R"({"Type": "HttpRequest", "ID": "req", "EventTrigger": "OnCall", "Source": "http://127.0.0.1:1/x", "Code": "while (true) {}"})",
          "HttpRequest \"req\"", perform ("req") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const auto description = juce::String (R"({"Properties": {"Header": "T"}, "Assets": [{"Type": 3, "ID": "spin", "Filename": "spin.js", "RelativePath": true}],)")
                                + R"("Children": [{"Type": "List", "Children": [)" + c.element + "]}]}";
        TaskFixture f (description, project.getFolder());
        f.state->scripts.timeOut = juce::RelativeTime::milliseconds (200);
        quor::test::HangGuard guard (stopTheEngineOf (*f.state));
        c.run (f);
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return hasLocatedTimeOut (f, c.where); }, 10000)) << f.lines.joinIntoString ("\n");
    }
}

// A loop that calls a bound script function on every round: JUCE's engine restarts its clock
// on every call, so the loop never timed out; the nested calls now share the loop's deadline.
TEST (MultipageScripts, ALoopThatCallsABoundFunctionStillEndsAtItsDeadline)
{
    TaskFixture f (onePage ({ R"({"Type": "JavascriptFunction", "ID": "ticker", "EventTrigger": "OnCall",
                                  "Code": "var tick = document.bindCallback('tick', function() { return 1; });\nvar i = 0;\nwhile (true) { i = i + tick(); }"})" }));
    f.state->scripts.timeOut = juce::RelativeTime::milliseconds (300);
    auto* a = f.find<factory::JavascriptFunction> ("ticker");
    ASSERT_NE (a, nullptr);

    // Ended by its own deadline: the guard, which would stop a loop whose deadline moved on with
    // every call, never had to.
    {
        quor::test::HangGuard guard (stopTheEngineOf (*f.state));
        a->perform();
        EXPECT_FALSE (guard.hasFired()) << "the loop ran past its deadline";
    }

    EXPECT_TRUE (a->getLastResult().getErrorMessage().contains ("Execution timed-out")) << a->getLastResult().getErrorMessage();
    EXPECT_TRUE (hasLocatedTimeOut (f, "JavascriptFunction \"ticker\"")) << f.lines.joinIntoString ("\n");
}

// The host closes the dialog from a callback the looping script calls: the script ends at its
// next step (long before its time-out), the statement after the loop never runs, and no script
// runs on the closed dialog afterwards, called or posted.
TEST (MultipageScripts, ClosingTheDialogWhileAScriptLoopsEndsItAtOnceAndNothingRunsAfter)
{
    TaskFixture f (onePage ({ R"({"Type": "JavascriptFunction", "ID": "loop", "EventTrigger": "OnCall",
                                  "Code": "var close = document.bindCallback('hostClose', function() {});\nvar i = 0;\nwhile (i < 100000000) { i++; if (i == 50) close(); }\nstate.after = 1;"})",
                              R"({"Type": "JavascriptFunction", "ID": "later", "EventTrigger": "OnCall", "Code": "state.later = 1;"})" }));
    f.state->scripts.timeOut = juce::RelativeTime::seconds (20.0);

    bool closed = false;
    f.state->bindCallback ("hostClose", [&] (const juce::var::NativeFunctionArgs&) {
        closed = true;
        f.state->close();
        return juce::var();
    });

    auto* loop = f.find<factory::JavascriptFunction> ("loop");
    auto* later = f.find<factory::JavascriptFunction> ("later");
    ASSERT_NE (loop, nullptr);
    ASSERT_NE (later, nullptr);

    // The close ended the loop, not the guard (which would stop one that ran on).
    {
        quor::test::HangGuard guard (stopTheEngineOf (*f.state));
        loop->perform();
        EXPECT_FALSE (guard.hasFired()) << "the script ran on after the dialog was closed";
    }

    ASSERT_TRUE (closed) << f.lines.joinIntoString ("\n");
    EXPECT_TRUE (loop->getLastResult().getErrorMessage().contains ("Interrupted")) << loop->getLastResult().getErrorMessage();
    EXPECT_FALSE (f.state->globalState.hasProperty ("after"));

    later->perform();
    EXPECT_FALSE (f.state->globalState.hasProperty ("later"));
    EXPECT_TRUE (later->getLastResult().getErrorMessage().endsWith (ScriptRunner::stoppedText)) << later->getLastResult().getErrorMessage();

    // A reset opens the State again.
    f.state->reset (f.description);
    EXPECT_TRUE (f.state->runScript ("again", [] (juce::JavascriptEngine& e) { return e.execute ("state.again = 1;"); }).wasOk());
    EXPECT_TRUE (f.state->globalState.hasProperty ("again"));
}
