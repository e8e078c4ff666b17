#pragma once

namespace quor::test
{

/** The input state as the X server itself has it, read from a connection of the test's own (not
    JUCE's, whose event queue it leaves alone). JUCE's view of the same state comes from the
    events it has read, which can lag behind or miss one whose window closed first. */

/** The mouse buttons the server counts as held: bit 0 the left, bit 1 the middle, bit 2 the
    right button. 0 without a display. */
int buttonsHeldOnTheServer();

/** Whether a client holds an active pointer grab (a drag-out's, or the one a held button makes):
    the server then refuses a grab of this connection's own, which is released again at once
    otherwise. Only between tests: the short grab sends crossing events to the window under the
    pointer. */
bool isThePointerGrabbed();

/** The pointer's position on the screen; false without a display. */
bool pointerOnTheServer (int& x, int& y);

/** The top-level window under the pointer (0 for none), and whether a window is mapped and
    viewable: where a click goes when no grab holds the pointer. */
unsigned long topWindowUnderThePointer();
bool isViewable (unsigned long window);

} // namespace quor::test
