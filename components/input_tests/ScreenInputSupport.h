#pragma once

// For the tests with real input: the check that the tools are there and xdotool clicks.

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::test
{

/** A display, xdotool and ImageMagick's import. */
inline bool canDriveTheScreen()
{
    return hasDisplay() && isProgramAvailable ({ "xdotool", "version" }) && isProgramAvailable ({ "import", "-version" });
}

/** Moves the pointer onto the point of the component and clicks the left button. */
inline bool clickAt (juce::Component& c, juce::Point<int> local)
{
    const auto p = c.localPointToGlobal (local);
    return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }) && xdotool ({ "click", "1" });
}

inline bool click (juce::Component& c) { return clickAt (c, c.getLocalBounds().getCentre()); }

/** A click at the screen point that JUCE reads as a user's: the pointer comes from beside the
    point (so the component there sees it enter), and each step runs while the message loop
    does (xdotoolWhilePumping). */
inline bool clickWhilePumping (juce::Point<int> p)
{
    return xdotoolWhilePumping ({ "mousemove", juce::String (p.x + 9), juce::String (p.y + 9) })
           && xdotoolWhilePumping ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) })
           && xdotoolWhilePumping ({ "click", "1" });
}

} // namespace quor::test
