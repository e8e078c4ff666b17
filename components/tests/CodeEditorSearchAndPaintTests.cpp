/*
 * Checks the editor's search and its painting. For searches, a Finder loads a text, sets the box's
 * toggles, runs the pattern and turns the document's results into character offsets; these are
 * compared with literals, with a simple search over decoded characters, or with what node's RegExp
 * reports. For painting, the tests render the editor to an image and count or probe pixels in
 * areas found by mapping document cells through the view transform. The toggles are set silently,
 * so they have to be set before the search that is meant to use them.
 */
#include "CodeEditorTestSupport.h"
#include "WidgetTestSupport.h"

using namespace mcl;
using namespace mcl::test;

namespace
{
// Couples an editor rig with a search box on the same document. The rig is declared before the box
// because the box's constructor needs the rig's document, and members are built in order of
// declaration and destroyed in reverse.
struct Finder
{
    explicit Finder (const juce::String& text) : rig (text), box (*rig.doc, 1.0f) {}

    int count (const juce::String& pattern)
    {
        box.search (pattern);
        return rig.doc->getSearchResults().size();
    }

    // Sends no notification, so changing a toggle here starts no search by itself; the next
    // count() reads the new states.
    void options (bool caseSensitive, bool wholeWord, bool regex)
    {
        box.caseButton.setToggleState (caseSensitive, juce::dontSendNotification);
        box.wholeButton.setToggleState (wholeWord, juce::dontSendNotification);
        box.regexButton.setToggleState (regex, juce::dontSendNotification);
    }

    /** Every result as character offsets into the text (lines joined by "\n"). */
    juce::String offsets()
    {
        juce::StringArray parts;
        const auto offsetOf = [this] (juce::Point<int> p)
        {
            int o = 0;

            for (int i = 0; i < p.x; ++i)
                o += rig.doc->getLineLength (i) + 1;

            return o + p.y;
        };

        for (const auto& r : rig.doc->getSearchResults())
            parts.add (juce::String (offsetOf (r.head())) + "-" + juce::String (offsetOf (r.tail())));

        return parts.joinIntoString (" ");
    }

    EditorRig rig;
    SearchBoxComponent box;
};

/** node's String.prototype.matchAll with a global RegExp: "start-end" per match (ASCII text). */
juce::String nodeMatches (const juce::String& pattern, const juce::String& text)
{
    // Pattern and text travel in files, so no shell or argument quoting can alter their
    // backslashes and line breaks. The "\n" ending is given explicitly because a converted line
    // break would shift every later offset.
    juce::TemporaryFile p (".txt"), t (".txt");
    p.getFile().replaceWithText (pattern, false, false, "\n");
    t.getFile().replaceWithText (text, false, false, "\n");
    // The script stops at the first empty match, so this reference only suits patterns that never
    // match an empty string. With -e there is no script path, which makes argv[1] the first file.
    const juce::String script =
        "const fs=require('fs');const re=new RegExp(fs.readFileSync(process.argv[1],'utf8'),'g');"
        "const out=[];for(const m of fs.readFileSync(process.argv[2],'utf8').matchAll(re)){if(m[0].length===0)break;out.push(m.index+'-'+(m.index+m[0].length));}"
        "console.log(out.join(' '));";
    return quor::test::runCommand ({ "node", "-e", script, p.getFile().getFullPathName(), t.getFile().getFullPathName() }).trim();
}

// Red has to lead both other channels by more than 50, which leaves out greys and white however
// bright they are.
bool isReddish (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getGreen() + 50 && c.getRed() > c.getBlue() + 50; }

} // namespace

