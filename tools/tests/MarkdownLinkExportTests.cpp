#include "PythonHtmlAnchors.h"
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownElement.h"
#include "tools/markdown/MarkdownLayout.h"
#include "tools/markdown/MarkdownTextElements.h"

#include <gtest/gtest.h>

// Every link of a page keeps its own target in the exported HTML, whatever its neighbours:
// a link without text, two links side by side (which juce::AttributedString merges into one
// run) and links in lists, quotes, headlines and table cells. The exported pages are read
// back with Python's html.parser.

namespace markdown_link_export_tests_testfile
{
using quor::test::pythonAnchorsOf;

struct Case
{
    const char* markdown;
    std::initializer_list<const char*> anchors;   // "target text" in source order
};

TEST (MarkdownLinkExport, EveryLinkKeepsItsOwnTarget)
{
    if (! quor::test::pythonProgram().existsAsFile())
        GTEST_SKIP() << "python3 is not installed";

    const Case cases[] = {
        { "[](https://e.com/1) then [b](https://e.com/2) and [c](https://e.com/3)",
          { "https://e.com/1", "https://e.com/2 b", "https://e.com/3 c" } },
        { "[a](https://e.com/1)[b](https://e.com/2)",
          { "https://e.com/1 a", "https://e.com/2 b" } },
        { "[a](https://e.com/1)[](https://e.com/2)[c](https://e.com/3) end",
          { "https://e.com/1 a", "https://e.com/2", "https://e.com/3 c" } },
        { "- [x](https://e.com/1)[y](https://e.com/2)\n- [](https://e.com/3) z [w](https://e.com/4)\n",
          { "https://e.com/1 x", "https://e.com/2 y", "https://e.com/3", "https://e.com/4 w" } },
        { "1. [a](https://e.com/1)[](https://e.com/2)\n2. [c](https://e.com/3)\n",
          { "https://e.com/1 a", "https://e.com/2", "https://e.com/3 c" } },
        { "> [q](https://e.com/1)[r](https://e.com/2)",
          { "https://e.com/1 q", "https://e.com/2 r" } },
        { "# Head [a](https://e.com/1)[b](https://e.com/2)",
          { "https://e.com/1 a", "https://e.com/2 b" } },
        { "| h | i |\n|---|---|\n| [a](https://e.com/1)[b](https://e.com/2) | [](https://e.com/3) |\n",
          { "https://e.com/1 a", "https://e.com/2 b", "https://e.com/3" } },
        { "**bold [a](https://e.com/1)** `code` [b](https://e.com/2)[`c`](https://e.com/3)",
          { "https://e.com/1 a", "https://e.com/2 b", "https://e.com/3 c" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.markdown);
        quor::Markdown2HtmlConverter converter (nullptr, c.markdown);
        ASSERT_TRUE (converter.getParseResult().wasOk());

        juce::StringArray expected;

        for (auto* a : c.anchors)
            expected.add (a);

        EXPECT_EQ (pythonAnchorsOf (converter.generateHtml()).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    }
}

TEST (MarkdownLinkExport, PlaceholdersAreReplacedInOnePass)
{
    // The replacement keeps the old rules: only "{LINKn}" with n in plain decimal and a link n
    // is replaced, everywhere in the element's HTML (code blocks copy their code unescaped).
    quor::Markdown2HtmlConverter converter (nullptr, "```\n{LINK0} {LINK1} {LINK01} {LINK} {LINK0\n```\n");
    ASSERT_EQ (converter.getElements().size(), 1);
    EXPECT_TRUE (converter.getElements()[0]->getLinks().isEmpty());
    EXPECT_TRUE (converter.generateHtml().contains ("{LINK0} {LINK1} {LINK01} {LINK} {LINK0"));

    quor::Markdown2HtmlConverter links (nullptr, "[a](https://e.com/a) [b](https://e.com/b)");
    const auto html = links.generateHtml();
    EXPECT_TRUE (html.contains ("href=\"https://e.com/a\"")) << html;
    EXPECT_TRUE (html.contains ("href=\"https://e.com/b\"")) << html;
    EXPECT_FALSE (html.contains ("{LINK")) << html;
}

TEST (MarkdownLinkExport, AdjacentLinksGetAnAreaEach)
{
    // Clicks find links by their areas: two links side by side are one run of the styled text,
    // and each must still get the area of its own characters.
    quor::MarkdownParser parser ("[first](https://e.com/1)[second](https://e.com/2)[](https://e.com/3)");
    parser.parse();
    ASSERT_EQ (parser.getElements().size(), 1);

    auto* block = dynamic_cast<quor::MarkdownParser::TextBlock*> (parser.getElements()[0]);
    ASSERT_NE (block, nullptr);
    block->getHeightForWidth (600.0f);

    const auto& links = block->getLinks();
    ASSERT_EQ (links.size(), 3);
    EXPECT_FALSE (links[0].area.isEmpty());
    EXPECT_FALSE (links[1].area.isEmpty());
    EXPECT_LE (links[0].area.getRight(), links[1].area.getX() + 4.0f);   // the boxes reach 2 px past their glyphs
    EXPECT_GT (links[1].area.getWidth(), links[0].area.getWidth());       // "second" is wider than "first"
    EXPECT_TRUE (links[2].area.isEmpty());
}

} // namespace markdown_link_export_tests_testfile
