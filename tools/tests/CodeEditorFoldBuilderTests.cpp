#include "test_support/quor_test/ExternalProgram.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"
#include "tools/code_editor/FoldRangeBuilders.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{
/** Every range as "start-end" (inclusive lines) with its children in brackets. */
juce::String describe (const FoldableLineRange::List& ranges)
{
    juce::StringArray parts;

    for (auto* r : ranges)
    {
        auto s = juce::String (r->start.getLineNumber()) + "-" + juce::String (r->end.getLineNumber());

        if (! r->children.isEmpty())
            s << "[" << describe (r->children) << "]";

        parts.add (s);
    }

    return parts.joinIntoString (" ");
}

juce::String defaultFolds (const juce::String& text, bool hash = false)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    return describe (FoldRangeBuilders::createDefaultFoldRanges (doc, hash));
}

/** Every range as "start-end" in document order, flattened; with the parent's start line. */
void flatten (const FoldableLineRange::List& ranges, juce::StringArray& out)
{
    for (auto* r : ranges)
    {
        auto* parent = r->parent.get();
        out.add (juce::String (r->start.getLineNumber()) + "-" + juce::String (r->end.getLineNumber()) + " in "
                 + (parent != nullptr ? juce::String (parent->start.getLineNumber()) : juce::String ("top")));
        flatten (r->children, out);
    }
}

juce::StringArray runPython (const juce::String& script, const juce::File& input)
{
    auto folder = input.getParentDirectory();
    auto scriptFile = folder.getChildFile ("check.py");
    scriptFile.replaceWithText (script);
    juce::String output;
    const auto rc = quor::test::runProgram ({ "python3", scriptFile.getFullPathName(), input.getFullPathName() }, &output);
    EXPECT_EQ (rc, 0) << output;
    juce::StringArray lines;
    lines.addLines (output.trim());
    lines.removeEmptyStrings();
    lines.sort (false);
    return lines;
}
} // namespace

