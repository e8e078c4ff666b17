// How the text editor paints: background, selections, token colours, bracket and word
// marks, diagnostics, hints, the sideways shadow, dotted-range tint and sticky lines.
#include "components/code_editor/TextEditor.h"

namespace mcl
{

namespace
{
// Stands in where no scheme colour applies: for all text while token colouring is off or being
// rebuilt, and for sticky-line tokens whose type lies outside the scheme.
constexpr juce::uint32 plainTextColour = 0xffcecece;
// The type given to tokens that start in a forced range. It is an index into colourScheme.types,
// so the colour loop in paintTokens reaches it when the scheme has at least 13 entries.
constexpr int forcedTokenType = 12;
// Limits how many entries of stickyLines are tried for painting. The list has the outermost range
// first, so the outer ones win.
constexpr int maxStickyLines = 2;
} // namespace

// Paints in layers from back to front. paintText must come first because it fills the whole
// background, and the marks, diagnostics and hints then go on top. The tint and the sticky lines
// wait for paintOverChildren, which JUCE calls once the child components are painted.
void TextEditor::paint (juce::Graphics& g)
{
    const auto& code = document.getCodeDocument();

    // The same test as in skipsHiddenUpdates. An editor in this state has ignored text changes, so
    // its layout may not match the document, and a notice is drawn in place of the text. Exactly
    // 10 listeners or exactly 2000 lines still paint normally.
    if (CodeDocumentListeners::getNumListeners (code) > 10 && code.getNumLines() > 2000 && ! isShowing())
    {
        g.fillAll (juce::Colour (backgroundColour));
        g.setFont (juce::Font (14.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.drawText ("Editor is inactive. Click to activate", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    paintText (g);
    paintBracketMatch (g);
    paintWordHighlights (g);
    paintDiagnostics (g);
    paintInlineHints (g);

    const auto a = averageScale();

    // Scrolling sideways makes the offset negative. Past 10 pixels, times the scale, a shadow
    // fades out to the right of the gutter. Its width is at most 30 and shrinks to 0 when the
    // gutter fills the editor: with W = 20 and a gutter of 40, t is 20 and u is 0.
    if (horizontalOffset < -10.0f * a)
    {
        const auto W = (float) getWidth();
        const auto t = juce::jmin (W, gutterWidth());
        const auto u = juce::jmin (W - t, 30.0f);
        const auto c = juce::Colour (backgroundColour);
        g.setGradientFill (juce::ColourGradient (c.withAlpha ((juce::uint8) 0x99), t, 0.0f, c.withAlpha ((juce::uint8) 0), t + u, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (t, 0.0f, u, (float) getHeight()));
    }
}

void TextEditor::paintText (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    // A singular transform has no inverse, so no area could be mapped back to lines. The
    // background is filled before this test and therefore appears in either case.
    if (viewTransform.isSingularity())
        return;

    // Restores the untransformed context on return. The later layers map their own rectangles
    // through viewTransform, and a transform left in place would be applied to them twice.
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (viewTransform);

    highlight.paintHighlights (g);

    // With the transform added, the clip bounds are already in document coordinates and can be
    // used to look up lines directly.
    const auto clip = g.getClipBounds().toFloat();
    const auto rows = document.getLinesInArea (clip);
    const auto& folds = document.getFoldableLineRangeTree();
    const auto xClip = juce::Range<float> (clip.getX(), clip.getRight());

    if (! tokenColouringEnabled || tokensRebuilding)
    {
        g.setColour (juce::Colour (plainTextColour));
        juce::GlyphArrangement glyphs;

        // Lines hidden by a fold are left out. The horizontal clip is passed on just for unwrapped
        // text; wrapped text gets an empty range.
        for (int line = rows.getStart(); line < rows.getEnd(); ++line)
            if (! folds.isLineHidden (line))
                glyphs.addGlyphArrangement (document.getLineGlyphs (line, document.getLineStore().isWrapping() ? juce::Range<float>() : xClip, -1, false));

        glyphs.draw (g);
        return;
    }

    paintTokens (g, rows, clip);
}

bool TextEditor::isInForcedRange (int characterIndex) const
{
    // The start belongs to the range and the end does not: a range from 10 to 15 holds 10 and 14
    // but not 15, and an empty range holds nothing.
    for (const auto& r : forcedTokenRanges)
        if (r.start.getPosition() <= characterIndex && characterIndex < r.end.getPosition())
            return true;

    return false;
}

// Advances the iterator by one token and returns its type. In a forced range the C++ tokeniser
// still finds where the token ends, but its type is replaced. Without a tokeniser the C++ rules
// apply. The iterator may not have moved afterwards, so both callers compare positions and skip a
// character if needed.
int TextEditor::readToken (juce::CodeDocument::Iterator& it, bool forced)
{
    if (forced)
    {
        juce::CppTokeniserFunctions::readNextToken (it);
        return forcedTokenType;
    }

    if (tokeniser != nullptr)
        return tokeniser->readNextToken (it);

    return juce::CppTokeniserFunctions::readNextToken (it);
}

// Reads the tokens afresh on each paint, stores their types in the document, then draws the glyphs
// one type at a time. The clip is in document coordinates, since paintText has already added the
// view transform.
void TextEditor::paintTokens (juce::Graphics& g, juce::Range<int> rows, juce::Rectangle<float> clip)
{
    auto& code = document.getCodeDocument();
    const auto numLines = code.getNumLines();

    // Colouring starts at the innermost foldable range around the first row, so that a
    // construct over several lines (a comment, a string) is read from its beginning.
    const auto f = juce::jlimit (0, juce::jmax (0, numLines), document.getFoldableLineRangeTree().getStartOfInnermostRangeAt (rows.getStart()));
    // Keeps the range from being negative when f lies beyond the last row. If f equals numLines
    // there is no line to read from, and the token loop is skipped.
    const auto e = juce::jmax (rows.getEnd(), f);

    juce::Array<Selection> tokens;

    if (f < numLines)
    {
        juce::CodeDocument::Iterator it (juce::CodeDocument::Position (code, f, 0));

        // Positions come from character indexes (a search of the line starts): the iterator's
        // own toPosition walks its line from the start, which a long line cannot afford per token.
        const auto pointAt = [&code] (int characterIndex)
        {
            const juce::CodeDocument::Position p (code, characterIndex);
            return juce::Point<int> (p.getLineNumber(), p.getIndexInLine());
        };

        // The line is tested where a token starts, so a token that begins before e and runs past
        // it is still read whole.
        while (it.getLine() < e && ! it.isEOF())
        {
            const auto startIndex = it.getPosition();
            const auto start = pointAt (startIndex);
            // The first character decides: a token that starts before a forced range and reaches
            // into it keeps its normal type.
            const auto type = readToken (it, ! forcedTokenRanges.isEmpty() && isInForcedRange (startIndex));

            if (it.getPosition() == startIndex)
                it.skip(); // a tokeniser that reads nothing must not stop the walk

            tokens.add (Selection (Selection (start, pointAt (it.getPosition())), type));
        }
    }

    // Clearing comes first, so that types from an earlier paint do not linger on text that has
    // changed since.
    document.clearTokens ({ f, e });
    document.applyTokens ({ f, e }, tokens);

    for (int line = f; line < e; ++line)
        document.drawWhitespaceMarkers (line, g);

    const auto& types = colourScheme.types;

    // The index k is both the place in the scheme and the token type asked of the document, so the
    // order of the scheme's entries must match the type numbers.
    for (int k = 0; k < types.size(); ++k)
    {
        g.setColour (types.getReference (k).colour);
        document.getGlyphsInArea (clip, k).draw (g);
    }
}

// Gives the screen box of the character to the left of a position, with x as the line and y as the
// column: column 5 yields the cell from 4 to 5. The margin is added after the transform and so
// stays one pixel at any zoom.
juce::Rectangle<float> TextEditor::characterBoxBefore (juce::Point<int> p)
{
    const auto rects = document.getCellRectangles (p.x, { p.y - 1, p.y }, 2);
    const auto r = rects.isEmpty() ? juce::Rectangle<float>() : rects.getRectangle (0);
    return r.transformedBy (viewTransform).expanded (1.0f);
}

void TextEditor::paintBracketMatch (juce::Graphics& g)
{
    if (! bracketMatchActive || ! firstSelection().isEmpty())
        return;

    const auto caretBox = characterBoxBefore (bracketCaretSelection.caret);

    // An all-zero selection stands for a bracket without a partner. A found match is a position
    // behind its bracket, as characterBoxBefore expects, so its column is at least 1 and cannot be
    // mistaken for this value.
    if (bracketMatchPosition == Selection (0, 0, 0, 0))
    {
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (caretBox, 2.0f, 1.0f);
        return;
    }

    g.setColour (findColour (juce::CodeEditorComponent::defaultTextColourId).withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (characterBoxBefore (bracketMatchPosition.caret), 2.0f, 1.0f);
    g.drawRoundedRectangle (caretBox, 2.0f, 1.0f);
}

void TextEditor::paintWordHighlights (juce::Graphics& g)
{
    const auto lineHeight = document.getRowHeight();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));

    for (const auto& w : wordHighlights)
    {
        const auto b = document.getSelectionArea (w, {}).getBounds();
        // The box is inset by 0.8 at the top and the bottom, so a row of 20 gives a height of
        // 18.4. This happens in document units, which makes the gap grow with the zoom.
        const juce::Rectangle<float> box (b.getX(), b.getY() + 0.8f, juce::jmax (0.0f, b.getWidth()), juce::jmax (lineHeight - 1.6f, 0.0f));
        g.drawRoundedRectangle (box.transformedBy (viewTransform), 3.0f, 1.0f);
    }
}

void TextEditor::paintDiagnostics (juce::Graphics& g)
{
    if (currentError != nullptr)
    {
        currentError->draw (g, viewTransform, juce::Colours::red);
        const auto W = (float) getWidth();
        const auto gw = gutterWidth();
        const auto area = currentError->area.transformedBy (viewTransform);
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x14));
        // The current error also tints its row from the gutter's edge to the right border.
        // Warnings get no tint. In an editor narrower than the gutter the width is held at 0.
        g.fillRect (juce::Rectangle<float> (juce::jmin (W, gw), area.getY(), juce::jmax (W - gw, 0.0f), area.getHeight()));
    }

    for (auto& w : warnings)
        w->draw (g, viewTransform, w->kind == DiagnosticMarker::warning ? juce::Colours::yellow : juce::Colours::red);
}

void TextEditor::paintInlineHints (juce::Graphics& g)
{
    juce::Array<LanguageManager::InlineHint> hints;

    if (languageManager == nullptr || ! languageManager->getInlineHints (hints))
        return;

    const auto W = (float) getWidth();
    auto font = document.getFont();
    // Hints are drawn without the view transform, so the zoom has to go into the font size: a
    // height of 16 at zoom 2 becomes 22.4.
    font.setHeight (font.getHeight() * zoomFactor * 0.7f);
    g.setFont (font);

    for (const auto& hint : hints)
    {
        const auto rects = document.getCellRectangles (hint.line, { hint.column, hint.column + 1 }, 2);
        auto r = rects.isEmpty() ? juce::Rectangle<float>() : rects.getRectangle (0);
        // The shift by one cell is made before the transform and thus scales with the zoom. It
        // leaves a cell's width between the hint's column and the hint.
        r = r.translated (document.getCellBounds().getWidth(), 0.0f).transformedBy (viewTransform);

        const auto x = juce::jmin (W, r.getX());
        // The space left up to the right border, or 0 if the hint starts beyond it. With W = 800
        // and a start at 750 the pill is at most 50 wide, and 30 remain for the text after the
        // insets of 10 on both sides.
        const auto room = juce::jmax (W - r.getX(), 0.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle ({ x, r.getY(), juce::jmin (room, font.getStringWidthFloat (hint.text) + 20.0f), r.getHeight() }, r.getHeight() * 0.5f);
        g.setColour (juce::Colour (0x8090ffb1));
        g.drawText (hint.text, juce::Rectangle<float> (x + 10.0f, r.getY(), juce::jmax (room - 20.0f, 0.0f), r.getHeight()),
                    juce::Justification::left, true);
    }
}

void TextEditor::paintOverChildren (juce::Graphics& g)
{
    if (viewTransform.isSingularity())
        return;

    const auto& folds = document.getFoldableLineRangeTree();
    // Nothing has been added to the graphics context here, unlike in paintText, so the clip must
    // be mapped back through the inverse. The singularity test above has to come first.
    const auto clip = g.getClipBounds().toFloat().transformedBy (viewTransform.inverted());
    const auto rows = document.getLinesInArea (clip);
    g.setColour (juce::Colour (0xff88bec5).withAlpha (0.03f));

    for (int line = rows.getStart(); line < rows.getEnd(); ++line)
    {
        if (! folds.markedLines[line])
            continue;

        const auto top = document.getLineY (line, TextDocument::LinePoint::top);
        // The bottom is the top of the next line, not top plus one row, so that a wrapped line is
        // tinted over all its rows.
        const auto bottom = document.getLineY (line + 1, TextDocument::LinePoint::top);
        // Dividing by the zoom cancels the scaling that follows: 800 pixels at zoom 2 are 400
        // units here and 800 again on screen. The lower bound of 0.001 prevents a division by
        // zero.
        g.fillRect (juce::Rectangle<float> (0.0f, top, (float) getWidth() / juce::jmax (0.001f, zoomFactor), bottom - top).transformedBy (viewTransform));
    }

    paintStickyLines (g);
}

// Colours one line by reading it from its own start, without the lines above it, so a line inside
// a longer comment is coloured as ordinary code. Forced ranges are not considered. A line outside
// the document gives an empty string.
juce::AttributedString TextEditor::stickyLineText (int line, const juce::Font& font)
{
    juce::AttributedString s;
    auto& code = document.getCodeDocument();

    if (! juce::isPositiveAndBelow (line, code.getNumLines()))
        return s;

    juce::CodeDocument::Iterator it (juce::CodeDocument::Position (code, line, 0));

    while (it.getLine() == line && ! it.isEOF())
    {
        const juce::CodeDocument::Position start (code, it.getPosition());
        const auto type = readToken (it, false);

        if (it.getPosition() == start.getPosition())
            it.skip();

        juce::CodeDocument::Position end (code, it.getPosition());

        // A token that runs into the next line is cut at the end of this one. JUCE limits the huge
        // index to the line's length.
        if (end.getLineNumber() != line)
            end = juce::CodeDocument::Position (code, line, std::numeric_limits<int>::max());

        const auto text = code.getTextBetween (start, end).removeCharacters ("\r\n").replace ("\t", "    ");
        const auto colour = juce::isPositiveAndBelow (type, colourScheme.types.size()) ? colourScheme.types.getReference (type).colour
                                                                                       : juce::Colour (plainTextColour);
        s.append (text, font, colour);
    }

    return s;
}

void TextEditor::paintStickyLines (juce::Graphics& g)
{
    if (stickyLines.isEmpty())
        return;

    const auto H = (float) getHeight(), w = (float) getWidth(), gw = gutterWidth();
    const auto v = averageScale();
    const auto rh = document.getRowHeight() * v;
    const juce::Rectangle<float> stickyArea (0.0f, 0.0f, w, juce::jmin (H, (float) stickyLines.size() * rh));

    // If a caret lies in the area at the top, no sticky line is painted at all, so the strip does
    // not cover the place where the user is typing.
    for (const auto& r : caret.getCaretRectangles())
        if (r.intersects (stickyArea))
            return;

    auto numberFont = document.getFont();
    numberFont.setHeight (v * document.getFontHeight() * 0.8f);
    auto textFont = document.getFont();
    textFont.setHeight (v * document.getFontHeight());

    const auto gx = juce::jmin (w, gw);
    auto y = 0.0f;

    for (int i = 0; i < juce::jmin (maxStickyLines, stickyLines.size()); ++i)
    {
        const auto line = stickyLines[i];
        const auto text = stickyLineText (line, textFont);

        // Lines with fewer than three characters, such as a lone brace, are passed over without
        // taking up height. They still count towards maxStickyLines.
        if (text.getText().length() < 3)
            continue;

        const auto h = juce::jmin (H - y, rh);

        g.setColour (juce::Colour (0xff333333));
        g.fillRect (juce::Rectangle<float> (-0.2f, y - 0.2f, juce::jmax (w + 0.4f, 0.0f), juce::jmax (h + 0.4f, 0.0f)));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.setFont (numberFont);
        // Stored lines count from 0, hence the + 1. The number ends before the gutter does: with
        // gx = 60 and a scale of 1 the box runs from 5 to 40.
        g.drawText (juce::String (line + 1), juce::Rectangle<float> (5.0f, y, juce::jmax (gx - juce::jmin (gx, 15.0f * v) - 10.0f, 0.0f), juce::jmax (h, 0.0f)),
                    juce::Justification::right, true);

        text.draw (g, { gx + 6.0f * v, y + 3.0f * v, w - gx, h });

        // A translucent veil in the background's colour, painted over the text to dim it. Drawn
        // before the text it would have no such effect.
        g.setColour (juce::Colour (0x44333333));
        g.fillRect (juce::Rectangle<float> (gx, y, w - gx, h));

        // Drops to 0 when the row already reaches the bottom of the editor, so y never moves past
        // H.
        const auto separator = juce::jmin (H - y - h, 1.0f);
        g.setColour (juce::Colour (0xff454545));
        g.fillRect (juce::Rectangle<float> (0.0f, y + h, w, separator));
        y += h + separator;
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 0.0f, y, juce::Colours::transparentBlack, 0.0f, y + 10.0f, false));
    g.fillRect (juce::Rectangle<float> (0.0f, y, w, juce::jmin (H - y, 10.0f)));
}

} // namespace mcl
