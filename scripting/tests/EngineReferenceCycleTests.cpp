#include "ScriptProcessorTestSupport.h"
#include "ScriptTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

// Script values that hold each other (an object that refers to itself, two objects that refer
// to each other, an array that holds itself) are freed when the engine that made them goes,
// whichever owner the engine has; what a holder outside the engine keeps (the controller's
// globals) stays whole.

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

// Cycles in each place a script keeps values: root variables, a register, a namespace's
// constant, and an array; each cycle also holds the probe object from the globals.
const char* const cyclesScript =
    "var self = { probe: Globals.probe };\n"
    "self.again = self;\n"
    "var first = { probe: Globals.probe };\n"
    "var second = { first: first };\n"
    "first.second = second;\n"
    "var list = [Globals.probe];\n"
    "list[1] = list;\n"
    "reg loop = { probe: Globals.probe };\n"
    "loop.me = loop;\n"
    "namespace Held { const var ring = { probe: Globals.probe }; }\n"
    "Held.ring.back = Held.ring;\n"
    "Globals.kept = { probe: Globals.probe };\n"
    "Globals.kept.again = Globals.kept;\n";

/** The object the cycles hold, in a globals object that outlives the engine: once the engine
    is gone only the test, the globals and the globals' own cycle hold it. */
struct Probe
{
    explicit Probe (juce::DynamicObject& globalsObject) : globals (&globalsObject)
    {
        object->setProperty ("name", "probe");
        globals->setProperty ("probe", object.get());
    }

    /** Holders of the probe besides the test, the globals and their kept cycle. */
    int heldElsewhere() const { return object->getReferenceCount() - 3; }

    /** The globals' own cycle, which the engine must leave whole. */
    bool keptCycleIsWhole() const
    {
        auto* kept = globals->getProperty ("kept").getDynamicObject();
        return kept != nullptr && kept->getProperty ("again").getDynamicObject() == kept
               && kept->getProperty ("probe").getDynamicObject() == object.get();
    }

    juce::DynamicObject::Ptr globals;
    juce::DynamicObject::Ptr object { new juce::DynamicObject() };
};

struct EngineOwnerCase
{
    const char* name;
    /** Makes an engine of this owner run the script over the globals, then lets the engine go. */
    std::function<void (juce::DynamicObject& globals)> runAndRelease;
};

void runInProcessorThen (juce::DynamicObject& globals, const std::function<void (TestScriptProcessor&)>& release)
{
    MainController mc;
    // The controller's globals are the ones every engine of it is given.
    for (const auto& p : globals.getProperties())
        mc.getGlobalVariableObject()->setProperty (p.name, p.value);

    {
        TestScriptProcessor p (&mc);
        p.setScript (makeScript (cyclesScript));
        const auto r = compileAndWait (p);
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        release (p);
    }

    // What the controller's globals kept goes back to the test's.
    globals.clear();

    for (const auto& p : mc.getGlobalVariableObject()->getProperties())
        globals.setProperty (p.name, p.value);

    mc.getGlobalVariableObject()->clear();
}

