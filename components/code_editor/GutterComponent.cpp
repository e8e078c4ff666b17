/*
 * Paints the strip left of the text, with line numbers, fold boxes, breakpoints, the halted line
 * and fading blinks, and turns clicks on it into folds and breakpoint changes. Rows come from the
 * document in its own coordinates; getRowsIn() maps a clip area into them and getRowBounds() maps
 * a row back, both through the transform given to setTransform(). Painting and clicking share
 * these two, so they agree on where a row is. Breakpoint edits end in sendBreakpointChange(),
 * which tells the listeners and repaints. Rows and breakpoints count lines from 0, while the
 * halted line and the blinks count from 1.
 */
#include "components/code_editor/GutterComponent.h"
#include "components/code_editor/BreakpointPopup.h"

#include "components/code_editor/TextEditor.h"

namespace mcl
{

namespace
{
using LineType = FoldableLineRangeTree::LineType;

constexpr juce::uint32 backgroundColour = 0xff2f2f2f;
constexpr juce::uint32 dottedColour = 0xff88bec5;

/** Snaps a coordinate to the physical pixel grid of the context. */
float snap (juce::Graphics& g, float v)
{
    // At a scale of 2, 10.3 becomes 20.6, rounds to 21 and returns as 10.5. A scale of zero or
    // less leaves the value alone instead of dividing by it.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale > 0.0f ? std::round (v * scale) / scale : v;
}

// The thickness of one device pixel in logical units: 0.5 at a scale of 2.
float physicalPixel (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale > 0.0f ? 1.0f / scale : 1.0f;
}
} // namespace

GutterComponent::GutterComponent (TextDocument& doc) : document (doc)
{
    // The hover highlight is worked out inside paint(), so mouse movement has to cause repaints.
    setRepaintsOnMouseActivity (true);
    document.getFoldableLineRangeTree().addListener (this);
}

GutterComponent::~GutterComponent()
{
    blinkHandler.stopTimer();
    breakpoints.clear();
    document.getFoldableLineRangeTree().removeListener (this);
}

// The logarithm is cut to a whole number, one less than the digit count: 99 lines give 1 and a
// width of 5 cells, 100 lines give 2 and 6 cells. Having breakpoints adds 0.6 of a cell's height,
// so the width changes with the first one added and the last one removed.
float GutterComponent::getGutterWidth() const
{
    const auto numLines = document.getNumLines();
    const auto digits = numLines < 1 ? 0 : (int) std::log10 ((double) numLines);
    const auto cell = document.getCellBounds();
    const auto extra = breakpoints.isEmpty() ? 0.0f : 0.6f * cell.getHeight();
    return ((float) (digits + 4) * cell.getWidth() + extra) * scaleFactor;
}

GutterComponent::Breakpoint* GutterComponent::getBreakpoint (int line) const
{
    for (auto* b : breakpoints)
        if (b->isOnLine (line))
            return b;

    return nullptr;
}

// Doesn't look for a breakpoint already on the line; mouseDown() asks getBreakpoint() before
// calling it.
GutterComponent::Breakpoint* GutterComponent::addBreakpoint (int line)
{
    auto* b = breakpoints.add (new Breakpoint (this, line, document.getCodeDocument()));
    sendBreakpointChange();
    return b;
}

void GutterComponent::removeBreakpointsOnLine (int line)
{
    // Goes backwards so that a removal doesn't shift the entries still to be checked.
    for (int i = breakpoints.size(); --i >= 0;)
        if (breakpoints[i]->isOnLine (line))
            breakpoints.remove (i);

    sendBreakpointChange();
}

void GutterComponent::clearBreakpoints()
{
    breakpoints.clear();
    sendBreakpointChange();
}

// With recompileOnChange off the listeners hear nothing, but the gutter is still repainted.
void GutterComponent::sendBreakpointChange()
{
    if (recompileOnChange)
    {
        // Iterates over a copy, so a listener may add or remove listeners from its callback. The
        // entries are weak, and one deleted in the meantime is skipped.
        const auto copy = breakpointListeners;

        for (auto& l : copy)
            if (auto* listener = l.get())
                listener->breakpointsChanged (*this);
    }

    repaint();
}

void GutterComponent::addBreakpointListener (BreakpointListener* l)
{
    // Adding a listener twice has no effect, so it is told once per change.
    for (auto& existing : breakpointListeners)
        if (existing.get() == l)
            return;

    breakpointListeners.add (l);
}

void GutterComponent::removeBreakpointListener (BreakpointListener* l)
{
    // Also clears out entries whose listener has been deleted.
    for (int i = breakpointListeners.size(); --i >= 0;)
        if (breakpointListeners.getReference (i).get() == l || breakpointListeners.getReference (i).get() == nullptr)
            breakpointListeners.remove (i);
}

void GutterComponent::setHaltedLine (int oneBasedLine)
{
    // Zero means that no line is halted; negative values are treated the same.
    haltedLine = juce::jmax (0, oneBasedLine);
    repaint();
}

void GutterComponent::setBreakpointsActive (bool shouldBeActive)
{
    breakpointsActive = shouldBeActive;
    repaint();
}

juce::Rectangle<int> GutterComponent::getCallOutArea (const Breakpoint& b) const
{
    // Searches the rows on screen, so a breakpoint that is scrolled out of view gives an empty
    // area.
    for (const auto& row : getRowsIn (getLocalBounds().toFloat()))
    {
        if (row.line == b.getLineNumber())
        {
            const auto r = getRowBounds (row);
            const juce::Rectangle<int> square (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                               juce::roundToInt (r.getHeight()), juce::roundToInt (r.getHeight()));
            // The call-out box is placed inside the top-level component, so the square is
            // converted to that component's coordinates.
            auto* top = getTopLevelComponent();
            return top == this ? square : top->getLocalArea (this, square);
        }
    }

    return {};
}

void GutterComponent::launchCallOut (std::unique_ptr<juce::Component> content, const Breakpoint& b)
{
    auto* top = getTopLevelComponent();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), getCallOutArea (b), top == this ? nullptr : top);
    box.setColour (1, juce::Colours::white);
}

