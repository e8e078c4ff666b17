/*
 * Draws a document as a column of small blocks and turns mouse positions on it into scroll
 * requests. rebuild tokenises the text into cells at whole-document coordinates, updateMapRange
 * chooses the span of lines the component covers, and paint filters and shifts the cells to that
 * span. Edits and selection changes only restart a timer, so a burst of them ends in one rebuild.
 * The mouse handlers scroll through centreOn, which writes to the document; the new range arrives
 * through visibleLinesChanged. displayedRange and mapRange are shared by painting, mouse mapping
 * and the hover band.
 */
#include "components/code_editor/CodeMap.h"
#include "components/code_editor/FullEditor.h"

#include <set>

namespace mcl
{

// Makes no cells yet: they come with the first resized or setTokeniser, or when rebuildTimer runs
// out after an edit.
CodeMap::CodeMap (TextDocument& doc, juce::CodeTokeniser* t) : document (doc), tokeniser (t)
{
    document.getCodeDocument().addListener (this);
    document.addSelectionListener (this);
    displayedRange = document.getVisibleLines();
}

CodeMap::~CodeMap()
{
    // The preview holds a reference to this map and reads the document through it, so it goes
    // before anything else is taken down.
    hoverPreview.reset();
    stopTimer();
    rebuildTimer.stopTimer();
    document.getCodeDocument().removeListener (this);
    document.removeSelectionListener (this);
}

int CodeMap::getNumLinesToShow() const
{
    return juce::jmin (getHeight() / 2, document.getNumLines());
}

float CodeMap::getLineForY (float y) const
{
    if (getHeight() <= 0)
        return (float) mapRange.getStart();

    return (float) mapRange.getStart() + (y / (float) getHeight()) * (float) mapRange.getLength();
}

float CodeMap::getYForLine (float line) const
{
    // Lines outside the map range are clamped to its top or bottom edge, so frames and hover bands
    // that reach beyond it are cut off there. The empty range must be caught here, before the
    // division by its length.
    if (line < (float) mapRange.getStart() || mapRange.isEmpty())
        return 0.0f;

    if (line >= (float) mapRange.getEnd())
        return (float) getHeight();

    return (line - (float) mapRange.getStart()) / (float) mapRange.getLength() * (float) getHeight();
}

// Places the map's span of lines so that the displayed lines sit in it at the same proportion as
// in the document. For a document too long to map, both ranges keep their old values.
void CodeMap::updateMapRange (juce::Range<int> displayed)
{
    const auto n = document.getNumLines();

    if (n > maxLines - 1)
        return;

    displayedRange = displayed;
    const auto a = displayed.getStart(), b = displayed.getEnd();

    if (n <= 0)
    {
        mapRange = {};
        repaint();
        return;
    }

    // At least two pixels per line. With height 200, 1000 lines and 100 to 140 displayed: v = 100,
    // extra = 60, r = 0.1, so 6 extra lines go above and 54 below, giving 94 to 194.
    const auto v = juce::jmin (getHeight() / 2, n);
    const auto extra = v + a - b;
    const auto r = (float) a / (float) n;
    auto start = a - juce::roundToInt ((float) extra * r);
    auto end = b + juce::roundToInt ((1.0f - r) * (float) extra);
    mapRange = { start, juce::jmax (start, end) };

    // centreOn can ask for a range that starts below 0. The span is moved down with its length
    // kept: -5 to 95 becomes 0 to 100.
    if (start < 0)
    {
        mapRange = { 0, juce::jmax (end - start, 0) };
        start = 0;
        end = mapRange.getEnd();
    }

    // The same at the end of the document: with 1000 lines, 921 to 1021 becomes 900 to 1000.
    if (mapRange.getEnd() > n)
    {
        start += n - mapRange.getEnd();
        mapRange = { start, juce::jmax (start, n) };
    }

    // Shifted, not cut, because centreOn and the hover band rely on the length: 980 to 1020 of
    // 1000 lines becomes 960 to 1000. If more lines are displayed than exist, the start turns
    // negative, which getYForLine clamps to 0.
    if (b > n)
        displayedRange = { n + a - b, juce::jmax (n + a - b, n) };

    repaint();
}

void CodeMap::visibilityChanged()
{
    // Makes up for a rebuild that was put off while the map was not showing.
    if (isVisible() && rebuildPending)
        rebuild();
}

void CodeMap::rebuild()
{
    // Cleared before the checks below, so a rebuild that is put off leaves no cells with positions
    // from the old text.
    cells.clear();
    auto& code = document.getCodeDocument();
    const auto numLines = code.getNumLines();

    if (numLines >= maxLines || (! isShowing() && ! rebuildWhenHidden))
    {
        rebuildPending = true;
        return;
    }

    rebuildPending = false;

    // A map under 2 pixels high shows no line, and an empty document has none: no cells (the
    // line height would divide by zero).
    const auto linesShown = juce::jmin (getHeight() / 2, numLines);

    if (linesShown <= 0 || code.getNumCharacters() == 0 || tokeniser == nullptr)
    {
        updateMapRange (displayedRange);
        return;
    }

    int longest = 1;

    for (int i = 0; i < numLines; ++i)
        longest = juce::jmax (longest, code.getLine (i).length());

    // Leaves 3 pixels free on each side. Lines count up to 80 characters towards the width: at
    // width 86, a longest line of 40 gives cells 2 pixels wide and one of 200 gives 1 pixel, with
    // the columns past 80 running off the right edge.
    const auto cellWidth = (float) (getWidth() - 6) / (float) juce::jmin (longest, 80);
    const auto lineHeight = (float) getHeight() / (float) linesShown;
    const auto scheme = tokeniser->getDefaultColourScheme();

    juce::CodeDocument::Iterator it (code);
    int columnLine = -1, lineStartIndex = 0;

    while (! it.isEOF())
    {
        const juce::CodeDocument::Position tokenStart (code, it.getPosition());
        const auto type = tokeniser->readNextToken (it);
        const auto tokenEnd = it.getPosition();
        const auto colour = juce::isPositiveAndBelow (type, scheme.types.size()) ? scheme.types.getReference (type).colour
                                                                                 : juce::Colours::transparentBlack;

        // A tokeniser that consumes nothing would keep this loop running for ever.
        if (tokenEnd <= tokenStart.getPosition())
            break;

        // A second iterator walks the token's characters, since the first already stands at its
        // end. A token may span several lines, so the line is read anew for each character.
        juce::CodeDocument::Iterator chars (tokenStart);

        while (chars.getPosition() < tokenEnd && ! chars.isEOF())
        {
            Cell c;
            c.line = chars.getLine();
            c.position = chars.getPosition();
            // The index of the line's first character is looked up only when the line changes; the
            // column is the distance from it, with a tab counting as one.
            if (c.line != columnLine)
            {
                columnLine = c.line;
                lineStartIndex = juce::CodeDocument::Position (code, c.line, 0).getPosition();
            }

            const auto column = c.position - lineStartIndex;
            const auto ch = chars.nextChar();

            // A "\r\n" pair makes one cell, at the position of the '\r'.
            if (ch == '\r' && chars.peekNextChar() == '\n')
                chars.skip();

            c.isUpperCase = juce::CharacterFunctions::isUpperCase (ch);
            c.area = { (float) column * cellWidth + 3.0f, (float) c.line * lineHeight, cellWidth, lineHeight };

            if (juce::CharacterFunctions::isWhitespace (ch))
            {
                c.colour = juce::Colours::transparentBlack;
            }
            else
            {
                // Gives each character its own fixed strength, so that words get a texture. For
                // 'f' (102) the product wraps to 3747455110, the remainder is 10 and the alpha
                // 0.432 * 255 = 110; for 'a' the remainder is 223, and the sum is capped at 1,
                // alpha 255.
                const auto hash = (juce::uint32) ((juce::uint32) ch * 120954801u);
                const auto h = (float) (hash % 313u) / 313.0f;
                c.colour = colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jmin (1.0f, 0.4f + h) * 255.0f));
            }

            cells.push_back (c);
        }
    }

    // The line count or the height may have changed, so the span is worked out again from the last
    // displayed range; this also repaints.
    updateMapRange (displayedRange);
}

