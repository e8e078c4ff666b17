#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** A program run under strace with every connect failed at once, never made (so not even a
    refused attempt reaches a display or a server), and the connects it tried that were meant
    for an X display: a socket in /tmp/.X11-unix, or TCP port 6000, where display :0 listens. */
struct DisplayConnects
{
    /** False when strace is not installed or this machine does not let it trace a program:
        nothing was run then, and the test skips what it cannot show. */
    bool traced = false;
    int exitCode = -1;
    juce::String output;
    juce::StringArray attempts; ///< strace's lines for the connects meant for a display

    /** Runs the arguments (a program and its arguments) as runProgram does. */
    static DisplayConnects run (const juce::StringArray& arguments, int timeoutMs);

    /** The two ways a program is started without a display, as `env` arguments to put before
        it: DISPLAY unset, and DISPLAY empty. */
    static juce::Array<juce::StringArray> startsWithoutADisplay();
};

} // namespace quor::test
