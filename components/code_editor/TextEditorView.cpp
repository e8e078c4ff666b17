// The editor's view: transform, zoom, scrolling, wrapping, the reaction to text changes,
// focus, the undo-grouping timer and the diagnostics markers.
#include "components/code_editor/TextEditor.h"

#include "tools/markdown/SimpleMarkdownDisplay.h"

namespace mcl
{

namespace
{
// A NaN or infinite offset in the transform would spread to the coordinates mapped through it, so
// scroll and zoom values are tested with this before they are used.
bool isFinite (float v) noexcept { return std::isfinite (v); }
} // namespace

// Measured in document units. Callers multiply by zoomFactor to get pixels.
float TextEditor::documentHeight()
{
    return document.getTextBounds().getBottom();
}

// Scrolling and zooming end here. Callers change zoomFactor, xTranslation or yTranslation and then
// call this, which rebuilds viewTransform and passes it to the layers, the scrollbars and the
// document's visible lines. Changing those fields without this call leaves the parts out of step
// with each other.
void TextEditor::applyViewTransform()
{
    // Text at rest starts at the gutter's right edge, so a positive offset is replaced by the
    // gutter width. NaN fails this comparison, which is why the next test is needed as well.
    if (xTranslation > 0.0f)
        xTranslation = gutterWidth();

    if (! isFinite (xTranslation))
        xTranslation = gutterWidth();

    if (! isFinite (yTranslation))
        yTranslation = 0.0f;

    // Scaling comes before the translation, so the offsets are in pixels: x = 100 at zoom 2 with
    // an offset of 40 lands at 240.
    viewTransform = juce::AffineTransform::scale (zoomFactor).translated (xTranslation, yTranslation);

    highlight.setTransform (viewTransform);
    caret.setTransform (viewTransform);
    gutter->setTransform (viewTransform);
    lineBreakStrip.setTransform (viewTransform);

    const auto bounds = document.getTextBounds();
    const auto visible = getLocalBounds().toFloat().transformedBy (viewTransform.inverted());

    {
        // The bars notify synchronously, so scrollBarMoved runs during these calls. The guard
        // makes it return at once; otherwise it would change the offsets and call this method
        // again.
        const juce::ScopedValueSetter<bool> guard (scrollbarUpdateGuard, true);
        verticalScrollbar.setRangeLimits (bounds.getY(), juce::jmax (bounds.getY(), bounds.getBottom()), juce::sendNotificationSync);
        verticalScrollbar.setCurrentRange (visible.getY(), visible.getHeight(), juce::sendNotificationSync);

        if (! lineWrapEnabled)
        {
            horizontalScrollbar.setRangeLimits (bounds.getX(), juce::jmax (bounds.getX(), bounds.getRight()), juce::sendNotificationSync);
            horizontalScrollbar.setCurrentRange (visible.getX(), visible.getWidth(), juce::sendNotificationSync);
        }
    }

    {
        // Does the same for visibleLinesChanged, which would otherwise answer the editor's own
        // update by centring the view.
        const juce::ScopedValueSetter<bool> guard (viewUpdateGuard, true);
        document.setVisibleLines (document.getLinesInArea (visible));
    }

    // Needs the new viewTransform, because the sticky lines depend on the first visible line.
    rebuildStickyLines();
    repaint();
}

void TextEditor::rebuildStickyLines()
{
    // Cleared before the setting is checked, so that switching sticky lines off removes those
    // already shown.
    stickyLines.clearQuick();

    if (! showStickyLines)
        return;

    // The ranges around the line after the first shown one, outermost first.
    const auto n = firstVisibleLine() + 1;
    const auto* level = &document.getFoldableLineRangeTree().getRoots();

    while (level != nullptr)
    {
        const FoldableLineRange::List* next = nullptr;

        for (auto* r : *level)
        {
            const auto s = r->start.getLineNumber();

            if (s <= n && n < juce::jmax (s, r->end.getLineNumber() + 1))
            {
                // At most one range is taken per level, the first that contains n, and the search
                // goes on among its children. It ends at the level where no range matches.
                stickyLines.add (s);
                next = &r->children;
                break;
            }
        }

        level = next;
    }
}

// Moves the view vertically, keeps it within the document and sets the horizontal position again
// from horizontalOffset. A call with 0 is useful too: showLineAtTop relies on it to limit and
// apply an offset it has just set.
void TextEditor::scrollBy (float deltaY)
{
    if (! isFinite (deltaY))
        deltaY = 0.0f;

    // The gutter gets the current zoom before its width is read. The full transform follows in
    // applyViewTransform.
    gutter->setTransform (juce::AffineTransform::scale (zoomFactor));
    xTranslation = gutterWidth() + horizontalOffset;
    // The most negative offset allowed. With a height of 600, a document of 1000 and zoom 2 it is
    // -1400. A document that fits the editor gives 0 and cannot be scrolled.
    const auto lowest = juce::jmin ((float) getHeight() - documentHeight() * zoomFactor, 0.0f);
    yTranslation = juce::jlimit (lowest, 0.0f, yTranslation + deltaY);
    applyViewTransform();
}

void TextEditor::zoomBy (float factor)
{
    if (! isFinite (factor) || factor <= 0.0f)
        return;

    // Steps are limited to a zoom between 0.5 and 4, so 3 times 1.5 gives 4. setZoom itself takes
    // any positive finite value.
    setZoom (juce::jlimit (0.5f, 4.0f, zoomFactor * factor));
}

void TextEditor::setZoom (float newZoom)
{
    if (! isFinite (newZoom) || newZoom <= 0.0f)
        return;

    // One line keeps its height on screen: the caret's line when it is shown, else the top one.
    const auto first = firstVisibleLine();
    auto anchor = firstSelection().caret.x;

    if (anchor < first || anchor >= first + visibleLineCount())
        anchor = first;

    // Reads zoomFactor and yTranslation by reference, so the same call gives the old position
    // before the change and the new one after it.
    const auto screenY = [&] { return document.getLineY (anchor, TextDocument::LinePoint::top) * zoomFactor + yTranslation; };
    // Must be measured before zoomFactor changes. For a line top of 200 at zoom 1 and an offset of
    // -100 it is 100. At zoom 2 the line would be at 300, and scrolling by -200 brings it back to
    // 100, as far as the scroll limits permit.
    const auto before = screenY();

    zoomFactor = newZoom;
    applyWrapWidth();
    applyViewTransform();

    // A new zoom changes the wrap width and with it the number of rows per line. The line tops
    // must be current before screenY is measured again.
    if (lineWrapEnabled)
        document.rebuildLineTops();

    scrollBy (before - screenY());
}

void TextEditor::showLineAtTop (int line)
{
    // Set without a limit, which the scrollBy that follows applies. Lines near the end therefore
    // may not reach the top.
    yTranslation = -document.getLineY (line, TextDocument::LinePoint::top) * zoomFactor;
    scrollBy (0.0f);
}

void TextEditor::centreLineInView (float line)
{
    if (! isFinite (line))
        return;

    const auto top = (int) (line - (float) visibleLineCount() * 0.5f);
    const auto y = (float) juce::roundToInt (document.getLineY (top, TextDocument::LinePoint::top));
    // The limit from scrollBy, but in document units, as the zoom is multiplied in afterwards: 600
    // / 2 - 1000 is -700, which becomes -1400 pixels at zoom 2.
    const auto lowest = juce::jmin ((float) getHeight() / zoomFactor - documentHeight(), 0.0f);
    yTranslation = zoomFactor * juce::jlimit (lowest, 0.0f, -y);
    applyViewTransform();
}

void TextEditor::visibleLinesChanged (juce::Range<int> r)
{
    if (viewUpdateGuard)
        return;

    centreLineInView ((float) (r.getStart() + r.getLength() / 2));
}

void TextEditor::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (scrollbarUpdateGuard)
        return;

