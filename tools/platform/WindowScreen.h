#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Whether this program has a screen to show a window on, and the guard of every window the
    engine makes itself. JUCE's windows lay themselves out on a screen as they are made (an
    alert window in its constructor, a file chooser as it opens) and crash without one, so a
    program without a display (a headless host, a render from a console) never makes them:
    what such a window would ask is answered no (no file, Cancel) and what it would show goes
    to the log.

    Thread contract: message thread, or under its lock.
*/
struct WindowScreen
{
    /** A display is named (XDisplayName) and JUCE found a screen on it. Without a display named
        JUCE is not asked: it would open one of its own choosing. */
    static bool isAvailable();

    /** isAvailable; without a screen the log says "<what>: this needs a window and there is no
        screen to show one on, so it is not opened". */
    static bool isAvailableFor (const juce::String& what);

    /** JUCE's asynchronous message box, or without a screen the line "<title>: <message>" in
        the log. */
    static void showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);
};

} // namespace quor