juce::Array<juce::Range<int>> CodeMap::getSelectedRanges() const
{
    auto& code = const_cast<TextDocument&> (document).getCodeDocument();
    std::set<std::pair<int, int>> ranges;

    for (int i = 0; i < document.getNumSelections(); ++i)
    {
        const auto s = document.getSelection (i).oriented();

        if (s.isEmpty())
            continue;

        // Selection points hold the row in x and the column in y. Both are clamped to the current
        // text before being turned into a character index.
        auto toIndex = [&code] (juce::Point<int> p)
        {
            const auto line = juce::jlimit (0, juce::jmax (0, code.getNumLines() - 1), p.x);
            const auto column = juce::jlimit (0, code.getLine (line).length(), p.y);
            return juce::CodeDocument::Position (code, line, column).getPosition();
        };

        ranges.insert ({ toIndex (s.head()), toIndex (s.tail()) + 1 });
    }

    juce::Array<juce::Range<int>> merged;

    // The set is sorted by start and free of duplicates, so comparing with the last merged range
    // is enough. Touching ranges join too: 3 to 8 and 8 to 12 become 3 to 12.
    for (const auto& [a, b] : ranges)
    {
        if (! merged.isEmpty() && a <= merged.getLast().getEnd())
            merged.getReference (merged.size() - 1).setEnd (juce::jmax (b, merged.getLast().getEnd()));
        else
            merged.add ({ a, b });
    }

    return merged;
}

