/*
 * Sends a ClientMessage to JUCE's message window over JUCE's own display connection when Xlib
 * already holds events, so that new data reaches the socket.
 */
#include "XEventQueue.h"

// JUCE's X11 declarations (its display, its lock) with Xlib's own, in this file only.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
extern ::Window juce_messageWindowHandle;
}

namespace quor::test
{

void wakeForQueuedXEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;

    // QueuedAlready counts what Xlib has read so far without touching the socket, so an empty
    // queue sends nothing.
    if (XEventsQueued (display, QueuedAlready) == 0)
        return;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.message_type = XInternAtom (display, "QUOR_TEST_WAKE", False);
    wake.xclient.format = 32;
    XSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    // XSendEvent only fills Xlib's output buffer; unflushed, the request might not reach the
    // server.
    XFlush (display);
}

} // namespace quor::test
