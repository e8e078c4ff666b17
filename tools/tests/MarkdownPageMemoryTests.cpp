#include "quor_test/MemoryLimit.h"
#include "tools/markdown/MarkdownRenderer.h"
#include "tools/markdown/MarkdownTextElements.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Pages of hundreds of thousands of short blocks and list items, parsed and laid out in a
// forked copy of the test whose address space may grow by 400 MB: a laid-out block or item
// keeps only its text, its glyphs and a few numbers. A page past the bound of blocks per page
// is refused with a message that names the bound, within the same memory.

namespace markdown_page_memory_tests
{
using quor::MarkdownParser;
using quor::MarkdownRenderer;

constexpr std::size_t pageBudget = (std::size_t) 400 * 1024 * 1024;

juce::String repeated (const char* line, int count)
{
    juce::MemoryOutputStream out;
    out.preallocate ((size_t) count * std::strlen (line) + 1);

    for (int i = 0; i < count; ++i)
        out << line;

    return out.toString();
}

/** The blocks and list items the page was parsed into. */
int countBlocks (const MarkdownParser& parser)
{
    int n = 0;

    for (auto* e : parser.getElements())
    {
        if (auto* list = dynamic_cast<const MarkdownParser::BulletPointList*> (e))
            n += list->getItems().size();
        else
            ++n;
    }

    return n;
}

void fail (const juce::String& what)
{
    throw std::runtime_error (what.toStdString());
}

/** Parses and lays out the page, throwing when the parse fails or leaves out blocks. */
void parseAndLayOut (const juce::String& page, int expectedBlocks)
{
    MarkdownRenderer renderer (page);
    renderer.parse();

    if (renderer.getParseResult().failed())
        fail (renderer.getParseResult().getErrorMessage());

    if (countBlocks (renderer) != expectedBlocks)
        fail ("blocks: " + juce::String (countBlocks (renderer)));

    // Every block is at least ten points high: a layout that skipped them would not be.
    if (! (renderer.getHeightForWidth (800.0f) > (float) expectedBlocks * 10.0f))
        fail ("height");
}

/** Parses the page, throwing unless it is refused whole with the message. */
void expectRefusal (const juce::String& page, const juce::String& message)
{
    MarkdownRenderer renderer (page);
    renderer.parse();

    if (! renderer.getParseResult().getErrorMessage().contains (message))
        fail ("result: " + renderer.getParseResult().getErrorMessage());

    if (! renderer.getElements().isEmpty())
        fail ("elements kept");

    renderer.getHeightForWidth (800.0f);
}

juce::String boundMessage (int bound, const char* what)
{
    return "more than " + juce::String (bound) + " " + what + ": split it into smaller pages";
}

struct Kind
{
    const char* line;
    const char* what;
    int bound;             ///< the most of them a page may have
    const char* boundName; ///< as the refusal names it
};

const Kind kinds[] = {
    { "- x\n", "bullet items", MarkdownParser::maxBlocksPerPage, "blocks and list items" },
    { "1. x\n", "numbered items", MarkdownParser::maxBlocksPerPage, "blocks and list items" },
    { "x\n\n", "paragraphs", MarkdownParser::maxBlocksPerPage, "blocks and list items" },
    { "# h\n", "headlines", MarkdownParser::maxBlocksPerPage, "blocks and list items" },
    { "> q\n", "quotes", MarkdownParser::maxBlocksPerPage, "blocks and list items" },
    { "***\n", "rulers", MarkdownParser::maxBlocksPerPage, "blocks and list items" },
    { "- [a link](/page) x\n", "bullet items with a link", MarkdownParser::maxLinksPerPage, "links" },
    { "[a link](/page) x\n\n", "paragraphs with a link", MarkdownParser::maxLinksPerPage, "links" },
    { "```\na\n```\n", "code blocks", MarkdownParser::maxComponentBlocksPerPage, "code blocks, images and buttons" },
    { "![i](/i.png)\n", "images", MarkdownParser::maxComponentBlocksPerPage, "code blocks, images and buttons" },
    { "$[b](/x)\n", "buttons", MarkdownParser::maxComponentBlocksPerPage, "code blocks, images and buttons" },
};

// 400,000 short blocks of a kind whose bound allows them parse and lay out; of the kinds with
// a smaller bound (links, components), a page at the bound does.
TEST (MarkdownPageMemory, FourHundredThousandBlocksOrAPageAtItsBoundParseAndLayOutWithin400MB)
{
    if (! quor::test::canLimitMemory())
        GTEST_SKIP() << "no memory limit in this build (sanitizers)";

    ASSERT_GE (MarkdownParser::maxBlocksPerPage, 400000);

    for (const auto& kind : kinds)
    {
        const auto count = juce::jmin (400000, kind.bound);
        const auto page = repeated (kind.line, count);
        EXPECT_TRUE (quor::test::runsWithinMemory (pageBudget, [&page, count] { parseAndLayOut (page, count); }))
            << kind.what << " x " << count;
    }
}

// 400,000 of a kind with a smaller bound, and a million of every kind, are refused whole with
// a message that names the bound, within the same memory.
TEST (MarkdownPageMemory, PagesPastABoundAreRefusedWithTheBoundWithin400MB)
{
    if (! quor::test::canLimitMemory())
        GTEST_SKIP() << "no memory limit in this build (sanitizers)";

    ASSERT_LT (MarkdownParser::maxBlocksPerPage, 1000000);

    for (const auto& kind : kinds)
    {
        for (const auto count : { 400000, 1000000 })
        {
            if (count <= kind.bound)
                continue;

            const auto page = repeated (kind.line, count);
            const auto message = boundMessage (kind.bound, kind.boundName);
            EXPECT_TRUE (quor::test::runsWithinMemory (pageBudget, [&page, &message] { expectRefusal (page, message); }))
                << kind.what << " x " << count;
        }
    }
}

} // namespace markdown_page_memory_tests
