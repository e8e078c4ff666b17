#pragma once

#include "tools/platform/ProcessGroupChild.h"

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Runs a program to its end (at most timeoutMs) and returns its exit code, -1 when it
    could not be started or did not finish. Its standard output and error (or only the
    streams asked for) go to output. Programs that run beside the test: BackgroundProgram. */
int runProgram (const juce::StringArray& arguments, juce::String* output = nullptr, int timeoutMs = 30000,
                ProcessGroupChild::Streams streams = ProcessGroupChild::Streams::outputAndErrors);

/** The same, with the output as bytes (a program that writes binary data). */
int runProgram (const juce::StringArray& arguments, juce::MemoryBlock& output, int timeoutMs = 30000,
                ProcessGroupChild::Streams streams = ProcessGroupChild::Streams::outputAndErrors);

/** Runs xdotool with the arguments (real X input for interface tests); true when it exited 0. */
bool xdotool (const juce::StringArray& arguments);

/** xdotool from another thread while this (the message) thread keeps the message loop running:
    for input that JUCE handles inside its own event processing (a drag grabbing the pointer, a
    press whose handler runs a loop). True when it exited 0 within 30 s. It then waits until JUCE
    has read every press and release the command sent (see ButtonEvents.h) and JUCE and the X
    server agree on which buttons are held. */
bool xdotoolWhilePumping (const juce::StringArray& arguments);

/** Whether one of JUCE's mouse sources counts a button as held (it has not read its release). */
bool isAnyMouseButtonHeld();

/** True when there is a display and xdotool to drive it. */
bool canSendRealInput();

/** True when the program answers its version query (e.g. {"node", "--version"}). */
bool isProgramAvailable (const juce::StringArray& versionQuery);

/** The text in single quotes for sh, a quote in it written as '\''. A test that must pass an
    empty argument (runProgram drops those) or bytes through the shell builds its line with it. */
juce::String shellQuoted (const juce::String& text);

/** The command that runs a Python script with the interpreter python ("python3" or a path),
    followed by its arguments. With -P: a script written to the shared temp folder would
    otherwise have that folder first on its module path, where any other .py file (an "ast.py"
    someone left there) stands in for a standard library module. */
inline juce::StringArray pythonScriptCommand (const juce::String& python, const juce::File& script,
                                              const juce::StringArray& arguments = {})
{
    juce::StringArray command { python, "-P", script.getFullPathName() };
    command.addArray (arguments);
    return command;
}

} // namespace quor::test
