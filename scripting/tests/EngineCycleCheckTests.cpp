// The reference-cycle check over what a script can reach: the cycle texts, the depth and
// reference limits, the walk's status texts and its stop request, and the values that
// functions and inline functions keep for it once prepared.
#include "ContentTestProcessor.h"
#include "ScriptTestSupport.h"
#include "scripting_base/engine/ScriptFunctions.h"

namespace engine_cycle_check_tests
{

using quor::ScriptRoot;
using quor::script_test::ScriptFixture;
using CheckBase = quor::QuorJavascriptEngine::CyclicReferenceCheckBase;

/** A task that keeps the status texts and asks the walk to stop once a given text came. */
struct RecordingTask : public CheckBase::Task
{
    void setStatusText (const juce::String& text) override
    {
        texts.add (text);
        stopRequested = stopRequested || text == stopAt;
    }

    bool shouldStop() const override { return stopRequested; }

    juce::StringArray texts;
    juce::String stopAt;
    bool stopRequested = false;
};

/** Runs the script, prepares the check as the script tools do (the special data, once the
    script's declarations exist), runs the calls and walks the root. */
struct CycleCheck
{
    explicit CycleCheck (const juce::String& script, const juce::String& calls = {}, const juce::String& stopAt = {})
    {
        task.stopAt = stopAt;
        auto* root = f.engine.getRootObject();
        error = f.run (script);
        root->getSpecialData().prepareCycleCheck();

        if (error.isEmpty())
            error = f.run (calls);

        if (error.isEmpty())
        {
            state.task = &task;
            state.progress = &progress;
            passed = root->walkCycleCheck (state, {});
        }
    }

    ScriptFixture f;
    RecordingTask task;
    CheckBase::CheckState state;
    juce::String error;
    double progress = 0.0;
    bool passed = false;
};

TEST (EngineCycleCheck, CyclesAreNamedByTheirHolderAndThePathThatReachedItAgain)
{
    struct Case { const char* script; bool passes; const char* cycleText; };
    const Case cases[] = {
        { "var a = {}; a.p = a;", false, "Reference: a -> a.p.p" },
        { "var a = {}; var B = {}; a.x = B; B.y = a;", false, "Reference: a -> a.x.y" },
        { "var a = [1, {}]; a[1].back = a;", false, "Reference: a -> a[1].back" },
        { "var d = {v: {}}; var a = {x: d, y: d};", true, "" },
        { "var a = {n: 1, s: 'text'}; var list = [1, 2, 'x'];", true, "" },
        { "namespace N { const var k = {}; } N.k.self = N.k;", false, "Reference: N.k -> N.k.self.self" },
        { "const var root = {}; reg r = {}; r.up = r;", false, "Reference: rootNamespace.r -> rootNamespace.r.up.up" },
    };

    for (const auto& c : cases)
    {
        CycleCheck check (c.script);
        ASSERT_EQ (check.error, "") << c.script;
        EXPECT_EQ (check.passed, c.passes) << c.script;
        EXPECT_EQ (check.state.cycleText, c.cycleText) << c.script;
        EXPECT_FALSE (check.state.depthExceeded) << c.script;
    }

    CycleCheck plain ("var a = {n: 1, s: 'text'};");
    EXPECT_TRUE (plain.state.references.isEmpty()) << "an object of numbers and texts is not entered";
}

TEST (EngineCycleCheck, NestingDeeperThanTheLimitFailsWithoutACycleText)
{
    const auto nest = [] (int levels)
    {
        return "var a = {}; var c = a; for (i = 0; i < " + juce::String (levels) + "; i++) { c.x = {y: []}; c = c.x; } c = 0;";
    };

    CycleCheck deep (nest (CheckBase::CheckState::maxDepth + 1));
    ASSERT_EQ (deep.error, "");
    EXPECT_FALSE (deep.passed);
    EXPECT_TRUE (deep.state.depthExceeded);
    EXPECT_EQ (deep.state.cycleText, "");

    CycleCheck shallow (nest (CheckBase::CheckState::maxDepth - 2));
    EXPECT_TRUE (shallow.passed);
    EXPECT_FALSE (shallow.state.depthExceeded);
}

TEST (EngineCycleCheck, TheStatusTextsComeInOrderAndAStopBetweenNamespacesEndsTheWalk)
{
    const char* script = "namespace First { const var a = {}; } namespace Second { const var b = {}; } var v = 1;";

    CycleCheck full (script);
    EXPECT_TRUE (full.passed);
    EXPECT_EQ (full.task.texts, juce::StringArray ({ "Checking root variables", "Checking root namespace", "Checking namespace rootNamespace",
                                                     "Checking namespace First", "Checking namespace Second" }));
    EXPECT_DOUBLE_EQ (full.progress, 0.5) << "the fraction of namespaces done when the last began";

    CycleCheck stopped (script, {}, "Checking namespace First");
    EXPECT_FALSE (stopped.passed);
    EXPECT_EQ (stopped.state.cycleText, "");
    EXPECT_FALSE (stopped.task.texts.contains ("Checking namespace Second"));
}

TEST (EngineCycleCheck, PreparedFunctionsAndInlineFunctionsShowTheirLastLocals)
{
    CycleCheck inlineLocals ("inline function f() { local o = {}; o.self = o; }", "f();");
    EXPECT_FALSE (inlineLocals.passed);
    EXPECT_EQ (inlineLocals.state.cycleText, "Reference: f.o -> f.o.self.self");

    CycleCheck functionScope ("const var fn = function() { var inner = {}; inner.me = inner; };", "fn();");
    EXPECT_FALSE (functionScope.passed);
    EXPECT_EQ (functionScope.state.cycleText, "Reference: rootNamespace.fn.inner -> rootNamespace.fn.inner.me.me");

    // Without the preparation nothing is kept, so nothing is found.
    ScriptFixture f;
    ASSERT_EQ (f.run ("inline function g() { local o = {}; o.self = o; return o; }"), "");
    const auto made = f.eval ("g()");
    ASSERT_EQ (made.getProperty ("self", {}).getDynamicObject(), made.getDynamicObject()) << "the call made its cycle";
    CheckBase::CheckState state;
    EXPECT_TRUE (f.engine.getRootObject()->walkCycleCheck (state, {}));

    // The cycle is this test's own: a call's locals that hold each other are not freed once
    // nothing keeps them (the engine counts references; finding them is the check's job), so
    // the test takes the object from the call's result and breaks its cycle itself.
    made.getDynamicObject()->clear();
}

TEST (EngineCycleCheck, ARootHoldingVeryManyObjectsStopsAtTheReferenceLimit)
{
    ScriptFixture f;
    juce::Array<juce::var> many;
    many.ensureStorageAllocated (1000000);

    for (int i = 0; i < 1000000; ++i)
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("list", juce::Array<juce::var> { 1 });
        many.add (o.get());
    }

