// Values nested 100,000 deep, made by a script's loop, dropped in every way a script or the
// engine drops a value (temporaries read for a member, an element or a method included), on a
// thread with a 256 kB stack, and million-deep values given to an interface object: each is
// freed level by level.
#include "ScriptTestSupport.h"
#include "quor_test/SmallStackThread.h"
#include "ContentTestProcessor.h"

#include <memory>

namespace quor::script_test
{
namespace
{
// Runs one script per table row, each put behind the two builders in makers, so a row needs just
// the statement that drops or hands over the value. The first table goes through
// outcomeOnSmallStack, which builds, runs and destroys a whole engine on a thread of its own and
// returns the printed lines or the error as one text. The second table hands its scripts to a
// content processor on the test's own thread and compares the compile result's message. A release
// that called itself once per level would overflow the stack and end the process, so getting an
// answer at all is part of each check.
juce::String outcomeOnSmallStack (const juce::String& code)
{
    struct WorkThread : public juce::Thread
    {
        // The stack size is fixed when the juce::Thread base is built. 256 * 1024 is 262144 bytes,
        // which over 100,000 levels leaves about 2.6 bytes a level before sanitizerStackFactor is
        // applied: far too little for a call frame, so a release that recurses per level cannot
        // pass.
        WorkThread (const juce::String& c)
            : juce::Thread ("deep value test", quor::test::stackSizeFor (256 * 1024 * quor::test::sanitizerStackFactor)), code (c) {}

        void run() override
        {
            {
                // The fixture is a local of the inner block, so its destructor runs on this thread
                // too. For the rows that keep their value to the end, this is where the value is
                // released, and moving the fixture out would release it on the caller's larger
                // stack.
                ScriptFixture f;
                const auto error = f.run (code);
                // An error wins over what was printed before it. Printed lines are joined with a
                // bar, so a script that prints a and then b gives "printed: a|b".
                outcome = error.isNotEmpty() ? "error: " + error : "printed: " + f.printed.joinIntoString ("|");
            }
            // Set after the fixture's destructor has returned, so true also vouches for the
            // release at the end of the engine.
            ended = true;
        }

        juce::String code, outcome;
        // Written by the thread and read by its creator after the wait, so neither this flag nor
        // the texts need a lock.
        bool ended = false;
    };

    WorkThread thread (code);
    EXPECT_TRUE (thread.startThread());
    // Minus one waits without a time limit. The thread object is a local here, so it must have
    // stopped running before this function returns.
    thread.waitForThreadToExit (-1);
    return thread.ended ? thread.outcome : juce::String ("did not end");
}

// Each turn wraps the previous value, so building goes from the inside out and needs no deep stack
// itself. deepArray(2) gives [[[]]]: three arrays for n = 2, with the outermost one holding a
// single element, which is why the rows below read index 0 as present and index 5 as outside.
const char* makers = "function deepArray(n) { var d = []; for (var k = 0; k < n; k++) d = [d]; return d; }\n"
                     "function deepObject(n) { var d = {}; for (var k = 0; k < n; k++) d = {next: d}; return d; }\n";

TEST (DeepValueRelease, EveryWayAScriptDropsAHundredThousandDeepValueFreesItOnASmallStack)
{
    struct Case { const char* name; const char* code; };
    // Rows that end with the value still held leave its release to the engine's destruction; the
    // others drop it before the print. Where two arrays hold the value, as after concat and
    // filter, both variables are overwritten.
    const Case cases[] = {
        { "array kept until the engine goes", "var a = deepArray(100000);" },
        { "object kept until the engine goes", "var a = deepObject(100000);" },
        { "const", "const c = deepArray(100000);" },
        { "a register given a number", "reg r = deepArray(100000); r = 0;" },
        { "a register given a new container", "reg r = deepObject(100000); r = [];" },
        { "a namespace's register given a number", "namespace N { reg r = deepObject(100000); } N.r = 0;" },
        { "a namespace's register inside it", "namespace N { reg r = deepObject(100000); r = 0; }" },
        { "a global by its name", "global g = deepArray(100000); g = 0;" },
        { "a global declared again", "global g = deepObject(100000); global g = 1;" },
        { "a global through Globals", "Globals.g = deepArray(100000); Globals.g = 0;" },
        { "a global given a new container", "global g = deepArray(100000); g = {};" },
        { "reg kept", "reg r = deepObject(100000);" },
        { "inline local", "inline function f() { local l = deepArray(100000); return 1; } f();" },
        { "inline result dropped", "inline function f() { return deepArray(100000); } f();" },
        { "inline argument", "inline function f(x) { return 1; } f(deepObject(100000));" },
        { "namespace var", "namespace N { var v = deepArray(100000); }" },
        { "namespace const", "namespace N { const v = deepObject(100000); }" },
        { "namespace reg", "namespace N { reg r = deepObject(100000); }" },
        { "concat", "var a = [deepArray(100000)]; var b = a.concat([1]); a = 0; b = 0;" },
        { "insert", "var a = []; a.insert(0, deepArray(100000)); a = 0;" },
        { "reverse", "var a = [deepArray(100000), 1]; a.reverse(); a = 0;" },
        { "map", "var b = [1].map(function(x) { return deepArray(100000); }); b = 0;" },
        { "filter", "var a = [deepArray(100000)]; var b = a.filter(function(x) { return true; }); a = 0; b = 0;" },
        { "ternary", "var t = true ? deepArray(100000) : 0; t = 0;" },
        { "switch value", "switch (deepArray(100000)) { default: break; }" },
        { "switch value with a case", "switch (deepObject(100000)) { case 1: break; }" },
        { "if condition", "if (deepArray(100000)) { }" },
        { "while condition", "var n = 0; while (n++ < 1 && deepArray(100000)) { }" },
        { "logical operand", "var t = deepArray(100000) && 1;" },
        { "negation", "var t = ! deepObject(100000);" },
        { "typeof", "var t = typeof deepArray(100000);" },
        { "for-in variable", "var a = [deepArray(100000)]; for (x in a) { } a = 0;" },
        { "delete-like removal", "var o = {k: deepObject(100000)}; o.k = undefined;" },
        { "arguments", "function g() { return arguments.length; } g(deepArray(100000));" },
        { "object literal in array literal", "var a = [{k: deepArray(100000)}]; a = 0;" },
        { "property of a function", "function q() { } q.k = deepArray(100000);" },
        { "dropped expression statement", "deepObject(100000);" },
        { "dropped array statement", "deepArray(100000);" },
        { "length of a temporary array", "var t = deepArray(100000).length;" },
        { "element of a temporary array", "var t = deepArray(100000)[0];" },
        { "element outside a temporary array", "var t = deepArray(100000)[5];" },
        { "member of a temporary object", "var t = deepObject(100000).next;" },
        { "missing member of a temporary object", "var t = deepObject(100000).other;" },
        { "key of a temporary object", "var t = deepObject(100000)['next'];" },
        { "missing key of a temporary object", "var t = deepObject(100000)['other'];" },
        { "number read of a temporary's length", "var t = deepArray(100000).length + 1;" },
        { "type comparison of a temporary", "var t = deepArray(100000) === 1;" },
        { "isDefined of a temporary", "var t = isDefined(deepObject(100000));" },
        { "member assigned in a temporary object", "deepObject(100000).k = 1;" },
        { "element assigned in a temporary array", "deepArray(100000)[1] = 1;" },
        { "length of a temporary in a condition", "if (deepArray(100000).length > 0) { }" },
        { "method of a temporary array", "var t = deepArray(100000).indexOf(1);" },
    };

    for (const auto& c : cases)
    {
        // The print comes last, so it shows that the script carried on after the drop. For a value
        // that is still held it runs before the release, and there the ended flag is the proof.
        const auto outcome = outcomeOnSmallStack (juce::String (makers) + c.code + "\nprint('freed');");
        EXPECT_EQ (outcome, "printed: freed") << c.name;
    }
}

// An interface object refuses a value or keeps it: a million-deep value, refused with an error
// (the error unwinds past the evaluation that held it) or kept by the object until it goes,
// is freed level by level and the script gets the error a small value gets.
TEST (DeepValueRelease, AMillionDeepValueGivenToAnInterfaceObjectIsFreedOnErrorAndWithTheObject)
{
    struct Case { const char* name; const char* code; const char* error; };
    // The route decides the message: assigning to a member gives the general assignment error,
    // while a subscript and set() answer with the value check's text, set() with the property's
    // name in front. The whole message is compared, not a part of it.
    const Case cases[] = {
        { "a refused assignment", "p.data = deepObject(1000000);", "Cannot assign to this expression!" },
        { "a refused assignment of an array", "p.data = deepArray(1000000);", "Cannot assign to this expression!" },
        { "a refused assignment's value read", "var x = (p.data = deepObject(1000000));", "Cannot assign to this expression!" },
        { "a refused assignment of an array's value read", "var x = (p.data = deepArray(1000000));", "Cannot assign to this expression!" },
        { "a refused assignment in a function", "function f() { p.data = deepObject(1000000); } f();", "Cannot assign to this expression!" },
        { "a function's local object", "function f() { var d = deepObject(1000000); p.data = d; } f();", "Cannot assign to this expression!" },
        { "a function's local array", "function f() { var d = deepArray(1000000); p.data = d; } f();", "Cannot assign to this expression!" },
        { "an inline function's local", "inline function f() { local d = deepObject(1000000); p.data = d; } f();", "Cannot assign to this expression!" },
        { "a refused property", "p.x = deepObject(1000000);", "Cannot assign to this expression!" },
        { "a refused subscript", "p[\"data\"] = deepObject(1000000);", "value must be a number, a boolean or a text" },
        { "a refused property by name", "p.set(\"text\", deepObject(1000000));", "Property text: value must be a number, a boolean or a text" },
        { "a kept data member", "p.data.k = deepObject(1000000);", "" },
        { "a kept value", "p.setValue(deepObject(1000000));", "" },
        { "a kept value replaced", "p.setValue(deepObject(1000000)); p.setValue(0);", "" },
    };

    for (const auto& c : cases)
    {
        // A processor per row keeps a value held by one panel from being released during another
        // row.
        auto processor = std::make_unique<quor::content_test::ContentTestProcessor>();
        // The row's statements run as part of the compile, so their runtime errors arrive in its
        // result. The depth is ten times that of the first test because this thread's stack is not
        // limited here: even 8 MB would leave about 8 bytes for each of a million levels.
        const auto r = processor->compile (juce::String (makers) + "const var p = Content.addPanel(\"P\", 0, 0);\n" + c.code);
        EXPECT_EQ (r.getErrorMessage(), c.error) << c.name;
        // Values the panel accepted are released here, with the processor, after the message was
        // checked.
        processor.reset();
    }
}

} // namespace
} // namespace quor::script_test