TEST (CodeEditorSearch, PlainCaseAndWholeWordTables)
{
    struct Row
    {
        const char* text;
        const char* pattern;
        bool caseSensitive, wholeWord;
        int expected;
    };

    // Hits may overlap: "aa" sits at 0, 1 and 2 in "aaaa", giving 3. For whole words a digit
    // counts as part of the word, so "foo2" is no hit. An empty pattern finds nothing rather than
    // matching everywhere.
    const Row rows[] = {
        { "aaaa", "aa", true, false, 3 },
        { "Foo foo FOO", "foo", true, false, 1 },
        { "Foo foo FOO", "foo", false, false, 3 },
        { "foo food xfoo foo2 foo", "foo", true, true, 2 },
        { "foo food xfoo foo2 foo", "foo", true, false, 5 },
        { "food xfoo foo2", "foo", true, true, 0 },
        { "one\ntwo\none two", "one\ntwo", true, false, 1 },
        { "abc", "", true, false, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.text) + " / " + row.pattern);
        Finder f (row.text);
        f.options (row.caseSensitive, row.wholeWord, false);
        EXPECT_EQ (f.count (row.pattern), row.expected);
        // The wording has no singular; one hit reads "1 matches".
        EXPECT_EQ (f.box.getCountText(), juce::String (row.expected) + " matches");
    }
}

TEST (CodeEditorSearch, PlainResultsSitAtCharacterColumnsOfEveryLine)
{
    struct Row
    {
        juce::String text, pattern;
        bool caseSensitive, wholeWord;
        const char* expected;
    };

    const auto utf8 = [] (const char* bytes) { return juce::String::fromUTF8 (bytes); };

    // Columns count characters, not bytes. In the row with the four-byte sequence before "needle",
    // the hit starts at 1 although four bytes precede it. A hit over two lines counts the line
    // break as one character, so "ab\ncd" has the length 5.
    const Row rows[] = {
        { "needle\nx needle\n\nneedle", "needle", true, false, "0-6 9-15 17-23" },
        { "aaaa\naa", "aa", true, false, "0-2 1-3 2-4 5-7" },
        { utf8 ("\xc3\xa4 needle \xc3\x9f needle"), "needle", true, false, "2-8 11-17" },
        { utf8 ("\xf0\x9d\x84\x9e" "needle"), "needle", true, false, "1-7" },
        { utf8 ("\xc3\x9f\xc3\x9f\xc3\x9f"), utf8 ("\xc3\x9f\xc3\x9f"), true, false, "0-2 1-3" },
        { utf8 ("x \xc0\xaf needle"), "needle", true, false, "4-10" },
        { utf8 ("\xaf needle"), "needle", true, false, "2-8" },
        { utf8 ("\xc3\xaf\xaf needle"), "needle", true, false, "3-9" },
        { utf8 ("\xc3\xa4 Needle\nNEEDLE"), "needle", false, false, "2-8 9-15" },
        { utf8 ("xneedle needle2 \xc3\xa4 needle"), "needle", true, true, "18-24" },
        { "ab\ncd ab\ncd", "ab\ncd", true, false, "0-5 6-11" },
        { "AB\ncd aB\nCd", "ab\ncd", false, false, "0-5 6-11" },
        { "ab\ncd xab\ncd", "ab\ncd", true, true, "0-5" },
        // A pattern over lines written with "\r\n" finds what its "\n" form does, and as long.
        { "ab\ncd ab\ncd", "ab\r\ncd", true, false, "0-5 6-11" },
        { "AB\ncd aB\nCd", "ab\r\ncd", false, false, "0-5 6-11" },
        { utf8 ("\xc3\xa4 Xy \xc3\xa4xY"), "xy", false, false, "2-4 6-8" },
        { "Foo fOO foox", "FOO", false, true, "0-3 4-7" },
        { "needle", "needles", true, false, "" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text + " / " + row.pattern);
        Finder f (row.text);
        f.options (row.caseSensitive, row.wholeWord, false);
        f.count (row.pattern);
        EXPECT_EQ (f.offsets(), juce::String (row.expected));
    }

    // More lines than the search reads ahead: every line's hit, the last ones included.
    Finder many (juce::String::repeatedString ("x needle\n", 40) + "needle");
    ASSERT_EQ (many.count ("needle"), 41);

    for (int i = 0; i < 41; ++i)
    {
        const auto column = i < 40 ? 2 : 0;
        EXPECT_EQ (many.rig.doc->getSearchResults()[i], Selection ({ i, column }, { i, column + 6 })) << i;
    }
}

