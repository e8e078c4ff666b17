#pragma once

// For the documentation windows' tests with real input: xdotool calls and the check that the
// tools are there.

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::test
{

/** Runs xdotool with the arguments; true when it exited with 0 within 20 s. */
inline bool xdo (juce::StringArray args)
{
    args.insert (0, "xdotool");
    return runProgram (args, nullptr, 20000) == 0;
}

/** A display, xdotool and ImageMagick's import. */
inline bool canDriveTheScreen()
{
    return hasDisplay() && isProgramAvailable ({ "xdotool", "version" }) && isProgramAvailable ({ "import", "-version" });
}

/** Moves the pointer onto the point of the component and clicks the left button. */
inline bool clickAt (juce::Component& c, juce::Point<int> local)
{
    const auto p = c.localPointToGlobal (local);
    return xdo ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }) && xdo ({ "click", "1" });
}

inline bool click (juce::Component& c) { return clickAt (c, c.getLocalBounds().getCentre()); }

} // namespace quor::test
