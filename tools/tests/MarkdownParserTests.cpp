/*
 * Feeds short Markdown texts to the parser and compares the resulting elements, plain text,
 * styles, links and error messages with literal expectations. Tables of cases run through Parsed,
 * which sets the footer option, parses, and then exposes the elements by index. The registry tests
 * plug in a provider and a resolver of their own to observe order, ownership and how a followed
 * link replaces the page. The last tests drive the parser directly with very large pages and check
 * the bound on blocks, the time taken and that text is kept.
 */
#include "tools/markdown/MarkdownCodeBlock.h"
#include "tools/markdown/MarkdownContentFooter.h"
#include "tools/markdown/MarkdownImageElement.h"
#include "tools/markdown/MarkdownLinkResolver.h"
#include "tools/markdown/MarkdownTable.h"
#include "tools/markdown/MarkdownTextElements.h"

#include <gtest/gtest.h>

#include "quor_test/ThreadCpuTime.h"

namespace quor
{
namespace
{
// Holds a parser that has already parsed its text, so a test can go straight to the results. The
// pointers it hands out belong to the parser and are to be fetched again after a new text is set.
struct Parsed
{
    // The parser starts on an empty string because the footer option has to be in place before the
    // text is parsed, and setNewText parses at once.
    explicit Parsed (const juce::String& text, bool footer = false) : parser (juce::String())
    {
        parser.setCreateFooter (footer);
        parser.setNewText (text);
    }

    int size() const { return parser.getElements().size(); }
    MarkdownParser::Element* operator[] (int i) const { return parser.getElements()[i]; }
    juce::String kind (int i) const { return parser.getElements()[i]->getKindName(); }
    juce::String text (int i) const { return parser.getElements()[i]->getPlainText(); }
    juce::String error() const { return parser.getParseResult().getErrorMessage(); }

