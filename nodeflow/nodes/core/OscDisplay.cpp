/*
 * Keeps the waveform as a ready path: refresh() rebuilds it from the ring buffer and requests a
 * repaint, while paint() only draws background, grid and that path through the look and feel.
 */
#include "nodeflow/nodes/core/OscDisplay.h"

namespace quor
{

osc_display::osc_display()
{
    path.setUsingNonZeroWinding (true);
}

osc_display::~osc_display()
{
    setComplexDataUIBase (nullptr);
}

juce::Rectangle<float> osc_display::getWaveformArea() const
{
    const auto reduced = getLocalBounds().toFloat().reduced (10.0f, 3.0f);
    return reduced.withSizeKeepingCentre ((float) boxWidth, reduced.getHeight());
}

void osc_display::refresh()
{
    // Without a buffer or property object the previous path stays and is drawn again.
    if (rb != nullptr && rb->getPropertyObject() != nullptr)
        path = rb->getPropertyObject()->createPath ({ 0, rb->getLength() }, { -1.0f, 1.0f }, getWaveformArea(), 0.0);

    repaint();
}

void osc_display::paint (juce::Graphics& g)
{
    auto& laf = getRingBufferLookAndFeel();
    const auto area = getWaveformArea();

    laf.drawAnalyserBackground (g, *this, area.expanded (3.0f));

    juce::Path grid;
    grid.addRectangle (area);
    laf.drawAnalyserGrid (g, *this, grid);

    if (! path.getBounds().isEmpty())
        laf.drawAnalyserPath (g, *this, path);
}

} // namespace quor