int CodeMap::countTintedCells() const
{
    const auto selected = getSelectedRanges();
    const auto& folds = document.getFoldableLineRangeTree();
    int n = 0;

    for (const auto& c : cells)
    {
        // The same filter and range test as in paint; the two must change together for the count
        // to match what is tinted.
        if (folds.isLineHidden (c.line) || ! mapRange.contains (c.line))
            continue;

        for (const auto& r : selected)
            if (r.contains (c.position))
            {
                ++n;
                break;
            }
    }

    return n;
}

void CodeMap::paint (juce::Graphics& g)
{
    if (! isActive() || cells.empty() || getHeight() < 2)
        return;

    const auto selected = getSelectedRanges();
    const auto& folds = document.getFoldableLineRangeTree();
    juce::RectangleList<float> tinted;
    float offset = 0.0f;
    bool offsetSet = false;

    for (const auto& c : cells)
    {
        if (folds.isLineHidden (c.line) || ! mapRange.contains (c.line))
            continue;

        // Cell areas count from the top of the document. The first cell that passes the filter
        // sets the shift that brings the map's span to the top of the component.
        if (! offsetSet)
        {
            offset = c.area.getY();
            offsetSet = true;
        }

        const auto area = c.area.translated (0.0f, -offset);

        for (const auto& r : selected)
        {
            if (r.contains (c.position))
            {
                // The strip runs from the left edge to the right side of the cell, so the margin
                // is tinted as well.
                tinted.addWithoutMerging ({ 0.0f, area.getY(), area.getRight(), area.getHeight() });
                break;
            }
        }

        // Whitespace is skipped only after the tint test, so that selected blanks and empty lines
        // still show as selected.
        if (c.colour.getAlpha() == 0)
            continue;

        // Lines outside the editor's view are dimmed: alpha 255 becomes 102.
        const auto factor = displayedRange.contains (c.line) ? 1.0f : 0.4f;
        g.setColour (c.colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.colour.getAlpha() * factor))));
        // Blocks are smaller than their cells, which leaves gaps between lines and characters.
        // Anything but an upper-case letter fills only the lower two thirds.
        const auto h = area.getHeight() * 0.75f;
        const auto w = area.getWidth() * 0.8f;

        if (c.isUpperCase)
            g.fillRect (area.getX(), area.getY(), w, h);
        else
            g.fillRect (area.getX(), area.getY() + 0.33f * h, w, 0.67f * h);
    }

    g.setColour (juce::Colour (0xff0000ff).withAlpha ((juce::uint8) 0x66));
    g.fillRectList (tinted);

    const auto y1 = getYForLine ((float) displayedRange.getStart());
    const auto y2 = getYForLine ((float) displayedRange.getEnd());
    const juce::Rectangle<float> frame (0.0f, y1, (float) getWidth(), y2 - y1);
    g.setColour (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (frame, 1.0f);
    g.drawRoundedRectangle (frame, 1.0f, 1.0f);

    // The band is about as high as the displayed range, showing what a click here would bring into
    // view.
    if (hoverLine != -1 && ! dragging)
    {
        const auto half = displayedRange.getLength() / 2;
        const auto top = getYForLine ((float) (hoverLine - half));
        const auto bottom = getYForLine ((float) (hoverLine + half));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (0.0f, top, (float) getWidth(), bottom - top);
    }
}

void CodeMap::centreOn (int line)
{
    const auto n = displayedRange.getLength();
    document.setVisibleLines ({ line - n / 2, line - n / 2 + n });
}