juce::PopupMenu GutterComponent::createBreakpointMenu (const Breakpoint& b) const
{
    juce::PopupMenu m;
    m.addItem (toggleEnabled, (bool) b.enabled.getValue() ? "Disable Breakpoint" : "Enable Breakpoint");
    m.addItem (editBreakpoint, "Edit breakpoint");
    m.addItem (showInjectedCode, "Show injected code");
    m.addSeparator();
    m.addItem (deleteAllBreakpoints, "Delete all breakpoints");
    m.addItem (toggleRecompileOnChange, "Recompile when breakpoints change", true, recompileOnChange);
    return m;
}

// Cases that leave the switch with break go on to notify the listeners. The two that open a
// call-out return early, as opening it changes no breakpoint.
void GutterComponent::performMenuItem (int result, Breakpoint& b)
{
    switch (result)
    {
        case toggleEnabled:
            b.enabled = ! (bool) b.enabled.getValue();
            repaint();
            break;
        case editBreakpoint:
            launchCallOut (std::make_unique<BreakpointPopup> (&b), b);
            return;
        case showInjectedCode:
            launchCallOut (BreakpointPopup::createInjectedCodeViewer (b), b);
            return;
        case deleteAllBreakpoints:
            // Clears the array directly, since clearBreakpoints() would notify the listeners a
            // second time.
            breakpoints.clear();
            break;
        case toggleRecompileOnChange:
            // Switching this on also notifies the listeners below, so they learn of changes made
            // while it was off.
            recompileOnChange = ! recompileOnChange;
            break;
        default:
            break;
    }

    sendBreakpointChange();

    // The gutter's width may just have changed with the number of breakpoints, so the editor gets
    // a scroll of zero distance.
    if (auto* editor = findParentComponentOfClass<TextEditor>())
        editor->scrollBy (0.0f);

    repaint();
}

// Entries for the same line may pile up, each fading on its own; one timer serves them all.
void GutterComponent::BlinkHandler::addBlink (int oneBasedLine)
{
    entries.add ({ oneBasedLine, 1.0f });

    if (! isTimerRunning())
        startTimer (tickMs);

    gutter.repaint();
}

