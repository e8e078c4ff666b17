// Caret moves over very long lines (minified scripts) cost what they pass, not the square of
// it, and showing the end of such a line costs what is shown.
#include "CodeEditorTestSupport.h"

#include "../BoundedRun.h"
#include "tools/text/Utf8.h"

namespace
{
using namespace mcl;
using mcl::test::EditorFixture;
using Stop = TextDocument::StopAt;
using Head = TextDocument::Heading;

/** Text of about totalBytes: one line, or lines of 100 characters. Words, brackets and a
    two-byte character so that every kind of stop has something to look at. */
juce::String scriptText (int totalBytes, bool oneLine)
{
    const auto unit = juce::String::fromUTF8 ("var a_1 = f(x, \xc3\xa4); ");
    juce::String lineOfText = juce::String::repeatedString (unit, 100 / unit.length()).substring (0, 99);

    if (oneLine)
        return juce::String::repeatedString (unit, totalBytes / (int) unit.getNumBytesAsUTF8());

    juce::StringArray lines;

    for (int i = 0; i < totalBytes / 100; ++i)
        lines.add (lineOfText);

    return lines.joinIntoString ("\n");
}

/** The moves a user makes on the last line: End, Home (twice), the autocomplete's look-back
    for the word and the indent, Ctrl+Left, Down and Up. 0 when End reached the line's end and
    the others stopped where they should. */
int moveAroundTheLastLine (const juce::String& text)
{
    EditorFixture f (text);
    const auto last = f.doc->getNumLines() - 1;
    juce::Point<int> p (last, 0);

    f.doc->move (p, Stop::lineEnd, Head::forwards);
    auto word = p, indent = p, left = p;
    f.doc->move (word, Stop::identifier, Head::backwards);
    f.doc->move (indent, Stop::lineIndent, Head::backwards);
    f.doc->move (left, Stop::word, Head::backwards);

    auto home = p;
    f.doc->move (home, Stop::lineIndent, Head::backwards);
    f.doc->move (home, Stop::lineIndent, Head::backwards);

    auto vertical = juce::Point<int> (last, f.doc->getLineLength (last) / 2);
    f.doc->move (vertical, Stop::character, Head::up);
    f.doc->move (vertical, Stop::character, Head::down);

    return indent.y == 0 && home.y == 0 && word.y <= p.y && left.y < p.y ? f.doc->getLineLength (last) - p.y : -1;
}

/** Opens the text, takes the caret to the end of its last line and back to its indent, and
    shows the view around the caret: the glyphs, the caret's cell and the line's areas. */
int openAndShowTheEnd (const juce::String& text)
{
    juce::CodeDocument code;
    code.replaceAllContent (text);
    TextDocument doc (code);
    auto p = doc.getEnd();
    doc.move (p, Stop::document, Head::forwards);
    const auto end = p;
    doc.move (p, Stop::lineIndent, Head::backwards);
    doc.move (p, Stop::lineEnd, Head::forwards);

    const auto caret = doc.getCellRect (p, 2);
    const auto view = juce::Rectangle<float> (caret.getX() - 900.0f, doc.getLineY (p.x, TextDocument::LinePoint::top), 1000.0f, 700.0f);
    const auto glyphs = doc.getGlyphsInArea (view, -1);
    const auto infos = doc.getLineInfosInArea (view);
    return p == end && glyphs.getNumGlyphs() > 50 && ! infos.isEmpty() ? 0 : -1;
}

TEST (CodeEditorLongLines, AMegabyteLineMovesInTheTimeOfTenThousandLines)
{
    const auto oneLine = scriptText (1 << 20, true);
    const auto manyLines = scriptText (1 << 20, false);

    const auto lines = quor::test::runBounded ([manyLines] { return moveAroundTheLastLine (manyLines); }, 60.0);
    ASSERT_TRUE (lines.finished);
    EXPECT_EQ (lines.value, 0);

    const auto line = quor::test::runBounded ([oneLine] { return moveAroundTheLastLine (oneLine); }, 60.0);
    ASSERT_TRUE (line.finished) << "the caret moves on a 1 MB line did not end";
    EXPECT_EQ (line.value, 0);

    // Both texts are laid out once; the moves on the long line may cost a little more than the
    // short lines' (they pass a whole line), never the square of it.
    EXPECT_LT (line.cpuSeconds, 8.0 * lines.cpuSeconds + 0.5)
        << "1 MB line " << line.cpuSeconds << " s, 10,000 lines " << lines.cpuSeconds << " s";
}

TEST (CodeEditorLongLines, AMegabyteLineOpensAndShowsItsEndInTheTimeOfTenThousandLines)
{
    const auto oneLine = scriptText (1 << 20, true);
    const auto many = scriptText (1 << 20, false);
    const auto shortLines = quor::test::runBounded ([many] { return openAndShowTheEnd (many); }, 60.0);
    ASSERT_TRUE (shortLines.finished);
    EXPECT_EQ (shortLines.value, 0);

    const auto longLine = quor::test::runBounded ([oneLine] { return openAndShowTheEnd (oneLine); }, 60.0);
    ASSERT_TRUE (longLine.finished) << "the 1 MB line was not shown in 60 s";
    EXPECT_EQ (longLine.value, 0);

    // The same bytes: the long line may cost a little more, never what laying it all out costs.
    EXPECT_LT (longLine.cpuSeconds, 4.0 * shortLines.cpuSeconds + 0.2)
        << "1 MB line " << longLine.cpuSeconds << " s, 10,000 lines " << shortLines.cpuSeconds << " s";
}

TEST (CodeEditorLongLines, InvalidUtf8AndTenMegabyteLinesDoNotHang)
{
    struct Case { const char* name; juce::String text; };
    juce::MemoryBlock broken;

    for (int i = 0; i < 200000; ++i)
    {
        const unsigned char bytes[] = { 'a', 0xc3, 0xff, 0x80, 0xe2, 0x82, ' ', 0xf4, 0x90 };
        broken.append (bytes, sizeof (bytes));
    }

    // Bytes that are not UTF-8 reach an editor as U+FFFD (a juce::String holding the raw bytes
    // is walked past its end by JUCE itself; the file door refuses such bytes).
    juce::String shown;
    {
        juce::MemoryOutputStream out;
        const auto* data = (const char*) broken.getData();

        for (size_t at = 0; at < broken.getSize();)
        {
            const auto d = quor::utf8::decode (data + at, broken.getSize() - at);
            out << juce::String::charToString (d.numBytes > 0 ? (juce::juce_wchar) d.codePoint : (juce::juce_wchar) 0xfffd);
            at += (size_t) juce::jmax (1, d.numBytes);
        }

        shown = out.toUTF8();
    }

    const Case cases[] = {
        { "invalid UTF-8", shown },
        { "10 MB line", juce::String::repeatedString ("ab(c) ", 10 * (1 << 20) / 6) },
    };

    for (const auto& c : cases)
    {
        const auto text = c.text;
        const auto outcome = quor::test::runBounded ([text] { return moveAroundTheLastLine (text); }, 60.0);
        ASSERT_TRUE (outcome.finished) << c.name;
        EXPECT_EQ (outcome.value, 0) << c.name;

        const auto shown = quor::test::runBounded ([text] { return openAndShowTheEnd (text); }, 60.0);
        ASSERT_TRUE (shown.finished) << c.name;
        EXPECT_EQ (shown.value, 0) << c.name;
    }
}

} // namespace
