#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor::test
{

/** Runs an outside tool (xdotool, import) and tells whether it exited with 0 within 20 s. */
bool runTool (const juce::StringArray& arguments);

/** What the X display shows in the screen area, read with ImageMagick's import; an invalid
    image when the tool fails. */
juce::Image grabScreen (juce::Rectangle<int> area);

/** Puts the window of the component above every other window of the display (X's own raise,
    through xdotool): the suite's display has no window manager, which JUCE's toFront asks. */
void raiseWindowOf (juce::Component& shown);

/** Reads the screen area until its picture passes the check, pumping the message loop for up
    to timeoutMs (see pumpUntil). Other test programs share the display, and a window of theirs
    can cover this one for as long as it stays open: after each picture that fails, the window
    of the component is raised again. The last picture read is left in last. */
bool screenShowsWithin (juce::Component& shown, juce::Rectangle<int> area, const std::function<bool (const juce::Image&)>& check,
                        int timeoutMs, juce::Image* last = nullptr);

} // namespace quor::test