    MarkdownParser parser;
};

// Checks the element kind and the plain text together, since a wrong split between blocks can
// leave the joined text looking right.
TEST (MarkdownParser, BlocksAreRecognisedByTheirFirstCharacter)
{
    // The two arrays run in parallel: entry i of each describes element i, so they need the same
    // length.
    struct Case { const char* text; juce::StringArray kinds; juce::StringArray texts; };

    // A lone line end joins two lines without a blank ("Helloworld"), while two blanks become a
    // line break, even in mid-line. In "-- x" the first dash is the list marker and "- x" the
    // item's text, which the list writes out as "- - x". A '|' ends a list item, so " b" becomes a
    // paragraph of its own, whereas inside a paragraph the '|' is dropped.
    const Case cases[] = {
        { "", {}, {} },
        { "Hello\nworld", { "TextBlock" }, { "Helloworld" } },
        { "Hello  \nworld", { "TextBlock" }, { "Hello\nworld" } },
        { "a  b", { "TextBlock" }, { "a\nb" } },
        { "-- x", { "BulletPointList" }, { "- - x\n" } },
        { "a\n\n---x\nafter", { "TextBlock", "HorizontalRuler", "TextBlock" }, { "a", "", "after" } },
        { "a\n`b`\n$c", { "TextBlock" }, { "ab$c" } },
        { "##### Title", { "Headline" }, { "Title" } },
        { "#\nTitle", { "Headline" }, { "Title" } },
        { "1. a\n2. b\nc", { "EnumerationList" }, { "1. a\n2. bc\n" } },
        { "1. a\n- b", { "EnumerationList", "BulletPointList" }, { "1. a\n", "- b\n" } },
        { "> quote\n> two", { "Comment", "Comment" }, { "quote", "two" } },
        { "- a | b", { "BulletPointList", "TextBlock" }, { "- a \n", " b" } },
        { "a | b", { "TextBlock" }, { "a  b" } },
        { "[a] b", { "TextBlock" }, { "[a] b" } },
        { "[button: Go](x)", { "TextBlock" }, { "Go" } },
        { "$[Open](page)", { "ActionButton" }, { "Open" } },
        { "***\n___\n", { "HorizontalRuler", "HorizontalRuler" }, { "", "" } },
        { "*a* text", { "TextBlock" }, { "a text" } },
        { "0 is no list", { "TextBlock" }, { "0 is no list" } },
    };

    for (const auto& c : cases)
    {
        Parsed p (c.text);
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (p.parser.getParseResult().wasOk()) << p.error();
        // Has to stop the test on a mismatch, as the loop below indexes both expectation arrays by
        // the parser's element count.
        ASSERT_EQ (p.size(), c.kinds.size());

        for (int i = 0; i < p.size(); ++i)
        {
            EXPECT_EQ (p.kind (i), c.kinds[i]);
            EXPECT_EQ (p.text (i), c.texts[i]);
        }
    }
}

// A failed parse reports its message and leaves the elements completed before the faulty block, so
// the count tells how far it got.
TEST (MarkdownParser, ErrorsStopTheParseAndKeepEarlierElements)
{
    struct Case { const char* text; const char* error; int elementsKept; };

    const Case cases[] = {
        { "---\nkeywords: a\n- \n---\n", "Error at YAML Header parsing: no value", 0 },
        { "---\n- x\n---\n", "Error at YAML Header parsing: no item for list", 0 },
        { "para\n\n```cpp\nint a;", "end tag ``` missing", 1 },
        { "| a |\n", "Table lines needed", 0 },
        { "| a |\n|---|\n", "No table rows defined", 0 },
        { "| a |\n|-x-|\n| 1 |", "Table lines illegal text: -x-", 0 },
        { "$x", "Line 1 - Error at '': Expected: [, Actual: x", 0 },
        { "text\n\n![a] b", "Line 3 - Error at 'b': Expected: (, Actual:  ", 1 },
        // The block forms of a link (an image, an image in a headline or a table cell, a
        // button) end where their line ends: one left open is refused at its line, and its
        // address never takes the page's later text.
        { "one\n\n![img](x.png\n\nnext para", "Line 3 - Error at '\n\nnext para': Expected: ), Actual: the line's end", 1 },
        { "![img\n](x.png)", "Line 1 - Error at '\n](x.png)': Expected: ], Actual: the line's end", 0 },
        { "$[Go](here\n\nnext para", "Line 1 - Error at '\n\nnext para': Expected: ), Actual: the line's end", 0 },
        { "$[Go](here", "Line 1 - Error at '': Expected: ), Actual: the text's end", 0 },
        { "# ![img](x.png Title\n\nnext", "Line 1 - Error at '\n\nnext': Expected: ), Actual: the line's end", 0 },
        { "| a | b |\n|---|---|\n| ![i](x | y |\n\nafter", "Line 3 - Error at '\n\nafter': Expected: ), Actual: the line's end", 0 },
    };

    for (const auto& c : cases)
    {
        Parsed p (c.text);
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (p.parser.getParseResult().failed());
        // Compares the whole message, so a change of wording, line number or quoted context in the
        // parser has to be made here too.
        EXPECT_EQ (p.error(), juce::String (c.error));
        EXPECT_EQ (p.size(), c.elementsKept);
    }
}

TEST (MarkdownParser, ALinkLeftOpenKeepsEveryCharacterAsText)
{
    // A link whose ']' or ')' does not come on its own line is no link: its '[' is a plain
    // character and the text after it, the following paragraphs included, is read as usual.
    struct Case { const char* text; juce::StringArray texts; };

    // A single line end inside the abandoned link is joined like any other, so "(c" and "d)" come
    // out as "(cd)". In the fifth case [z](w) closes on its line and shows just "z", while the
    // bracket after it stays a character. The last case has the brackets inside code, where they
    // are plain text.
    const Case cases[] = {
        { "hello [x](abc def\n\nnext [y](z", { "hello [x](abc def", "next [y](z" } },
        { "x [abc\n\nnext para", { "x [abc", "next para" } },
        { "a [b](c\nd) e", { "a [b](cd) e" } },
        { "a [b\nc](d) e", { "a [bc](d) e" } },
        { "[x] and *[y]* then [z](w) [", { "[x] and [y] then z [" } },
        { "a ![i](p.png\n\nafter", { "a ![i](p.png", "after" } },
        { "code `[a](b` stays\n\nafter", { "code [a](b stays", "after" } },
    };

    for (const auto& c : cases)
    {
        Parsed p (c.text);
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (p.parser.getParseResult().wasOk()) << p.error();
        ASSERT_EQ (p.size(), c.texts.size());

        for (int i = 0; i < p.size(); ++i)
        {
            EXPECT_EQ (p.kind (i), "TextBlock");
            EXPECT_EQ (p.text (i), c.texts[i]);
        }
    }

    // The first link closes and the second does not. One entry with the address "w" shows that the
    // abandoned attempt at [q](r leaves no link behind and does not disturb the one before it.
    Parsed linked ("[z](w) [q](r");
    ASSERT_EQ (linked.size(), 1);
    ASSERT_EQ (linked[0]->getLinks().size(), 1);
    EXPECT_EQ (linked[0]->getLinks()[0].url.getSourceText(), "w");
}

// Thirty digits follow the 'x', and the message quotes the first twenty. The 'x' itself is missing
// from the quote because it was consumed as the character that did not match '['.
TEST (MarkdownParser, ReaderErrorShowsTwentyCharactersOfContext)
{
    Parsed p ("one\n\n$x123456789012345678901234567890");
    EXPECT_EQ (p.error(), "Line 3 - Error at '12345678901234567890': Expected: [, Actual: x");
}

// The constructor stores the text without parsing it. Setting the style parses a text that is
// there, but leaves an empty one alone, so the initial message survives in the second half.
TEST (MarkdownParser, NothingParsedYetBeforeTheFirstParse)
{
    MarkdownParser parser ("# a");
    EXPECT_EQ (parser.getParseResult().getErrorMessage(), "Nothing parsed yet");
    parser.setStyleData (MarkdownStyleData());
    EXPECT_TRUE (parser.getParseResult().wasOk());

    MarkdownParser empty ("");
    empty.setStyleData (MarkdownStyleData());
    EXPECT_EQ (empty.getParseResult().getErrorMessage(), "Nothing parsed yet");
}

// An empty text without the footer option gives no elements, so the one found here comes from the
// option alone.
TEST (MarkdownParser, EmptyTextWithFooterGivesOneFooter)
{
    Parsed p ("", true);
    ASSERT_EQ (p.size(), 1);
    EXPECT_EQ (p.kind (0), "ContentFooter");
    EXPECT_TRUE (p[0]->toHtml().startsWith ("<div class=\"content-footer\">"));
}

// The runs are numbered in reading order: 0 "bold", 1 " plain ", 2 "it", 3 the blank, 4 "code", 5
// " after " and last the link's "text". The indices below depend on this sentence and on blanks
// forming runs of their own.
TEST (MarkdownParser, InlineMarkupBuildsStyledRuns)
{
    Parsed p ("**bold** plain *it* `code` after [text](url)");
    auto* block = dynamic_cast<MarkdownParser::TextBlock*> (p[0]);
    ASSERT_NE (block, nullptr);
    const auto& s = block->content;
    const auto textColour = p.parser.getStyleData().textColour;

    // Guards the fixed indices below; the seven runs of the sentence are the least that can carry
    // its styles.
    ASSERT_GE (s.getNumAttributes(), 7);
    EXPECT_TRUE (s.getAttribute (0).font.isBold());
    EXPECT_FALSE (s.getAttribute (1).font.isBold());
    // Bold may change the weight but not the size, or lines with mixed styles would differ in
    // height.
    EXPECT_EQ (s.getAttribute (0).font.getHeight(), s.getAttribute (1).font.getHeight());
    EXPECT_TRUE (s.getAttribute (2).font.isItalic());
    EXPECT_EQ (s.getAttribute (4).font.getTypefaceName(), "Consolas");
    EXPECT_EQ (s.getAttribute (4).colour, textColour);
    // Plain text is drawn at alpha 0xcc, which is 204 of 255 or 80 percent, while bold-free code
    // in run 4 keeps the full text colour.
    EXPECT_EQ (s.getAttribute (5).colour, textColour.withAlpha ((juce::uint8) 0xcc));

    const auto& link = s.getAttribute (s.getNumAttributes() - 1);
    EXPECT_TRUE (link.font.isUnderlined());
    EXPECT_EQ (link.colour, juce::Colour (0xff90ffb1u));

    ASSERT_EQ (block->getLinks().size(), 1);
    const auto& l = block->getLinks()[0];
    EXPECT_TRUE (l.valid);
    // The range counts characters of the displayed text, not of the Markdown source. With the
    // marks gone, "bold plain it code after " is 25 characters long, so the link covers 25 up to,
    // but not including, 29.
    EXPECT_EQ (s.getText().substring (l.range.getStart(), l.range.getEnd()), "text");
    EXPECT_TRUE (p.parser.hasLinks());
}

// The style state lives in the parser while it reads, so it has to be reset both at the end of a
// block and at the start of a new text. Both resets are checked.
TEST (MarkdownParser, OpenInlineMarkupEndsWithItsBlock)
{
    // an unclosed '**', '*' and backtick must not style the next paragraph or the next text
    Parsed p ("**open *and `code\n\nnext");
    ASSERT_EQ (p.size(), 2);
    auto* next = dynamic_cast<MarkdownParser::TextBlock*> (p[1]);
    ASSERT_NE (next, nullptr);
    const auto f = next->content.getAttribute (0).font;
    EXPECT_FALSE (f.isBold());
    EXPECT_FALSE (f.isItalic());
    EXPECT_NE (f.getTypefaceName(), "Consolas");

    // Reuses the same parser, since a fresh one could not show a style left over from the earlier
    // text. The block is fetched anew because the old pointers refer to the previous page's
    // elements.
    p.parser.setNewText ("plain");
    auto* again = dynamic_cast<MarkdownParser::TextBlock*> (p[0]);
    EXPECT_FALSE (again->content.getAttribute (0).font.isBold());
}

// A line that starts with a digit may be the next list item, which is known only once the dot is
// found or missing. When it is missing, the items read so far must stay a list and the digits must
// go back into the paragraph: "2024" is kept whole.
TEST (MarkdownParser, DigitLineWithoutDotKeepsTheListBeforeIt)
{
    Parsed p ("1. a\n2. b\n2024 was a year");
    ASSERT_EQ (p.size(), 2);
    EXPECT_EQ (p.kind (0), "EnumerationList");
    EXPECT_EQ (p.text (0), "1. a\n2. b\n");
    EXPECT_EQ (p.text (1), "2024 was a year");
}

// The language word has to follow the fence directly. With a blank between them, as in "``` cpp",
// the language is undefined and "cpp" becomes the first line of the code. The line end before the
// closing fence is not part of the code, but blank lines and indentation inside it are.
TEST (MarkdownParser, CodeBlocksTakeTheirFenceWord)
{
    struct Case { const char* text; int language; const char* code; };

    const Case cases[] = {
        { "```cpp\nint a;\n```", MarkdownParser::CodeBlock::Cpp, "int a;" },
        { "```javascript\nx\n```", MarkdownParser::CodeBlock::Javascript, "x" },
        { "```!javascript\nx\n```", MarkdownParser::CodeBlock::ExclamationJavascript, "x" },
        { "```!!javascript\nx\n```", MarkdownParser::CodeBlock::DoubleExclamationJavascript, "x" },
        { "```floating-tile\n{}\n```", MarkdownParser::CodeBlock::FloatingTile, "{}" },
        { "```xml\n<a/>\n```", MarkdownParser::CodeBlock::Xml, "<a/>" },
        { "```snippet\nx\n```", MarkdownParser::CodeBlock::Snippet, "x" },
        { "```scriptcontent\nx\n```", MarkdownParser::CodeBlock::ScriptContent, "x" },
        { "``` cpp\nx\n```", MarkdownParser::CodeBlock::Undefined, "cpp\nx" },
        { "```\na\n\n  b\n```", MarkdownParser::CodeBlock::Undefined, "a\n\n  b" },
    };

    for (const auto& c : cases)
    {
        Parsed p (c.text);
        SCOPED_TRACE (c.text);
        auto* code = dynamic_cast<MarkdownParser::CodeBlock*> (p[0]);
        ASSERT_NE (code, nullptr);
        EXPECT_EQ ((int) code->getLanguage(), c.language);
        EXPECT_EQ (code->getPlainText(), c.code);
    }
}

// Cell texts lose the blank after the '|' but keep the one before the next '|', hence "a " with a
// trailing blank. An empty cell must still be counted, or "3 " would move from the third column
// into the second.
TEST (MarkdownParser, TablesKeepEveryColumn)
{
    struct Case { const char* text; juce::StringArray header; juce::Array<int> specs; juce::StringArray row0; };

    // The width spec comes from the line under the header. Three dashes give 3, with or without
    // blanks around them. A leading colon adds 100000 to the number that follows: ":200" gives
    // 100200, and ":--:", which has no digits, gives 100000.
    const Case cases[] = {
        { "| a | b |\n|---|---|\n| 1 | 2 |\n", { "a ", "b " }, { 3, 3 }, { "1 ", "2 " } },
        { "| a | b |\n| --- | --- |\n| 1 | 2 |\n", { "a ", "b " }, { 3, 3 }, { "1 ", "2 " } },
        // cells written without blanks keep their first character
        { "|a|b|\n|---|---|\n|1|2|\n", { "a", "b" }, { 3, 3 }, { "1", "2" } },
        // empty cells keep their place
        { "| a | b | c |\n|---|---|---|\n| 1 || 3 |\n", { "a ", "b ", "c " }, { 3, 3, 3 }, { "1 ", "", "3 " } },
        { "| a | b |\n|:--:|---|\n| 1 | 2 |\n", { "a ", "b " }, { 100000, 3 }, { "1 ", "2 " } },
        { "| a |\n|:200|\n| 1 |\n", { "a " }, { 100200 }, { "1 " } },
    };

    for (const auto& c : cases)
    {
        Parsed p (c.text);
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (p.parser.getParseResult().wasOk()) << p.error();
        auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (p[0]);
        ASSERT_NE (table, nullptr);

        const auto& header = table->getHeader().cells;
        ASSERT_EQ (header.size(), c.header.size());

        for (int i = 0; i < header.size(); ++i)
        {
            EXPECT_EQ (header[i].content.getText(), c.header[i]);
            EXPECT_EQ (header[i].widthSpec, c.specs[i]);
            // Header cells are bold without any marks in the source.
            EXPECT_TRUE (header[i].content.getAttribute (0).font.isBold());
        }

        ASSERT_EQ (table->getRows().size(), 1);
        const auto& row = table->getRows()[0].cells;
        ASSERT_EQ (row.size(), c.row0.size());

        for (int i = 0; i < row.size(); ++i)
            EXPECT_EQ (row[i].content.getText(), c.row0[i]);
    }
}

// A table may start with its line of dashes, which leaves the header empty and makes the next line
// the first row. An image cell keeps its address in imageLink instead of text, and
// collectImageLinks gathers just that one of the two cells.
TEST (MarkdownParser, TableWithoutHeaderAndWithImageCells)
{
    Parsed p ("|---|---|\n| ![x](pic.png) | b |\n");
    ASSERT_TRUE (p.parser.getParseResult().wasOk()) << p.error();
    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (p[0]);
    ASSERT_NE (table, nullptr);
    EXPECT_TRUE (table->getHeader().cells.isEmpty());
    const auto& row = table->getRows()[0].cells;
    ASSERT_EQ (row.size(), 2);
    EXPECT_EQ (row[0].imageLink.getKind(), MarkdownLink::Image);
    EXPECT_EQ (row[1].content.getText(), "b ");

    juce::Array<MarkdownLink> images;
    table->collectImageLinks (images);
    EXPECT_EQ (images.size(), 1);
}

// The "- second" line extends the value list of the key above it, so keywords holds two values.
// The first of them becomes a level 1 headline placed before the page's text, with the icon value
// as its image, which makes two elements in all.
TEST (MarkdownParser, FrontMatterGivesTheTitleHeadline)
{
    Parsed p ("---\nkeywords: Title\n- second\nicon: /images/icon_warning\nauthor: Me\n---\ntext");
    ASSERT_TRUE (p.parser.getParseResult().wasOk()) << p.error();
    ASSERT_EQ (p.size(), 2);
    auto* h = dynamic_cast<MarkdownParser::Headline*> (p[0]);
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->getPlainText(), "Title");
    EXPECT_EQ (h->getLevel(), 1);
    EXPECT_EQ (h->getImageLink().getKind(), MarkdownLink::Icon);
    EXPECT_EQ (p.parser.getFrontMatter().getKeywordList(), juce::StringArray ({ "Title", "second" }));
    EXPECT_EQ (p.parser.getFrontMatter().getFirstValue ("author"), "Me");
}

// The top margin depends on the level, the font size and whether the headline opens the page.
TEST (MarkdownParser, HeadlineMarginsAndAnchors)
{
    Parsed p ("# Getting Started\n#### Four\n# Again");
    auto* first = dynamic_cast<MarkdownParser::Headline*> (p[0]);
    auto* four = dynamic_cast<MarkdownParser::Headline*> (p[1]);
    auto* again = dynamic_cast<MarkdownParser::Headline*> (p[2]);
    // 18 / 17 * 15 is about 15.88. The opening headline adds 15 to it, giving 30.88, and the same
    // level further down adds 35, giving 50.88. The level 4 headline has the plain 35.
    EXPECT_NEAR (first->getTopMargin(), 18.0f / 17.0f * 15.0f + 15.0f, 1.0e-4);
    EXPECT_NEAR (again->getTopMargin(), 18.0f / 17.0f * 15.0f + 35.0f, 1.0e-4);
    EXPECT_NEAR (four->getTopMargin(), 35.0f, 1.0e-4);
    // The anchor is the title in lower case with a hyphen for the blank. The HTML id is the same
    // text without the '#', so that links to the anchor find the heading.
    EXPECT_EQ (first->getAnchorURL(), "#getting-started");
    EXPECT_TRUE (first->toHtml().startsWith ("<h1 id=\"getting-started\">"));

    Parsed comment ("> c");
    // Changing the font size updates elements that were parsed before, so the margin is read
    // afterwards.
    comment.parser.setFontSize (17.0f);
    EXPECT_NEAR (comment[0]->getTopMargin(), 12.0f, 1.0e-4);
}

// A '\r' on its own becomes a line end when the text has no other kind. In the mixed text
// "a\r\nb\rc" the pair gives the line end and the lone '\r' is dropped, joining "b" and "c".
TEST (MarkdownParser, LineEndingsAreNormalised)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = { { "a\r\nb", "a\nb" }, { "a\rb", "a\nb" }, { "a\r\nb\rc", "a\nbc" }, { "a\nb", "a\nb" } };

