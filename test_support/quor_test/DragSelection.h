#pragma once

namespace quor::test
{

/** Takes the X drag-and-drop selection ("XdndSelection") from its owner, from a connection of
    its own to the display. A program that drags data out owns that selection while the drag
    runs; JUCE ends its drag-out when it loses it (as when another application starts a drag),
    releasing its pointer grab and calling the drag's completion. True when the selection had
    an owner; false without one or without a display. */
bool takeTheDragSelectionAway();

} // namespace quor::test
