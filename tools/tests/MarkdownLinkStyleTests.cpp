/*
 * Pins down how the Markdown tools turn given input into exact output: links, front matter, style
 * data, the text reader, the code tokenisers and the HTML converter. Many tests walk a local table
 * of cases and name the failing row through a trace or a message. Tests that need files build them
 * below a TempFolder, while the others work on strings in memory. The tokeniser test goes through
 * tokenise(), and much of the HTML testing goes through htmlOf(). The tests share no state, so
 * they can run in any order. Expected HTML is compared literally, line feeds included, so a change
 * in spacing fails as surely as a change in tags.
 */
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownCodeBlock.h"
#include "tools/markdown/MarkdownCodeTokeniser.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/markdown/MarkdownElement.h"
#include "tools/markdown/MarkdownFrontMatter.h"
#include "tools/markdown/MarkdownImageElement.h"
#include "tools/markdown/MarkdownLink.h"
#include "tools/markdown/MarkdownStyleData.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// Owns a folder on disk for the length of one test. createTempFile() only picks an unused name, so
// the constructor still has to create the folder, and it can because dir is initialised before the
// constructor body runs. The destructor deletes everything below it, also when an ASSERT leaves
// the test early. Keep it a plain local: a copy would delete the same folder when it goes out of
// scope.
struct TempFolder
{
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File dir { juce::File::createTempFile ("md-root") };
};

