/*
 * Ends a leftover drag in rising steps, each pumping messages until its goal is met or its time is
 * up: the release, then the loss of the selection, then a release with a motion.
 */
#include "StuckDragOut.h"
#include "DragSelection.h"
#include "ExternalProgram.h"
#include "MessagePump.h"

#include <iostream>

namespace quor::test
{

bool endStuckDragOut (const std::function<bool()>& isDragging)
{
    const auto ended = [&] { return ! isDragging(); };
    // The drag can end while the button still counts as held, so the last loop may have work after
    // ended() is true.
    const auto clear = [&] { return ended() && ! isAnyMouseButtonHeld(); };

    if (clear())
        return true;

    std::cerr << "A drag-out or a held button was left at the end of the test: the release is sent again." << std::endl;

    // A failed xdotool call skips the pump but still uses up an attempt.
    for (int attempt = 0; attempt < 3 && ! clear(); ++attempt)
        if (xdotoolWhilePumping ({ "mouseup", "1" }) && pumpUntil (clear, 2000))
            break;

    if (! ended())
    {
        std::cerr << "The release did not end the drag-out: the drag selection is taken away." << std::endl;
        takeTheDragSelectionAway();
        pumpUntil (ended, 5000);
    }

    // A release JUCE never read leaves the button held in its mouse source; a motion carries
    // the buttons' real state.
    for (int attempt = 0; attempt < 3 && ! clear(); ++attempt)
        if (xdotoolWhilePumping ({ "mouseup", "1" }) && xdotoolWhilePumping ({ "mousemove_relative", "--", "1", "0" }) && pumpUntil (clear, 2000))
            break;

    return clear();
}

} // namespace quor::test
