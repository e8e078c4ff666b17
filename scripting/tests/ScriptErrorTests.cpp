/*
 * Pins the exact wording and position of script errors, since the comparisons are on whole
 * strings. Parse errors are checked through parseErrorOf, run-time errors through
 * ScriptFixture::run, and declaration clashes also through an engine that executes two scripts in
 * a row. The later tests go down to ScriptRoot, which throws its Error, and to
 * handleExecutionError, which turns such an error into the line shown to the user. The prefix of
 * that line depends on the callback name passed in, on the callbacks registered with the engine
 * and on the error's external location.
 */
#include "ScriptTestSupport.h"

namespace quor::script_test
{

TEST (ScriptErrors, ParseErrorsHaveTheirTextsAndLocations)
{
    struct Case { const char* script; const char* error; };
    // Positions are line:column, both counted from 1, and mark where the parser gave up, which may
    // lie past the faulty code. "function() {}" is 13 characters long and is reported at 1:14, the
    // end of the text. For "var x = 1; const var x = 2;" the position is 1:5, the earlier var, not
    // the const that clashes with it. The row with "var v = N;" expects a '.' after N although N
    // is only declared on the next line, so a namespace name is already known before its
    // declaration is reached.
    const Case cases[] = {
        { "x = 1\ny = 2",                           "2:1: Found identifier when expecting ';'" },
        { "var x = ;",                              "1:9: Found ';' when expecting an expression" },
        { "if (x) else",                            "1:8: Found 'else' when expecting a statement" },
        { "true;",                                  "1:1: Found 'true' when expecting a statement" },
        { "!x;",                                    "1:1: Found '!' when expecting a statement" },
        { "x # y;",                                 "1:3: Found '#' when expecting ';'" },
        { "}",                                      "1:1: Found '}' when expecting eof" },
        { "new Foo();",                             "1:1: Found 'new' when expecting a statement" },
        { "var x = new Foo();",                     "1:13: new is not supported anymore" },
        { "var f = function g() {};",               "1:24: Inline functions definitions cannot have a name" },
        { "function() {}",                          "1:14: Functions defined at statement-level must have a name" },
        { "namespace Engine {}",                    "1:18: Illegal namespace ID" },
        { "namespace A { namespace B {} }",         "1:15: Nesting of namespaces is not allowed" },
        { "namespace A {} namespace A {}",          "1:26: Duplicate namespace A" },
        { "namespace A {",                          "1:14: Parsing error (open namespace)" },
        { "function f() { const var x = 1; }",      "1:26: const var declaration must be on global level" },
        { "const var x = 1; const var x = 2;",      "1:28: Duplicate const var declaration." },
        { "const var = 1;",                         "1:11: Expected identifier for const var declaration" },
        { "namespace N { function f() { const x = 1; } }", "1:36: Can't declare const var statement inside function body" },
        { "reg a; reg a;",                          "1:12: root.a: error at definition" },
        { "namespace N { reg a; reg a; }",          "1:26: N.a: error at definition" },
        { "local x = 1;",                           "1:7: Cannot define local variables outside of inline functions or callbacks." },
        { "var x = 1; const var x = 2;",            "1:5: Identifier x is already defined as const variable" },
        { "global g; var g = 1;",                   "1:15: Identifier g is already defined as global variable" },
        { "{ var a = 1; .set(a, 2) }",              "1:25: Scoped block statements must be added at the scope start." },
        { "{ .set(a, 1); .set(a, 2) }",             "1:26: Scoped block statements must be added at the scope start." },
        { ".foo(1);",                               "1:5: unknown scope statement type foo" },
        { ".Set(a, 1);",                            "1:5: unknown scope statement type Set" },
        { ".dump();",                               "1:8: expected expressions" },
        { "inline function f(a) { return a; } f(1, 2);", "1:42: Inline function call f: parameter amount mismatch: 2 (Expected: 1)" },
        { "inline function f() { var x = 1; }",     "1:27: Can't declare var statement in inline function" },
        { "inline function f() { for (var i = 0; i < 2; i++) {} }", "1:32: Can't use var initialiser inside inline function" },
        { "inline function f() { inline function g() {} }", "1:30: No nested inline functions allowed." },
        { "inline function f(a) { local g = function() { return a; }; }", "1:54: Can't reference inline function parameters in nested function body" },
        { "inline function f() { local l = 1; local g = function() { return l; }; }", "1:66: Can't reference local variables in nested function body" },
        { "inline function f(a",                   "1:20: Found eof when expecting ','" },
        { "namespace N { include(\"x.js\"); }",     "1:22: Including files inside namespaces is not supported" },
        { "var f = function [1] () {};",            "1:20: Can't capture anonymous expressions" },
        { "for (var v in [1]) {}",                  "1:18: Found ')' when expecting ';'" },
        { "for (;;) {}",                            "1:6: Found ';' when expecting an expression" },
        { "var o = {1: 2};",                        "1:10: Found literal when expecting identifier" },
        { "namespace N x",                          "1:14: Parsing error (open namespace)" },
        { "var v = N;\nnamespace N {}",             "1:10: Found ';' when expecting '.'" },
    };

    for (auto& c : cases)
        EXPECT_EQ (parseErrorOf (juce::String::fromUTF8 (c.script)), juce::String::fromUTF8 (c.error)) << c.script;
}

// These scripts parse, so the error appears only when the statement runs, and its position is
// written as "Line n, column m" instead of n:m.
TEST (ScriptErrors, RunTimeErrorsHaveTheirTextsAndLocations)
{
    struct Case { const char* script; const char* error; };
    const Case cases[] = {
        { "x = 5;",                             "Line 1, column 1: Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions" },
        { "const var c = 1;\nc = 2;",           "Line 2, column 1: Can't assign to this expression!" },
        { "var r = (1 = 2);",                   "Line 1, column 10: Cannot assign to this expression!" },
        { "var a = \"s\" - 1;",                 "Line 1, column 13: '-' is not allowed on the String type" },
        { "undefinedFunction();",               "Line 1, column 18: This expression is not a function!" },
        { "var o = {}; o.foo();",               "Line 1, column 18: Unknown function 'foo'" },
        { "var n = 5; n.foo();",                "Line 1, column 17: Unknown function 'foo'" },
        { "for (x in 5) {}",                    "Line 1, column 12: no iterable type" },
        { "{ .bypass(1) }",                     "Line 1, column 4: expression is not a broadcaster" },
        { "function f() {\n  return [2] +\n    1;\n}\nf();", "Line 2, column 14: '+' is not allowed on the Array type" },
    };

    for (auto& c : cases)
    {
        // A new fixture for each row keeps declarations apart; several rows declare the same
        // names, such as o, and a name left from an earlier row could change the error.
        ScriptFixture f;
        EXPECT_EQ (f.run (c.script), juce::String (c.error)) << c.script;
    }
}

TEST (ScriptErrors, DeclarationConflictsAreCheckedAgainstTheRootOnly)
{
    ScriptFixture f;
    // An empty string from run means that the script succeeded.
    EXPECT_EQ (f.run ("namespace N { const var v = 1; } var v = 2;"), "") << "a constant in a namespace does not clash with a root variable";

    // Both scripts must go to the same engine: the register from the first call is still known in
    // the second, and that is what makes the const var clash.
    QuorJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("reg r = 1;", true, {}).wasOk());
    auto r = engine.execute ("const var r = 2;", false, {});
    EXPECT_EQ (r.getErrorMessage(), "Identifier r is already defined as register variable");
}