TEST (EngineReferenceCycles, AreFreedWithTheEngineOfEveryOwnerAndWhatTheGlobalsHoldStays)
{
    const EngineOwnerCase cases[] = {
        { "a bare engine",
          [] (juce::DynamicObject& globals)
          {
              QuorJavascriptEngine engine;
              engine.registerGlobalStorage (&globals);
              const auto r = engine.execute (cyclesScript);
              ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
          } },
        { "a script processor that is deleted",
          [] (juce::DynamicObject& globals) { runInProcessorThen (globals, [] (TestScriptProcessor&) {}); } },
        { "a script processor that compiles again (its old engine goes)",
          [] (juce::DynamicObject& globals)
          {
              runInProcessorThen (globals, [] (TestScriptProcessor& p)
              {
                  p.setScript (makeScript (""));
                  const auto r = compileAndWait (p);
                  EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
                  // Only the new engine is left, and it made no cycle.
                  EXPECT_TRUE (p.getScriptEngine()->getRootObject()->getProperty ("self").isVoid());
              });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::DynamicObject::Ptr globals (new juce::DynamicObject());
        Probe probe (*globals);

        c.runAndRelease (*globals);

        EXPECT_EQ (probe.heldElsewhere(), 0) << "a cycle the engine made outlived it";
        EXPECT_TRUE (probe.keptCycleIsWhole()) << "the engine emptied what the globals hold";
        EXPECT_EQ (probe.object->getProperty ("name").toString(), "probe");

        // The globals' own cycle is the holder's to break.
        if (auto* kept = globals->getProperty ("kept").getDynamicObject())
            kept->clear();
    }
}

// Cycles in the places the engine keeps values besides its variables: a function's captured
// values, a call's scope that a finished call left holding itself, and what a prepared
// reference-cycle check keeps for its walk (a function's last scope, an inline function's
// last locals, in the root namespace or another), before and after the walk read it. Each
// holds the probe from the globals.
struct KeptPlaceCase
{
    enum class Check { none, prepared, walked };

    const char* name;
    const char* script;
    /** Runs the script's functions once the script ran (and the check, when asked, was prepared). */
    std::function<void (QuorJavascriptEngine&)> calls;
    Check check;
};

void runCode (QuorJavascriptEngine& engine, const char* code)
{
    const auto r = engine.execute (code);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
}

TEST (EngineReferenceCycles, InThePlacesTheEngineKeepsValuesBetweenCallsAreFreedWithIt)
{
    using Check = KeptPlaceCase::Check;
    const char* const functionScope = "const var fn = function() { var inner = { probe: Globals.probe }; inner.me = inner; };";
    const char* const inlineLocals = "inline function f() { local o = { probe: Globals.probe }; o.self = o; }";
    const char* const namespacedInlineLocals = "namespace N { inline function f() { local o = { probe: Globals.probe }; o.self = o; } }";
    const auto call = [] (const char* code) { return [code] (QuorJavascriptEngine& e) { runCode (e, code); }; };

    const KeptPlaceCase cases[] = {
        { "a function's captured value", "var held = { probe: Globals.probe }; var fn = function [held]() { return held; }; held.fn = fn;",
          call ("fn();"), Check::none },
        { "a call's scope that holds itself once the call ended",
          "function getScope() { return this; } function keep() { var s = getScope(); var p = Globals.probe; }",
          call ("keep(); keep();"), Check::none },
        { "a function's last scope kept for the walk", functionScope, call ("fn();"), Check::prepared },
        { "a function's last scope shown to the walk", functionScope, call ("fn();"), Check::walked },
        { "an inline function's last locals kept for the walk", inlineLocals, call ("f();"), Check::prepared },
        { "an inline function's last locals shown to the walk", inlineLocals, call ("f();"), Check::walked },
        { "a namespace's inline function's last locals shown to the walk", namespacedInlineLocals, call ("N.f();"), Check::walked },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::DynamicObject::Ptr globals (new juce::DynamicObject());
        Probe probe (*globals);

        {
            QuorJavascriptEngine engine;
            engine.registerGlobalStorage (globals.get());
            runCode (engine, c.script);

            if (c.check != Check::none)
                engine.getRootObject()->getSpecialData().prepareCycleCheck();

            c.calls (engine);
            EXPECT_GT (probe.object->getReferenceCount(), 2) << "the calls made the cycle";

            if (c.check == Check::walked)
            {
                QuorJavascriptEngine::CyclicReferenceCheckBase::CheckState state;
                EXPECT_FALSE (engine.getRootObject()->walkCycleCheck (state, {})) << "the walk found the cycle";
                EXPECT_GT (probe.object->getReferenceCount(), 2) << "the cycle is still there after the walk";
            }
        }

        // Only the test and the globals hold the probe now (the globals have no cycle of their own here).
        EXPECT_EQ (probe.object->getReferenceCount(), 2) << "a cycle the engine kept outlived it";
        EXPECT_EQ (probe.object->getProperty ("name").toString(), "probe");
    }
}

// The command-line runner owns its engine and its globals alike: at its end nothing of the
// script's cycles is left, which the leak check of a sanitizer build sees (its exit code).
TEST (EngineReferenceCycles, TheRunnerEndsWithNothingOfTheScriptsCyclesLeft)
{
    const auto folder = test::createUniqueTemporaryFolder ("quor_cycles");
    const auto script = folder.getChildFile ("cycles.js");
    ASSERT_TRUE (script.replaceWithText (juce::String (cyclesScript) + "print(self.again.again === self, Held.ring.back === Held.ring);\n"));

    juce::String output;
    EXPECT_EQ (test::runProgram ({ QUOR_SCRIPT_RUNNER, script.getFullPathName() }, &output, 60000), 0) << output;
    EXPECT_TRUE (output.startsWith ("true true")) << output;
    EXPECT_FALSE (output.contains ("LeakSanitizer")) << output;
    folder.deleteRecursively();
}
} // namespace