    f.engine.getRootObject()->setProperty ("many", many);
    many.clear();

    CheckBase::CheckState state;
    EXPECT_FALSE (f.engine.getRootObject()->walkCycleCheck (state, {}));
    EXPECT_TRUE (state.depthExceeded);
    EXPECT_EQ (state.cycleText, CheckBase::CheckState::tooManyReferencesText);
    EXPECT_EQ (state.references.size(), CheckBase::CheckState::maxReferences);
}

TEST (EngineCycleCheck, APanelHoldsItsDataObject)
{
    struct Case { const char* script; bool passes; const char* cycleText; };
    const Case cases[] = {
        { "const var p = Content.addPanel(\"P\", 0, 0); p.data.list = [1, 2];", true, "" },
        { "const var p = Content.addPanel(\"P\", 0, 0); p.data.self = p.data;", false,
          "Reference: rootNamespace.p.data -> rootNamespace.p.data.self.self" },
    };

    for (const auto& c : cases)
    {
        quor::content_test::ContentTestProcessor p;
        ASSERT_TRUE (p.compile (c.script).wasOk()) << c.script;

        CheckBase::CheckState state;
        bool passed = true;

        ASSERT_TRUE (p.runOnScriptThread ([&]
        {
            if (auto* e = dynamic_cast<quor::QuorJavascriptEngine*> (p.getCurrentScriptEngine()))
                passed = e->getRootObject()->walkCycleCheck (state, {});
        }));

        EXPECT_EQ (passed, c.passes) << c.script;
        EXPECT_EQ (state.cycleText, c.cycleText) << c.script;
    }
}

} // namespace engine_cycle_check_tests
