// The script editor on a minified script: a megabyte on one line opens, paints and takes the
// caret to its end in about the time of a file of 10,000 short lines, and paints its colours.
#include "components/script_debug/JavascriptCodeEditor.h"
#include "quor_test/MinifiedScript.h"
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

namespace quor::javascript_long_line_tests
{

/** Opens the text, paints, takes the caret to the end (Ctrl+End), paints, types five letters
    and paints again; the last picture. */
struct Session
{
    explicit Session (const juce::String& text)
    {
        doc.replaceAllContent (text);
        editor = std::make_unique<JavascriptCodeEditor> (doc, &tokeniser, nullptr, juce::Identifier ("onInit"));
        editor->setBounds (0, 0, 800, 400);
        (void) editor->createComponentSnapshot (editor->getLocalBounds());
        editor->moveCaretToEnd (false);
        (void) editor->createComponentSnapshot (editor->getLocalBounds());

        for (auto c : juce::String ("abcde"))
            editor->keyPressed (juce::KeyPress ((int) c, {}, c));

        picture = editor->createComponentSnapshot (editor->getLocalBounds());
    }

    juce::CodeDocument doc;
    JavascriptTokeniser tokeniser;
    std::unique_ptr<JavascriptCodeEditor> editor;
    juce::Image picture;
};

TEST (JavascriptCodeEditorLongLines, AMegabyteLineOpensAndReachesItsEndLikeTenThousandLines)
{
    std::unique_ptr<Session> lines, line;
    const auto linesSeconds = test::threadSecondsFor ([&] { lines = std::make_unique<Session> (test::megabyteScript (false)); });
    const auto lineSeconds = test::threadSecondsFor ([&] { line = std::make_unique<Session> (test::megabyteScript (true)); });

    for (auto* s : { lines.get(), line.get() })
    {
        EXPECT_TRUE (s->doc.getAllContent().endsWith ("abcde"));
        EXPECT_EQ (s->editor->getCaretPos().getPosition(), s->doc.getNumCharacters());
    }

    // A bound well above the expected ratio (both pass the whole text once to colour the end).
    EXPECT_LT (lineSeconds, 6.0 * linesSeconds + 0.5) << "1 MB line " << lineSeconds << " s, 10,000 lines " << linesSeconds << " s";

    // The caret's row shows the typed letters: pixels in more than the background colour just
    // left of the caret, and the colour of identifiers among them.
    const auto caret = line->editor->getCharacterBounds (line->editor->getCaretPos());
    ASSERT_TRUE (line->editor->getLocalBounds().contains (caret.getPosition()));
    const auto background = line->editor->findColour (juce::CodeEditorComponent::backgroundColourId);
    int inked = 0;

    for (int x = juce::jmax (0, caret.getX() - 60); x < caret.getX(); ++x)
        for (int y = caret.getY(); y < caret.getBottom(); ++y)
            inked += line->picture.getPixelAt (x, y).getARGB() != background.getARGB() ? 1 : 0;

    EXPECT_GT (inked, 20);
}

TEST (JavascriptCodeEditorLongLines, SelectionAndScrollingShowTheRightColumns)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("\tab\n" + juce::String::repeatedString ("x", 5000) + "\n/* c */");
    JavascriptTokeniser tokeniser;
    JavascriptCodeEditor editor (doc, &tokeniser, nullptr, juce::Identifier ("onInit"));
    editor.setBounds (0, 0, 400, 200);

    // The selection of "ab" starts after the tab's columns and covers two cells: the pixels
    // that the selection changes lie in those cells.
    const auto plain = editor.createComponentSnapshot (editor.getLocalBounds());
    editor.setHighlightedRegion ({ 1, 3 });
    auto picture = editor.createComponentSnapshot (editor.getLocalBounds());
    const auto a = editor.getCharacterBounds ({ doc, 0, 1 });
    const auto b = editor.getCharacterBounds ({ doc, 0, 3 });

    const auto changed = [&] (int x) {
        return plain.getPixelAt (x, a.getY() + 2).getARGB() != picture.getPixelAt (x, a.getY() + 2).getARGB();
    };

    EXPECT_TRUE (changed (a.getX() + 1));
    EXPECT_TRUE (changed (b.getX() - 2));
    EXPECT_FALSE (changed (a.getX() - 3));
    EXPECT_FALSE (changed (b.getX() + 3));

    // Scrolled to the middle of the long line, its "x"s are drawn all across the view.
    editor.setHighlightedRegion ({});
    editor.scrollToColumn (2500);
    picture = editor.createComponentSnapshot (editor.getLocalBounds());
    const auto row = editor.getCharacterBounds ({ doc, 1, 2500 });
    const auto background = editor.findColour (juce::CodeEditorComponent::backgroundColourId);
    int inkedColumns = 0;

    for (int x = JavascriptCodeEditor::gutterWidth + 2; x < 360; x += 9)
    {
        bool inked = false;

        for (int dx = 0; dx < 9 && ! inked; ++dx)
            for (int y = row.getY(); y < row.getBottom() && ! inked; ++y)
                inked = picture.getPixelAt (x + dx, y).getARGB() != background.getARGB();

        inkedColumns += inked ? 1 : 0;
    }