    for (const auto& c : cases)
    {
        MarkdownParser p { juce::String() };
        p.setNewText (c.in);
        EXPECT_EQ (p.getCurrentText(), juce::String (c.out));
    }
}

// Links are collected while a block is read, so a block must start with none. Otherwise the image
// would also list "first", and the code block and ruler would list links they do not have.
TEST (MarkdownParser, ElementsDoNotTakeOverLinksOfTheBlockBefore)
{
    Parsed p ("[a](first)\n![pic](pic.png)\n```\ncode\n```\n---\n");
    // The image starts a new element although no blank line parts it from the paragraph, hence
    // four elements.
    ASSERT_EQ (p.size(), 4);
    ASSERT_EQ (p[1]->getLinks().size(), 1);
    EXPECT_EQ (p[1]->getLinks()[0].url.toString (MarkdownLink::UrlOnly), "/pic.png");
    EXPECT_TRUE (p[2]->getLinks().isEmpty());
    EXPECT_TRUE (p[3]->getLinks().isEmpty());
}

// The texts break off in the middle of a construct or hold nothing but a mark. Whether each one
// parses or fails is left open; what counts is that no exception escapes and that the parse has
// set a result of its own.
TEST (MarkdownParser, AnyTextParsesToItsEndWithoutThrowing)
{
    const char* texts[] = { "[", "![", "$[", "```", "|", "| a\n|", "#", "---", "---\n", "*", "`", "1", "1.", "> ", "![a](",
                            "$[a](b", "[a](b", "|---|\n|", "\xc3\xa9 \xe2\x82\xac", "---\nk: v\n\n---\n" };

    for (auto* t : texts)
    {
        MarkdownParser p { juce::String() };
        // fromUTF8 is needed for the text with multi-byte characters.
        EXPECT_NO_THROW (p.setNewText (juce::String::fromUTF8 (t)));
        EXPECT_NE (p.getParseResult().getErrorMessage(), "Nothing parsed yet") << t;
    }
}