TEST (MarkdownLink, ClassifiesAndSplitsTexts)
{
    struct Case { const char* text; int kind; const char* url; const char* anchor; const char* extra; };

    const Case cases[] = {
        { "", MarkdownLink::Invalid, "", "", "" },
        { "#Intro", MarkdownLink::Anchor, "", "#Intro", "" },
        { "#a:b", MarkdownLink::Anchor, "", "#a:b", "" },
        { "https://host:8080/path", MarkdownLink::Web, "https://host", "", "8080/path" },
        { "/images/icon_warning:64px", MarkdownLink::Icon, "/images/icon_warning", "", "64px" },
        { "Folder/My Page.md#Some Heading", MarkdownLink::FileOrFolder, "/folder/my-page", "#some-heading", "" },
        { "picture.PNG", MarkdownLink::Image, "/picture.png", "", "" },
        { "x.svg?raw", MarkdownLink::Svg, "/x.svgraw", "", "" },
        { "02 Second page", MarkdownLink::FileOrFolder, "/second-page", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        MarkdownLink l ({}, c.text);
        EXPECT_EQ (l.getKind(), c.kind);
        EXPECT_EQ (l.toString (MarkdownLink::UrlOnly), juce::String (c.url));
        EXPECT_EQ (l.toString (MarkdownLink::HashAnchor), juce::String (c.anchor));
        EXPECT_EQ (l.getExtraText(), juce::String (c.extra));
    }

    MarkdownLink icon ({}, "/images/icon_warning:64px");
    EXPECT_EQ (icon.toString (MarkdownLink::IconName), "warning");
    EXPECT_EQ (icon.toString (MarkdownLink::HtmlPath), "images/icon_warning.png");
    EXPECT_EQ (MarkdownLink::sizeFromExtraText (icon.getExtraText()), 64.0);

    MarkdownLink page ({}, "Folder/My Page.md#Some Heading");
    EXPECT_EQ (page.toString (MarkdownLink::UrlWithAnchor), "/folder/my-page#some-heading");
    // There is no ".html" here because the kind is still undecided. The same text below a real
    // root gives "folder/my-page.html#some-heading", as FilesBelowARoot shows.
    EXPECT_EQ (page.toString (MarkdownLink::HtmlPath), "folder/my-page#some-heading");
}

TEST (MarkdownLink, TextHelpers)
{
    EXPECT_EQ (MarkdownLink::getSanitizedName ("01 Getting started"), "Getting started");
    EXPECT_EQ (MarkdownLink::getSanitizedName ("a(b)[c]"), "abc");
    EXPECT_EQ (MarkdownLink::makeUrl ("My Page.md"), "my-page");
    EXPECT_EQ (MarkdownLink::makeReadable ("getting-started guide"), "Getting Started Guide");
    // The sign tells the two units apart: "64px" gives 64.0 as an absolute size, while "50%" gives
    // 50 / 100 = 0.5, negated to mark it as relative. Text without a number gives 0.0.
    EXPECT_EQ (MarkdownLink::sizeFromExtraText ("50%"), -0.5);
    EXPECT_EQ (MarkdownLink::sizeFromExtraText ("abc"), 0.0);
    // withAnchor() supplies a missing "#", and withExtraText() drops the leading colon, so callers
    // may pass either with or without its separator as shown here.
    EXPECT_EQ (MarkdownLink ({}, "x").withAnchor ("top").toString (MarkdownLink::HashAnchor), "#top");
    EXPECT_EQ (MarkdownLink ({}, "x").withExtraText (":64px").getExtraText(), "64px");
    // The path alone would match, but a link marked as a File cannot have children. The next line
    // uses the same path with an undecided kind and is accepted.
    EXPECT_FALSE (MarkdownLink ({}, "a/b").isChildOf (MarkdownLink::makeWithKind ("a", MarkdownLink::File)));
    EXPECT_TRUE (MarkdownLink ({}, "a/b").isChildOf (MarkdownLink ({}, "a")));
}

TEST (MarkdownLink, FilesBelowARoot)
{
    TempFolder t;
    t.dir.getChildFile ("folder/my-page.md").create();
    // The text mixes both kinds of line end on purpose. FileText has to come back with plain line
    // feeds throughout, and BodyText has to drop everything up to and including the closing "---"
    // line. The title is taken from the keywords entry, not from the file name.
    t.dir.getChildFile ("folder/my-page.md").replaceWithText ("---\nkeywords: Nice Title\n---\r\nbody\r\n");

    MarkdownLink page (t.dir, "Folder/My Page.md#Some Heading");
    EXPECT_EQ (page.getKind(), MarkdownLink::File);
    EXPECT_EQ (page.getFile(), t.dir.getChildFile ("folder/my-page.md"));
    EXPECT_EQ (page.toString (MarkdownLink::HtmlPath), "folder/my-page.html#some-heading");
    EXPECT_EQ (page.toString (MarkdownLink::FileText), "---\nkeywords: Nice Title\n---\nbody\n");
    EXPECT_EQ (page.toString (MarkdownLink::BodyText), "body\n");
    EXPECT_EQ (page.getTitleText(), "Nice Title");

    // The text says "Folder" while the disk has "folder", so the lookup works on the lower-case
    // address. The source of a folder is its Readme.md, and that path is returned although no such
    // file was made here.
    MarkdownLink folder (t.dir, "Folder");
    EXPECT_EQ (folder.getKind(), MarkdownLink::Folder);
    EXPECT_EQ (folder.toString (MarkdownLink::HtmlPath), "folder/index.html");
    EXPECT_EQ (folder.toFile (MarkdownLink::MarkdownSource), t.dir.getChildFile ("folder/Readme.md"));

    // The extension settles the kind, so a picture that does not exist is still an Image and not
    // Invalid.
    MarkdownLink image (t.dir, "missing.png");
    EXPECT_EQ (image.getKind(), MarkdownLink::Image);
    EXPECT_EQ (image.getFile(), t.dir.getChildFile ("missing.md"));
}

// The site's pages as the offline export names them: every form that goes into exported
// HTML (page links, the table of contents, the footer) and the file a page is written to.
TEST (MarkdownLink, ExportedPagePathsIncludeTheRoot)
{
    TempFolder t;
    t.dir.getChildFile ("Readme.md").replaceWithText ("# Start\n");
    t.dir.getChildFile ("folder/Readme.md").create();
    t.dir.getChildFile ("folder/page.md").create();

    // htmlPath is what goes into a link and keeps the anchor, while target names the file to write
    // and so has none. For "/#top" these are "index.html#top" and "index.html".
    struct Case
    {
        const char* text;
        MarkdownLink::Kind kind;
        const char* htmlPath;
        const char* target;
    };

    const Case cases[] = {
        { "/", MarkdownLink::Folder, "index.html", "index.html" },
        { "/#top", MarkdownLink::Folder, "index.html#top", "index.html" },
        { "/folder", MarkdownLink::Folder, "folder/index.html", "folder/index.html" },
        { "/folder/", MarkdownLink::Folder, "folder/index.html", "folder/index.html" },
        { "/folder/page", MarkdownLink::File, "folder/page.html", "folder/page.html" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const MarkdownLink link (t.dir, c.text);
        EXPECT_EQ (link.getKind(), c.kind);
        EXPECT_EQ (link.toString (MarkdownLink::HtmlPath), c.htmlPath);
        EXPECT_EQ (link.toFile (MarkdownLink::HtmlTarget, t.dir).getFullPathName(), t.dir.getChildFile (c.target).getFullPathName());

        // A cached page (no sources) carries its kind from the cache.
        MarkdownLink cached ({}, c.text);
        // The kind has to be set before the path is asked for. Without a root the link cannot find
        // out whether "/folder" is a folder or a page, and so could not choose between
        // "folder/index.html" and "folder.html".
        cached.setKind (c.kind);
        EXPECT_EQ (cached.toString (MarkdownLink::HtmlPath), c.htmlPath);
    }
}

TEST (MarkdownLink, NeverReachesOutsideItsRoot)
{
    TempFolder t;
    // The root sits one level below the temporary folder, which leaves room for a real file just
    // outside it. That file has to exist: if it were missing, the checks below would pass even for
    // a link that climbs out.
    const auto root = t.dir.getChildFile ("docs");
    root.createDirectory();
    t.dir.getChildFile ("secret.md").replaceWithText ("secret");

    // The forms differ in how they climb: with and without an extension, behind a leading slash,
    // and by going down first. In the last one "docs/../../" enters one folder and leaves two,
    // which ends beside the root.
    for (auto* text : { "../secret", "../secret.md", "/../secret.md", "docs/../../secret.md" })
    {
        SCOPED_TRACE (text);
        MarkdownLink l (root, text);
        EXPECT_NE (l.getKind(), MarkdownLink::File);
        EXPECT_TRUE (l.toString (MarkdownLink::FileText).isEmpty());
        const auto f = l.toFile (MarkdownLink::MarkdownSource);
        // Both outcomes are accepted: an empty File for a refused link, or a path that stays below
        // the root. What must not come back is a path outside it, even if nothing has been read
        // from there.
        EXPECT_TRUE (f == juce::File() || f.isAChildOf (root));
        EXPECT_FALSE (l.fileExists());
    }

    EXPECT_EQ (MarkdownLink::findFileBelow (root, "/../secret", 2), juce::File());
    // The counterpart to the refusals: an ordinary name still maps to a path below the root, and
    // the file need not exist for that.
    EXPECT_EQ (MarkdownLink (root, "x").toFile (MarkdownLink::PlainPath, root), root.getChildFile ("x"));
}

TEST (MarkdownFrontMatter, LookupsAndColours)
{
    MarkdownFrontMatter f;
    f.addEntry ("icon", { "/images/icon_a" });
    // A repeated key does not replace the earlier entry; the lookup returns the first one. A key
    // without values, like the summary below, reads as an empty string, and a missing colour reads
    // as 0.
    f.addEntry ("icon", { "/images/icon_b" });
    f.addEntry ("summary", {});
    EXPECT_EQ (f.getIconLink(), "/images/icon_a");
    EXPECT_EQ (f.getSummary(), "");
    EXPECT_EQ (f.getColourValue(), juce::Colour (0u));

    struct Case { const char* text; juce::uint32 argb; };
    // Eight digits carry their own alpha, so "#80112233" stays half transparent. Six digits get a
    // full alpha of ff in front, and an empty text gives 0 instead of opaque black.
    const Case cases[] = { { "#80112233", 0x80112233u }, { "#112233", 0xff112233u }, { "", 0u } };

    for (const auto& c : cases)
    {
        MarkdownFrontMatter m;
        m.addEntry ("colour", { c.text });
        EXPECT_EQ (m.getColourValue().getARGB(), c.argb) << c.text;
    }
}

TEST (MarkdownFrontMatter, NewPageTemplate)
{
    TempFolder t;
    const auto folder = t.dir.getChildFile ("getting-started");
    // juce::Time counts months from 0, so month 0 is January and the page shows 05.01.2026.
    const auto date = juce::Time (2026, 0, 5, 12, 0);
    // The folder has not been created yet, so the call has to make it along with the file. A page
    // called README takes its title from the folder, "getting-started" becoming "Getting Started",
    // and an empty summary is filled with the bracketed prompt.
    const auto f = MarkdownFrontMatter::createDocumentFile (folder, "README", {}, "Ann Author", date);

    const juce::String expected =
        "---\n"
        "keywords: Getting Started\n"
        "summary:  [Enter summary]\n"
        "author:   Ann Author\n"
        "modified: 05.01.2026\n"
        "---\n"
        "  \n"
        "![warning](/images/icon_warning:64px)  \n"
        "> Oops, this document has not been created yet. Luckily, you can help out. If you want to learn how to "
        "contribute to the documentation, please visit [this site](glossary/contributing#contributing) to learn more.  \n";

    EXPECT_EQ (f.loadFileAsString(), expected);

    // An existing page must survive a second call, even with a different summary and author, or a
    // user's text would be replaced by the template.
    f.replaceWithText ("kept");
    MarkdownFrontMatter::createDocumentFile (folder, "README", "x", "y", date);
    EXPECT_EQ (f.loadFileAsString(), "kept");

    // For other names the keywords entry is the name as given, hyphen and lower case included, and
    // a given summary takes the place of the prompt.
    const auto other = MarkdownFrontMatter::createDocumentFile (folder, "my-page", "Sum", "A", date);
    EXPECT_TRUE (other.loadFileAsString().contains ("keywords: my-page\nsummary:  Sum\n"));
}

TEST (MarkdownStyleData, ObjectForm)
{
    MarkdownStyleData s;
    auto ints = s.toDynamicObject (false);
    // Colours are stored as unsigned ARGB numbers: 0xff333333 is 4281545523, which does not fit a
    // signed 32-bit int, hence the 64-bit cast. The link background has alpha 0, so 0x008888ff is
    // just 8947967.
    EXPECT_EQ ((juce::int64) ints["bgColour"], 4281545523LL);
    EXPECT_EQ ((juce::int64) ints["linkBgColour"], 8947967LL);

    auto hex = s.toDynamicObject (true);
    EXPECT_EQ (hex["bgColour"].toString(), "ff333333");
    EXPECT_EQ (hex["linkBgColour"].toString(), "8888ff");

    // hex strings read back to the same colours
    MarkdownStyleData back;
    // Moving the colour away from its default first makes the check below prove that it was really
    // read. The link background is the delicate one: its text "8888ff" has six digits and must
    // come back with alpha 0, not as an opaque colour.
    back.bgColour = juce::Colours::red;
    EXPECT_TRUE (back.fromDynamicObject (hex, [] (const juce::String& n) { return juce::Font (n, 10.0f, 0); }).wasOk());
    EXPECT_EQ (back.bgColour, s.bgColour);
    EXPECT_EQ (back.linkBgColour, s.linkBgColour);
}

TEST (MarkdownStyleData, ReadingDefaultsAndBadValues)
{
    MarkdownStyleData s;
    s.fontSize = 20.0f;
    // With an empty object the two fonts go back to their defaults of 13 and 14, while a font size
    // set beforehand is kept. No font loader is passed, and reading succeeds without one.
    EXPECT_TRUE (s.fromDynamicObject (juce::var (new juce::DynamicObject()), {}).wasOk());
    EXPECT_TRUE (s.useSpecialBoldFont);
    EXPECT_EQ (s.fontSize, 20.0f);
    EXPECT_EQ (s.font.getHeight(), 13.0f);
    EXPECT_EQ (s.boldFont.getHeight(), 14.0f);

    auto* obj = new juce::DynamicObject();
    // The var takes a reference to the object and frees it at the end, so the raw pointer may be
    // used while the var lives and must not be deleted by hand.
    juce::var v (obj);
    obj->setProperty ("BoldFont", "Other");
    obj->setProperty ("UseSpecialBoldFont", false);
    obj->setProperty ("FontSize", 15);
    MarkdownStyleData t;
    EXPECT_TRUE (t.fromDynamicObject (v, [] (const juce::String& n) { return juce::Font (n, 10.0f, 0); }).wasOk());
    EXPECT_FALSE (t.useSpecialBoldFont);
    EXPECT_EQ (t.fontSize, 15.0f);

    auto* bad = new juce::DynamicObject();
    juce::var b (bad);
    // Bad values must not stop the reading. The message names more than one failed property, the
    // affected fields keep their defaults, and the valid codeColour set last is still taken over.
    bad->setProperty ("FontSize", std::numeric_limits<double>::quiet_NaN());
    bad->setProperty ("textColour", juce::var (juce::Array<juce::var> { 1, 2 }));
    bad->setProperty ("bgColour", "not a colour");
    bad->setProperty ("Font", juce::var (juce::Array<juce::var>()));
    bad->setProperty ("codeColour", "#ff00ff00");
    MarkdownStyleData u;
    const auto r = u.fromDynamicObject (b, {});
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("FontSize"));
    EXPECT_TRUE (r.getErrorMessage().contains ("textColour"));
    EXPECT_EQ (u.fontSize, 18.0f);
    EXPECT_EQ (u.textColour, MarkdownStyleData().textColour);
    EXPECT_EQ (u.bgColour, MarkdownStyleData().bgColour);
    EXPECT_EQ (u.codeColour, juce::Colour (0xff00ff00u));

    // no object at all: both fonts reset, nothing else changes
    MarkdownStyleData w;
    w.fontSize = 30.0f;
    EXPECT_TRUE (w.fromDynamicObject (juce::var ("text"), {}).wasOk());
    EXPECT_EQ (w.fontSize, 30.0f);
    EXPECT_TRUE (w.useSpecialBoldFont);
}

TEST (MarkdownReader, Operations)
{
    MarkdownReader r ("ab\ncd");
    // A negative length and one past the end both yield the whole remaining text, without moving
    // the reader.
    EXPECT_EQ (r.peekText (-1), "ab\ncd");
    EXPECT_EQ (r.peekText (99), "ab\ncd");
    EXPECT_EQ (r.readLine(), "ab\n");
    EXPECT_EQ (r.getLineNumber(), 1);
    EXPECT_FALSE (r.advanceIf ('x'));
    EXPECT_TRUE (r.advanceIf ('c'));
    EXPECT_TRUE (r.expect ('d'));
    // At the end of the text expect() returns false, whereas a wrong character in the middle
    // throws, as the try block below checks.
    EXPECT_FALSE (r.expect ('e'));
    EXPECT_EQ (r.readLine(), "");
    EXPECT_EQ (r.peek(), 0);

    // A blank line comes back as "\n", which keeps it distinct from the empty string that means
    // the end of the text.
    MarkdownReader lf ("\nx");
    EXPECT_EQ (lf.readLine(), "\n");

    MarkdownReader third ("a\nb\ncX");
    third.advance (5);
    try
    {
        third.expect ('Y');
        FAIL();
    }
    catch (const MarkdownParseError& e)
    {
        EXPECT_EQ (e.message, "Line 3 - Error at '': Expected: Y, Actual: X");
    }

    // The 0 that peek() gives at the end has to count as a stop in both modes, or a scan for
    // inline text would not end there. The digit '0' is an ordinary character.
    EXPECT_TRUE (MarkdownReader::isStopCharacter (0, false));
    EXPECT_TRUE (MarkdownReader::isStopCharacter (0, true));
    EXPECT_FALSE (MarkdownReader::isStopCharacter ('0', false));
    EXPECT_TRUE (MarkdownReader::isStopCharacter ('`', true));
    EXPECT_TRUE (MarkdownReader::isStopCharacter ('|', false));
    EXPECT_TRUE (MarkdownReader::isBlockStart ('7'));
    EXPECT_FALSE (MarkdownReader::isBlockStart ('a'));
}

// Runs a tokeniser over the text and returns each token's type with its trimmed text. Trimming
// hides which token took the white space between two others, so the expectations need not spell it
// out. The loop ends only if readNextToken() moves the iterator forward on each call.
juce::Array<std::pair<int, juce::String>> tokenise (juce::CodeTokeniser& t, const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    juce::CodeDocument::Iterator it (doc);
    juce::Array<std::pair<int, juce::String>> tokens;

    while (! it.isEOF())
    {
        auto start = it.getPosition();
        auto type = t.readNextToken (it);
        tokens.add ({ type, doc.getTextBetween (juce::CodeDocument::Position (doc, start), juce::CodeDocument::Position (doc, it.getPosition())).trim() });
    }

    return tokens;
}

TEST (MarkdownTokenisers, TokenStreams)
{
    MarkdownCodeTokeniser md;
    auto tokens = tokenise (md, "---\nkeywords: x\n---\n# Head\n- a\n> q\n`c` **b**\n| t |\n[l](u)");

    using T = MarkdownCodeTokeniser;
    const std::pair<int, juce::String> expected[] = {
        { T::metadata, "---\nkeywords: x\n---" }, { T::headline, "# Head" }, { T::normal, "-" }, { T::normal, "a" },
        { T::comment, "> q" }, { T::fixed, "`c`" }, { T::highlighted, "**b**" }, { T::table, "| t |" }, { T::link, "[l](u)" },
    };

    // This has to be an ASSERT, because the loop indexes expected by the number of tokens and
    // would run past the array if there were too many.
    ASSERT_EQ (tokens.size(), (int) std::size (expected));

    for (int i = 0; i < tokens.size(); ++i)
    {
        EXPECT_EQ (tokens[i].first, expected[i].first) << i;
        EXPECT_EQ (tokens[i].second, expected[i].second) << i;
    }

    MarkdownParser::SnippetTokeniser snippet;
    // The content token starts at the first brace and ends with the line: "a", then "{b c", then
    // "x".
    auto s = tokenise (snippet, "a{b c\nx");
    ASSERT_EQ (s.size(), 3);
    EXPECT_EQ (s[1].first, MarkdownParser::SnippetTokeniser::content);
    EXPECT_EQ (s[1].second, "{b c");
    EXPECT_EQ (md.getDefaultColourScheme().types.size(), 8);
}

// ---- HTML

juce::String htmlOf (const juce::String& markdown)
{
    Markdown2HtmlConverter c (nullptr, markdown);
    return c.generateHtml();
}

TEST (Markdown2HtmlConverter, RunRules)
{
    // One run per rule, each also carrying a style of lower rank, which fixes the order of the
    // tests: underline makes a link even when bold, bold wins over italic, italic wins over the
    // code font, and the code font alone gives a code tag.
    juce::AttributedString s;
    auto link = juce::Font (12.0f, juce::Font::bold);
    link.setUnderline (true);
    s.append ("L", link, juce::Colours::white);
    s.append ("B", juce::Font (12.0f, juce::Font::bold | juce::Font::italic), juce::Colours::white);
    s.append ("I", juce::Font ("Consolas", 12.0f, juce::Font::italic), juce::Colours::white);
    s.append ("C", juce::Font ("Consolas", 12.0f, 0), juce::Colours::white);
    s.append ("a\nb", juce::Font (12.0f), juce::Colours::white);

    // The counter numbers the link placeholders across calls. Starting at 3, the single link
    // becomes {LINK3} and leaves 4 for the next one.
    int counter = 3;
    EXPECT_EQ (Markdown2HtmlConverter::textToHtml (s, counter),
               "<a href=\"{LINK3}\">L</a>\n<b>B</b>\n<i>I</i>\n<code>C</code>\na<br>b");
    EXPECT_EQ (counter, 4);
    EXPECT_EQ (Markdown2HtmlConverter::createHtmlTag ("x", "p"), "<p>x</p>\n");
    EXPECT_EQ (Markdown2HtmlConverter::createHtmlTag ("x", "p", "id=\"a\""), "<p id=\"a\">x</p>\n");
}

TEST (Markdown2HtmlConverter, EverythingFromThePageIsEscaped)
{
    EXPECT_EQ (htmlOf ("a <script> & \"q\""), "<p>a &lt;script&gt; &amp; &quot;q&quot;</p>\n");
    EXPECT_EQ (htmlOf ("```\n</code></pre><script>\n```"),
               "<pre><code class=\"language-javascript line-numbers\">&lt;/code&gt;&lt;/pre&gt;&lt;script&gt;</code></pre>\n");
    EXPECT_EQ (htmlOf ("# A \"b\" <c>"), "<h1 id=\"a-&quot;b&quot;-&lt;c&gt;\"><b>A &quot;b&quot; &lt;c&gt;</b>\n</h1>\n");
    EXPECT_EQ (htmlOf ("[x](https://e.com/?a=1&b=\"2\")"), "<p><a href=\"https://e.com/?a=1&amp;b=&quot;2&quot;\">x</a>\n</p>\n");
    // A page may contain the very text of a placeholder. Its brace is written as &#123;, so the
    // address goes into the real link and not into the sentence.
    EXPECT_EQ (htmlOf ("text {LINK0} [x](https://e.com)"), "<p>text &#123;LINK0} <a href=\"https://e.com\">x</a>\n</p>\n");
}

TEST (Markdown2HtmlConverter, ElementShapes)
{
    EXPECT_EQ (htmlOf ("- a\n- b"), "<ul><li>a</li>\n<li>b</li>\n</ul>\n");
    EXPECT_EQ (htmlOf ("1. a"), "<ol><li>a</li>\n</ol>\n");
    EXPECT_EQ (htmlOf ("> q"), "<p class=\"comment\">q</p>\n");
    // A button has no counterpart in the exported page and produces no output at all.
    EXPECT_EQ (htmlOf ("$[Go](x)"), "");
    // The "|---|" line only separates header and body and yields no row. Cells keep the blank
    // before the closing bar, which is why "a " and "1 " appear here.
    EXPECT_EQ (htmlOf ("| a |\n|---|\n| 1 |\n| 2 |\n"),
               "<table><thead><td><b>a </b>\n</td>\n</thead>\n<tr><td>1 </td>\n</tr>\n<tr><td>2 </td>\n</tr>\n</table>\n");
    EXPECT_EQ (htmlOf ("```cpp\nx\n```"), "<pre><code class=\"language-clike line-numbers\">x</code></pre>\n");
    EXPECT_EQ (htmlOf ("```xml\nx\n```"), "<pre><code class=\"language-xml line-numbers\">x</code></pre>\n");
    EXPECT_EQ (htmlOf ("```floating-tile\n{\"Type\": \"Keyboard\"}\n```"), "<p><img src=\"images/floating-tile_keyboard.png\"></img>\n</p>\n");

    struct Case { const char* md; const char* html; };
    // A size in pixels is copied as it is, while a plain factor is turned into a percentage: 0.25
    // * 100 gives 25%, the same form that "50%" uses. Without a size there is no style attribute.
    const Case images[] = {
        { "![a](p.png:256px)", "<img style=\"max-width:256px;\" src=\"p.png\"></img>\n" },
        { "![a](p.png:0.25)", "<img style=\"max-width:25%;\" src=\"p.png\"></img>\n" },
        { "![a](p.png:50%)", "<img style=\"max-width:50%;\" src=\"p.png\"></img>\n" },
        { "![a](p.png)", "<img src=\"p.png\"></img>\n" },
    };

    for (const auto& c : images)
        EXPECT_EQ (htmlOf (c.md), juce::String (c.html)) << c.md;
}

TEST (Markdown2HtmlConverter, HeaderFooterAndFiles)
{
    TempFolder t;
    Markdown2HtmlConverter c (nullptr, "x");
    c.setHeaderText ("<html>\n");
    c.setFooterText ("</html>");
    EXPECT_EQ (c.generateHtml(), "<html>\n<p>x</p>\n</html>");

    const auto out = t.dir.getChildFile ("sub/page.html");
    EXPECT_TRUE (c.writeToFile (out).wasOk());
    EXPECT_EQ (out.loadFileAsString(), c.generateHtml());

    // A plain file where a folder is needed makes the write fail whatever the user's rights are.
    // The failure has to come back as a result with a message.
    const auto blocker = t.dir.getChildFile ("file");
    blocker.replaceWithText ("x");
    const auto r = c.writeToFile (blocker.getChildFile ("page.html"));
    EXPECT_TRUE (r.failed());
    EXPECT_FALSE (r.getErrorMessage().isEmpty());

    MarkdownDataBase db;
    db.createFooter = true;
    Markdown2HtmlConverter withFooter (&db, "x");
    EXPECT_EQ (withFooter.getElements().getLast()->getKindName(), "ContentFooter");
}

TEST (Markdown2HtmlConverter, PlaceholdersAreReplacedOnce)
{
    // The first address contains the placeholder of the second link. If placeholders were filled
    // one after another over the whole text, the second address would land inside the first href.
    Markdown2HtmlConverter c (nullptr, "[a](https://x.com/{LINK1}) [b](https://y.com)");
    EXPECT_EQ (c.generateHtml(), "<p><a href=\"https://x.com/&#123;LINK1}\">a</a>\n <a href=\"https://y.com\">b</a>\n</p>\n");
}

} // namespace
} // namespace quor
