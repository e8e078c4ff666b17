#include "components/code_editor/WrapMarkerStrip.h"

namespace mcl
{

WrapMarkerStrip::WrapMarkerStrip (TextDocument& doc) : document (doc), symbol (createSymbol())
{
    setInterceptsMouseClicks (false, false);
}

void WrapMarkerStrip::setTransform (const juce::AffineTransform& t)
{
    transform = t;
    repaint();
}

juce::Path WrapMarkerStrip::createSymbol()
{
    juce::Path p;
    p.setUsingNonZeroWinding (true);
    p.startNewSubPath (577.0f, 1367.7f);
    p.lineTo (577.0f, 1416.2f);
    p.cubicTo (577.0f, 1416.9f, 576.5f, 1417.4f, 575.8f, 1417.4f);

    for (auto pt : { juce::Point<float> (567.4f, 1417.4f), { 548.9f, 1417.4f }, { 548.9f, 1433.7f }, { 525.6f, 1410.4f },
                     { 548.9f, 1387.1f }, { 548.9f, 1403.4f }, { 564.6f, 1403.4f }, { 564.6f, 1367.7f } })
        p.lineTo (pt);

    p.closeSubPath();
    return p;
}

juce::Array<juce::Rectangle<float>> WrapMarkerStrip::getMarkerBoxes (juce::Rectangle<float> clip) const
{
    juce::Array<juce::Rectangle<float>> boxes;

    if (transform.isSingularity())
        return boxes;

    // Only the lines in view: the strip's clip in the editor's coordinates is the same
    // vertical band, as the strip sits at the editor's top.
    const auto docClip = juce::Rectangle<float> (0.0f, clip.getY() + (float) getY(), 1.0f, clip.getHeight()).transformedBy (transform.inverted());
    const auto lines = document.getLinesInArea (docClip);
    const auto fontHeight = document.getFontHeight();
    const auto side = juce::jmax ((float) getWidth() - 6.0f, 0.0f);

    for (int line = lines.getStart(); line < lines.getEnd(); ++line)
    {
        if (document.getFoldableLineRangeTree().isLineHidden (line))
            continue;

        auto y = document.getLineY (line, TextDocument::LinePoint::top);
        const auto rows = document.getNumRowsOfLine (line);

        for (int row = 0; row < rows - 1; ++row)
        {
            const auto mapped = juce::Rectangle<float> (3.0f, y + 3.0f, side, side).transformedBy (transform);
            boxes.add ({ 0.0f, mapped.getY() - (float) getY(), mapped.getWidth(), mapped.getHeight() });
            y += fontHeight;
        }
    }

    return boxes;
}

void WrapMarkerStrip::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

    for (const auto& box : getMarkerBoxes (g.getClipBounds().toFloat()))
    {
        auto p = symbol;
        p.applyTransform (p.getTransformToScaleToFit (box, true));
        g.fillPath (p);
    }
}

} // namespace mcl