TEST (CodeEditorFoldBuilders, BracesStringsAndComments)
{
    struct Case
    {
        const char* text;
        bool hash;
        const char* folds;
    };

    const Case cases[] = {
        // A brace alone on its line starts on the line before.
        { "void f()\n{\n  x;\n}\n", false, "0-3" },
        { "void f() {\n  x;\n}\n", false, "0-2" },
        // A three-line string inside a brace range.
        { "f() {\n  s = \"a\nb\nc\";\n}\n", false, "0-4[1-3]" },
        // One-line block comments give no range, two-line ones do.
        { "/* one */\n/* two\nlines */\n", false, "1-2" },
        // "#": a line comment when the language says so, else it acts as "/".
        { "# {\nx\n", true, "" },
        { "#/ {\nx\n", false, "" },
        { "#* a\nb */\n", false, "0-1" },
        { "# {\n}\n", false, "0-1" },
        // A "{" inside a line comment or a string opens nothing.
        { "// {\nx\n\"{\"\n", false, "" },
        // Unbalanced "}" at top level does nothing; a never-closed "{" keeps its one line.
        { "}\n}\na {\n", false, "2-2" },
        { "a {\n b {\n }\n", false, "0-0[1-2]" },
        // Nested ranges and siblings.
        { "a {\n b {\n }\n c {\n }\n}\n", false, "0-5[1-2 3-4]" },
        // A brace after white space that crossed a line break.
        { "a\n{\n\n{\nx\n}\n}\n", false, "0-6[2-5]" },
        // An unclosed quote runs to the end: nothing after it opens.
        { "a {\n\"open\n{\n}\n", false, "0-0[1-3]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (defaultFolds (c.text, c.hash), juce::String (c.folds)) << juce::String (c.text).replace ("\n", "\\n");
}

TEST (CodeEditorFoldBuilders, HostileTextsStayLinear)
{
    const auto deep = juce::String::repeatedString ("{\n", 10000) + juce::String::repeatedString ("}\n", 10000);
    juce::CodeDocument doc;
    doc.replaceAllContent (deep);
    auto ranges = FoldRangeBuilders::createDefaultFoldRanges (doc, false);
    ASSERT_EQ (ranges.size(), 1);
    int depth = 0;

    for (FoldableLineRange* r = ranges[0].get(); r != nullptr; r = r->children.isEmpty() ? nullptr : r->children[0].get())
        ++depth;

    EXPECT_EQ (depth, 10000);
    EXPECT_EQ (ranges[0]->end.getLineNumber(), 19999);

    for (const auto& text : { juce::String::repeatedString ("\"", 1 << 20), juce::String::repeatedString ("x", 1 << 20) + "{",
                              juce::String::repeatedString ("</a><a/>'\"<", 100000), juce::String::repeatedString ("#\n```\n", 50000) })
    {
        doc.replaceAllContent (text);
        juce::ignoreUnused (FoldRangeBuilders::createDefaultFoldRanges (doc, true), FoldRangeBuilders::createXmlFoldRanges (doc),
                            FoldRangeBuilders::createMarkdownFoldRanges (doc));
    }

    // Ten thousand nested elements: matched in one pass.
    doc.replaceAllContent (juce::String::repeatedString ("<a>\n", 10000) + juce::String::repeatedString ("</a>\n", 10000));
    auto xml = FoldRangeBuilders::createXmlFoldRanges (doc);
    ASSERT_EQ (xml.size(), 1);
    EXPECT_EQ (xml[0]->end.getLineNumber(), 19999);
}

TEST (CodeEditorFoldBuilders, MarkdownTable)
{
    auto md = [] (const char* text)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (text);
        return describe (FoldRangeBuilders::createMarkdownFoldRanges (doc));
    };

    EXPECT_EQ (md ("# A\n1\n2\n3\n4\n## B\n6\n7\n8\n9"), "0-9[5-9]");
    EXPECT_EQ (md ("# A\n1\n2\n3\n4\n5\n6\n7\n# C\n9"), "0-7 8-9");
    EXPECT_EQ (md ("# A\n1\n2\n```\n# not a heading\n5\n```\n7"), "0-7[3-6]");
    EXPECT_EQ (md ("#### deep\n1\n2"), "");
    EXPECT_EQ (md ("## A\n# B\n2"), "0-0 1-2");
    EXPECT_EQ (md ("# A\n## B\n### C\n## D\n4"), "0-4[1-2[2-2] 3-4]");
}

TEST (CodeEditorFoldBuilders, MarkdownHeadingsAndFencesAgreeWithCmark)
{
    const juce::String text = "# Title\n\nIntro\n\n## First\n\ntext\n\n```\n# inside\ncode\n```\n\n### Deep\n\nmore\n\n#### Small\n\n"
                              "## Second\n\nx\n\n# Other\n\n## Last\n\ny\n";
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    juce::StringArray ours;
    flatten (FoldRangeBuilders::createMarkdownFoldRanges (doc), ours);
    ours.sort (false);

    const auto folder = quor::test::createUniqueTemporaryFolder ("markdown-folds");
    const auto input = folder.getChildFile ("doc.md");
    input.replaceWithText (text);

    // cmark's headings (level, line) and fenced blocks (line span); the expected ranges follow
    // from them: a heading of level 1-3 runs to the line before the next heading of its level
    // or higher (or the last line) inside the nearest enclosing heading of a higher level, a
    // fence spans its own lines inside the heading it stands under.
    const juce::String script = R"(
import subprocess, sys, xml.etree.ElementTree as ET
src = open(sys.argv[1]).read()
last = len(src.split("\n")) - 1
out = subprocess.run(["cmark", "--to", "xml", "--sourcepos", sys.argv[1]], capture_output=True, text=True, check=True).stdout
root = ET.fromstring(out)
ns = "{http://commonmark.org/xml/1.0}"
items = []
for e in root:
    start, end = [int(p.split(":")[0]) - 1 for p in e.get("sourcepos").split("-")]
    if e.tag == ns + "heading":
        items.append(("h", int(e.get("level")), start, end))
    elif e.tag == ns + "code_block":
        items.append(("f", 9000, start, end))
stack = []
for i, (kind, level, start, end) in enumerate(items):
    if kind == "h" and level > 3:
        continue
    if kind == "h":
        stop = last
        for k, l, s, e in items[i + 1:]:
            if k == "h" and l <= level:
                stop = s - 1
                break
        while stack and stack[-1][0] >= level:
            stack.pop()
        parent = str(stack[-1][1]) if stack else "top"
        print("%d-%d in %s" % (start, stop, parent))
        stack.append((level, start))
    else:
        parent = str(stack[-1][1]) if stack else "top"
        print("%d-%d in %s" % (start, end, parent))
)";

    EXPECT_EQ (ours, runPython (script, input));
    EXPECT_EQ (ours.size(), 7);
    folder.deleteRecursively();
}