const GutterComponent::BlinkHandler::Entry* GutterComponent::BlinkHandler::getEntry (int oneBasedLine) const
{
    // Searches from the end, so the newest blink of a line is the one returned.
    for (int i = entries.size(); --i >= 0;)
        if (entries.getReference (i).line == oneBasedLine)
            return &entries.getReference (i);

    return nullptr;
}

void GutterComponent::BlinkHandler::timerCallback()
{
    for (int i = entries.size(); --i >= 0;)
    {
        auto& e = entries.getReference (i);
        // Loses a fifth per tick. Starting from 1.0, an entry falls below 0.001 at the 31st tick
        // and is removed.
        e.alpha *= 0.8f;

        if (e.alpha < 0.001f)
            entries.remove (i);
    }

    gutter.repaint();

    // The timer runs just while something is fading; addBlink() starts it again.
    if (entries.isEmpty())
        stopTimer();
}

void GutterComponent::setTransform (const juce::AffineTransform& t)
{
    transform = t;
    // The mean of the horizontal and vertical scale, without sign: 2 and 1 give 1.5. Sizes that
    // aren't run through the transform itself, such as the gutter's width and the icons, use this.
    scaleFactor = (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    repaint();
}

// Takes the vertical place from the row and the horizontal one from the gutter, so the result
// always runs from 0 to the gutter's width. A row made of one rectangle is shortened by up to 2.6,
// which leaves a gap before the next; mouseDown() allows for it.
juce::Rectangle<float> GutterComponent::getRowBounds (const TextDocument::LineInfo& row) const
{
    juce::Rectangle<float> r;

    if (row.area.getNumRectangles() == 1)
    {
        r = row.area.getRectangle (0);
        r = r.withHeight (r.getHeight() - juce::jmin (r.getHeight(), 2.6f));
    }
    else
    {
        const auto n = row.area.getNumRectangles();
        const auto y = n > 0 ? row.area.getRectangle (0).getY() : 0.0f;
        // A wrapped line of three rectangles is one row height plus two font heights. A row
        // without rectangles counts as one row high at the top.
        r = { 0.0f, y, 1.0f, document.getRowHeight() + (float) juce::jmax (0, n - 1) * document.getFontHeight() };
    }

    r = r.transformedBy (transform);
    return { 0.0f, r.getY(), juce::jmax (getGutterWidth(), 0.0f), r.getHeight() };
}

bool GutterComponent::hitTest (int x, int)
{
    // The component can be wider than the gutter, as the halted line and the blinks are painted
    // across its full width. Clicks beyond the gutter's edge pass through to what lies beneath.
    return (float) x < getGutterWidth();
}

juce::Array<TextDocument::LineInfo> GutterComponent::getRowsIn (juce::Rectangle<float> clip) const
{
    // A singular transform, such as a scale of zero, has no inverse to map the clip area with.
    if (transform.isSingularity())
        return {};

    return document.getLineInfosInArea (clip.transformedBy (transform.inverted()));
}

void GutterComponent::paint (juce::Graphics& g)
{
    const auto gw = getGutterWidth();
    const auto s = scaleFactor;
    const auto lh = document.getRowHeight() * s;
    const auto& folds = document.getFoldableLineRangeTree();

    g.setColour (juce::Colour (backgroundColour));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, juce::jmin ((float) getWidth(), std::floor (gw)), (float) getHeight()));
    g.setColour (juce::Colour (0xff272727));
    g.fillRect (juce::Rectangle<float> (snap (g, std::floor (gw - 1.0f)), 0.0f, physicalPixel (g), (float) getHeight()));

    const auto rows = getRowsIn (g.getClipBounds().toFloat());
    const auto mouse = getMouseXYRelative().toFloat();
    const auto mouseOver = isMouseOver (true) && mouse.x < gw;

    for (const auto& row : rows)
    {
        const auto r = getRowBounds (row);
        const auto t = folds.getLineType (row.line);
        auto currentLineFill = true;

        if (mouseOver && r.contains (mouse))
        {
            // Remembered for mouseDown(), which falls back on it when it finds no row at the
            // click.
            hoverRow = row;
            const auto range = folds.getFoldSpanAt (row.line);
            const auto startsFolded = t == LineType::rangeStartFolded;

            g.setColour (juce::Colours::white.withAlpha (0.1f));

            for (const auto& other : rows)
            {
                // Rows hidden by a fold inside the range have no place of their own to tint.
                if (folds.isLineHidden (other.line) || ! range.contains (other.line))
                    continue;

                const auto o = getRowBounds (other);
                const auto sw = juce::jmin (o.getWidth(), 15.0f * s);
                // The start of a folded range is tinted across the whole gutter; otherwise the
                // rows of the range get just the fold strip at the right, 15 wide before scaling.
                g.fillRect (startsFolded ? o : o.withLeft (o.getRight() - sw));
            }

            // The current-line fill is opaque and would cover the tint just painted across a
            // folded row.
            currentLineFill = ! startsFolded;
        }

        if (currentLineFill && (row.isSelected || row.line == highlightedLine))
        {
            g.setColour (juce::Colour (backgroundColour).contrasting (0.1f));
            g.fillRect (r.withHeight (juce::jmax (lh, r.getHeight())));
        }

        paintFoldMarker (g, row, r, t);
    }

    // Line numbers.
    auto font = document.getFont();
    font.setHeight (font.getHeight() * s * 0.8f);
    g.setFont (font);
    auto* parent = getParentComponent() != nullptr ? getParentComponent() : this;
    const auto numberColour = parent->findColour (juce::CodeEditorComponent::lineNumberTextId);
    g.setColour (numberColour.withMultipliedAlpha (0.4f));
    const auto gwClamped = juce::jmax (gw, 0.0f);

    // A second pass, so that no row's background can cover a number.
    for (const auto& row : rows)
    {
        if (folds.isLineHidden (row.line) || row.area.isEmpty())
            continue;

        const auto first = row.area.getRectangle (0).transformedBy (transform);
        // Ends 5 short of the fold strip: with a gutter of 100 at scale 1 the numbers end at 80
        // and the strip starts at 85. Using the first rectangle puts the number of a wrapped line
        // beside its first part.
        const juce::Rectangle<float> area (5.0f, first.getY(), juce::jmax (gwClamped - juce::jmin (gwClamped, 15.0f * s) - 10.0f, 0.0f),
                                           first.getHeight());
        g.drawText (juce::String (row.line + 1), area, juce::Justification::right, false);
    }

    // Comes last so that the symbols and blinks lie on top of the numbers.
    paintBreakpoints (g, rows);
}

