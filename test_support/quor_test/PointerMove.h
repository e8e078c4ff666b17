#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::test
{

/** xdotool's arguments that move the pointer to the screen point and return once it is there. */
inline juce::StringArray pointerTo (juce::Point<int> p)
{
    return { "mousemove", "--sync", juce::String (p.x), juce::String (p.y) };
}

/** The same for a point given in the component's own coordinates. */
inline juce::StringArray pointerTo (juce::Component& c, int x, int y)
{
    return pointerTo (c.localPointToGlobal (juce::Point<int> (x, y)));
}

} // namespace quor::test
