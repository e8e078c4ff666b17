// The cached coloured runs a script editor paints from: the same colours as one tokenising
// pass over the whole text, after edits too, whatever order the lines are asked for in.
#include <gtest/gtest.h>

#include <limits>

#include "tools/code_editor/CodeLineRuns.h"

namespace
{
using mcl::CodeLineRuns;

/** The token type of every character, from one pass of the tokeniser from the text's start,
    and the text of each line with tabs widened (the reference the runs must match). */
struct Reference
{
    Reference (juce::CodeDocument& doc, juce::CodeTokeniser& tokeniser, int tabSize)
    {
        juce::CodeDocument::Iterator source (doc);
        juce::Array<int> typeAt;

        for (;;)
        {
            const auto start = source.getPosition();
            const auto type = tokeniser.readNextToken (source);

            if (source.getPosition() <= start)
                break;

            for (int i = start; i < source.getPosition(); ++i)
                typeAt.add (type);
        }

        int position = 0;

        for (int l = 0; l < doc.getNumLines(); ++l)
        {
            const auto line = doc.getLine (l);
            juce::Array<juce::juce_wchar> text;
            juce::Array<int> types;

            for (auto c : line)
            {
                const auto type = typeAt[position++];

                if (c == '\r' || c == '\n')
                    continue;

                const auto width = c == '\t' ? tabSize - text.size() % tabSize : 1;

                for (int k = 0; k < width; ++k)
                {
                    text.add (c == '\t' ? (juce::juce_wchar) ' ' : c);
                    types.add (type);
                }
            }

            text.add (0);
            lines.add (juce::String (juce::CharPointer_UTF32 (text.getRawDataPointer())));
            typesPerLine.add (types);
        }
    }

    juce::StringArray lines;
    juce::Array<juce::Array<int>> typesPerLine;
};

::testing::AssertionResult matches (CodeLineRuns& runs, juce::CodeDocument& doc, juce::CodeTokeniser& tokeniser, int line)
{
    const Reference reference (doc, tokeniser, 4);
    const auto* l = runs.getLine (line);

    if (l == nullptr)
        return ::testing::AssertionFailure() << "no line " << line;

    const auto text = juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (l->text.c_str())));

    if (text != reference.lines[line])
        return ::testing::AssertionFailure() << "line " << line << " reads \"" << text << "\" not \"" << reference.lines[line] << "\"";

    const auto& types = reference.typesPerLine.getReference (line);

    for (int column = 0; column < l->getNumColumns(); ++column)
    {
        const auto [first, last] = l->getRunsIn (column, column + 1);

        if (last != first + 1 || l->runs[first].tokenType != types[column])
            return ::testing::AssertionFailure() << "line " << line << " column " << column << " has type "
                                                 << (first < l->runs.size() ? l->runs[first].tokenType : -99)
                                                 << " not " << types[column];
    }

    return ::testing::AssertionSuccess();
}

juce::String numberedCode (int numLines)
{
    juce::StringArray text;

    for (int i = 0; i < numLines; ++i)
        text.add (i % 7 == 3 ? "/* a comment over\n two lines */ x" : "\tvar v" + juce::String (i) + " = \"text\" + 12; // note");

    return text.joinIntoString ("\n");
}

TEST (CodeLineRuns, EveryLineHasTheColoursOfOnePassOverTheText)
{
    struct Case { const char* name; juce::String text; juce::Array<int> order; };
    const Case cases[] = {
        { "short lines, top down", numberedCode (20), { 0, 1, 2, 3, 4, 5, 19 } },
        { "far lines first", numberedCode (400), { 399, 250, 3, 4, 100 } },
        { "a comment over 100 lines", "a /*" + juce::String::repeatedString ("x\n", 100) + "*/ b + 1", { 100, 50, 0 } },
        { "windows line ends and tabs", "a\r\n\tb\t+ 1\r\n\t\t// c", { 2, 1, 0 } },
        { "a long line", juce::String::repeatedString ("f(a, \"s\") + 1; ", 20000) + "\nnext", { 1, 0 } },
        { "empty lines and text end", "\n\n\nx\n", { 4, 0, 3 } },
    };

    for (const auto& c : cases)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (c.text);
        juce::CPlusPlusCodeTokeniser tokeniser;
        CodeLineRuns runs (doc, &tokeniser);

        for (auto line : c.order)
            EXPECT_TRUE (matches (runs, doc, tokeniser, line)) << c.name;
    }
}