TEST (CodeEditorSearch, CaseSensitiveHitsInIllFormedTextAreThoseOfItsCharacters)
{
    // A file may hold any bytes (juce::String::fromUTF8 does not check in a release build),
    // and the editor shows and counts them as JUCE decodes them: a lone continuation byte or
    // a stray one after a sequence is a character of its own, an overlong form one character.
    // The case-sensitive search finds what a search over those characters finds, as the other
    // options' searches do, at the same columns.
    const auto utf8 = [] (const char* bytes) { return juce::String::fromUTF8 (bytes); };

    const juce::String texts[] = {
        utf8 ("\xaf needle"),
        utf8 ("\xc3\xaf\xaf needle \xaf"),
        utf8 ("\xf0\x9d\x84\x9e\x9e needle"),
        utf8 ("\xf8\x88\x80\x80\x81x needle"),
        utf8 ("a\xaf b/ \xc0\xaf needle"),
        utf8 ("ok needle\nbad \xbf needle\n\xe2\x82 needle"),
        utf8 ("\xc3\xaf needle \xc3\xaf"),
    };
    // The byte af is a pattern by itself and also the second byte of c3 af. A search over raw
    // bytes would report it inside that character; only whole characters may match.
    const juce::String patterns[] = { "needle", "/", utf8 ("\xaf"), utf8 ("\xc3\xaf"), utf8 ("\xaf needle") };

    // The reference: every occurrence over the characters, lines joined by "\n".
    const auto expected = [] (const juce::String& text, const juce::String& pattern)
    {
        std::u32string hay, needle;

        // Decodes with JUCE's own character pointer, so the reference splits ill-formed bytes into
        // the same characters as the editor's columns do.
        for (auto c = text.getCharPointer(); ! c.isEmpty();)
            hay.push_back ((char32_t) c.getAndAdvance());

        for (auto c = pattern.getCharPointer(); ! c.isEmpty();)
            needle.push_back ((char32_t) c.getAndAdvance());

        juce::StringArray parts;

        // Resuming at p + 1 and not behind the hit keeps overlapping occurrences, as the plain
        // search does.
        for (auto p = hay.find (needle); p != std::u32string::npos; p = hay.find (needle, p + 1))
            parts.add (juce::String ((int) p) + "-" + juce::String ((int) (p + needle.size())));

        return parts.joinIntoString (" ");
    };

    int hits = 0;

    for (const auto& text : texts)
        for (const auto& pattern : patterns)
        {
            // The bytes are shown in hex, because ill-formed text would not be readable in a
            // failure message.
            SCOPED_TRACE (juce::String::toHexString (text.toRawUTF8(), (int) std::strlen (text.toRawUTF8())) + " / "
                          + juce::String::toHexString (pattern.toRawUTF8(), (int) std::strlen (pattern.toRawUTF8())));
            Finder f (text);
            f.options (true, false, false);
            hits += f.count (pattern);
            EXPECT_EQ (f.offsets(), expected (text, pattern));
        }

    // Two empty results also compare equal, so without this total the loop could pass while
    // finding nothing at all.
    EXPECT_GT (hits, 20) << "the table finds hits, so it compares columns";
}