// ---- registries and link following

struct NamedProvider : MarkdownParser::ImageProvider
{
    NamedProvider (MarkdownParser* p, const char* name, int priority, int* deleted = nullptr)
        : ImageProvider (p), id (name), prio (priority), deleteCount (deleted) {}
    // Reports the deletion through the counter, which lets a test see when the parser disposes of
    // a provider it was given. Without a counter nothing is reported.
    ~NamedProvider() override { if (deleteCount != nullptr) ++*deleteCount; }

    int getPriority() const override { return prio; }
    // Returns an invalid image, so a search through the providers goes on to the one with the next
    // lower priority.
    juce::Image getImage (const MarkdownLink&, float) override { return {}; }
    juce::Identifier getId() const override { return id; }

    juce::Identifier id;
    int prio;
    int* deleteCount;
};

// Serves pages from a map and counts how often it is asked, which tells a real page load from a
// jump within the current page.
struct TextResolver : MarkdownParser::LinkResolver
{
    TextResolver (const char* name, int priority, std::map<juce::String, juce::String> texts)
        : id (name), prio (priority), pages (std::move (texts)) {}

    juce::String getContent (const MarkdownLink& l) override
    {
        // Counted before the lookup, so requests for unknown pages count as well.
        ++requests;
        // The keys are addresses without the anchor and with a leading slash: a link to "a#sec"
        // looks up "/a". An unknown address gives an empty string, which the parser treats as not
        // resolved.
        auto it = pages.find (l.toString (MarkdownLink::UrlOnly));
        return it != pages.end() ? it->second : juce::String();
    }

