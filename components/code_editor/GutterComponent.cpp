#include "components/code_editor/GutterComponent.h"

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
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale > 0.0f ? std::round (v * scale) / scale : v;
}

float physicalPixel (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale > 0.0f ? 1.0f / scale : 1.0f;
}
} // namespace

GutterComponent::GutterComponent (TextDocument& doc) : document (doc)
{
    setRepaintsOnMouseActivity (true);
    document.getFoldableLineRangeTree().addListener (this);
}

GutterComponent::~GutterComponent()
{
    document.getFoldableLineRangeTree().removeListener (this);
}

float GutterComponent::getGutterWidth() const
{
    const auto numLines = document.getNumLines();
    const auto digits = numLines < 1 ? 0 : (int) std::log10 ((double) numLines);
    return ((float) (digits + 4) * document.getCellBounds().getWidth()) * scaleFactor;
}

void GutterComponent::setTransform (const juce::AffineTransform& t)
{
    transform = t;
    scaleFactor = (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    repaint();
}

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
        r = { 0.0f, y, 1.0f, document.getRowHeight() + (float) juce::jmax (0, n - 1) * document.getFontHeight() };
    }

    r = r.transformedBy (transform);
    return { 0.0f, r.getY(), juce::jmax (getGutterWidth(), 0.0f), r.getHeight() };
}

bool GutterComponent::hitTest (int x, int)
{
    return (float) x < getGutterWidth();
}

juce::Array<TextDocument::LineInfo> GutterComponent::getRowsIn (juce::Rectangle<float> clip) const
{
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
            hoverRow = row;
            const auto range = folds.getFoldSpanAt (row.line);
            const auto startsFolded = t == LineType::rangeStartFolded;

            g.setColour (juce::Colours::white.withAlpha (0.1f));

            for (const auto& other : rows)
            {
                if (folds.isLineHidden (other.line) || ! range.contains (other.line))
                    continue;

                const auto o = getRowBounds (other);
                const auto sw = juce::jmin (o.getWidth(), 15.0f * s);
                g.fillRect (startsFolded ? o : o.withLeft (o.getRight() - sw));
            }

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

    for (const auto& row : rows)
    {
        if (folds.isLineHidden (row.line) || row.area.isEmpty())
            continue;

        const auto first = row.area.getRectangle (0).transformedBy (transform);
        const juce::Rectangle<float> area (5.0f, first.getY(), juce::jmax (gwClamped - juce::jmin (gwClamped, 15.0f * s) - 10.0f, 0.0f),
                                           first.getHeight());
        g.drawText (juce::String (row.line + 1), area, juce::Justification::right, false);
    }
}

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
        const auto bottom = r.getBottom() - 2.0f * s;
        g.fillRect (juce::Rectangle<float> (centreX, r.getY(), pixel, juce::jmax (0.0f, bottom - r.getY())));
        g.fillRect (juce::Rectangle<float> (centreX, snap (g, bottom), juce::jmax (0.0f, sx + sw - 3.0f * s - centreX), pixel));
    }
}

void GutterComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto gw = getGutterWidth();
    const auto x = (float) juce::roundToInt (e.position.x);

    if (scaleFactor > 0.0f && (gw - x) / scaleFactor <= foldColumnWidth)
    {
        // The row under the click (the hover row of the last paint may lag a fast click).
        const auto rows = getRowsIn (juce::Rectangle<float> (0.0f, e.position.y, 1.0f, 1.0f));

        for (const auto& row : rows)
            if (getRowBounds (row).expanded (0.0f, 1.3f * scaleFactor).contains (juce::Point<float> (1.0f, e.position.y)))
                hoverRow = row;

        auto& folds = document.getFoldableLineRangeTree();

        if (auto r = folds.getRangeStartingAt (hoverRow.line))
        {
            folds.toggleFoldAt (hoverRow.line);
            juce::ignoreUnused (r);
        }

        return;
    }

    if (auto* editor = findParentComponentOfClass<TextEditor>())
        editor->scrollBy (0.0f);

    repaint();
}

} // namespace mcl
