#pragma once

namespace quor
{

/** The X display a program has is the one DISPLAY names. JUCE 7 opens ":0.0" itself when
    DISPLAY is unset or empty, so a program started without a display (a console over ssh, a
    test that takes the display away) reached display :0 of whoever had one there, another
    session's desktop, and failed when that display went. A program that is not to have a
    display is given one that no client can open instead.

    Thread contract: keepNoneWhenUnnamed changes the environment: call it first in main, before
    JUCE or any thread starts. isNamed only reads it, from any thread.
*/
struct XDisplayName
{
    /** A DISPLAY no X client can open: not a display number, so Xlib and XCB refuse it before
        they connect anywhere. A number, however high, is a socket any server may make, and a
        TCP port of this machine (6000 plus the number, modulo 65536) that a client tries too. */
    static constexpr const char* none = ":none";

    /** Sets DISPLAY to none when it is unset or empty; a display named is kept. */
    static void keepNoneWhenUnnamed();

    /** Whether DISPLAY names a display: set, not empty and not none. Whether that display
        opens is for XOpenDisplay to say. */
    static bool isNamed();
};

} // namespace quor