    // The copy has the same pages and priority, but the id "clone" and a request count that starts
    // at zero.
    LinkResolver* clone (MarkdownParser*) const override { return new TextResolver ("clone", prio, pages); }
    juce::Identifier getId() const override { return id; }
    int getPriority() const override { return prio; }

    juce::Identifier id;
    int prio;
    std::map<juce::String, juce::String> pages;
    int requests = 0;
};

// Counts the requests to scroll instead of acting on them, as there is no view in these tests.
struct ScrollCountingParser : MarkdownParser
{
    using MarkdownParser::MarkdownParser;
    void scrollToCurrentAnchor() override { ++scrolls; }
    int scrolls = 0;
};

// The third entry is the parser's own fallback with priority 0, which sorts behind the two added
// here.
TEST (MarkdownParserRegistry, ProvidersStaySortedAndIdsUnique)
{
    MarkdownParser p { juce::String() };
    int deleted = 0;
    p.setImageProvider (new NamedProvider (&p, "three", 3));
    p.setImageProvider (new NamedProvider (&p, "five", 5));
    // The id "five" is taken, so this provider is not added and is deleted at once, in spite of
    // its higher priority. The parser owns what it is handed in either case, and the caller must
    // not delete it.
    p.setImageProvider (new NamedProvider (&p, "five", 7, &deleted));

    ASSERT_EQ (p.getImageProviders().size(), 3);
    EXPECT_EQ (p.getImageProviders()[0]->getPriority(), 5);
    EXPECT_EQ (p.getImageProviders()[1]->getPriority(), 3);
    EXPECT_EQ (p.getImageProviders()[2]->getPriority(), 0);
    EXPECT_EQ (deleted, 1);

    // the fallback answers any width of a pixel or more, nothing else
    const auto img = p.findImage ({}, 300.0f);
    EXPECT_EQ (img.getWidth(), 300);
    EXPECT_EQ (img.getHeight(), 40);
    EXPECT_EQ (img.getPixelAt (150, 2), juce::Colour (0xff808080u));
    EXPECT_FALSE (p.findImage ({}, 0.0f).isValid());
    EXPECT_FALSE (p.findImage ({}, std::numeric_limits<float>::quiet_NaN()).isValid());
    EXPECT_FALSE (p.findImage ({}, -5.0f).isValid());
}