void GutterComponent::paintBreakpoints (juce::Graphics& g, const juce::Array<TextDocument::LineInfo>& rows)
{
    const auto s = scaleFactor;
    const auto lh = juce::jmax (document.getRowHeight() * s, 0.0f);
    const auto& folds = document.getFoldableLineRangeTree();

    auto lastRowOf = [&] (int line) -> const TextDocument::LineInfo*
    {
        // Keeps overwriting the result, so the last entry for the line wins if there are several.
        // Null means the line isn't among the painted rows.
        const TextDocument::LineInfo* found = nullptr;

        for (const auto& row : rows)
            if (row.line == line)
                found = &row;

        return found;
    };

    if (haltedLine > 0)
    {
        if (auto* row = lastRowOf (haltedLine - 1))
        {
            const auto r = getRowBounds (*row);
            g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x0d));
            g.fillRect (juce::Rectangle<float> (r.getX(), r.getY(), juce::jmax ((float) getWidth(), 0.0f), lh));
        }
    }

    for (auto* b : breakpoints)
    {
        const auto line = b->getLineNumber();
        auto* row = lastRowOf (line);

        // A breakpoint inside a folded range stays in the list and shows again when the range is
        // opened.
        if (row == nullptr || folds.getLineType (line) == FoldableLineRangeTree::hiddenByFold)
            continue;

        const auto r = getRowBounds (*row);
        // With rows 20 high at scale 1 the symbol is 8 by 8, set 6 from the left and the top. Rows
        // of 12 or less leave no room, and the symbol is skipped below.
        const auto q = juce::jmax (lh - 12.0f * s, 0.0f);
        const juce::Rectangle<float> square (r.getX() + 6.0f * s, r.getY() + 6.0f * s, q, q);
        auto p = b->createSymbolPath();

        // Scaling an empty path, or fitting one into an empty or infinite square, would give a
        // useless transform.
        if (p.getBounds().isEmpty() || square.isEmpty() || ! square.isFinite())
            continue;

        p.applyTransform (p.getTransformToScaleToFit (square, true));

        // A breakpoint that is disabled, or inactive with all the others, keeps its outline and
        // loses the fill.
        if ((bool) b->enabled.getValue() && breakpointsActive)
        {
            g.setColour (juce::Colour ((bool) b->breakWhenHit.getValue() ? 0xff683333 : 0xff333368));
            g.fillPath (p);
        }

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.strokePath (p, juce::PathStrokeType (1.0f));

        if (line == haltedLine - 1)
        {
            // Stroking again over the translucent outline makes it stand out on the halted line.
            g.strokePath (p, juce::PathStrokeType (1.0f));
            auto arrow = Breakpoint::createHaltedArrowPath();
            arrow.applyTransform (arrow.getTransformToScaleToFit (square.reduced (2.0f * s), true));
            g.setColour (juce::Colours::white);
            g.fillPath (arrow);
        }
    }

    for (const auto& e : blinkHandler.entries)
    {
        if (e.alpha == 0.0f)
            continue;

        // Limited to 0 to 255 before the cast to eight bits, which would wrap a larger value
        // round. An alpha of 0.8 gives 204.
        const auto alpha = e.alpha <= 0.0f ? 0 : (e.alpha >= 1.0f ? 255 : juce::roundToInt (e.alpha * 255.0f));

        for (const auto& row : rows)
        {
            if (row.line != e.line - 1)
                continue;

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alpha));
            g.fillRect (getRowBounds (row).withWidth ((float) getWidth()));
        }
    }
}