void CodeMap::mouseMove (const juce::MouseEvent& e)
{
    // During a drag the mouse may be above the map, which can make this negative;
    // updateHoverPreview then leaves the preview as it is.
    if (getHeight() > 0)
        hoverLine = (int) ((float) mapRange.getLength() * e.position.y / (float) getHeight()) + mapRange.getStart();

    updateHoverPreview (e.position.y);

    repaint();
}

void CodeMap::mouseExit (const juce::MouseEvent&)
{
    hoverLine = -1;
    closeHoverPreview();
    repaint();
}

void CodeMap::mouseDown (const juce::MouseEvent& e)
{
    closeHoverPreview();

    if (e.mods.isPopupMenu())
        return;

    // The glide starts from the middle of the displayed lines and goes on while the button is
    // held; mouseUp jumps the rest of the way.
    currentLine = (float) (displayedRange.getStart() + displayedRange.getLength() / 2);
    targetLine = getLineForY (e.position.y);
    startTimer (animationMs);
}

void CodeMap::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging && e.mouseWasDraggedSinceMouseDown())
    {
        dragging = true;
        // A stopped timer also tells mouseUp that there is no click target left to jump to.
        stopTimer();
    }

    if (dragging && getHeight() > 0)
    {
        const auto n = document.getNumLines();
        const auto t = (e.position.y / (float) getHeight()) * (float) n;
        centreOn (t < 0.0f ? 0 : (int) juce::jmin ((float) n, t));
    }

    mouseMove (e);
}

void CodeMap::mouseUp (const juce::MouseEvent&)
{
    dragging = false;

    // Still running means a click without a drag: finish the glide at once.
    if (isTimerRunning())
    {
        stopTimer();

        if (targetLine >= 0.0f)
            centreOn ((int) targetLine);
    }
}

void CodeMap::timerCallback()
{
    // Halves the remaining distance on each tick: from 100 to 200 it passes 150, 175 and 187.5.
    // The timer runs until both values are equal, or until mouseUp or mouseDrag stops it.
    currentLine = (currentLine + targetLine) * 0.5f;

    if (currentLine >= targetLine && currentLine <= targetLine)
        stopTimer();

    if ((int) currentLine >= 0)
        centreOn ((int) currentLine);
}

//==============================================================================
juce::Rectangle<int> CodeMap::getPreviewBounds (float mouseY) const
{
    auto* frame = findParentComponentOfClass<FullEditor>();
    auto* host = getParentComponent();

    if (frame == nullptr || host == nullptr || getHeight() <= 0)
        return {};

    // The frame's area in the preview's parent (the frame itself when the map sits in it).
    const auto area = host == frame ? frame->getLocalBounds() : host->getLocalArea (frame, frame->getLocalBounds());
    const auto W = area.getWidth(), H = area.getHeight();

    if (W <= 0)
        return {};

    // For a frame of 900 by 600 and a map 100 wide: c = 800, pw = 300 and travel = 600 - 200 =
    // 400. Halfway down the map, top and bottomGap are both 200, so the panel is 200 high at x =
    // 500. It keeps the frame's proportions at any mouse position on the map.
    const auto c = W - juce::jmin (W, getWidth());
    const auto pw = juce::jmin (W / 3, 600, c);
    const auto r = mouseY / (float) getHeight();
    const auto travel = (float) H - (float) pw * (float) H / (float) W;
    const auto top = juce::jmin ((float) H, r * travel);
    const auto bottomGap = (1.0f - r) * travel;

    return { area.getX() + c - pw, juce::roundToInt ((float) area.getY() + top), pw,
             juce::roundToInt ((float) H - top - juce::jmin ((float) H - top, bottomGap)) };
}

void CodeMap::updateHoverPreview (float mouseY)
{
    auto* host = getParentComponent();

    if (! hoverPreviewEnabled || host == nullptr || hoverLine < 0)
        return;

    if (hoverPreview == nullptr)
    {
        hoverPreview = std::make_unique<HoverPreview> (*this, hoverLine);
        host->addChildComponent (*hoverPreview);
        juce::Desktop::getInstance().getAnimator().fadeIn (hoverPreview.get(), 600);
    }

    // Bounds first: setCentreLine works out its lines from the panel's height, which is still 0
    // when the constructor calls it.
    hoverPreview->setBounds (getPreviewBounds (mouseY));
    hoverPreview->setCentreLine (hoverLine);
}

