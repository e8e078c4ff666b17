#include "ScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include <cmath>

// A script function's call runs in a scope object that the function keeps for its next call
// ("this", the parameters, the captured values, then the vars the body declares). The vars
// go when the call ends, so that the next call reads a name as a fresh call would; their
// room stays, so that an audio-thread callback calling the function again and again
// allocates nothing once its first calls are done, whatever the shape of the call.
namespace script_call_scope_reuse_tests
{

using quor::QuorJavascriptEngine;

/** An engine with one note callback that sets `res` from the counter `n` (0..7, one step a run). */
struct NoteCallbackEngine
{
    explicit NoteCallbackEngine (const juce::String& functions, const juce::String& body)
    {
        engine.registerCallbackName ("onInit", 0, 0.0);
        index = engine.registerCallbackName ("onNoteOn", 0, 0.0);
        compiled = engine.execute ("var n = 0; var res = 0;\n" + functions
                                   + "\nfunction onNoteOn() { n = (n + 1) % 8; " + body + " }\n");
    }

    bool run()
    {
        engine.executeCallbackOnAudioThread (index, report);
        return report.kind == QuorJavascriptEngine::AudioRunReport::Kind::none;
    }

    double root (const char* name) const { return (double) engine.getRootObject()->getProperty (name); }

