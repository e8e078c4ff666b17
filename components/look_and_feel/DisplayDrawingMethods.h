#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** What the drag overlay of the curve EQ tells its handle drawing about one band. */
struct FilterDragHandleState
{
    bool selected = false;
    bool enabled = false;
    bool drag = false;
    bool hover = false;
    double frequency = 0.0;
    double q = 1.0;
    double gain = 0.0;
    juce::String type;
};

/** The drawing the curve EQ's drag overlay (in the front end) asks its look-and-feel for. It
    lives here, below the overlay, so that the widgets' look-and-feels can implement it.
    The overlay passes itself as the component. */
struct FilterDragHandleLookAndFeelMethods
{
    /** The overlay's colours: its background and the handles' outline and number. */
    enum ColourIds
    {
        overlayBackgroundColourId = 0x1E8E8,
        handleTextColourId = 0x1E8E9
    };

    virtual ~FilterDragHandleLookAndFeelMethods() = default;

    /** A rounded box inset by 6 px in the text colour at alpha 0x4C, its outline in the text
        colour (faded when the band is off, 2 px when selected) and the band index in an 11 px
        font. */
    virtual void drawFilterDragHandle (juce::Graphics& g, juce::Component& overlay, int index, juce::Rectangle<float> handleArea,
                                       const FilterDragHandleState& state);
};

/** The drawing the wavetable waterfall (in the front end) asks its look-and-feel for; below
    the waterfall for the same reason. The waterfall passes itself as the component. */
struct WavetableWaterfallLookAndFeelMethods
{
    enum ColourIds
    {
        waterfallBackgroundColourId = 0xFF123532,
        waterfallPathColourId = 0xFF123533,
        waterfallBorderColourId = 0xFF123535,
        waterfallHighlightColourId = 0xFF123536
    };

    virtual ~WavetableWaterfallLookAndFeelMethods() = default;

    /** Background, a 1 px border and, without a path, "No preview available". */
    virtual void drawWavetableBackground (juce::Graphics& g, juce::Component& display, bool isEmpty);

    /** One table's outline: the current one strong in the highlight colour, the others faint. */
    virtual void drawWavetablePath (juce::Graphics& g, juce::Component& display, const juce::Path& p, int tableIndex, bool isStereo,
                                    int currentTableIndex, int numTables);
};

} // namespace quor
