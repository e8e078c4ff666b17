#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The framework's standard look of a filled curve (tables, envelopes, filter responses):
    a 1-unit stroke in light grey at alpha 0xcc, a faint box round the path's bounds grown by
    one unit, a vertical fill from 0x88ffffff at the top to 0x11ffffff at the bottom, and a
    soft white drop shadow (alpha 0x33, radius 5). A path with empty bounds draws nothing.
    Any thread that paints. */
void drawStandardPath (juce::Graphics& g, const juce::Path& p);

} // namespace quor
