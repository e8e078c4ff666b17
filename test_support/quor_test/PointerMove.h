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

/** Moves the real pointer to the screen point and waits until JUCE itself has it there over
    the target (or one of its children): the target's window is mapped at its place and JUCE
    has read the motion, so a press sent next lands on the target. A window that the X server
    maps only after the move gets the move again. False when that does not happen within the
    time-out. */
bool movePointerOnto (juce::Component& target, juce::Point<int> screenPoint, int timeoutMs = 20000);

} // namespace quor::test