TEST (MarkdownParserRegistry, FollowingLinks)
{
    ScrollCountingParser p { juce::String() };
    // The raw pointer stays usable for reading the count because the parser keeps the resolver
    // after setLinkResolver.
    auto* resolver = new TextResolver ("pages", 2, { { "/a", "# Page A" }, { "/b", "# Page B" } });
    p.setLinkResolver (resolver);

    EXPECT_TRUE (p.followLink ({ {}, "a" }));
    EXPECT_EQ (p.getCurrentText(), "# Page A");
    EXPECT_EQ (p.scrolls, 1);
    EXPECT_EQ (resolver->requests, 1);

    // the same page only scrolls to its anchor
    EXPECT_TRUE (p.followLink ({ {}, "a#sec" }));
    EXPECT_EQ (resolver->requests, 1);
    EXPECT_EQ (p.scrolls, 2);
    EXPECT_EQ (p.getCurrentLink().toString (MarkdownLink::HashAnchor), "#sec");

    // an anchor alone stays on the page
    EXPECT_TRUE (p.followLink ({ {}, "#other" }));
    EXPECT_EQ (p.getCurrentText(), "# Page A");
    EXPECT_EQ (p.getCurrentLink().toString (MarkdownLink::UrlWithAnchor), "/a#other");

    // A link that no resolver answers still counts as followed: the page is replaced by a message
    // that names the address.
    EXPECT_TRUE (p.followLink ({ {}, "nowhere" }));
    EXPECT_EQ (p.getCurrentText(), "Can't resolve link /nowhere");
}