void CodeMap::closeHoverPreview()
{
    if (hoverPreview == nullptr)
        return;

    // The animator fades a stand-in image, so the preview itself can go at once.
    if (hoverPreview->isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (hoverPreview.get(), 200);

    hoverPreview.reset();
}

juce::CodeEditorComponent::ColourScheme CodeMap::getColourScheme() const
{
    if (auto* frame = findParentComponentOfClass<FullEditor>())
        return frame->editor.colourScheme;

    return tokeniser != nullptr ? tokeniser->getDefaultColourScheme() : juce::CodeEditorComponent::ColourScheme();
}

CodeMap::HoverPreview::HoverPreview (CodeMap& map, int line) : parent (map)
{
    // Lets the mouse through to whatever lies under the panel.
    setInterceptsMouseClicks (false, false);
    setCentreLine (line);
}

void CodeMap::HoverPreview::setCentreLine (int line)
{
    centreLine = line;
    const auto fontHeight = parent.document.getFontHeight();
    const auto half = fontHeight > 0.0f ? (float) getHeight() / fontHeight * 0.5f : 0.0f;
    firstLine = (int) ((float) line - half);
    lastLine = juce::jmax (firstLine, (int) ((float) line + half));

    if (firstLine < 0)
    {
        lastLine = juce::jmax (lastLine - firstLine, 0);
        firstLine = 0;
    }

    repaint();
}

void CodeMap::HoverPreview::paint (juce::Graphics& g)
{
    auto& doc = parent.document;
    auto& code = doc.getCodeDocument();
    const auto numLines = code.getNumLines();

    // Tokens read from the start of the innermost range around the first line, so that a
    // comment or string over several lines is coloured from its beginning.
    const auto s = juce::jlimit (0, juce::jmax (0, numLines), doc.getFoldableLineRangeTree().getStartOfInnermostRangeAt (firstLine));
    const auto e = juce::jmax (s, lastLine + 1);

    if (auto* t = parent.getTokeniser(); t != nullptr && s < numLines)
    {
        juce::Array<Selection> tokens;
        juce::CodeDocument::Iterator it (juce::CodeDocument::Position (code, s, 0));
        const auto pointAt = [&code] (int index)
        {
            const juce::CodeDocument::Position p (code, index);
            return juce::Point<int> (p.getLineNumber(), p.getIndexInLine());
        };

        while (it.getLine() <= lastLine && ! it.isEOF())
        {
            const auto start = it.getPosition();
            const auto type = t->readNextToken (it);

            if (it.getPosition() == start)
                break;

            tokens.add (Selection (Selection (pointAt (start), pointAt (it.getPosition())), type));
        }

        // These tokens go into the document shared with the editor, so painting the preview
        // replaces the token colours of these lines there as well.
        doc.clearTokens ({ s, e });
        doc.applyTokens ({ s, e }, tokens);
    }

    juce::Rectangle<float> area;

    for (int line = firstLine; line <= juce::jmin (lastLine + 1, numLines - 1); ++line)
    {
        const auto length = code.getLine (line).trimCharactersAtEnd ("\r\n").length();
        // At least one column is measured, so that an empty line still adds its height to the
        // area.
        const auto bounds = doc.getCellRectangles (line, { 0, juce::jmax (1, length) }, 0).getBounds();
        area = area.isEmpty() ? bounds : area.getUnion (bounds);
    }

    g.setColour (juce::Colour (0xee333333));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0), (float) juce::jmax (getHeight() - 2, 0)),
                            4.0f, 1.0f);

    const auto scheme = parent.getColourScheme();

    if (parent.findParentComponentOfClass<FullEditor>() == nullptr || scheme.types.isEmpty() || area.isEmpty())
        return;

    // Draws the text at two thirds of its size for zoom 1, with the area's corner 10 document
    // units in from the panel's: the inverse maps area.getX() to 10 / 1.5 = 6.7 pixels.
    const auto k = 1.5f / zoom;
    g.addTransform (juce::AffineTransform::scale (k).translated (area.getX() - 10.0f, area.getY() - 10.0f).inverted());

    for (int i = 0; i < scheme.types.size(); ++i)
    {
        g.setColour (scheme.types.getReference (i).colour);
        doc.getGlyphsInArea (area, i).draw (g);
    }
}

} // namespace mcl