TEST (CodeEditorSearch, StepsWrapSelectAllAndNoResults)
{
    Finder f ("x foo\nfoo y\nz foo");
    EXPECT_EQ (f.count ("foo"), 3);

    // The caret is at the very end of the last hit, so no result follows it and the step has to
    // wrap.
    f.rig.caretAt (2, 5);
    f.box.step (true);
    EXPECT_EQ (f.rig.doc->getSelection (0).oriented(), Selection ({ 0, 2 }, { 0, 5 })) << "forward wraps to the first";
    f.box.step (true);
    EXPECT_EQ (f.rig.doc->getSelection (0).oriented(), Selection ({ 1, 0 }, { 1, 3 }));

    f.rig.caretAt (0, 0);
    f.box.step (false);
    EXPECT_EQ (f.rig.doc->getSelection (0).oriented(), Selection ({ 2, 2 }, { 2, 5 })) << "backward wraps to the last";

    // The hits turn into real selections and the result list is emptied, so no result boxes remain
    // beside them.
    f.box.selectAllResults();
    EXPECT_EQ (f.rig.doc->getNumSelections(), 3);
    EXPECT_TRUE (f.rig.doc->getSearchResults().isEmpty());

    EXPECT_EQ (f.count ("nothing"), 0);
    f.rig.caretAt (1, 2);
    // Stepping without results does not leave the caret at 1:2: it goes to the start of the
    // document.
    f.box.step (true);
    EXPECT_EQ (f.rig.selections(), "0:0-0:0");
}

TEST (CodeEditorSearch, RegexMatchesAgreeWithNodeAndIgnoreTheToggles)
{
    if (! quor::test::hasProgram ("node"))
        GTEST_SKIP() << "node is not installed (scripts/setup.sh)";

    // The line breaks matter: "\s+" has to match the break and the two blanks after it as one hit
    // across lines, and "^  a" finds nothing, since without the m flag "^" matches only at the
    // start of the text and not at the third line.
    const juce::String text = "foo food FOO 12 x3\nbar baz foo_bar\n  aab ab b 345";

    for (auto pattern : { "fo+", "\\bfoo\\b", "[0-9]+", "a*b", "x|ba[rz]", "^  a", "\\s+", "o{2}d?", "(ab|b)+" })
    {
        SCOPED_TRACE (pattern);

        // Each pattern runs with either toggle on alone. The reference is the same both times, so
        // a regex that obeyed "whole word", or ignored case when the case toggle is off, would
        // differ from it; "fo+" must not find "FOO", for one.
        for (auto [caseOn, wholeOn] : { std::pair<bool, bool> { true, false }, std::pair<bool, bool> { false, true } })
        {
            Finder f (text);
            f.options (caseOn, wholeOn, true);
            f.count (pattern);
            EXPECT_EQ (f.offsets(), nodeMatches (pattern, text));
        }
    }
}

TEST (CodeEditorSearch, InvalidAndRunawayPatternsStopWithACount)
{
    Finder f (juce::String::repeatedString ("a", 3000) + "\nfoo");
    f.options (true, false, true);

    // The group is never closed. That is reported through getProblem(), while the count text stays
    // the ordinary "0 matches".
    EXPECT_EQ (f.count ("(foo"), 0);
    EXPECT_EQ (f.box.getProblem(), SearchBoxComponent::Problem::invalidPattern);
    EXPECT_EQ (f.box.getCountText(), "0 matches");

    // Nested quantifiers over a long run of "a" without the final "b" backtrack without end in
    // a plain backtracking matcher; this one stops or finishes within its step budget.
    f.count ("(a*)*b");
    EXPECT_NE (f.box.getProblem(), SearchBoxComponent::Problem::invalidPattern);

    f.count (juce::String::repeatedString ("(a|a)", 2000));
    EXPECT_NE (f.box.getProblem(), SearchBoxComponent::Problem::invalidPattern);

    // A good pattern afterwards must clear the earlier problem and find "foo" behind the long
    // line.
    EXPECT_EQ (f.count ("fo+"), 1);
    EXPECT_EQ (f.box.getProblem(), SearchBoxComponent::Problem::none);
}

