// The script editor's text facts: the token at a position, the enclosing namespace (its
// pattern compared with Python's re), brace deltas, indents, JSON blocks and the selection
// after an inserted completion; hostile text finishes.

#include "scripting_base/debug/ScriptTextScan.h"
#include "tools/helpers/RegexFunctions.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

namespace script_text_scan_tests
{
using quor::ScriptTextScan;

// Owns the document that the positions from at() refer to. A position keeps a pointer to its
// document, so the Doc has to outlive every position made from it.
struct Doc
{
    explicit Doc (const juce::String& text) { code.replaceAllContent (text); }
    juce::CodeDocument::Position at (int line, int column) { return juce::CodeDocument::Position (code, line, column); }
    juce::CodeDocument code;
};

// Both positions start at 0 only because they need a document to belong to; getTokenRange moves
// them to the two ends of the token, and an empty result means that they met.
juce::String tokenAt (const juce::String& text, int line, int column)
{
    Doc d (text);
    juce::CodeDocument::Position s (d.code, 0), e (d.code, 0);
    ScriptTextScan::getTokenRange (d.at (line, column), s, e);
    return d.code.getTextBetween (s, e);
}

TEST (ScriptTextScan, TokenAtAPosition)
{
    struct Case { const char* text; int column; const char* token; };
    // The range has to grow both ways from the caret. In the quoted access, column 5 is the
    // opening bracket: the token reaches back to the a in column 4 and forward to the closing
    // bracket in column 9, leaving out the semicolon.
    const Case cases[] = {
        { "Synth.addNoteOn ", 15, "Synth.addNoteOn" },  // on the blank after the token
        { "Synth.addNoteOn ", 7, "Synth.addNoteOn" },   // in the middle
        { "x = a[\"k\"];", 5, "a[\"k\"]" },            // a quoted array access is one token
        { "  foo_bar + 1", 2, "foo_bar" },
        { "a + b", 1, "a" },                            // the word before a blank caret
        { "a + b", 2, "" },                             // on an operator
        { "last", 4, "last" },                          // at the end of the document
    };

    for (const auto& c : cases)
        EXPECT_EQ (tokenAt (c.text, 0, c.column), c.token) << c.text << " @" << c.column;

    // The start never leaves the end's line.
    EXPECT_EQ (tokenAt ("abc\ndef", 1, 0), "def");
    EXPECT_TRUE (ScriptTextScan::isTokenCharacter ('7'));
    EXPECT_FALSE (ScriptTextScan::isTokenCharacter (' '));
    EXPECT_FALSE (ScriptTextScan::isTokenCharacter ('('));
}

TEST (ScriptTextScan, NamespaceAroundThePositionWithThePatternCheckedByPython)
{
    struct Case { const char* text; int line, column; const char* name; };
    const Case cases[] = {
        { "var x;\nnamespace Foo\n{\n  const y = 1;\n}\nvar z;", 3, 4, "Foo" },    // "{" on its own line, inside
        { "var x;\nnamespace Foo\n{\n  const y = 1;\n}\nvar z;", 5, 2, "" },       // after the block
        { "namespace Foo {\n  inside();\n}\n", 1, 3, "Foo" },                      // declared on line 0
        { "namespace Foo {\n  inside();\n}\n", 0, 15, "Foo" },                     // caret on line 0 after the brace
        { "x;\nnamespace Foo { a(); }\nmore();", 1, 24, "" },                       // closed on its own line
        { "x;\nnamespace Foo {                 \n a();", 1, 30, "Foo" },           // the count starts at column 0
        { "x;\n namespace Foo {\n a();", 2, 1, "" },                                // not at column 0
        { "x;\nnamespace Outer {\nnamespace Inner {\n a();\n}\n b();", 3, 1, "Inner" },
    };

    for (const auto& c : cases)
    {
        Doc d (c.text);
        EXPECT_EQ (ScriptTextScan::getCurrentNamespace (d.at (c.line, c.column)), c.name) << c.text << " @" << c.line << ":" << c.column;
    }

    // The pattern against Python's re on the namespace lines.
    const juce::StringArray lines { "namespace Foo", "namespace  Foo{", "namespace\tA.B {", "namespace", "namespace {", "namespaceX y" };

    // The table above has been checked by now, so without python3 only the comparison of the
    // pattern is left out.
    if (! quor::test::isProgramAvailable ({ "python3", "--version" }))
        GTEST_SKIP() << "needs python3";

    juce::String out;
    const juce::String script = "import re, sys\n"
                                "for line in sys.argv[1:]:\n"
                                "    m = re.search(r'namespace\\s+(\\S*)', line)\n"
                                "    print('<none>' if m is None else '[' + m.group(1) + ']')\n";
    juce::StringArray args { "python3", "-c", script };
    args.addArray (lines);
    ASSERT_EQ (quor::test::runProgram (args, &out), 0) << out;
    // Python ends its last line with a line break, which would add an empty entry here if it were
    // not trimmed. The sizes have to agree before the loop uses one index for both lists.
    const auto expected = juce::StringArray::fromLines (out.trimEnd());
    ASSERT_EQ (expected.size(), lines.size());

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto ours = quor::RegexFunctions::getFirstMatch ("namespace\\s+(\\S*)", lines[i]);
        // Entry 1 is the captured group; a result with fewer than two entries is treated as no
        // match.
        EXPECT_EQ (ours.size() > 1 ? "[" + ours[1] + "]" : juce::String ("<none>"), expected[i]) << lines[i];
    }
}

