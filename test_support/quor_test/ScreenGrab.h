#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::test
{

/** Runs an outside tool (xdotool, import) and tells whether it exited with 0 within 20 s. */
bool runTool (const juce::StringArray& arguments);

/** What the X display shows in the screen area, read with ImageMagick's import; an invalid
    image when the tool fails. */
juce::Image grabScreen (juce::Rectangle<int> area);

} // namespace quor::test