    const auto s = (float) newRangeStart;

    // The bar counts in document units and the offset in pixels with the opposite sign, so a start
    // of 50 at zoom 2 becomes -100.
    if (bar == &verticalScrollbar)
        yTranslation = juce::jlimit (-documentHeight() * zoomFactor, 0.0f, -s * zoomFactor);

    if (bar == &horizontalScrollbar)
    {
        xTranslation = -s * zoomFactor;

        if (xTranslation == 0.0f)
            xTranslation = gutterWidth();

        horizontalOffset = xTranslation;
    }

    applyViewTransform();
}

void TextEditor::searchResultsChanged()
{
    const auto line = firstSelection().caret.x;
    const auto first = firstVisibleLine();

    if (line < first || line >= first + visibleLineCount())
        showLineAtTop (juce::jmax (line - 4, 0));

    clearWordHighlights();
    repaint();
}

void TextEditor::setLineWrap (bool shouldWrap)
{
    if (shouldWrap == lineWrapEnabled)
        return;

    lineWrapEnabled = shouldWrap;

    // Wrapped text has no sideways scrolling, so an old offset would leave it shifted.
    if (lineWrapEnabled)
        horizontalOffset = 0.0f;

    resized();
    applyWrapWidth();
}

void TextEditor::applyWrapWidth()
{
    // The width is in document units: a text area of 840 with a gutter of 40 at zoom 2 gives 400.
    // It is at least 1, and -1 stands for no wrapping. As the zoom is part of the result, setZoom
    // has to call this again.
    const auto width = lineWrapEnabled && zoomFactor > 0.0f ? juce::jmax (1, (int) (((float) textAreaWidth - gutterWidth()) / zoomFactor)) : -1;
    document.setMaxLineWidth (width);
}

