#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor::test
{

/** Ends a drag-out (JUCE's external drag of files or text) that still runs, so that its
    pointer grab and a button JUCE counts as held do not reach the next test's windows.

    It sends the button's release again (at most three times, each waited for), and when the
    drag still runs it takes the X drag selection away, which JUCE answers by ending the drag.
    Then, while JUCE still counts a button as held, it sends the release and a motion, which
    carries the buttons' state. isDragging says whether the drag runs (the drag source's own
    state, which the drag's completion clears). True when the drag ended and no button is
    held. Nothing happens when neither is left. Message thread, with xdotool and a display. */
bool endStuckDragOut (const std::function<bool()>& isDragging);

/** Ends a stuck drag-out (endStuckDragOut) when it goes, also when a failed assertion ends the
    test early: declare it after the drag source, so it goes before it. */
struct EndsAStuckDragOut
{
    explicit EndsAStuckDragOut (std::function<bool()> isDraggingToCheck) : isDragging (std::move (isDraggingToCheck)) {}
    ~EndsAStuckDragOut() { endStuckDragOut (isDragging); }

    std::function<bool()> isDragging;

    JUCE_DECLARE_NON_COPYABLE (EndsAStuckDragOut)
};

} // namespace quor::test
