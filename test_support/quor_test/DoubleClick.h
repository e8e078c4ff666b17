#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::test
{

/** Double-clicks the left button where the real pointer stands and returns the highest click
    count JUCE gave a release on the target (or its children); 2 or more means JUCE took the
    clicks as a double-click.

    JUCE joins clicks by the X server's time stamps: presses within 400 ms, each released
    within 300 ms. A loaded machine can stamp them further apart than xdotool sent them, so
    the pair is sent again (at most five times) while JUCE counted only single clicks; after
    each such try afterSingleClicks runs, for the test to check that single clicks changed
    nothing. Returns 0 when xdotool failed. */
int doubleClick (juce::Component& target, const std::function<void()>& afterSingleClicks = {});

} // namespace quor::test