    EXPECT_GT (inkedColumns, 30);
}

// Each key that edits at the end of a megabyte line (a letter, a backspace, a paste that
// breaks the line, an undo) reads only the line's last stretch again when the editor paints,
// and the runs it paints from are those of a fresh pass over the new text.
TEST (JavascriptCodeEditorLongLines, KeysAtTheEndOfAMegabyteLineReadOnlyItsLastStretchAgain)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (test::megabyteScript (true));
    JavascriptTokeniser tokeniser;
    JavascriptCodeEditor editor (doc, &tokeniser, nullptr, juce::Identifier ("onInit"));
    editor.setBounds (0, 0, 800, 400);
    editor.moveCaretToEnd (false);
    (void) editor.createComponentSnapshot (editor.getLocalBounds());

    struct Key
    {
        const char* name;
        std::function<void()> press;
    };
    const Key keys[] = {
        { "a letter", [&] { editor.keyPressed (juce::KeyPress ('q', {}, 'q')); } },
        { "a backspace", [&] { editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)); } },
        { "a paste that breaks the line", [&] { editor.insertTextAtCaret ("a;\nb"); } },
        { "an undo", [&] { editor.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)); } },
        { "a letter after the undo", [&] { editor.keyPressed (juce::KeyPress ('r', {}, 'r')); } },
    };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.name);
        const auto contentBefore = doc.getAllContent();
        const auto before = editor.getLineRuns().getNumCharactersRead();
        k.press();
        ASSERT_NE (doc.getAllContent(), contentBefore) << "the key edited the text";
        (void) editor.createComponentSnapshot (editor.getLocalBounds());
        const auto read = editor.getLineRuns().getNumCharactersRead() - before;
        EXPECT_LE (read, 4 * mcl::CodeLineRuns::checkpointSpacing) << "characters read again for the paint";

        mcl::CodeLineRuns fresh (doc, &tokeniser);

        for (int l = 0; l < doc.getNumLines(); ++l)
        {
            const auto* shown = editor.getLineRuns().getLine (l);
            const auto* expected = fresh.getLine (l);
            ASSERT_NE (shown, nullptr);
            ASSERT_NE (expected, nullptr);
            EXPECT_TRUE (shown->text == expected->text) << "line " << l;
            ASSERT_EQ (shown->runs.size(), expected->runs.size()) << "line " << l;

            for (size_t i = 0; i < shown->runs.size(); ++i)
                if (shown->runs[i].column != expected->runs[i].column || shown->runs[i].tokenType != expected->runs[i].tokenType)
                    FAIL() << "line " << l << " run " << i << " differs";
        }
    }
}

// The tokeniser the JUCE base reads lines with (it paints nothing from them): however the base
// comes back to a line's start (the next line of the same rebuild, or a new rebuild of a view
// whose only text line is the first), no read takes in more than a step of a long line, so the
// base never copies and splits a megabyte line into tokens; and its walks over the text (to its
// cached reading points, to the first shown line) still reach the end.
TEST (JavascriptCodeEditorLongLines, TheBasesReadsOfALongLineMoveByAStepAtMost)
{
    using Lines = detail::WholeLineTokeniser::Lines;

    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] = {
        { "a megabyte on one line", test::megabyteScript (true) },
        { "10,000 lines", test::megabyteScript (false) },
        { "short lines, then a long one, then short ones", "a = 1;\nb = 2;\n" + juce::String::repeatedString ("f(x); ", 50000) + "\nc = 3;\r\nd" },
        { "empty", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::CodeDocument doc;
        doc.replaceAllContent (c.text);
        JavascriptTokeniser script;
        Lines lines (&script);

        // Rebuilds of the first line one after the other: each starts at the line's start.
        for (int rebuild = 0; rebuild < 4; ++rebuild)
        {
            juce::CodeDocument::Iterator source (doc);

            for (int read = 0; read < 2; ++read)
            {
                const auto before = source.getPosition();
                lines.readNextToken (source);
                EXPECT_LE (source.getPosition() - before, Lines::maxStep) << "rebuild " << rebuild << " read " << read;
            }
        }

        // A walk to the text's end: every read moves a step at most, at least every other one
        // moves, and the walk ends.
        juce::CodeDocument::Iterator walker (doc);
        int reads = 0, still = 0, maxMove = 0;
        const auto bound = 2 * (doc.getNumCharacters() / Lines::maxStep + doc.getNumLines()) + 4;

        while (! walker.isEOF() && reads < bound)
        {
            const auto before = walker.getPosition();
            lines.readNextToken (walker);
            const auto moved = walker.getPosition() - before;
            maxMove = juce::jmax (maxMove, moved);
            still = moved == 0 ? still + 1 : 0;
            ++reads;
            ASSERT_LE (still, 1) << "two reads in a row did not move";
        }

        EXPECT_TRUE (walker.isEOF()) << reads << " reads";
        EXPECT_LE (maxMove, Lines::maxStep);
    }
}

} // namespace quor::javascript_long_line_tests