TEST (ScriptTextScan, BraceDeltasIndentsAndBlockIndentation)
{
    struct Case { const char* line; int delta; };
    // Only braces outside strings and comments count, so "{ { }" is 2 - 1 = 1. Several rows end
    // inside an open comment or string, the last one directly after a backslash, where a scan that
    // skips the escaped character must still stop at the end of the text.
    const Case cases[] = {
        { "if (s == \"{\") {", 1 }, { "// {", 0 }, { "x(); // }", 0 }, { "{ { }", 1 }, { "}", -1 },
        { "var s = \"a\\\"{\"; {", 1 },  // an escaped quote stays in the string
        { "/* { */ {", 1 }, { "a /* { ", 0 }, { "'}' + \"{\"", 0 }, { "\"unclosed {", 0 }, { "x = \"\\", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScriptTextScan::getBraceDelta (c.line), c.delta) << c.line;

    // The line break is not part of the indent, even on a line that holds nothing else.
    EXPECT_EQ (ScriptTextScan::getLeadingWhitespace ("\t  x\r\n"), "\t  ");
    EXPECT_EQ (ScriptTextScan::getLeadingWhitespace ("\r\n"), "");

    juce::String block, next;
    Doc d ("\tfunction f() {\n\n");
    // The block's indent is that of the line with the open brace, one tab, and the next line's
    // indent adds the unit passed in, giving two tabs.
    EXPECT_TRUE (ScriptTextScan::findBlockIndentation (d.at (1, 0), "\t", block, next));
    EXPECT_EQ (block, "\t");
    EXPECT_EQ (next, "\t\t");

    // Below a non-empty line of the block: its indent.
    Doc d2 ("{\n    a();\n\n");
    // The dash shows whether an output gets written. Here both are: the next indent is the four
    // spaces of the a() line, not the block's indent plus the tab passed in.
    block = next = "-";
    EXPECT_TRUE (ScriptTextScan::findBlockIndentation (d2.at (2, 0), "\t", block, next));
    EXPECT_EQ (block, "");
    EXPECT_EQ (next, "    ");

    // No opening line: false, the nearest indent kept.
    Doc d3 ("  a();\n}\n");
    // On failure the block's indent keeps its dash, while the next indent becomes that of the "}"
    // line just above, which is empty.
    block = next = "-";
    EXPECT_FALSE (ScriptTextScan::findBlockIndentation (d3.at (2, 0), "\t", block, next));
    EXPECT_EQ (block, "-");
    EXPECT_EQ (next, "");
}

TEST (ScriptTextScan, JsonBlocksAndTheSelectionAfterAnInsert)
{
    Doc both ("x;\n// [JSON data]\n{\"a\": 1}\n// [/JSON data]\ny;");
    // The range takes in both marker lines, not just the JSON between them.
    const auto r = ScriptTextScan::findJsonBlock (both.code, "data");
    EXPECT_EQ (both.code.getAllContent().substring (r.getStart(), r.getEnd()), "// [JSON data]\n{\"a\": 1}\n// [/JSON data]");
    EXPECT_EQ (ScriptTextScan::findJsonBlock (both.code, "other"), juce::Range<int>());

    Doc startOnly ("// [JSON data]\n{}");
    EXPECT_EQ (ScriptTextScan::findJsonBlock (startOnly.code, "data"), juce::Range<int>());
    Doc reversed ("x// [/JSON d]\n// [JSON d]");
    // With the markers in the wrong order the result is empty but sits at the opening marker: the
    // first line has 13 characters and a line break, so that marker starts at 14. A missing marker
    // gives the default range at 0 instead.
    EXPECT_EQ (ScriptTextScan::findJsonBlock (reversed.code, "d"), juce::Range<int>::emptyRange (14));

    struct Case { const char* text; int line, column; const char* selected; bool empty; };
    // The last pair of parentheses before the caret decides: "f(a)(b)" selects b. In the first row
    // the caret at 24 follows the closing parenthesis, and the selection runs from 14 to 23.
    const Case cases[] = {
        { "Synth.getNote(int index)", 0, 24, "int index", false },
        { "Synth.getNote()", 0, 15, "", true },
        { "x", 0, 1, "", true },
        { "f(a)(b)", 0, 7, "b", false },
    };

    for (const auto& c : cases)
    {
        Doc d (c.text);
        const auto range = ScriptTextScan::getRangeToSelectAfterInsert (d.at (c.line, c.column));
        EXPECT_EQ (d.code.getAllContent().substring (range.getStart(), range.getEnd()), c.selected) << c.text;
        EXPECT_EQ (range.isEmpty(), c.empty) << c.text;
    }

    // An inserted function body: the caret after the tab of its empty line.
    Doc body ("function f()\n{\n\t\n}");
    // The caret starts before the closing brace at offset 17 and has to end at 16: 13 characters
    // for the first line, 2 for the brace line, 1 for the tab.
    const auto inBody = ScriptTextScan::getRangeToSelectAfterInsert (body.at (3, 0));
    EXPECT_TRUE (inBody.isEmpty());
    EXPECT_EQ (inBody.getStart(), juce::CodeDocument::Position (body.code, 2, 1).getPosition());
}

TEST (ScriptTextScan, HostileTextFinishes)
{
    // Just over a million token characters with the caret near the middle, so the search has to
    // cover a long way in both directions and still stop at the line break.
    const auto longLine = juce::String::repeatedString ("a", 1 << 20);
    Doc d (longLine + "\n\"unbalanced ((( [[[ {{{ \\");
    juce::CodeDocument::Position s (d.code, 0), e (d.code, 0);
    ScriptTextScan::getTokenRange (d.at (0, 500000), s, e);
    EXPECT_EQ (e.getPosition() - s.getPosition(), 1 << 20);
    // The quote that opens this line is never closed, so its braces are string text and count for
    // nothing.
    EXPECT_EQ (ScriptTextScan::getBraceDelta (d.code.getLine (1)), 0);
    EXPECT_EQ (ScriptTextScan::getCurrentNamespace (d.at (1, 3)), "");

    juce::String deep = "namespace N\n";

    for (int i = 0; i < 10000; ++i)
        deep << "{";

    Doc nested (deep + "\nx");
    // Ten thousand braces are open at this point and none is closed, so the caret is still inside
    // N.
    EXPECT_EQ (ScriptTextScan::getCurrentNamespace (nested.at (2, 0)), "N");
    juce::String block, next;
    EXPECT_TRUE (ScriptTextScan::findBlockIndentation (nested.at (2, 0), "\t", block, next));
    // At the very start of the document there is nothing before the caret to select.
    EXPECT_TRUE (ScriptTextScan::getRangeToSelectAfterInsert (nested.at (0, 0)).isEmpty());
}

} // namespace script_text_scan_tests
