#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownElement.h"
#include "tools/markdown/MarkdownElementDump.h"
#include "tools/markdown/MarkdownLink.h"
#include "tools/text/TextReplacements.h"

#include <gtest/gtest.h>

// One walk replaces every pattern of a set; the texts of the markdown tools that escape or
// normalise through it come out as a chain of replacements would give them, also for pages
// with tens of thousands of occurrences (where the chain was quadratic).

namespace text_replacements_tests
{
using quor::text::replaceAll;

juce::String repeated (const juce::String& piece, int count)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < count; ++i)
        out << piece;

    return out.toString();
}

TEST (TextReplacements, GivesWhatAChainOfReplacementsGives)
{
    struct Case
    {
        const char* text;
        std::initializer_list<quor::text::Replacement> set;
        const char* expected;
    };

    const Case cases[] = {
        { "", { { "a", "b" } }, "" },
        { "no match here", { { "&", "&amp;" } }, "no match here" },
        { "&", { { "&", "&amp;" }, { "<", "&lt;" } }, "&amp;" },
        { "a<b>&c\"d", { { "&", "&amp;" }, { "<", "&lt;" }, { ">", "&gt;" }, { "\"", "&quot;" } }, "a&lt;b&gt;&amp;c&quot;d" },
        { "\\\n\\\\n\n", { { "\\", "\\\\" }, { "\n", "\\n" } }, "\\\\\\n\\\\\\\\n\\n" },
        { "a\r\nb\rc\n\r\n", { { "\r\n", "\n" } }, "a\nb\rc\n\n" },
        { "\r\r\n\n", { { "\r\n", "\n" } }, "\r\n\n" },
        { "{BASE_URL}x{BASE_URL}{BASE_", { { "{BASE_URL}", "https://e.com/" } }, "https://e.com/xhttps://e.com/{BASE_" },
        // Multi-byte text around and inside the patterns keeps its bytes.
        { "\xc3\xa4&\xe2\x80\xa2&\xf0\x9f\x8e\xb5", { { "&", "\xe2\x80\xa2" } }, "\xc3\xa4\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xf0\x9f\x8e\xb5" },
        { "\xe2\x80\xa2 x \xe2\x80\xa2", { { "\xe2\x80\xa2", "*" } }, "* x *" },
        // Where two patterns start at one place the first of the list wins; the replaced text
        // is not searched again.
        { "aab", { { "a", "aa" } }, "aaaab" },
        { "abc", { { "ab", "1" }, { "a", "2" } }, "1c" },
        { "abc", { { "a", "2" }, { "ab", "1" } }, "2bc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String::fromUTF8 (c.text);
        const auto result = replaceAll (text, c.set);
        EXPECT_EQ (result, juce::String::fromUTF8 (c.expected));

        // A chain of juce replace calls, one pattern after another, agrees on every case.
        auto chained = text;

        for (const auto& r : c.set)
            chained = chained.replace (juce::String::fromUTF8 (r.from), juce::String::fromUTF8 (r.to));

        EXPECT_EQ (result, chained);
    }

    // A text without any occurrence is handed back as it is, not copied.
    const juce::String plain ("nothing to escape");
    EXPECT_EQ (replaceAll (plain, { { "&", "&amp;" } }).toRawUTF8(), plain.toRawUTF8());
}

// Every markdown tool that escapes or normalises a text goes through the one walk: each is
// given a text with 30,000 occurrences and compared with the text built piece by piece.
TEST (TextReplacements, EveryMarkdownCallerEscapesLongTextsWhole)
{
    constexpr int n = 30000;

    struct Case
    {
        const char* caller;
        std::function<juce::String()> result;
        juce::String expected;
    };

    const auto tempFolder = juce::File::createTempFile ("replacements");
    tempFolder.createDirectory();
    const auto crlfFile = tempFolder.getChildFile ("Page.md");
    crlfFile.replaceWithText (repeated ("a\r\n", n), false, false, nullptr);

    const Case cases[] = {
        { "the element dump's quoted texts",
          [] {
              quor::MarkdownParser parser (repeated ("- a\\b\n", n));
              parser.parse();
              const auto dump = quor::dumpMarkdownElements (parser);
              return dump.fromFirstOccurrenceOf ("  text: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
          },
          "\"" + repeated ("- a\\\\b\\n", n) + "\"" },
        { "the HTML escape of page text",
          [] { return quor::Markdown2HtmlConverter::escapeHtml (repeated ("<&\">", n)); },
          repeated ("&lt;&amp;&quot;&gt;", n) },
        { "the parser's line ends",
          [] { return quor::MarkdownParser (repeated ("a\r\n", n)).getCurrentText(); },
          repeated ("a\n", n) },
        { "a page file read through its link",
          [crlfFile] { return quor::MarkdownLink (crlfFile.getParentDirectory(), "/Page.md").toString (quor::MarkdownLink::FileText); },
          repeated ("a\n", n) },
        { "a link target in exported HTML",
          [] {
              quor::MarkdownParser parser ("[x](https://e.com/" + repeated ("&{", n) + ")");
              parser.parse();
              const auto html = parser.getElements().getFirst()->generateHtmlWithLinks();
              return html.fromFirstOccurrenceOf ("href=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
          },
          "https://e.com/" + repeated ("&amp;&#123;", n) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.result(), c.expected) << c.caller;

    tempFolder.deleteRecursively();
}

} // namespace text_replacements_tests
