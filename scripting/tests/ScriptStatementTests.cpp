/*
 * Runs short scripts through the engine and compares what they print, return or report as an error
 * with fixed expected text. A table of small scripts covers the language's statements, one new
 * fixture per row; the tests after it drive the engine from C++ through execute, registered
 * callbacks and outside calls into script functions. An engine keeps its root object between runs,
 * so several tests first run a script and then read or call what it left there. Some error texts
 * are compared in full with line and column, so moving a character in those scripts means counting
 * the column again.
 */
#include "ScriptTestSupport.h"

namespace quor::script_test
{

// A for-in variable stands for the current element or property, so assigning to it writes through:
// v = v * 10 turns [1, 2] into 10 and 20. When nested loops share a name, the inner loop takes it
// over and gives it back at its end, which is why the row with x appends 3, 4 and then 1 in its
// first outer round.
TEST (ScriptStatements, RunAsTheDialectSpecifies)
{
    // The printed field holds the complete output: the arguments of one print call are joined by a
    // space and separate calls by a bar. An empty string means that the script must print nothing.
    struct Case { const char* name; const char* script; const char* printed; };
    // Some rows differ from standard JavaScript on purpose. A switch tests its cases one by one
    // without falling through: with x = 1 the first row prints a, skips case 2, prints c and still
    // runs the default. In a do loop, continue goes back to the body without reading the
    // condition: k counts 1, 2, 3 although the condition is 0, and the loop ends only once a round
    // gets past the continue.
    const Case cases[] = {
        { "switch without fall-through runs later matching cases and the default",
          "var x = 1; switch (x) { case 1: print(\"a\"); case 2: print(\"b\"); case 1: print(\"c\"); default: print(\"d\"); }",
          "a|c|d" },
        { "break ends the switch",
          "switch (2) { case 2: print(\"two\"); break; default: print(\"d\"); }",
          "two" },
        { "merged labels share one body",
          "for (i = 0; i < 4; i++) { switch (i) { case 0: case 2: print(\"even\", i); break; default: print(\"odd\", i); } }",
          "even 0|odd 1|even 2|odd 3" },
        { "a braced case body",
          "switch (\"s\") { case \"s\": { print(\"block\"); } }",
          "block" },
        { "an empty default before a case loses its default role",
          "switch (5) { default: case 1: print(\"one\"); }",
          "" },
        { "case labels are evaluated once",
          "var n = 0; function label() { n++; return 1; } for (i = 0; i < 3; i++) { switch (1) { case label(): break; } } print(n);",
          "1" },
        { "while with a false condition never runs",
          "while (0) print(\"never\"); print(\"after\");",
          "after" },
        { "do runs once and skips the test after continue",
          "var k = 0; do { k++; if (k < 3) continue; print(k); } while (0); print(\"end\", k);",
          "3|end 3" },
        { "counting loop with empty condition and break",
          "for (i = 0; ; i++) { if (i == 2) break; print(i); }",
          "0|1" },
        { "continue skips to the iterator",
          "for (i = 0; i < 4; i++) { if (i % 2 == 0) continue; print(i); }",
          "1|3" },
        { "for-in over an array gives the elements",
          "var a = [3, 4, 5]; for (v in a) print(v);",
          "3|4|5" },
        { "for-in over an object gives the property names",
          "var o = {a: 1, b: 2}; for (k in o) print(k);",
          "a|b" },
        { "assigning to the loop variable writes the element or the property",
          "var a = [1, 2]; for (v in a) v = v * 10; print(a[0], a[1]); var o = {x: 1}; for (k in o) k = 5; print(o.x);",
          "10 20|5" },
        { "nested for-in loops with one name read the inner element",
          "var outer = [1, 2]; var inner = [7]; for (v in outer) { for (v in inner) print(v); }",
          "7|7" },
        { "the innermost loop of a reused name wins, the outer one owns it again after",
          "var r = ''; for (x in [1, 2]) { for (x in [3, 4]) r += x + ','; r += x + ';'; } print(r);",
          "3,4,1;3,4,2;" },
        { "break and return leave a for-in loop",
          "function first(list) { for (e in list) { if (e > 1) return e; } return -1; } print(first([1, 5, 9]));",
          "5" },
        { "if and else",
          "if (1 > 2) print(\"yes\"); else if (2 > 1) print(\"else-if\"); else print(\"no\");",
          "else-if" },
        { "a var inside a block is visible after it",
          "if (1) { var inBlock = 4; } print(inBlock);",
          "4" },
        { "a return inside a switch inside a function returns",
          "function f(x) { switch (x) { default: return \"d\"; } return \"after\"; } print(f(1));",
          "d" },
        { "functions see parameters, this and undefined for missing arguments",
          "function f(a, b) { return isDefined(b); } print(f(1), f(1, 2), f(1, 2, 3));",
          "0 1 1" },
        { "a function without return gives void",
          "function f() { } print(typeof f());",
          "void" },
        { "recursion",
          "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } print(fib(15));",
          "610" },
        { "a list declaration declares every name",
          "var a = 1, b, c = 3; print(a, typeof b, c);",
          "1 undefined 3" },
        { "a const list declares the first as constant and the rest as variables",
          "const var k = 1, v = 2; v = 3; print(k, v);",
          "1 3" },
        { "a constant used in a function above its declaration",
          "function get() { return LIMIT; } const var LIMIT = 9; print(get());",
          "9" },
        { "registers and globals",
          "reg r = 2; global g = 3; r += g; print(r, g);",
          "5 3" },
        { "namespaces: own members hide the root's, qualified names reach them",
          "const var x = 1; namespace N { const var x = 2; reg y = 3; function show() { print(x, N.x, y); } } N.show(); print(x, N.x, N.y);",
          "2 2 3|1 2 3" },
        { "inline functions with parameters and locals",
          "inline function sum(a, b) { local t = a + b; return t * 2; } print(sum(1, 2), sum(3, 4));",
          "6 14" },
        { "an inline function used without parentheses is a value",
          "inline function one() { return 1; } var f = one; print(f());",
          "1" },
        { "a local reads void at the start of the next call",
          "inline function f(first) { if (first) { local v = 5; return v; } return v; } print(f(1), typeof f(0));",
          "5 void" },
        { "an inline function body ending without return gives void",
          "inline function f() { } print(typeof f());",
          "void" },
        { "set restores the value when the block ends",
          "var v = 1; function show() { print(v); } function f() { .set(v, 2) show(); return 0; } f(); show();",
          "2|1" },
        { "set with a false condition changes nothing",
          "var v = 1; { .if(0): set(v, 2) print(v); } print(v);",
          "1|1" },
        { "debugging scoped statements are checked and dropped",
          "{ .dump(1 2) .count(\"c\") .noop(1, 2) .print(5) .before(1, 2) .if(1): trace(\"t\") print(\"ran\"); }",
          "ran" },
        { "exec runs text in the root, eval gives a value there",
          "exec(\"var made = 4;\"); print(made, eval(\"made + 1\")); function f() { return eval(\"1\"); } print(typeof f());",
          "4 5|undefined" },
        { "prototype methods are found, own ones win",
          "var proto = { hi: function() { return \"proto\"; } }; var o = { prototype: proto }; var p = { prototype: proto, hi: function() { return \"own\"; } }; print(o.hi(), p.hi());",
          "proto own" },
        { "arrays are written past their end with padding",
          "var a = []; a[3] = 1; a[-1] = 2; print(a.length, typeof a[0], typeof a[-1]);",
          "4 undefined void" },
        { "statements may start with a parenthesis or a bracket",
          "([1, 2]); (print(\"paren\"));",
          "paren" },
        { "the last statement needs no semicolon",
          "print(\"last\")",
          "last" },
        { "return right before a closing brace gives the empty expression's value",
          "function f() { return } print(typeof f());",
          "undefined" },
    };

    for (auto& c : cases)
    {
        // A new fixture per row keeps the globals and the printed lines of one script out of the
        // next; many rows reuse names such as a, f and v.
        ScriptFixture f;
        auto error = f.run (c.script);
        // The error is checked besides the output because a row that expects no output would
        // otherwise also pass when its script fails to parse.
        EXPECT_EQ (error, "") << c.name;
        EXPECT_EQ (f.printed.joinIntoString ("|"), juce::String (c.printed)) << c.name;
    }
}

TEST (ScriptStatements, DeclarationsKeepTheirStorageAcrossRuns)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("var x = 5;"), "");
    // This run can read x only because the root object of the first run is still in use.
    ASSERT_EQ (f.run ("x = x + 1;"), "");
    EXPECT_EQ (describe (f.eval ("x")), "int64 6");
    EXPECT_EQ (f.engine.getRootObject()->getProperty ("x").toString(), "6");

    // The first statement completes and the second one fails at run time, since minus does not
    // accept a string. The error stops the script but does not undo the first assignment.
    auto r = f.engine.execute ("var first = 1; var second = \"a\" - 1;", true, {});
    EXPECT_TRUE (r.failed());
    EXPECT_EQ (r.getErrorMessage(), "'-' is not allowed on the String type") << "execute gives the bare message";
    EXPECT_EQ ((int) f.eval ("first"), 1) << "what ran before the error stays done";

    EXPECT_TRUE (f.engine.execute ({}, true, {}).wasOk());
}