// The launcher is shared by all parsers of the process, so the test swaps it for one that records
// the address. The page must stay as it is when a link goes to the browser.
TEST (MarkdownParserRegistry, WebLinksGoToTheBrowser)
{
    juce::StringArray opened;
    MarkdownParser::DefaultLinkResolver::setBrowserLauncher ([&] (const juce::URL& u) { opened.add (u.toString (false)); });

    MarkdownParser p ("x");
    p.setNewText ("x");
    EXPECT_TRUE (p.followLink ({ {}, "https://example.com/page" }));
    // Must happen before the test ends, because the recording launcher refers to the local array
    // by reference.
    MarkdownParser::DefaultLinkResolver::setBrowserLauncher ({});

    EXPECT_EQ (opened, juce::StringArray ("https://example.com/page"));
    EXPECT_EQ (p.getCurrentText(), "x");
}

// The export fails on the first block whose page cannot be found and names its address with the
// leading slash. A web address passes without any resolver being set up for it.
TEST (MarkdownParserExport, UnresolvedLinksStopTheExport)
{
    Parsed p ("[a](missing-page)");
    const auto r = p[0]->resolveLinksForExport();
    EXPECT_EQ (r.getErrorMessage(), "Can't resolve link `/missing-page`");

    Parsed web ("[a](https://example.com)");
    EXPECT_TRUE (web[0]->resolveLinksForExport().wasOk());
}

} // namespace
} // namespace quor