//==============================================================================
void TextEditor::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    if (skipsHiddenUpdates())
        return;

    auto& code = document.getCodeDocument();
    const juce::CodeDocument::Position start (code, insertIndex);
    const auto first = start.getLineNumber();
    const auto last = start.movedBy (newText.length()).getLineNumber();
    refreshLines ({ first, juce::jmax (first, last + 1) });
}

void TextEditor::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    if (skipsHiddenUpdates())
        return;

    auto& code = document.getCodeDocument();
    const auto first = juce::CodeDocument::Position (code, startIndex).getLineNumber();
    const auto last = juce::CodeDocument::Position (code, endIndex).getLineNumber();
    refreshLines ({ first, juce::jmax (first, last + 1) });
}

// Both text callbacks end here. The lines are invalidated first, because the transform and the
// markers read the document's geometry afterwards.
void TextEditor::refreshLines (juce::Range<int> lines)
{
    document.invalidate (lines);

    // An edit within one line has length 1 and keeps the fold ranges, which saves rebuilding them
    // on each keystroke. An empty range, as focusEditor passes, does rebuild them.
    if (languageManager != nullptr && (lines.isEmpty() || lines.getLength() > 1))
        rebuildFoldRanges();

    clearWordHighlights();
    applyViewTransform();
    updateMarkers();
}

void TextEditor::rebuildFoldRanges()
{
    if (languageManager == nullptr)
        return;

    document.getFoldableLineRangeTree().setRanges (languageManager->createFoldRanges (document.getCodeDocument()));
}

bool TextEditor::skipsHiddenUpdates() const
{
    const auto& code = document.getCodeDocument();
    return CodeDocumentListeners::getNumListeners (code) > 10 && code.getNumLines() > 2000 && ! isShowing();
}

void TextEditor::focusEditor()
{
    if (skipsHiddenUpdates())
        refreshLines ({});

    grabKeyboardFocus();
}

void TextEditor::focusGained (juce::Component::FocusChangeType cause)
{
    // The callback hears of the loss even when the check below leaves the caret blinking.
    if (focusChangeCallback)
        focusChangeCallback (true, cause);

    caret.startBlinking();
}

void TextEditor::focusLost (juce::Component::FocusChangeType cause)
{
    if (focusChangeCallback)
        focusChangeCallback (false, cause);

    // Focus inside a markdown help text (the autocomplete's) keeps the editor as it is.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (focused->findParentComponentOfClass<quor::SimpleMarkdownDisplay>() != nullptr)
            return;

    caret.stopBlinking();
    caret.repaint();
}

void TextEditor::timerCallback()
{
    // Each tick closes the current step in both histories, so edits made between two ticks are
    // undone together. The selection history may be null.
    document.getCodeDocument().newTransaction();

    if (auto* um = document.getUndoManager())
        um->beginNewTransaction();
}

int TextEditor::firstVisibleLine() const
{
    if (viewTransform.isSingularity())
        return 0;

    return document.getLinesInArea (getLocalBounds().toFloat().transformedBy (viewTransform.inverted())).getStart();
}