TEST (ScriptErrors, ErrorsInIncludedFilesNameTheFile)
{
    juce::TemporaryFile included (".js");
    ASSERT_TRUE (included.getFile().replaceWithText ("var fine = 1;\nvar broken = ;\n"));
    auto path = included.getFile().getFullPathName();

    QuorJavascriptEngine engine;
    auto* root = engine.getRootObject();

    try
    {
        // Called on the root object, execute lets the ScriptRoot::Error escape, whereas the
        // engine's own execute returns a Result. A normal return would skip the catch block, hence
        // the explicit failure after it.
        root->execute ("include(\"" + path + "\");", true);
        ADD_FAILURE() << "no error";
    }
    catch (const ScriptRoot::Error& e)
    {
        // For an included file the text gives the path and the line in brackets but no column, and
        // it ends with a space.
        EXPECT_EQ (ScriptRoot::handleExecutionError (*root, e, "onInit"), path + " (2): Found ';' when expecting an expression ");
    }

    auto& files = root->getSpecialData().includedFiles;
    // Asserted rather than expected, because files[0] is read next. The entry keeps the bare
    // message, without path, line or trailing space.
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0]->result.getErrorMessage(), "Found ';' when expecting an expression");
}

TEST (ScriptErrors, ShortFormPrefixesOnlyRegisteredCallbacksOtherThanOnInit)
{
    QuorJavascriptEngine engine;
    engine.registerCallbackName ("onInit", 0, 0.0);
    engine.registerCallbackName ("onTimer", 0, 0.0);
    auto& root = *engine.getRootObject();

    // One error object is filled by hand and reused, so the checks depend on their order: the
    // first three need externalLocation to be still empty.
    ScriptRoot::Error e;
    e.lineNumber = 3;
    e.columnNumber = 5;
    e.errorMessage = "m";

    EXPECT_EQ (ScriptRoot::handleExecutionError (root, e, "onTimer"), "onTimer() - Line 3, column 5: m ");
    EXPECT_EQ (ScriptRoot::handleExecutionError (root, e, "onInit"), "Line 3, column 5: m ");
    EXPECT_EQ (ScriptRoot::handleExecutionError (root, e, "unregistered"), "Line 3, column 5: m ");

    e.externalLocation = "onTimer()";
    EXPECT_EQ (ScriptRoot::handleExecutionError (root, e, "function"), "Line 3, column 5: m ") << "a file name holding () is located by line and column";

    e.externalLocation = "file.js";
    EXPECT_EQ (ScriptRoot::handleExecutionError (root, e, "onTimer"), "file.js (3): m ");
}

} // namespace quor::script_test