namespace quor
{
// A page past the bound of blocks and list items (a million of them) is refused whole with
// a message that names the bound, and keeps no element. A page just below the bound parses.
TEST (MarkdownParserBounds, APageOfTooManyBlocksIsRefusedWithAMessage)
{
    struct Case
    {
        const char* line;
        int count;
    };

    const Case cases[] = { { "- x\n", 1000000 }, { "1. x\n", 1000000 }, { "a\n\n", 1000000 }, { "# h\n", 1000000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        juce::MemoryOutputStream page;

        for (int i = 0; i < c.count; ++i)
            page << c.line;

        // The constructor leaves the page unparsed, so parse is called explicitly.
        MarkdownParser parser (page.toString());
        parser.parse();
        EXPECT_TRUE (parser.getParseResult().failed());
        EXPECT_TRUE (parser.getParseResult().getErrorMessage().contains ("more than " + juce::String (MarkdownParser::maxBlocksPerPage)))
            << parser.getParseResult().getErrorMessage();
        EXPECT_EQ (parser.getElements().size(), 0);
    }

    juce::MemoryOutputStream below;

    // Ten items short of the bound. They form a single list element, so the size of the element
    // array says nothing about the bound; the items have to be counted, as the last check does.
    for (int i = 0; i < MarkdownParser::maxBlocksPerPage - 10; ++i)
        below << "- x\n";

    MarkdownParser parser (below.toString());
    parser.parse();
    EXPECT_TRUE (parser.getParseResult().wasOk()) << parser.getParseResult().getErrorMessage();
    ASSERT_EQ (parser.getElements().size(), 1);
    EXPECT_EQ (dynamic_cast<MarkdownParser::BulletPointList*> (parser.getElements()[0])->getItems().size(), MarkdownParser::maxBlocksPerPage - 10);
}

// Hostile pages end in bounded time, each with its text or a message: a million list items
// (refused by the bound), one line of 10 MB, 100,000 levels of quotes, emphasis, brackets
// and indented list items, and 100,000 links left open on one line.
TEST (MarkdownParserBounds, HostilePagesEndInBoundedTimeWithTheirTextOrAMessage)
{
    auto repeated = [] (const char* piece, int n) {
        juce::MemoryOutputStream out;

        for (int i = 0; i < n; ++i)
            out << piece;

        return out.toString();
    };

    struct Case
    {
        const char* name;
        juce::String page;
        // True for a page past the bound of blocks; the others must parse and keep text.
        bool refused;
    };

    // 2 << 20 is 2,097,152, and five characters each make 10,485,760, a line of 10 MB. The nested
    // pages put their marks on a single line, so neither the line count nor the bound on blocks
    // limits the work.
    const Case cases[] = {
        { "a million list items", repeated ("- x\n", 1000000), true },
        { "a 10 MB line", repeated ("word ", 2 << 20), false },
        { "100,000 nested quotes", repeated (">", 100000) + " x", false },
        // (Three marks at the start of a line are a ruler: the marks follow a word.)
        { "100,000 nested emphasis marks", "a " + repeated ("*", 100000) + "x" + repeated ("*", 100000), false },
        { "100,000 open brackets", repeated ("[", 100000) + "x" + repeated ("](y)", 100000), false },
        // Links left open read their '[' as a character and the line again, once.
        { "100,000 brackets never closed", repeated ("[", 100000) + "x", false },
        { "100,000 bracketed words without an address", repeated ("[x] ", 100000), false },
        { "100,000 addresses never closed", repeated ("[x](y ", 100000), false },
        { "100,000 indented list levels", repeated ("  ", 100000) + "- x\n", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkdownParser parser (c.page);
        // Rescanning the rest of the line at each of 100,000 marks would take some five thousand
        // million steps, against a few hundred thousand when the line is read a fixed number of
        // times. The limit is there for that kind of growth, and the factor widens it for slower
        // sanitizer builds.
        const auto seconds = quor::test::threadSecondsFor ([&] { parser.parse(); });
        EXPECT_LT (seconds, 10.0 * quor::test::sanitizerTimeFactor);

        if (c.refused)
        {
            EXPECT_TRUE (parser.getParseResult().getErrorMessage().contains ("split it into smaller pages"))
                << parser.getParseResult().getErrorMessage();
            EXPECT_EQ (parser.getElements().size(), 0);
            continue;
        }

        EXPECT_TRUE (parser.getParseResult().wasOk()) << parser.getParseResult().getErrorMessage();
        ASSERT_GT (parser.getElements().size(), 0);
        juce::String text;

        // Joins the text of all elements, as a page may be split into several and the word may be
        // in a later one.
        for (auto* e : parser.getElements())
            text << e->getPlainText();

        // Every page that is not refused contains "x" or "word", so one check serves them all.
        EXPECT_TRUE (text.contains ("x") || text.contains ("word")) << "the page's text is kept";
    }
}
} // namespace quor
