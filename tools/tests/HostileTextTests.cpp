#include "BoundedRun.h"
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownCodeTokeniser.h"
#include "tools/markdown/MarkdownElement.h"
#include "tools/markdown/MarkdownRenderer.h"
#include "tools/simple_css/LanguageManager.h"
#include "tools/simple_css/Parser.h"

#include <gtest/gtest.h>

#include <string>

// Texts that users and scripts write reach the markdown pages, the code editor and the style
// sheets. Malformed UTF-8 must be refused by every reader with the offset of its first byte,
// and no text, however long or dense, may make a parse, layout, paint or export loop run
// without end, grow quadratically or crash.

namespace hostile_text_tests_testfile
{
using quor::test::runBounded;
using quor::test::threadSecondsFor;

juce::String bytes (const std::string& s)
{
    // The memory copy juce::String::fromUTF8 makes for a sized buffer: bad bytes arrive as
    // they are, as they do from juce::File::loadFileAsString.
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

struct Malformed
{
    std::string text;
    int64_t firstBadByte;
};

// Overlong forms (0xC0 0x80 decodes as the end of the text in JUCE's own walk), surrogates,
// code points above U+10FFFF and cut sequences, inside every kind of block. A cut sequence
// is never the last byte: JUCE's character walk (which the code editor's document uses) steps
// over the terminating zero after one.
const Malformed malformedTexts[] = {
    { "Hello \xc0\x80 world", 6 },
    { "# Title \xc0\x80\n\ntext", 8 },
    { "- item\n- \xe0\x80\xaf x\n", 9 },
    { "| a | b |\n|---|---|\n| \xed\xa0\x80 | 2 |\n", 22 },
    { "[link \xc0\x80](target) after", 6 },
    { "```\n\xc0\x80\n```\n", 4 },
    { "> quote \xf4\x90\x80\x80 above", 8 },
    { "text then a cut \xe2\x82 sequence", 16 },
    { "a { color: red\xc0\x80; }", 14 },
    { "\xc1\xbf", 0 },
};

int lineOf (const std::string& text, int64_t offset)
{
    return 1 + (int) std::count (text.begin(), text.begin() + offset, '\n');
}

template <typename Tokeniser>
juce::String tokeniseToTheEnd (const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    juce::CodeDocument::Iterator it (doc);
    Tokeniser tokeniser;

    // Every call must consume something until the end; a stuck tokeniser is reported, not waited on.
    for (int calls = 0; ! it.isEOF(); ++calls)
    {
        const auto before = it.getPosition();
        tokeniser.readNextToken (it);

        if (it.getPosition() == before && ! it.isEOF())
            return "no progress at " + juce::String (before);

        if (calls > text.length() + 16)
            return "too many tokens";
    }

    return "end";
}

TEST (MalformedText, EveryReaderEndsAndNamesTheFirstBadByte)
{
    for (const auto& c : malformedTexts)
    {
        SCOPED_TRACE (testing::PrintToString (c.text));
        const auto text = bytes (c.text);
        const auto expected = "invalid UTF-8 at byte " + juce::String (c.firstBadByte);

        // The markdown parser refuses the page whole: no element from the part before it.
        const auto markdown = runBounded ([text]
        {
            quor::Markdown2HtmlConverter converter (nullptr, text);
            const auto result = converter.getParseResult();
            return juce::String (converter.getElements().size()) + "|" + (result.wasOk() ? "ok" : result.getErrorMessage());
        });

        ASSERT_TRUE (markdown.finished) << "the markdown parser did not end";
        EXPECT_LT (markdown.cpuSeconds, 1.0);
        EXPECT_EQ (markdown.value, "0|Line " + juce::String (lineOf (c.text, c.firstBadByte)) + " - " + expected);

        // The style-sheet parser, with its located message.
        const auto css = runBounded ([text]
        {
            quor::simple_css::Parser parser (text);
            const auto result = parser.parse();
            return juce::String ((int) parser.getRawRules().size()) + "|" + (result.wasOk() ? "ok" : result.getErrorMessage());
        });

        ASSERT_TRUE (css.finished) << "the style-sheet parser did not end";
        EXPECT_LT (css.cpuSeconds, 1.0);
        EXPECT_TRUE (css.value.startsWith ("0|Line ")) << css.value;
        EXPECT_TRUE (css.value.endsWith (": " + expected)) << css.value;

        // The highlighters of the code editor (style sheets, markdown, snippets) read the
        // document to its end, whatever its bytes.
        for (const auto& outcome : { runBounded ([text] { return tokeniseToTheEnd<quor::simple_css::LanguageManager::Tokeniser> (text); }),
                                     runBounded ([text] { return tokeniseToTheEnd<quor::MarkdownCodeTokeniser> (text); }),
                                     runBounded ([text] { return tokeniseToTheEnd<quor::MarkdownParser::SnippetTokeniser> (text); }) })
        {
            ASSERT_TRUE (outcome.finished) << "a tokeniser did not end";
            EXPECT_EQ (outcome.value, "end");
            EXPECT_LT (outcome.cpuSeconds, 1.0);
        }
    }
}

TEST (MalformedText, WellFormedTextAroundTheSameCharactersStillParses)
{
    // U+0000 written properly is no page text, but the characters next to the bad forms are:
    // the check refuses only what is malformed.
    const auto text = bytes ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xb5 [l\xc3\xa4nk](https://example.com/\xe2\x82\xac)");
    quor::Markdown2HtmlConverter converter (nullptr, text);
    ASSERT_TRUE (converter.getParseResult().wasOk()) << converter.getParseResult().getErrorMessage();
    ASSERT_EQ (converter.getElements().size(), 1);
    EXPECT_EQ (converter.getElements()[0]->getPlainText(), bytes ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xb5 l\xc3\xa4nk"));

    quor::simple_css::Parser css (bytes ("p { content: \"\xe2\x82\xac\"; }"));
    EXPECT_TRUE (css.parse().wasOk());
}

// ---- the hostile table: parse, layout, paint and export, each within a stated bound

juce::String repeated (const juce::String& piece, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << piece;

    return out.toString();
}

/** Bad bytes are repeated as bytes: a juce::String written to a stream stops where JUCE's own
    walk decodes an overlong zero. */
juce::String repeatedBytes (const std::string& piece, int times)
{
    std::string out;

    for (int i = 0; i < times; ++i)
        out += piece;

    return bytes (out);
}

juce::String numbered (const char* before, const char* after, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << before << i << after;

    return out.toString();
}

struct Hostile
{
    const char* name;
    juce::String text;
    bool parses;       // false: refused for its bytes
    int links;         // links the exported page must hold
    bool inked = true; // the top of the page shows something
};

int countPaintedPixels (const juce::Image& image)
{
    int n = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += data.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;

    return n;
}

// Bounds in processor seconds of the test's own thread, generous for a loaded machine; the
// quadratic paths they catch took minutes (a 1 MB paragraph laid out in 271 s). A sanitizer
// build's instrumentation stretches them by its factor.
constexpr double parseBound = 20.0 * quor::test::sanitizerTimeFactor, layoutBound = 20.0 * quor::test::sanitizerTimeFactor,
                 paintBound = 10.0 * quor::test::sanitizerTimeFactor, exportBound = 20.0 * quor::test::sanitizerTimeFactor;

TEST (HostileText, ParseLayoutPaintAndExportStayWithinBounds)
{
    const Hostile cases[] = {
        { "overlong forms", repeatedBytes ("Hello \xc0\x80 world\n", 1000), false, 0 },
        { "lone surrogates", repeatedBytes ("text \xed\xa0\x80 more\n", 1000), false, 0 },
        { "1 MB line of words", repeated ("word ", 200000), true, 0 },
        { "1 MB unbreakable line", repeated ("x", 1 << 20), true, 0 },
        { "headline of one 250,000-character word", "# " + repeated ("W", 250000), true, 0 },
        { "table cell of 600,000 characters", "| a | b |\n|---|---|\n| " + repeated ("y", 600000) + " | z |\n", true, 0 },
        { "600,000-character code span", "`" + repeated ("c", 600000) + "`", true, 0 },
        { "10,000 links", numbered ("[link](https://example.com/", ") ", 10000), true, 10000 },
        { "10,000 adjacent links", numbered ("[a](https://example.com/", ")", 10000), true, 10000 },
        { "10,000 links without text", numbered ("[](https://example.com/", ") ", 10000), true, 10000, false },
        { "100,000 styled runs", repeated ("*a* ", 100000), true, 0 },
        { "100,000 bold and code runs", repeated ("**b**`c`", 100000), true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        quor::MarkdownRenderer renderer (c.text);
        EXPECT_LT (threadSecondsFor ([&] { renderer.parse(); }), parseBound);
        ASSERT_EQ (renderer.getParseResult().wasOk(), c.parses) << renderer.getParseResult().getErrorMessage();

        float height = 0.0f;
        EXPECT_LT (threadSecondsFor ([&] { height = renderer.getHeightForWidth (600.0f); }), layoutBound);
        EXPECT_TRUE (std::isfinite (height));

        // Painted headless into an image, at the top of the page and in its middle, as a view
        // of 600 x 800 that scrolls shows it.
        juce::Image top (juce::Image::ARGB, 600, 800, true), middle (juce::Image::ARGB, 600, 800, true);

        const auto paint = [&] (juce::Image& image, int scrollY)
        {
            const juce::Rectangle<int> clip (0, scrollY, 600, 800);
            juce::Graphics g (image);
            g.setOrigin (0, -scrollY);
            g.reduceClipRegion (clip);
            renderer.draw (g, { 0.0f, 0.0f, 600.0f, height }, clip);
        };

        EXPECT_LT (threadSecondsFor ([&] { paint (top, 0); paint (middle, (int) (height * 0.5f)); }), paintBound);

        // Shown, not lost: the top of every page with visible text has ink on it.
        if (c.parses && c.inked)
        {
            EXPECT_GT (countPaintedPixels (top), 100);
        }

        juce::String html;
        EXPECT_LT (threadSecondsFor ([&] { html = quor::Markdown2HtmlConverter (nullptr, c.text).generateHtml(); }), exportBound);
        EXPECT_EQ (html.isEmpty(), ! c.parses);

        int anchors = 0;
        const auto page = html.toStdString();

        for (auto i = page.find ("<a href=\""); i != std::string::npos; i = page.find ("<a href=\"", i + 1))
            ++anchors;

        EXPECT_EQ (anchors, c.links);
    }
}

} // namespace hostile_text_tests_testfile