TEST (CodeEditorFoldBuilders, XmlTableAndElementSpansAgreeWithExpat)
{
    auto xmlFolds = [] (const char* text)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (text);
        return describe (FoldRangeBuilders::createXmlFoldRanges (doc));
    };

    EXPECT_EQ (xmlFolds ("<?xml version=\"1.0\"?>\n<a>\n <b>\n </b>\n</a>\n"), "1-4[2-3]");
    EXPECT_EQ (xmlFolds ("<root>\n<x/>\n<c a=\"1\"\n   b=\"2\"/>\n<d/>\n</root>\n"), "0-5[2-3]");
    EXPECT_EQ (xmlFolds ("<a>\n<b attr=\"</a>\">\n</b>\n</a>\n"), "0-3[1-2]");
    EXPECT_EQ (xmlFolds ("<a>\n<a>\n</a>\n</a>\n"), "0-3[1-2]");
    EXPECT_EQ (xmlFolds ("<open>\n<never>\n"), "");

    const juce::String text = "<?xml version=\"1.0\"?>\n<Processor Type=\"SynthChain\" ID=\"Master\">\n  <EditorStates a=\"1\"/>\n"
                              "  <ChildProcessors>\n    <Processor Type=\"Gain\"\n               ID=\"g\">\n      <Item/>\n"
                              "    </Processor>\n    <Processor Type=\"X\" ID=\"y\"></Processor>\n  </ChildProcessors>\n"
                              "  <Routing>\n    <Matrix\n      n=\"2\"/>\n  </Routing>\n</Processor>\n";
    juce::CodeDocument doc;
    doc.replaceAllContent (text);

    // Element spans of several lines from expat: start-tag line to end-tag line.
    juce::StringArray ours;
    {
        juce::StringArray flat;
        flatten (FoldRangeBuilders::createXmlFoldRanges (doc), flat);

        for (auto& f : flat)
        {
            const auto span = f.upToFirstOccurrenceOf (" in", false, false);

            if (span.upToFirstOccurrenceOf ("-", false, false) != span.fromFirstOccurrenceOf ("-", false, false))
                ours.add (span);
        }

        ours.sort (false);
    }

    const auto folder = quor::test::createUniqueTemporaryFolder ("xml-folds");
    const auto input = folder.getChildFile ("doc.xml");
    input.replaceWithText (text);

    const juce::String script = R"(
import sys, xml.parsers.expat
p = xml.parsers.expat.ParserCreate()
starts = []
def start(name, attrs):
    starts.append(p.CurrentLineNumber - 1)
def end(name):
    s = starts.pop()
    e = p.CurrentLineNumber - 1
    if e > s:
        print("%d-%d" % (s, e))
p.StartElementHandler = start
p.EndElementHandler = end
src = open(sys.argv[1], "rb").read()
p.Parse(src, True)
)";

    auto expat = runPython (script, input);
    // A self-closing tag over lines 11-12 folds to the line before the next tag: the same
    // span here, as expat ends an empty element after its "/>".
    EXPECT_EQ (ours, expat);
    EXPECT_EQ (ours.size(), 5);
    folder.deleteRecursively();
}

TEST (CodeEditorFoldBuilders, Labels)
{
    struct Case
    {
        const char* in;
        const char* out;
    };

    const Case xml[] = {
        { "<Processor Type=\"Gain\" ID=\"Out\">", "<Processor (Out)>" },
        { "  <Processor Type=\"Gain\" ID=\"Out\">  ", "<Processor (Out)>" },
        { "<Item name=\"n\" file=\"f\">", "<Item (n)>" },
        { "<Image FileName=\"a.png\" ID=\"x\"/>", "<Image (a.png)>" },
        { "<Plain a=\"1\">", "<Plain>" },
        { "not a tag", "not a tag" },
        { "<a attr=\"open>", "<a attr=\"open>" },
    };

    for (const auto& c : xml)
    {
        juce::String t (c.in);
        FoldRangeBuilders::makeXmlTagLabel (t);
        EXPECT_EQ (t, juce::String (c.out)) << c.in;
    }

    juce::String heading ("###  Section title  ");
    FoldRangeBuilders::makeMarkdownHeadingLabel (heading);
    EXPECT_EQ (heading, "Section title");

    std::unique_ptr<juce::CodeTokeniser> tokeniser (FoldRangeBuilders::createXmlTokeniser());
    EXPECT_NE (dynamic_cast<juce::XmlTokeniser*> (tokeniser.get()), nullptr);
}

} // namespace mcl