int TextEditor::visibleLineCount() const
{
    const auto rowHeight = document.getRowHeight();

    // Written as a negated comparison so that NaN is caught as well as zero and negative values.
    if (! (rowHeight > 0.0f) || ! (zoomFactor > 0.0f))
        return 0;

    // Counts rows, not document lines: 600 pixels at zoom 2 with rows of 20 give 15. With wrapped
    // text fewer lines may fit.
    return juce::roundToInt ((float) getHeight() / zoomFactor / rowHeight);
}

//==============================================================================
TextEditor::DiagnosticMarker::DiagnosticMarker (TextDocument& d, juce::CodeDocument::Position s, juce::CodeDocument::Position e)
    : document (d), start (s), end (e)
{
    // JUCE moves maintained positions along with edits, so the marker stays on its text. The
    // positions refer to the code document, which must outlive the marker.
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
}

std::unique_ptr<TextEditor::DiagnosticMarker> TextEditor::DiagnosticMarker::fromMessage (TextDocument& doc, const juce::String& m, int kind)
{
    auto& code = doc.getCodeDocument();

    if (code.getNumLines() == 0)
        return nullptr;

    const auto afterLine = m.contains ("Line ") ? m.fromFirstOccurrenceOf ("Line ", false, false) : juce::String();
    const auto lineNumber = afterLine.getIntValue();
    const auto columnMarker = afterLine.contains (", column ") ? ", column " : "(";
    auto columnText = afterLine.contains (columnMarker) ? afterLine.fromFirstOccurrenceOf (columnMarker, false, false) : juce::String();

    if (columnText.contains (")"))
        columnText = columnText.upToFirstOccurrenceOf (")", false, false);

    const auto column = columnText.getIntValue();
    const auto text = m.contains (": ") ? m.fromFirstOccurrenceOf (": ", false, false) : juce::String();

    // A line outside the document is read as its nearest line.
    const auto line = juce::jlimit (0, code.getNumLines() - 1, lineNumber - 1);
    const auto lineText = doc.getLineStore().getString (line);
    const auto trimmedLength = lineText.trimCharactersAtEnd (" \t\r\n").length();

    juce::Point<int> from (line, column), to (line, column);
    // A column on or after the last visible character marks the whole line: with a trimmed length
    // of 10 that means 9 and above, while 8 marks a word. On a blank line the length is 0, so
    // column 0 qualifies too.
    auto wholeLine = column >= trimmedLength - 1 || column == -1;

    if (wholeLine)
    {
        auto firstNonBlank = 0;

        while (firstNonBlank < lineText.length() && juce::CharacterFunctions::isWhitespace (lineText[firstNonBlank]))
            ++firstNonBlank;

        from = { line, firstNonBlank };
        to = { line, lineText.length() };
    }
    else
    {
        from.y = juce::jmax (0, from.y);
        to.y = from.y;
        // Both ends start at the same point and move apart to take in a whole dotted name such as
        // a.b.c. If neither moves, one character is marked so that the underline has some width.
        doc.move (from, StopAt::dottedIdentifier, Heading::backwards);
        doc.move (to, StopAt::dottedIdentifier, Heading::forwards);

        if (from == to)
            to.y = from.y + 1;
    }

    auto marker = std::make_unique<DiagnosticMarker> (doc, juce::CodeDocument::Position (code, from.x, from.y),
                                                      juce::CodeDocument::Position (code, to.x, to.y));
    marker->wholeLine = wholeLine;
    marker->message = text;
    marker->kind = kind;
    // Has to follow the assignment of wholeLine, which updateArea reads.
    marker->updateArea();
    return marker;
}

Selection TextEditor::DiagnosticMarker::getRange() const
{
    return Selection (start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine());
}

// Caches the underline and the hover area in document coordinates. Scrolling and zooming need no
// update, as the transform is applied on drawing, but a change of the text layout does, which
// refreshLines handles through updateMarkers.
void TextEditor::DiagnosticMarker::updateArea()
{
    const auto range = getRange();
    underlines = document.getUnderlineSegments (range, 2);
    const auto rects = document.getSelectionArea (range, {});
    area = rects.isEmpty() ? juce::Rectangle<float>() : rects.getRectangle (0);

    if (wholeLine && ! underlines.isEmpty())
        area.setWidth (juce::jmax (0.0f, underlines.getFirst().getLength()));
}

