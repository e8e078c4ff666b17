#include "ScriptTestSupport.h"
#include <map>
#include <thread>

// The parser gives the parameters, captured values and vars of a script function, the locals
// of inline functions and the locals of callbacks fixed positions in their storage, and a
// lookup of a plain name passes over callers' scopes by a mask of their names. These tests
// check the positions and, above all, that every way a position or a mask can go stale still
// gives the result the plain lookup along the scope chain gives.

namespace engine_local_slot_tests
{

using quor::ScriptRoot;
using quor::script_test::ScriptFixture;
using quor::script_test::functionNamed;

/** Every name node below the statement: "name@slot" for positioned ones, "name" for plain
    names, "var name@slot" for var statements; nested function bodies are not entered (they
    are values, not children). */
void collectNames (ScriptRoot::Statement* s, juce::StringArray& out)
{
    if (s == nullptr)
        return;

    if (auto* local = dynamic_cast<ScriptRoot::FunctionLocalReference*> (s))
        out.add (local->name.toString() + "@" + juce::String (local->slot));
    else if (auto* plain = dynamic_cast<ScriptRoot::UnqualifiedName*> (s))
        out.add (plain->name.toString());
    else if (auto* v = dynamic_cast<ScriptRoot::VarStatement*> (s))
        out.add ("var " + v->name.toString() + "@" + juce::String (v->slot));

    for (int i = 0; auto* child = s->childAt (i); ++i)
        collectNames (child, out);
}

TEST (EngineLocalSlots, NamesOfAFunctionGetThePositionsOfItsCallLayout)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("var c = 1; var early = 0;"
                      "var fn = function [c](a, b) { var e = early; var early = a; var d = a + b + c + e; return d; };"),
                "");

    juce::StringArray names;
    collectNames (functionNamed (f, "fn").body.get(), names);

    // "this" is 0, the parameters 1 and 2, the captured value 3, then the vars as declared;
    // "early" read before its var is a plain name, and a var's position is its first declaration's.
    EXPECT_EQ (names.joinIntoString (" "), "var e@4 early var early@5 a@1 var d@6 a@1 b@2 c@3 e@4 d@6");
    EXPECT_EQ (f.eval ("fn(2, 3)"), juce::var (6)) << "e read the root's early (0): 2 + 3 + 1 + 0";
}

struct Case
{
    const char* what;
    const char* code;
    const char* expression;
    juce::var expected;
};

// Each expression is evaluated twice: the second call of every function runs in a scope
// object a finished call left behind, laid out for it.
const Case staleCases[] = {
    { "a captured value is a position of the layout", "function mk(k) { return function [k](x) { return x * k; }; } var f1 = mk(3);",
      "f1(2) * 100 + f1(4)", 612 },
    { "a captured name hides the parameter of that name", "var k = 5; var g1 = function [k](k) { return k; };", "g1(1)", 5 },
    { "vars declared in another order than the parser met them",
      "function br(c) { if (c) { var a = 1; var b = 2; } else { var b = 20; var a = 10; } return a * 100 + b; }",
      "br(true) * 10000 + br(false)", 1021020 },
    { "a name read before its var is the caller's", "var x = 7; function early() { var y = x; var x = 3; return y * 10 + x; }",
      "early()", 73 },
    { "a callee reads its caller's var", "function inner() { return v; } function outer() { var v = 5; return inner(); } var v = 1;",
      "outer() * 10 + inner()", 51 },
    { "a suspended caller gains a name through its scope object after the callee looked",
      "function getScope() { return this; } function outer2() { var s = getScope(); return deep(s); }"
      "function deep(s) { var a = q; s.q = 9; return a * 10 + q; } var q = 1;",
      "outer2()", 19 },
    { "a callee writes this.y into its caller's scope",
      "function addY() { this.y = 4; } function outer3() { addY(); return inner3(); } function inner3() { return y; } var y = 1;",
      "outer3()", 4 },
    { "a recursion whose middle frame declares the name",
      "function rec(n) { if (n == 0) return depthVar; if (n == 3) { var depthVar = 100; } return rec(n - 1); } var depthVar = 1;",
      "rec(5) * 10 + rec(2)", 1001 },
    { "a function redefined while it recurses",
      "function h(n) { if (n == 0) return 0; if (n == 2) step = function (m) { return 1000; }; return 1 + step(n - 1); }"
      "var step = 0; function run(n) { step = h; return h(n); }",
      "run(4)", 1003 },
    { "a statement-level function defined again", "function g() { return 1; } function callG() { return g(); } var before = callG(); function g() { return 2; }",
      "before * 10 + callG()", 12 },
    { "an arrow function reads its definer's parameter", "function ar(a) { var g = (b) => a + b; return g(1); }", "ar(2)", 3 },
    { "an arrow function's parameter at the definer's position", "function ar2(a) { var g = (a) => a * 2; return g(a + 1); }", "ar2(2)", 6 },
    { "the Array methods' shared scope object",
      "var arr = [1, 2, 3]; function viaMap() { var m = arr.map(function (x, i) { var yy = x * 2; return yy + i; }); return m[0] * 100 + m[1] * 10 + m[2]; }",
      "viaMap()", 258 },
    { "a function called with fewer arguments than parameters", "function two(a, b) { var s = isDefined(b) ? b : 40; return a + s; }",
      "two(2) * 100 + two(2, 3)", 4205 },
};

TEST (EngineLocalSlots, ResultsWherePositionsOrCallersMasksGoStale)
{
    for (const auto& c : staleCases)
    {
        SCOPED_TRACE (c.what);
        ScriptFixture f;
        ASSERT_EQ (f.run (c.code), "");

        for (int pass = 0; pass < 2; ++pass)
        {
            const auto result = f.eval (c.expression);
            EXPECT_TRUE (result.equalsWithSameType (c.expected) || (result.isDouble() == c.expected.isDouble() && result == c.expected))
                << "pass " << pass << ": " << result.toString();
        }
    }
}