TEST (ScriptStatements, CallbacksRunWithParametersAndLocals)
{
    QuorJavascriptEngine engine;
    engine.registerCallbackName ("onInit", 0, 0.0);
    // Callbacks are addressed by their order of registration: onInit is 0 and onNoteOn is 1 in the
    // calls below.
    engine.registerCallbackName ("onNoteOn", 2, 2.9);

    auto r = engine.execute ("var total = 0; function onNoteOn(number, value) { local l = number * 2; total += l + value; return l; }", true, {});
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    engine.setCallbackParameter (1, 0, 3);
    engine.setCallbackParameter (1, 1, 10);
    // Starting from a failure shows that executeCallback itself writes the success.
    juce::Result result = juce::Result::fail ("not run");
    auto returned = engine.executeCallback (1, &result);

    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ ((int) returned, 6);
    // With number = 3 and value = 10 the local l is 6, so the callback returns 6 and total becomes
    // 0 + 6 + 10 = 16. That also shows that execute only defined the callback and did not run it.
    EXPECT_EQ ((int) engine.getRootObject()->getProperty ("total"), 16);

    auto* callback = engine.getRootObject()->getSpecialData().callbacks[1].get();
    EXPECT_TRUE (callback->parameterValues[0].isVoid()) << "parameters are reset after a run";
    EXPECT_TRUE (callback->localProperties["l"].isVoid()) << "locals keep their name with a void value";
    EXPECT_TRUE (callback->localProperties.contains ("l"));

    // an undefined callback leaves an earlier result untouched
    juce::Result untouched = juce::Result::fail ("earlier");
    // onInit is registered but the script gives it no body, so there is nothing to run.
    EXPECT_TRUE (engine.executeCallback (0, &untouched).isVoid());
    EXPECT_EQ (untouched.getErrorMessage(), "earlier");
}

