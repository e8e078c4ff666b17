#include "components/look_and_feel/DisplayDrawingMethods.h"

namespace quor
{

void FilterDragHandleLookAndFeelMethods::drawFilterDragHandle (juce::Graphics& g, juce::Component& overlay, int index,
                                                               juce::Rectangle<float> area, const FilterDragHandleState& d)
{
    const auto inner = area.reduced (6.0f);
    const auto c = overlay.findColour (handleTextColourId);
    g.setColour (c.withAlpha ((juce::uint8) 0x4C));
    g.fillRoundedRectangle (inner, 3.0f);

    const auto outline = d.enabled ? c : c.withAlpha ((juce::uint8) 0x4C);
    g.setColour (outline);
    g.drawRoundedRectangle (inner, 3.0f, d.selected ? 2.0f : 1.0f);
    g.setFont (juce::Font (11.0f));
    g.drawText (juce::String (index), area, juce::Justification::centred, false);
}

void WavetableWaterfallLookAndFeelMethods::drawWavetableBackground (juce::Graphics& g, juce::Component& w, bool isEmpty)
{
    g.fillAll (w.findColour (waterfallBackgroundColourId));
    g.setColour (w.findColour (waterfallBorderColourId));
    g.drawRect (w.getLocalBounds(), 1);

    if (isEmpty)
    {
        g.setColour (w.findColour (waterfallHighlightColourId));
        g.setFont (juce::Font (14.0f));
        g.drawText ("No preview available", w.getLocalBounds(), juce::Justification::centred, true);
    }
}

void WavetableWaterfallLookAndFeelMethods::drawWavetablePath (juce::Graphics& g, juce::Component& w, const juce::Path& p, int tableIndex,
                                                              bool, int currentTableIndex, int numTables)
{
    const bool current = tableIndex == currentTableIndex;
    const auto alpha = current ? 1.0f : juce::jmap ((float) tableIndex, 0.0f, (float) juce::jmax (1, numTables), 0.1f, 0.3f);
    g.setColour (w.findColour (current ? waterfallHighlightColourId : waterfallPathColourId).withMultipliedAlpha (current ? 1.0f : alpha));
    g.strokePath (p, juce::PathStrokeType (current ? 2.0f : 1.0f));
}

} // namespace quor