    QuorJavascriptEngine engine;
    int index = -1;
    juce::Result compiled = juce::Result::ok();
    QuorJavascriptEngine::AudioRunReport report;
};

/** One way of calling a function whose body declares vars: the script, the callback's
    statement and what `res` holds for a counter value. */
struct CallShape
{
    const char* name;
    const char* functions;
    const char* body;
    double (*model) (int n);
};

const CallShape callShapes[] = {
    { "one parameter and one var",
      "function f(a) { var x = a * 3; return x + 1; }",
      "res = f(n);",
      [] (int n) { return n * 3.0 + 1.0; } },
    { "several vars",
      "function f(a, b) { var x = a + b; var y = x * 2; var z = y - a; var w = x + y + z; return w; }",
      "res = f(n, 2);",
      [] (int n) { const double x = n + 2.0, y = x * 2.0; return x + y + (y - n); } },
    { "more vars than a scope's first room holds",
      "function f(a) { var v1 = a + 1; var v2 = v1 + 1; var v3 = v2 + 1; var v4 = v3 + 1; var v5 = v4 + 1;"
      " var v6 = v5 + 1; var v7 = v6 + 1; var v8 = v7 + 1; var v9 = v8 + 1; var v10 = v9 + 1; return v10; }",
      "res = f(n);",
      [] (int n) { return n + 10.0; } },
    { "a var declared in a nested block",
      "function f(a) { if (a > 3) { var big = a * 10; return big; } else { var small = a - 1; return small; } }",
      "res = f(n);",
      [] (int n) { return n > 3 ? n * 10.0 : n - 1.0; } },
    { "a loop declaring a var",
      "function f(count) { var sum = 0; for (var i = 0; i < count; i++) { var twice = i * 2; sum += twice; } return sum; }",
      "res = f(n);",
      [] (int n) { return (double) (n * (n - 1)); } },
    { "a method on an object",
      "var o = { scale: 4, apply: function (a) { var r = a * this.scale; return r; } };",
      "res = o.apply(n);",
      [] (int n) { return n * 4.0; } },
    { "a function called through a variable",
      "function f(a) { var x = a + 7; return x; }\nvar g = f;",
      "res = g(n);",
      [] (int n) { return n + 7.0; } },
    { "a recursion three deep",
      "function r(depth, a) { var next = depth - 1; if (next <= 0) return a; var inner = r(next, a + 1); return inner; }",
      "res = r(3, n);",
      [] (int n) { return n + 2.0; } },
    { "a function with a captured value",
      "var k = 5;\nvar h = function [k] (a) { var z = a + k; return z; };",
      "res = h(n);",
      [] (int n) { return n + 5.0; } },
    { "an arrow function",
      "var add = (a, b) => { var s = a + b; return s; };",
      "res = add(n, 10);",
      [] (int n) { return n + 10.0; } },
    { "a comparator of an array's sort",
      "const var list = [5, 1, 4, 2, 3];\nfunction byValue(a, b) { var d = a - b; return d; }",
      "list.sort(byValue); res = list[n % 5];",
      [] (int n) { return (double) (n % 5 + 1); } },
    // The array methods share one scope between their element calls (a var of one element's
    // call is still there in the next's, as off the audio thread).
    { "forEach with a function declaring a var",
      "const var list = [5, 1, 4, 2, 3];\nvar total = 0;\nfunction addScaled(x) { var s = x * 2; total += s; }",
      "total = n; list.forEach(addScaled); res = total;",
      [] (int n) { return n + 30.0; } },
    { "forEach whose element calls read the var the one before left",
      "const var list = [5, 1, 4, 2, 3];\nvar seen = 0;\nfunction count(x) { if (x == 5) { var before = 0; } before += x; seen = before; }",
      "list.forEach(count); res = seen + n;",
      [] (int n) { return 15.0 + n; } },
    { "find, findIndex, some and every with a function declaring a var",
      "const var list = [5, 1, 4, 2, 3];\nvar limit = 0;\nfunction above(x) { var d = x - limit; return d > 0; }",
      "limit = n % 5; var a = list.find(above); var b = list.findIndex(above); var c = list.some(above) ? 100 : 0; var d = list.every(above) ? 1000 : 0; res = a + 10 * b + c + d;",
      [] (int n) { const int limit = n % 5; return 5.0 + 0.0 + 100.0 + (limit == 0 ? 1000.0 : 0.0); } },
    { "forEach of a method with a this-value",
      "const var list = [5, 1, 4, 2, 3];\nconst var scaler = { k: 3, sum: 0 };\nfunction addTimesK(x) { var p = x * this.k; this.sum += p; }",
      "scaler.sum = n; list.forEach(addTimesK, scaler); res = scaler.sum;",
      [] (int n) { return n + 45.0; } },
    { "a call nested in another's arguments",
      "function f(a) { var x = a * 2; return x; }\nfunction g(a, b) { var y = a - b; return y; }",
      "res = g(f(n), f(1));",
      [] (int n) { return n * 2.0 - 2.0; } },
};

TEST (ScriptCallScopeReuse, EveryCallShapeDeclaringVarsAllocatesNothingOnTheAudioThreadOnceWarm)
{
    constexpr int warmRuns = 4, countedRuns = 2000;

    for (const auto& shape : callShapes)
    {
        SCOPED_TRACE (shape.name);
        NoteCallbackEngine e (shape.functions, shape.body);
        ASSERT_TRUE (e.compiled.wasOk()) << e.compiled.getErrorMessage();

        int n = 0;

        for (int i = 0; i < warmRuns; ++i, n = (n + 1) % 8)
            ASSERT_TRUE (e.run()) << e.report.message;

        int allocations = 0, frees = 0, failedRuns = 0, wrongResults = 0;

        {
            const quor::test::ScopedAllocationCounter counter;

            for (int i = 0; i < countedRuns; ++i)
            {
                n = (n + 1) % 8;
                failedRuns += e.run() ? 0 : 1;
                wrongResults += std::abs (e.root ("res") - shape.model (n)) < 1.0e-9 ? 0 : 1;
            }

            allocations = counter.getNumAllocations();
            frees = counter.getNumFrees();
        }

        EXPECT_EQ (failedRuns, 0) << e.report.message;
        EXPECT_EQ (wrongResults, 0);
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (frees, 0);
    }
}

// A declared function's scopes for audio-thread calls are made when it is compiled, with
// room for every var its body declares: the first calls on the audio thread allocate nothing
// for their vars either (functions made while the script runs make their scopes on first use).
TEST (ScriptCallScopeReuse, TheFirstAudioThreadCallsOfADeclaredFunctionAllocateNothingForItsVars)
{
    for (const auto& shape : callShapes)
    {
        const juce::String functions (shape.functions);

        if (! functions.startsWith ("function ") || functions.contains ("=>") || functions.contains ("["))
            continue;

        SCOPED_TRACE (shape.name);
        NoteCallbackEngine e (shape.functions, shape.body);
        ASSERT_TRUE (e.compiled.wasOk()) << e.compiled.getErrorMessage();

        int allocations = 0, failedRuns = 0;

        {
            const quor::test::ScopedAllocationCounter counter;

            for (int i = 0; i < 3; ++i)
                failedRuns += e.run() ? 0 : 1;

            allocations = counter.getNumAllocations();
        }

        EXPECT_EQ (failedRuns, 0) << e.report.message;
        EXPECT_EQ (allocations, 0);
    }
}

// The vars of the last call are gone when the next one starts: before its own declaration
// a name reads what a first call reads (the enclosing scope's value, or an error when there
// is none), on the audio thread as off it.
TEST (ScriptCallScopeReuse, AVarOfTheLastCallIsNotSeenBeforeTheNextCallDeclaresIt)
{
    struct Case { const char* name; const char* functions; const char* body; double first, later; };

    const Case cases[] = {
        { "a name declared late reads the root's value first",
          "var x = 100;\nfunction f(a) { var before = x; var x = a; return before; }",
          "res = f(n);", 100.0, 100.0 },
        { "a var declared on one branch only",
          "var y = -1;\nfunction f(a) { if (a == 1) { var y = 50; } return y; }",
          "res = f(n);", 50.0, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const bool audioThread : { false, true })
        {
            NoteCallbackEngine e (c.functions, c.body);
            ASSERT_TRUE (e.compiled.wasOk()) << e.compiled.getErrorMessage();

            for (int i = 0; i < 20; ++i)
            {
                if (audioThread)
                {
                    ASSERT_TRUE (e.run()) << e.report.message;
                }
                else
                {
                    juce::Result r = juce::Result::ok();
                    e.engine.executeCallback (e.index, &r);
                    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
                }

                const int n = (i + 1) % 8;
                EXPECT_EQ (e.root ("res"), n == 1 ? c.first : c.later) << "run " << i << (audioThread ? " (audio thread)" : "");
            }
        }
    }
}

} // namespace script_call_scope_reuse_tests