TEST (EngineLocalSlots, ChangedCapturedNamesAreNotServedFromOldScopes)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("var k = 3; var z = 0; var c = function [k](x) { var t = x; return t * k; };"), "");
    EXPECT_EQ (f.eval ("c(2)"), juce::var (6));
    EXPECT_EQ (f.eval ("c(2)"), juce::var (6)) << "from the scope the first call left";

    // The captured names change: k is no longer captured, so the body's k is the root's.
    juce::NamedValueSet other;
    other.set ("z", 7);
    functionNamed (f, "c").exchangeCapturedValues (other, true);
    ASSERT_EQ (f.run ("k = 4;"), "");
    EXPECT_EQ (f.eval ("c(2)"), juce::var (8));
    EXPECT_EQ (f.eval ("c(2)"), juce::var (8));

    // The same names with new values keep the layout.
    juce::NamedValueSet again;
    again.set ("z", 9);
    functionNamed (f, "c").exchangeCapturedValues (again, false);
    EXPECT_EQ (f.eval ("c(3)"), juce::var (12));
}

TEST (EngineLocalSlots, InlineAndCallbackLocalsAtTheirPositions)
{
    ScriptFixture f;
    f.engine.registerCallbackName ("onInit", 0, 0.0);
    const int noteOn = f.engine.registerCallbackName ("onNoteOn", 0, 0.0);
    ASSERT_EQ (f.run ("var res = 0;"
                      "inline function order(c) { if (c) { local b = 2; } local a = 1; return a * 10 + (c ? b : 0); }"
                      "inline function sq(a) { local t = a * a; local u = t + 1; return u; }"
                      "inline function nest(a) { local t = a + 1; local inner = sq(t); return t * 1000 + inner; }"
                      "function onNoteOn() { local u = 3; local w = u + 1; res = w * 10 + u; }"),
                "");

    EXPECT_EQ (f.eval ("order(true) * 100 + order(false)"), juce::var (1210));
    EXPECT_EQ (f.eval ("nest(2)"), juce::var (3010)) << "t of nest stays 3 beside sq's own t";

    juce::Result result = juce::Result::ok();
    f.engine.executeCallback (noteOn, &result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (f.eval ("res"), juce::var (43));

    // Another thread enters the locals of order() in the order its calls meet them (a
    // first), not in the parser's (b first): positions taken at parse time do not fit there.
    const auto orderFunction = f.engine.getRootObject()->getSpecialData().getInlineFunction ("order");
    ASSERT_NE (orderFunction, nullptr);
    std::map<bool, juce::var> results;

    std::thread other ([&]
    {
        for (const bool c : { false, true, false })
        {
            const juce::var argument (c);
            juce::Result r = juce::Result::ok();
            results[c] = f.engine.callExternalFunction (juce::var (orderFunction), juce::var::NativeFunctionArgs ({}, &argument, 1), &r);
        }
    });
    other.join();

    EXPECT_EQ (results[false], juce::var (10));
    EXPECT_EQ (results[true], juce::var (12));
}

// A local given another array holds that array, as a var does, whatever the arrays hold: a
// local kept its old array when the new one had equal elements (a push through the local went
// into the old array and was lost for the new one), compared two arrays that hold themselves
// until the stack overflowed, and compared arrays that share their parts past any time-out.
TEST (EngineLocalSlots, ALocalGivenAnArrayHoldsThatArray)
{
    // Each case gives a local a first value made by make() and then `target`, a value of the
    // same shape made by make() too, and pushes a 9 through the local; the callback cases
    // run onNoteOn that many times.
    struct Case { const char* name; const char* code; int callbackRuns; };

    const Case cases[] = {
        { "an inline function's local assigned",
          "inline function f(list) { local x = make(); x = list; x.push(9); return 0; }\nf(target);", 0 },
        { "an inline function's local declared again",
          "inline function f(lists) { for (i = 0; i < 2; i++) { local x = lists[i]; } x.push(9); return 0; }\nf([make(), target]);", 0 },
        { "a callback's local assigned",
          "function onNoteOn() { local x = make(); x = target; x.push(9); }", 1 },
        { "a callback's local declared again",
          "var lists = [make(), target]; var n = 0;\nfunction onNoteOn() { local x = lists[n]; n++; if (n == 2) x.push(9); }", 2 },
    };

    // make(): equal elements, an array holding itself, one array held twice on 60 levels
    const char* makers[] = {
        "function make() { return [1, 2]; }",
        "function make() { var a = [1, 2]; a.push(a); return a; }",
        "function make() { var d = [1, 2]; for (var k = 0; k < 60; k++) d = [d, d]; return d; }",
    };

    for (const auto& c : cases)
    {
        for (const auto* maker : makers)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + maker);
            ScriptFixture f;
            f.engine.maximumExecutionTime = 10.0;
            f.engine.registerCallbackName ("onInit", 0, 0.0);
            const int noteOn = f.engine.registerCallbackName ("onNoteOn", 0, 0.0);

            {
                quor::QuorJavascriptEngine::RunScope run (f.engine);
                ASSERT_EQ (f.run (juce::String (maker) + "\nvar target = make();\n" + c.code), "");
            }

            for (int i = 0; i < c.callbackRuns; ++i)
            {
                juce::Result result = juce::Result::ok();
                f.engine.executeCallback (noteOn, &result);
                ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            }

            EXPECT_EQ (f.eval ("target[target.length - 1]"), juce::var (9)) << "the push went into the local's first value";
        }
    }
}

} // namespace engine_local_slot_tests