TEST (ScriptStatements, CallbackErrorsAreFormattedWithTheCallbackName)
{
    auto runFailing = [] (bool callStack)
    {
        QuorJavascriptEngine engine;
        engine.registerCallbackName ("onInit", 0, 0.0);
        engine.registerCallbackName ("onNoteOn", 0, 0.0);
        engine.setCallStackEnabled (callStack);
        auto r = engine.execute ("function onNoteOn()\n{\n    var a = \"x\" - 1;\n}", true, {});
        // The faulty line sits in the callback's body, so execute succeeds and the error appears
        // only when the callback runs.
        EXPECT_TRUE (r.wasOk());

        juce::Result result = juce::Result::ok();
        engine.executeCallback (1, &result);
        return result.getErrorMessage();
    };

    EXPECT_EQ (runFailing (false), "onNoteOn() - Line 3, column 17: '-' is not allowed on the String type ");
    EXPECT_EQ (runFailing (true), "'-' is not allowed on the String type \n:\t\t\tonNoteOn() - Line 3, column 17\t\n");
}

TEST (ScriptStatements, OutsideCallsOfFunctionsAndInlineFunctions)
{
    QuorJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("function add(a, b) { return a + b; } inline function twice(x) { return x * 2; } function bad() { return \"a\" - 1; }", true, {}).wasOk());

    auto* root = engine.getRootObject();
    juce::var args[] = { 2, 3 };
    juce::Result result = juce::Result::ok();

    EXPECT_EQ ((int) engine.callExternalFunction (root->getProperty ("add"), juce::var::NativeFunctionArgs ({}, args, 2), &result), 5);
    EXPECT_TRUE (result.wasOk());

    // Inline functions are fetched from the root's special data, while add and bad are read as
    // plain properties of the root object.
    auto* twice = root->getSpecialData().getInlineFunction ("twice");
    ASSERT_NE (twice, nullptr);
    // The argument count is 1, so only the 2 is passed and the result is 2 * 2 = 4.
    EXPECT_EQ ((int) engine.callExternalFunction (juce::var (twice), juce::var::NativeFunctionArgs ({}, args, 1), &result), 4);

    // Calling a value that is not a function gives void and is not reported as an error.
    EXPECT_TRUE (engine.callExternalFunction (juce::var (5), juce::var::NativeFunctionArgs ({}, args, 1), &result).isVoid());
    EXPECT_TRUE (result.wasOk());

    engine.callExternalFunction (root->getProperty ("bad"), juce::var::NativeFunctionArgs ({}, args, 0), &result);
    EXPECT_EQ (result.getErrorMessage(), "Line 1, column 109: '-' is not allowed on the String type ");
}

TEST (ScriptStatements, InlineFunctionsKeepTheirParametersAcrossNestedCalls)
{
    ScriptFixture f;
    // The calls nest as f(2), f(1), f(0). Each one sets the same parameter a, so the value has to
    // be put back when an inner call returns; otherwise return a in the outermost call would not
    // give 2.
    EXPECT_EQ (f.run ("inline function f(a) { if (a > 0) { f(a - 1); return a; } return 0; } var r = f(2);"), "");
    EXPECT_EQ ((int) f.eval ("r"), 2) << "after the inner call the outer call still has its parameter";
}

TEST (ScriptStatements, RecursionWithoutEndIsStoppedWithAnError)
{
    ScriptFixture f;
    auto error = f.run ("function down(n) { return down(n + 1); }\ndown(0);");
    EXPECT_EQ (error, "Line 1, column 31: Stack overflow");
}

} // namespace quor::script_test