TEST (CodeEditorSearch, CtrlFOpensTheBoxWithTheSelectedText)
{
    EditorRig r ("alpha beta alpha");
    r.select ({ Selection ({ 0, 0 }, { 0, 5 }) });
    r.key ('f', ctrl, 'f');
    ASSERT_NE (r.editor->getSearchBox(), nullptr);
    // The selected word is filled in and searched at once: both occurrences are already results
    // before anything is typed.
    EXPECT_EQ (r.editor->getSearchBox()->editor.getText(), "alpha");
    EXPECT_EQ (r.doc->getSearchResults().size(), 2);
    EXPECT_EQ (r.editor->getSearchBox()->getBottom(), r.editor->getHeight());

    // Escape is sent to the editor and not to the box; afterwards the editor owns no box at all.
    r.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (r.editor->getSearchBox(), nullptr);
}

//==============================================================================
TEST (CodeEditorPaint, BackgroundTextGutterAndTheInactiveNotice)
{
    juce::String text ("int x = 1; // note\n\"text\"\nfoo");

    for (int i = 0; i < 120; ++i)
        text << "\nrow " << i;

    EditorRig r (text);
    const auto image = r.paintImage();
    // A point far to the right of the short rows, so nothing but the plain background can be
    // there.
    EXPECT_EQ (image.getPixelAt (700, 500).getARGB(), TextEditor::backgroundColour);

    // getCellRect gives document coordinates; the view transform turns them into the pixels of the
    // painted image, with scrolling and zoom applied.
    const auto textRow = r.doc->getCellRect ({ 0, 0 }, 0).transformedBy (r.editor->getViewTransform()).toNearestInt();
    const auto rowArea = juce::Rectangle<int> (textRow.getX(), textRow.getY(), 400, textRow.getHeight());
    const auto background = juce::Colour (TextEditor::backgroundColour);
    EXPECT_GT (countPixels (image, rowArea, [&] (juce::Colour c) { return c != background; }), 50) << "the first line's glyphs";

    // Line index 4 carries the number 5, as the gutter counts from one.
    const auto fifthRow = r.doc->getCellRect ({ 4, 0 }, 0).transformedBy (r.editor->getViewTransform()).toNearestInt();
    const auto gutter = juce::Rectangle<int> (0, fifthRow.getY(), juce::roundToInt (r.editor->getGutter().getGutterWidth()), fifthRow.getHeight());
    EXPECT_GT (countPixels (image, gutter, [&] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 5) << "the number 5";

    // A hidden editor of a large document that many views share draws only a notice.
    juce::StringArray lines;

    for (int i = 0; i < 2001; ++i)
        lines.add ("line " + juce::String (i));

    EditorRig big (lines.joinIntoString ("\n"));
    std::vector<std::unique_ptr<LambdaCodeDocumentListener>> others;

    // The rig's own parts already listen to the document, so the loop tops the number up to 11
    // instead of adding a fixed amount. The vector keeps the added listeners alive while the
    // editor paints.
    while (CodeDocumentListeners::getNumListeners (big.code) < 11)
        others.push_back (std::make_unique<LambdaCodeDocumentListener> (big.code));

    ASSERT_TRUE (big.editor->skipsHiddenUpdates());
    const auto notice = big.paintImage();
    const auto firstRow = big.doc->getCellRect ({ 0, 0 }, 0).transformedBy (big.editor->getViewTransform()).toNearestInt();
    EXPECT_EQ (countPixels (notice, { firstRow.getX(), firstRow.getBottom() + 2, 300, 5 * firstRow.getHeight() }, [&] (juce::Colour c) { return c != background; }), 0)
        << "no text of the first lines";
    EXPECT_GT (countPixels (notice, { 200, 290, 400, 20 }, [&] (juce::Colour c) { return c != background; }), 30) << "Editor is inactive. Click to activate";
}

TEST (CodeEditorPaint, BracketBoxesCaretsAndBlink)
{
    EditorRig r ("x) (a)");
    // Widened by 2 pixels on each side, since the box is drawn around the glyph and can reach
    // beyond its cell.
    const auto boxOf = [&] (int column)
    {
        return r.doc->getCellRect ({ 0, column }, 0).transformedBy (r.editor->getViewTransform()).toNearestInt().expanded (2);
    };

    // Column 2 is just behind the ")" at column 1, which has no partner. Column 6, used next, is
    // behind the ")" that closes "(a", so neither bracket may be red then.
    r.caretAt (0, 2);
    auto image = r.paintImage();
    EXPECT_GT (countPixels (image, boxOf (1), isReddish), 3) << "the unmatched bracket gets a red box";

    r.caretAt (0, 6);
    image = r.paintImage();
    EXPECT_EQ (countPixels (image, boxOf (5), isReddish), 0);
    EXPECT_EQ (countPixels (image, boxOf (1), isReddish), 0);

    // The caret: 0.75 left of its cell except at column 0.
    auto& caret = r.editor->getCaret();
    r.caretAt (0, 0);
    const auto atZero = caret.getCaretRectangles().getFirst();
    r.caretAt (0, 1);
    const auto atOne = caret.getCaretRectangles().getFirst();
    const auto cell = r.doc->getCellBounds().getWidth() * r.editor->getZoom();
    // Only the caret at column 1 is shifted, so the distance between the two is one cell width
    // less 0.75.
    EXPECT_NEAR (atOne.getX() - atZero.getX(), cell - 0.75f, 0.01f);

    caret.stopBlinking();
    EXPECT_EQ (caret.getCaretAlpha(), 153);

    caret.startBlinking();
    caret.resetPhase();
    int dark = 0;

    for (int tick = 0; tick < 40; ++tick)
    {
        // Computed from the phase before the clock ticks, so both sides of the comparison describe
        // the same moment. The caret disappears where the sine is -0.4 or less.
        const auto brightness = std::sin (caret.phase) * 0.5f + 0.5f;
        EXPECT_EQ (caret.getCaretAlpha() == 0, brightness <= 0.3f) << "tick " << tick;
        dark += caret.getCaretAlpha() == 0 ? 1 : 0;
        r.clock.tick();
    }

    EXPECT_GT (dark, 0);
    // The sine stays at or below -0.4 for about 37 % of a cycle, so the caret has to be visible
    // for more than half of the 40 ticks.
    EXPECT_LT (dark, 20);
}

TEST (CodeEditorPaint, SearchBoxesOutlineAndWrapStrip)
{
    EditorRig r ("qux\nfoo bar foo\nbaz");
    r.select ({ Selection ({ 2, 0 }, { 2, 1 }) });
    const auto without = r.paintImage();
    r.doc->setSearchResults ({ Selection ({ 1, 0 }, { 1, 3 }), Selection ({ 1, 8 }, { 1, 11 }) });
    const auto image = r.paintImage();
    const auto box = r.doc->getCellRect ({ 1, 0 }, 0).transformedBy (r.editor->getViewTransform()).toNearestInt();
    const auto rowHeight = r.doc->getRowHeight() * r.editor->getZoom();

    // The boxes cover 85 % of the row and reach 2 pixels beyond it on each side (plus the
    // outline's antialiasing): the rows the results changed.
    int top = -1, bottom = -1;

    // Rows are scanned from the top, so the first differing row fixes top and the last one seen
    // remains in bottom. The columns cover the three letters of the first "foo".
    for (int y = 0; y < 60; ++y)
        for (int x = box.getX(); x < box.getX() + 3 * box.getWidth(); ++x)
            if (image.getPixelAt (x, y) != without.getPixelAt (x, y))
            {
                top = top < 0 ? y : top;
                bottom = y;
            }

    ASSERT_GE (top, 0);
    // For a row 20 pixels high this means 17 + 4 = 21 pixels, starting 0.85 - 2 = 1.15 pixels
    // above the row's cell.
    EXPECT_NEAR ((float) (bottom - top + 1), rowHeight * 0.85f + 4.0f, 1.5f);
    EXPECT_NEAR ((float) top, (float) box.getY() + 0.05f * rowHeight * 0.85f - 2.0f, 1.0f);

    // The outline of a selection over three lines runs down its left edge and back up.
    EditorRig s ("aaaa\nbbbbbbbb\ncc\n");
    s.select ({ Selection ({ 0, 2 }, { 2, 1 }) });
    const auto outline = HighlightComponent::createSelectionOutline (*s.doc, s.doc->getSelection (0));
    EXPECT_FALSE (outline.isEmpty());
    EXPECT_TRUE (outline.getBounds().contains (s.doc->getCellRect ({ 1, 4 }, 0).getCentre()));

    // A line of n rows shows n - 1 wrap symbols (one per row that continues).
    EditorRig w (juce::String::repeatedString ("word ", 12) + "\nshort", 300, 400);
    w.editor->setLineWrap (true);
    const auto rows = w.doc->getNumRowsOfLine (0);
    // If the long line did not wrap in the 300 pixel editor, the marker check below would compare
    // zero with zero.
    ASSERT_GE (rows, 2);
    EXPECT_EQ (w.doc->getNumRowsOfLine (1), 1);
    EXPECT_EQ (w.editor->getWrapMarkerStrip().getMarkerBoxes (w.editor->getWrapMarkerStrip().getLocalBounds().toFloat()).size(), rows - 1);
}

TEST (CodeEditorPaint, TwoStickyLinesAtMostAndNoneOverACaret)
{
    // Supplies fixed ranges whatever the text says, each nested in the one before. Only the
    // outermost goes into the list; the others are reached through children, and parent leads back
    // up, so both links have to be set.
    struct NestedRanges : public LanguageManager
    {
        FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc) override
        {
            FoldableLineRange::Ptr outer = new FoldableLineRange (doc, { 0, 150 });
            FoldableLineRange::Ptr middle = new FoldableLineRange (doc, { 1, 140 });
            FoldableLineRange::Ptr inner = new FoldableLineRange (doc, { 2, 130 });
            middle->children.add (inner);
            inner->parent = middle.get();
            outer->children.add (middle);
            middle->parent = outer.get();
            FoldableLineRange::List list;
            list.add (outer);
            return list;
        }
    };

    juce::String text ("namespace outer {\n  struct middle {\n    void inner() {");

    for (int i = 0; i < 200; ++i)
        text << "\n      statement" << i << ";";

    EditorRig r (text);
    r.editor->showStickyLines = true;
    r.editor->setLanguageManager (std::make_unique<NestedRanges>());
    r.caretAt (100, 0);
    r.editor->showLineAtTop (20);
    ASSERT_EQ (r.editor->getStickyLines(), (juce::Array<int> { 0, 1, 2 }));

    const auto rowHeight = r.doc->getRowHeight() * r.editor->getZoom();
    // Allows 3 steps of difference from 0x33, so slight blending does not count as another colour.
    const auto stickyFill = [] (juce::Colour c) { return std::abs (c.getRed() - 0x33) <= 3 && std::abs (c.getBlue() - 0x33) <= 3; };
    // Takes a row as a fraction, so 0.5, 1.5 and 2.5 hit the vertical middle of the first three
    // rows. Column 760 is to the right of the statements' text.
    const auto at = [&] (const juce::Image& image, float row) { return image.getPixelAt (760, juce::roundToInt (row * rowHeight)); };

    auto image = r.paintImage();
    EXPECT_TRUE (stickyFill (at (image, 0.5f))) << at (image, 0.5f).toDisplayString (true);
    EXPECT_TRUE (stickyFill (at (image, 1.5f))) << at (image, 1.5f).toDisplayString (true);
    EXPECT_FALSE (stickyFill (at (image, 2.5f))) << "a third enclosing range is not drawn";

    // A caret on the top row (its line band is there, not on the probed second row).
    r.caretAt (20, 0);
    r.editor->showLineAtTop (20);
    image = r.paintImage();
    EXPECT_FALSE (stickyFill (at (image, 1.5f))) << "the caret under the sticky area hides it";
}
