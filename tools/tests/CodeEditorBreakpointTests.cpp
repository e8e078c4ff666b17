/*
 * Checks the JavaScript that a gutter breakpoint puts in front of code, and how the breakpoint
 * looks and behaves in a document. The injected text is compared as a string and then run under
 * node, so that both its wording and its effect are fixed. A second test follows one breakpoint
 * through an edit and some changes of its settings, which reach a listener only while messages are
 * pumped. The first test needs node to be installed.
 */
#include "test_support/quor_test/ExternalProgram.h"
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"
#include "tools/code_editor/GutterBreakpoint.h"

#include <gtest/gtest.h>

namespace mcl
{

TEST (CodeEditorBreakpoints, InjectedCodeTableRunsUnderNode)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("a\nb\nc\nd\n");

    struct Case
    {
        // The rows are matched to node's output by position, so codes must get exactly one entry
        // for each row, in this order.
        const char* name;
        std::function<void (GutterBreakpoint&)> setup;
        const char* injected; // in front of "CODE"
        const char* calls;    // what node records, with x = 5
    };

    // With the condition "x > 3" and x = 5, the guard lets blink and print run and stop gets true.
    // With "x > 7" the guard skips the print, but stop is still called and gets false.
    const Case cases[] = {
        { "new", [] (GutterBreakpoint&) {}, "Console.stop(true); ", R"(["stop:true"])" },
        { "full", [] (GutterBreakpoint& b)
          {
              b.condition = "x > 3";
              b.logMessage = "x";
              b.blinkWhenHit = 1;
          },
          "if(x > 3){ Console.blink(); Console.print(x); }Console.stop(x > 3); ", R"(["blink","print:5","stop:true"])" },
        { "condition off", [] (GutterBreakpoint& b)
          {
              b.condition = "x > 3";
              // The condition stays stored but is left out of the code: no guard, and stop gets
              // plain true.
              b.useCondition = 0;
              b.logMessage = "x";
              b.blinkWhenHit = 1;
          },
          "Console.blink(); Console.print(x); Console.stop(true); ", R"(["blink","print:5","stop:true"])" },
        { "false condition", [] (GutterBreakpoint& b)
          {
              b.condition = "x > 7";
              b.logMessage = "x";
          },
          "if(x > 7){ Console.print(x); }Console.stop(x > 7); ", R"(["stop:false"])" },
        { "nothing to do", [] (GutterBreakpoint& b) { b.breakWhenHit = 0; }, "", "[]" },
        { "disabled", [] (GutterBreakpoint& b)
          {
              // Wins over the log message: nothing at all is injected.
              b.enabled = 0;
              b.logMessage = "x";
          },
          "", "[]" },
        { "blank before true", [] (GutterBreakpoint& b)
          {
              // Compared as exact text: the leading blank makes it differ from "true", so the
              // guard is written although it lets everything through.
              b.condition = " true";
              b.blinkWhenHit = 1;
          },
          "if( true){ Console.blink(); }Console.stop( true); ", R"(["blink","stop:true"])" },
        { "print only", [] (GutterBreakpoint& b)
          {
              b.breakWhenHit = 0;
              // The message goes in as an expression and not as quoted text, so node works out "at
              // " + x to "at 5".
              b.logMessage = "\"at \" + x";
          },
          "Console.print(\"at \" + x); ", R"(["print:at 5"])" },
    };

    juce::Array<juce::var> codes;

    for (const auto& c : cases)
    {
        GutterBreakpoint b (nullptr, 2, doc);
        c.setup (b);
        const auto injected = b.getInjectedCode ("CODE");
        EXPECT_EQ (injected, juce::String (c.injected) + "CODE") << c.name;
        // Asked for again without "CODE", which is no name node knows: running it would throw.
        codes.add (b.getInjectedCode ({}));
    }

    // Each text runs as a function body under node with a console stub that records its calls.
    const auto folder = quor::test::createUniqueTemporaryFolder ("breakpoints");
    const auto input = folder.getChildFile ("codes.json");
    input.replaceWithText (juce::JSON::toString (codes));
    const auto script = folder.getChildFile ("run.js");
    script.replaceWithText (R"(
const codes = JSON.parse(require("fs").readFileSync(process.argv[2], "utf8"));
for (const code of codes) {
    const calls = [];
    const Console = { blink: () => calls.push("blink"), print: (m) => calls.push("print:" + m),
                      stop: (c) => calls.push("stop:" + c) };
    new Function("Console", "x", code)(Console, 5);
    console.log(JSON.stringify(calls));
}
)");

    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "node", script.getFullPathName(), input.getFullPathName() }, &output), 0) << output;
    juce::StringArray lines;
    lines.addLines (output.trim());
    // Must hold before lines are read by index. A row that calls nothing still prints "[]", so no
    // line is missing or blank.
    ASSERT_EQ (lines.size(), (int) std::size (cases)) << output;

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (lines[(int) i], juce::String (cases[i].calls)) << cases[i].name;

    folder.deleteRecursively();
}

TEST (CodeEditorBreakpoints, SymbolLineAndListener)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("a\nb\nc\nd\n");

    // Declared outside the block below, as is the document, so both outlive the breakpoint that
    // uses them.
    struct Counter : public juce::Value::Listener
    {
        void valueChanged (juce::Value&) override { ++changes; }
        int changes = 0;
    } counter;

    {
        GutterBreakpoint b (&counter, 2, doc);
        EXPECT_EQ (b.getLineNumber(), 2);
        EXPECT_TRUE (b.isOnLine (2));
        EXPECT_FALSE (b.isConditional());
        EXPECT_EQ (b.createSymbolPath().getBounds(), juce::Rectangle<float> (0, 0, 1, 1));

        // The line follows edits above it.
        doc.insertText (0, "new\n");
        // One line inserted at the top moves it from 2 to 3.
        EXPECT_EQ (b.getLineNumber(), 3);

        // A condition that is not "true" draws a diamond, even while it is not used.
        b.condition = "x";
        b.useCondition = 0;
        EXPECT_TRUE (b.isConditional());
        // What is in force, as opposed to what is stored: an unused condition counts as "true",
        // though the symbol still shows that there is one.
        EXPECT_EQ (b.getCondition(), "true");
        const auto diamond = b.createSymbolPath();
        EXPECT_TRUE (diamond.contains (0.5f, 0.5f));
        // The corner of the unit square lies outside a diamond: 0.4 + 0.4 from the centre is more
        // than the 0.5 its edge allows.
        EXPECT_FALSE (diamond.contains (0.1f, 0.1f));

        // Values tell the listener asynchronously on the message thread.
        b.enabled = 0;
        // Three changes are due, one each from condition, useCondition and enabled. The breakpoint
        // must live until they arrive, so the wait stays inside the block.
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return counter.changes >= 3; }, 5000));
    }

    const auto arrow = GutterBreakpoint::createHaltedArrowPath();
    // The arrow is scaled to end at the right edge and fill the height of the unit square; the
    // small tolerance is for float rounding.
    EXPECT_NEAR (arrow.getBounds().getRight(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (arrow.getBounds().getHeight(), 1.0f, 1.0e-4f);
}

} // namespace mcl
