#include "DragSelection.h"

// Xlib's macros (None, Bool, Status...) stay in this file: nothing of JUCE is included here.
#include <X11/Xlib.h>

namespace quor::test
{

bool takeTheDragSelectionAway()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto selection = XInternAtom (display, "XdndSelection", False);
    const bool hadOwner = XGetSelectionOwner (display, selection) != None;

    // A new owner, even None, sends the old owner a SelectionClear event.
    XSetSelectionOwner (display, selection, None, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    return hadOwner;
}

} // namespace quor::test