void TextEditor::DiagnosticMarker::draw (juce::Graphics& g, const juce::AffineTransform& t, juce::Colour c) const
{
    g.setColour (c);

    for (auto segment : underlines)
    {
        const auto a = segment.getStart().transformedBy (t);
        const auto b = segment.getEnd().transformedBy (t);
        juce::Path p;
        p.startNewSubPath (a);
        auto up = true;

        // Draws a zigzag in steps of two pixels, alternately 3 and 1 above the line: from 10 to 16
        // it has points at 12 and 14 and then ends at 16. The ends are transformed beforehand, so
        // the waves keep their size at any zoom.
        for (auto x = juce::jmin (a.x, b.x) + 2.0f; x < juce::jmax (a.x, b.x); x += 2.0f)
        {
            p.lineTo (x, up ? a.y - 3.0f : a.y - 1.0f);
            up = ! up;
        }

        p.lineTo (b);
        g.strokePath (p, juce::PathStrokeType (1.0f));
    }
}

TooltipWithArea::Data TextEditor::DiagnosticMarker::tooltipAt (juce::Point<float> p, const juce::AffineTransform& t) const
{
    const auto r = area.transformedBy (t);

    if (! r.contains (p))
        return {};

    TooltipWithArea::Data d;
    d.anchor = { r.getX(), r.getBottom() + 5.0f };
    d.text = message;
    // The id is made from the anchor, so it stays the same while the marker stays in place and
    // changes once the view scrolls.
    d.id = juce::String ((juce::int64) (juce::String (d.anchor.x) + ", " + juce::String (d.anchor.y)).hashCode64());
    return d;
}

void TextEditor::updateMarkers()
{
    if (currentError != nullptr)
        currentError->updateArea();

    for (auto& w : warnings)
        w->updateArea();
}

void TextEditor::showError (const juce::String& message)
{
    // An empty message removes the current error. So does a message for a document without lines,
    // where fromMessage returns null.
    currentError = message.isNotEmpty() ? DiagnosticMarker::fromMessage (document, message, DiagnosticMarker::error) : nullptr;
    repaint();
}

void TextEditor::addWarning (const juce::String& message)
{
    // Warnings add up until clearDiagnostics, and repeated messages are kept as separate markers.
    if (auto m = DiagnosticMarker::fromMessage (document, message, DiagnosticMarker::warning))
        warnings.push_back (std::move (m));

    repaint();
}

void TextEditor::clearDiagnostics()
{
    currentError.reset();
    warnings.clear();
    repaint();
}

// Takes a position in the editor and tries the current error, then the warnings in the order they
// were added, then the word under the mouse. The first non-empty text wins, and empty data means
// no tooltip.
TooltipWithArea::Data TextEditor::tooltipAt (juce::Point<float> position)
{
    if (currentError != nullptr)
    {
        auto d = currentError->tooltipAt (position, viewTransform);

        if (d.text.isNotEmpty())
            return d;
    }

    for (auto& w : warnings)
    {
        auto d = w->tooltipAt (position, viewTransform);

        if (d.text.isNotEmpty())
            return d;
    }

    if (tokenTooltipFunction && ! viewTransform.isSingularity())
    {
        auto from = positionAt (position);
        auto to = from;
        document.move (from, StopAt::identifier, Heading::backwards);
        document.move (to, StopAt::identifier, Heading::forwards);
        const auto word = document.getSelectionContent (Selection (from, to));

        if (word.isNotEmpty())
        {
            const auto text = tokenTooltipFunction (word, from.x);

            if (text.isNotEmpty())
            {
                // After the move, from is the start of the word. The tooltip is anchored there and
                // keeps its place while the mouse moves within the word.
                const auto cell = document.getCellRect (from, 2).transformedBy (viewTransform);
                TooltipWithArea::Data d;
                d.id = word;
                d.text = text;
                d.anchor = { cell.getX(), cell.getBottom() };
                return d;
            }
        }
    }

    return {};
}

} // namespace mcl