// Draws the right-hand strip of one row by its line type: a box where a range starts, a vertical
// line inside it and a hook at its end. Other types get no symbol, though a marked line is still
// tinted.
void GutterComponent::paintFoldMarker (juce::Graphics& g, const TextDocument::LineInfo& row, juce::Rectangle<float> r, int t)
{
    const auto s = scaleFactor;
    const auto sw = juce::jmin (r.getWidth(), 15.0f * s);
    const auto sx = r.getRight() - sw;
    const auto strip = juce::Rectangle<float> (sx, r.getY(), sw, r.getHeight());
    const auto& folds = document.getFoldableLineRangeTree();
    const auto pixel = physicalPixel (g);

    auto* parent = getParentComponent() != nullptr ? getParentComponent() : this;
    auto colour = parent->findColour (juce::CodeEditorComponent::lineNumberTextId).withBrightness (0.35f);

    if (folds.markedLines[row.line])
    {
        g.setColour (juce::Colour (dottedColour).withAlpha ((juce::uint8) 0x0d));
        g.fillRect (r);
        colour = juce::Colour (dottedColour);
    }

    const auto centreX = snap (g, strip.getCentreX());

    if (t == LineType::rangeStartOpen || t == LineType::rangeStartFolded)
    {
        const auto b = juce::jmax (0.0f, sw - 4.0f * s);
        auto box = juce::Rectangle<float> (b, b).withCentre (strip.getCentre());
        box.setX (snap (g, box.getX()));

        // The box also takes the marked colour when the line after it is marked. A folded box
        // replaces that colour with its own brighter one just below.
        if (folds.markedLines[row.line + 1])
            colour = juce::Colour (dottedColour);

        if (t == LineType::rangeStartFolded)
        {
            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.fillRect (box);
            colour = parent->findColour (juce::CodeEditorComponent::lineNumberTextId).withBrightness (0.7f);
        }

        g.setColour (colour);
        g.drawRect (box, 1.0f);
        const auto inner = box.reduced (2.0f * s);
        // The horizontal bar alone reads as a minus, for an open range; the vertical bar added for
        // a folded one makes it a plus.
        g.fillRect (juce::Rectangle<float> (inner.getX(), std::floor (inner.getCentreY()), inner.getWidth(), 1.0f));

        if (t == LineType::rangeStartFolded)
        {
            g.fillRect (juce::Rectangle<float> (0.0f, snap (g, r.getBottom()), r.getRight(), pixel));
            g.fillRect (juce::Rectangle<float> (std::floor (inner.getCentreX()), inner.getY(), 1.0f, inner.getHeight()));
        }

        return;
    }

    g.setColour (colour);

    if (t == LineType::insideRange)
        g.fillRect (juce::Rectangle<float> (centreX, r.getY(), pixel, r.getHeight()));

    if (t == LineType::rangeEnd)
    {
        // The line stops a little above the row's bottom and turns right there, which closes the
        // bracket.
        const auto bottom = r.getBottom() - 2.0f * s;
        g.fillRect (juce::Rectangle<float> (centreX, r.getY(), pixel, juce::jmax (0.0f, bottom - r.getY())));
        g.fillRect (juce::Rectangle<float> (centreX, snap (g, bottom), juce::jmax (0.0f, sx + sw - 3.0f * s - centreX), pixel));
    }
}

void GutterComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto gw = getGutterWidth();
    const auto x = (float) juce::roundToInt (e.position.x);

    // Measures from the gutter's right edge in unscaled units, so the fold column keeps its share
    // at any zoom. Testing the scale first avoids a division by zero.
    if (scaleFactor > 0.0f && (gw - x) / scaleFactor <= foldColumnWidth)
    {
        // The row under the click (the hover row of the last paint may lag a fast click).
        const auto rows = getRowsIn (juce::Rectangle<float> (0.0f, e.position.y, 1.0f, 1.0f));

        // Widening by 1.3 above and below closes the gap of 2.6 that getRowBounds() leaves. At
        // scale 1, rows 20 high then meet without overlap: one reaches from -1.3 to 18.7 and the
        // next from 18.7 to 38.7.
        for (const auto& row : rows)
            if (getRowBounds (row).expanded (0.0f, 1.3f * scaleFactor).contains (juce::Point<float> (1.0f, e.position.y)))
                hoverRow = row;

        auto& folds = document.getFoldableLineRangeTree();

        // A click beside a line that starts no range does nothing, and it never reaches the
        // breakpoint code.
        if (auto r = folds.getRangeStartingAt (hoverRow.line))
        {
            folds.toggleFoldAt (hoverRow.line);
            juce::ignoreUnused (r);
        }

        return;
    }

    {
        // The row under the click, as for the fold column.
        const auto rows = getRowsIn (juce::Rectangle<float> (0.0f, e.position.y, 1.0f, 1.0f));

        for (const auto& row : rows)
            if (getRowBounds (row).expanded (0.0f, 1.3f * scaleFactor).contains (juce::Point<float> (1.0f, e.position.y)))
                hoverRow = row;
    }

    const auto line = hoverRow.line;

    // The order of these tests matters. Shift or Ctrl clears everything whatever the line holds; a
    // line without a breakpoint gets one from any button; the menu and the removal are for a line
    // that already has one.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown())
    {
        // Clearing every breakpoint tells the listeners, so no stale injected code is left.
        clearBreakpoints();
    }
    else if (getBreakpoint (line) == nullptr)
    {
        addBreakpoint (line);
    }
    else if (e.mods.isPopupMenu())
    {
        // The menu is answered later, so the counted pointer keeps the breakpoint alive even if it
        // is removed meanwhile. The gutter itself may be gone by then too, hence the SafePointer.
        Breakpoint::Ptr b (getBreakpoint (line));
        auto menu = createBreakpointMenu (*b);

        if (menuHook)
        {
            // An installed hook receives the finished menu in place of the screen.
            menuHook (menu, *b);
            return;
        }

        juce::Component::SafePointer<GutterComponent> safe (this);
        menu.showMenuAsync (juce::PopupMenu::Options(), [safe, b] (int result)
        {
            if (safe != nullptr)
                safe->performMenuItem (result, *b);
        });
        return;
    }
    else
    {
        removeBreakpointsOnLine (line);
    }

    // As in performMenuItem(), the first or last breakpoint changes the gutter's width, so the
    // editor is sent a zero scroll.
    if (auto* editor = findParentComponentOfClass<TextEditor>())
        editor->scrollBy (0.0f);

    repaint();
}

} // namespace mcl