TEST (CodeLineRuns, EditsRecolourTheLinesAfterThem)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (numberedCode (300));
    juce::CPlusPlusCodeTokeniser tokeniser;
    CodeLineRuns runs (doc, &tokeniser);

    for (int line = 0; line < 300; line += 37)
        ASSERT_TRUE (matches (runs, doc, tokeniser, line));

    struct Edit { const char* name; int line; const char* inserted; int deleted; };
    const Edit edits[] = {
        { "a comment opened", 40, "/*", 0 },
        { "lines inserted", 10, "a\nb\nc\n", 0 },
        { "the comment closed far down", 200, "*/", 0 },
        { "the opening deleted", 40, "", 2 },
        { "everything replaced", -1, "", 0 },
    };

    for (const auto& e : edits)
    {
        if (e.line < 0)
            doc.replaceAllContent ("x = 1;\n/* y */");
        else if (e.deleted > 0)
            doc.deleteSection (juce::CodeDocument::Position (doc, e.line, 0), juce::CodeDocument::Position (doc, e.line, e.deleted));
        else
            doc.insertText (juce::CodeDocument::Position (doc, e.line, 1), e.inserted);

        for (int line = 0; line < doc.getNumLines(); line += 13)
            EXPECT_TRUE (matches (runs, doc, tokeniser, line)) << e.name;

        EXPECT_TRUE (matches (runs, doc, tokeniser, doc.getNumLines() - 1)) << e.name;
    }
}

TEST (CodeLineRuns, AFarLineReadsOnlyTheLinesNearIt)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (numberedCode (5000));
    juce::CPlusPlusCodeTokeniser tokeniser;
    CodeLineRuns runs (doc, &tokeniser);

    ASSERT_NE (runs.getLine (0, 40), nullptr);
    EXPECT_LE (runs.getNumLinesTokenised(), 41);

    // The first visit to the end passes the text once; later visits start at a kept point.
    ASSERT_NE (runs.getLine (4990, 4999), nullptr);
    const auto firstVisit = runs.getNumLinesTokenised();
    doc.insertText (juce::CodeDocument::Position (doc, 4980, 0), "x");
    ASSERT_NE (runs.getLine (4990, 4999), nullptr);
    EXPECT_LE (runs.getNumLinesTokenised() - firstVisit, 2 * 32 + 10);
}

// An edit inside a long line keeps what was read before the last checkpoint well before the
// edit: typing at its end reads its last stretch again, not the whole line, and the colours
// stay those of one pass over the new text (a comment or a string opened, a line broken or
// joined); an edit near the line's start has no checkpoint before it and reads it all.
TEST (CodeLineRuns, AnEditInALongLineReadsItAgainFromTheLastCheckpointBeforeTheEdit)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (juce::String::repeatedString ("f(a, \"s\") + 1; ", 20000) + "\n\tnext = 2;");
    juce::CPlusPlusCodeTokeniser tokeniser;
    CodeLineRuns runs (doc, &tokeniser);
    ASSERT_TRUE (matches (runs, doc, tokeniser, 0));
    ASSERT_TRUE (matches (runs, doc, tokeniser, 1));

    const auto lineLength = [&] { return juce::CodeDocument::Position (doc, 0, std::numeric_limits<int>::max()).getIndexInLine(); };
    const auto near = 2 * CodeLineRuns::checkpointSpacing + CodeLineRuns::editMargin + 64;

    struct Edit
    {
        const char* name;
        int fromEnd;          ///< where in line 0, counted back from its end (-1: from its start, at 1)
        const char* inserted; ///< or, when empty, one character deleted there
        bool readsItAll;      ///< the rest of the line from the middle, or all of it
    };
    const Edit edits[] = {
        { "a letter typed at the end", 0, "x", false },
        { "a letter typed before the end", 3, "y", false },
        { "a backspace at the end", 1, "", false },
        { "a comment opened near the end", 40, "/*", false },
        { "the comment closed", 2, "*/", false },
        { "a line break typed near the end", 20, "\n", false },
        { "the line break taken back (the lines joined)", -2, "", false },
        { "a string opened in the middle", -3, "\"", true },
        { "a letter typed at the line's start", -1, "z", true },
    };

    for (const auto& e : edits)
    {
        SCOPED_TRACE (e.name);
        const auto length = lineLength();
        int index = e.fromEnd >= 0 ? length - e.fromEnd : 1;

        if (e.fromEnd == -2) // the break typed above: the end of line 0 joined with line 1
            index = length;
        else if (e.fromEnd == -3)
            index = length / 2;

        const juce::CodeDocument::Position at (doc, 0, index);

        if (juce::String (e.inserted).isNotEmpty())
            doc.insertText (at, e.inserted);
        else
            doc.deleteSection (e.fromEnd == -2 ? at : at.movedBy (-1), e.fromEnd == -2 ? at.movedBy (1) : at);

        const auto before = runs.getNumCharactersRead();
        ASSERT_NE (runs.getLine (0, doc.getNumLines() - 1), nullptr);
        const auto read = runs.getNumCharactersRead() - before;
        const auto rest = lineLength() - index;

        if (e.fromEnd == -3)
            EXPECT_LE (read, rest + near + doc.getNumCharacters() - lineLength()) << "from a checkpoint before the middle";
        else if (! e.readsItAll)
            EXPECT_LE (read, near + (doc.getNumCharacters() - lineLength())) << "read " << read << " of a line of " << lineLength();
        else
            EXPECT_GE (read, lineLength());

        for (int line = 0; line < doc.getNumLines(); ++line)
            EXPECT_TRUE (matches (runs, doc, tokeniser, line));
    }
}

} // namespace
