/*
 * Caches the outline of the document's selections as a single path, which painting then only fills
 * and strokes. The path is rebuilt whenever the selections, the folding or the view transform
 * change, because each of these can move or hide rows. Search results are not cached: their boxes
 * are measured during each paint, for the rows inside the clip.
 */
#include "components/code_editor/HighlightComponent.h"

namespace mcl
{

HighlightComponent::HighlightComponent (TextDocument& doc) : document (doc)
{
    setInterceptsMouseClicks (false, false);
    // The tree belongs to the document and the destructor unregisters from it, so the document
    // must outlive this component.
    document.getFoldableLineRangeTree().addListener (this);
}

HighlightComponent::~HighlightComponent()
{
    document.getFoldableLineRangeTree().removeListener (this);
}

void HighlightComponent::updateOutline()
{
    // Taken before the path is cleared, so that the area the old outline covered is repainted too.
    const auto before = outline.getBoundsTransformed (transform);
    outline.clear();

    // Only the part of each selection that meets the lines in view (and two more on each side,
    // so that the cut edges stay out of sight) is outlined: a select-all of a long document
    // costs what the view shows. The view moving calls this again through setTransform.
    auto first = 0, last = document.getNumLines() - 1;

    // A singular transform has no inverse and an empty component shows no area; in both cases the
    // limits stay at the whole document.
    if (! transform.isSingularity() && ! getLocalBounds().isEmpty())
    {
        const auto shown = document.getLinesInArea (getLocalBounds().toFloat().transformedBy (transform.inverted()));
        first = juce::jmax (first, shown.getStart() - 2);
        last = juce::jmin (last, shown.getEnd() + 2);
    }

    for (const auto& s : document.getSelections())
    {
        const auto o = s.oriented();

        if (o.isEmpty() || o.tail().x < first || o.head().x > last)
            continue;

        const auto head = o.head().x < first ? juce::Point<int> (first, 0) : o.head();
        const auto tail = o.tail().x > last ? juce::Point<int> (last, document.getLineLength (last)) : o.tail();
        outline.addPath (createSelectionOutline (document, Selection (head, tail)));
    }

    const auto after = outline.getBoundsTransformed (transform);
    repaint (before.getUnion (after).getSmallestIntegerContainer());
}

void HighlightComponent::setTransform (const juce::AffineTransform& t)
{
    transform = t;
    updateOutline();
}

juce::Path HighlightComponent::createSelectionOutline (TextDocument& doc, Selection s)
{
    juce::Path p;

    if (s.isEmpty())
        return p;

    const auto top = doc.getUnderlineSegments (s, 0);
    const auto bottom = doc.getUnderlineSegments (s, 2);
    const auto n = juce::jmin (top.size(), bottom.size());

    if (n == 0)
        return p;

    // This y is shared by both lambdas: it can only grow on the way down the right side and only
    // shrink on the way up the left. Rows with tops at 20 and 40 and bottoms at 40 and 60 give 19,
    // 39, 39, 59 going down, then the same values back up.
    auto y = juce::jmax (top[0].getEndY() - 1.0f, 0.0f);
    p.startNewSubPath (top[0].getEndX(), y);

    const auto lineDownTo = [&] (juce::Point<float> point)
    {
        y = juce::jmax (point.y - 1.0f, y);
        p.lineTo (point.x, y);
    };

    const auto lineUpTo = [&] (juce::Point<float> point)
    {
        y = juce::jmin (point.y - 1.0f, y);
        p.lineTo (point.x, y);
    };

    lineDownTo (bottom[0].getEnd());

    for (int i = 1; i < n; ++i)
    {
        lineDownTo (top[i].getEnd());
        lineDownTo (bottom[i].getEnd());
    }

    for (int i = n; --i >= 0;)
    {
        lineUpTo (bottom[i].getStart());
        lineUpTo (top[i].getStart());
    }

    p.closeSubPath();
    return p.createPathWithRoundedCorners (2.0f);
}

void HighlightComponent::paintHighlights (juce::Graphics& g)
{
    // findColour does not search parents by default, so a highlight colour set on the parent is
    // found only by asking the parent itself.
    auto* source = getParentComponent() != nullptr ? getParentComponent() : this;
    const auto c = source->findColour (juce::CodeEditorComponent::highlightColourId);

    if (! outline.isEmpty())
    {
        const auto b = outline.getBounds();
        g.setGradientFill (juce::ColourGradient (c, 0.0f, b.getY(), c.darker (0.05f).withAlpha ((juce::uint8) 0x99), 0.0f, b.getBottom(), false));
        g.fillPath (outline);

        // The stroke is scaled along with the path, so its width is divided by the mean zoom: at
        // zoom 2 it is 0.5, which shows as one pixel.
        const auto s = (std::abs (transform.mat00) + std::abs (transform.mat11)) * 0.5f;
        g.setColour (juce::Colour (0xff959595).withAlpha ((juce::uint8) 0x33));
        g.strokePath (outline, juce::PathStrokeType (s > 0.0f ? 1.0f / s : 1.0f));
    }

    // Only the results on the painted rows are measured: a long list costs what is visible.
    const auto clip = g.getClipBounds().toFloat();
    const auto shown = document.getLinesInArea (clip);

    for (const auto& result : document.getSearchResults())
    {
        const auto o = result.oriented();

        if (o.anchor.x < shown.getStart() || o.caret.x >= shown.getEnd())
            continue;

        for (const auto& r : document.getSelectionArea (result, clip))
        {
            // For a row of height 20 at y 100, h is 17, and the box starts at 98.85 with height
            // 21.
            const auto h = r.getHeight() - juce::jmin (r.getHeight(), 0.15f * r.getHeight());
            const juce::Rectangle<float> area (r.getX() - 2.0f, r.getY() + 0.05f * h - 2.0f,
                                               juce::jmax (r.getWidth() + 4.0f, 0.0f), juce::jmax (h + 4.0f, 0.0f));
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
            g.fillRoundedRectangle (area, 2.0f);
            g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x66));
            g.drawRoundedRectangle (area, 2.0f, 1.0f);
        }
    }
}

} // namespace mcl
