#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** The presses and releases of the left, middle or right button an xdotool command sends:
    "click [--repeat n] b" sends n of each, "mousedown b" a press, "mouseup b" a release.
    xdotoolWhilePumping waits until JUCE has read them all when the pointer stood over one of
    its windows: a window closed before JUCE read its release leaves JUCE counting the button
    as held, which makes the next press part of a drag and hides the pointer's entering from
    the next window. */
struct ButtonEvents
{
    int presses = 0, releases = 0;
};

ButtonEvents buttonEventsOf (const juce::StringArray& arguments);

} // namespace quor::test
