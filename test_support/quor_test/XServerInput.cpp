/*
 * Asks the X server for pointer, button, grab and window state. Each public query opens a
 * connection, waits for the server's reply and closes the connection on return, so nothing is kept
 * between calls. Without a display they answer 0 or false.
 */
#include "XServerInput.h"

// Xlib's macros (None, Bool, Status...) stay in this file: nothing of JUCE is included here.
#include <X11/Xlib.h>

#include <memory>

namespace quor::test
{

namespace
{
using DisplayConnection = std::unique_ptr<Display, decltype (&XCloseDisplay)>;

// A null name takes the display from DISPLAY. A failed open gives a null pointer, for which the
// deleter is not called.
DisplayConnection connect()
{
    return { XOpenDisplay (nullptr), &XCloseDisplay };
}

struct Pointer
{
    bool valid = false;
    int x = 0, y = 0;
    unsigned int mask = 0;
    Window child = 0;
};

Pointer queryPointer (Display* display)
{
    Pointer p;
    Window root = 0;
    int windowX = 0, windowY = 0;
    // The result is False when the pointer is on another screen than the default one.
    p.valid = XQueryPointer (display, DefaultRootWindow (display), &root, &p.child, &p.x, &p.y, &windowX, &windowY, &p.mask) != 0;
    return p;
}
} // namespace

int buttonsHeldOnTheServer()
{
    auto display = connect();

    if (display == nullptr)
        return 0;

    const auto p = queryPointer (display.get());
    // Left and right held together give 1 | 4 = 5.
    return (p.mask & Button1Mask ? 1 : 0) | (p.mask & Button2Mask ? 2 : 0) | (p.mask & Button3Mask ? 4 : 0);
}

bool isThePointerGrabbed()
{
    auto display = connect();

    if (display == nullptr)
        return false;

    const auto result = XGrabPointer (display.get(), DefaultRootWindow (display.get()), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);

    if (result == GrabSuccess)
        XUngrabPointer (display.get(), CurrentTime);

    // Waits until the server has handled the ungrab.
    XSync (display.get(), False);
    // Other failures count as not grabbed.
    return result == AlreadyGrabbed || result == GrabFrozen;
}

bool pointerOnTheServer (int& x, int& y)
{
    auto display = connect();

    if (display == nullptr)
        return false;

    const auto p = queryPointer (display.get());
    x = p.x;
    y = p.y;
    return p.valid;
}

unsigned long topWindowUnderThePointer()
{
    auto display = connect();
    return display != nullptr ? (unsigned long) queryPointer (display.get()).child : 0;
}

bool isViewable (unsigned long window)
{
    auto display = connect();
    XWindowAttributes attributes;
    // The order matters: attributes is uninitialised until XGetWindowAttributes succeeds.
    return display != nullptr && window != 0 && XGetWindowAttributes (display.get(), (Window) window, &attributes) != 0
           && attributes.map_state == IsViewable;
}

} // namespace quor::test
