#include "ExternalProgram.h"
#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

namespace quor::test
{

int runProgram (const juce::StringArray& arguments, juce::MemoryBlock& output, int timeoutMs, ProcessGroupChild::Streams streams)
{
    // The project's own child process: between its fork and exec it makes only
    // async-signal-safe calls. juce::ChildProcess builds the argument list after the fork,
    // which can hang the child on an allocator lock another thread held at the fork (as
    // under AddressSanitizer), and its readAllProcessOutput waits without a time limit, so
    // a child that never ends held its caller for good.
    juce::StringArray commandLine;

    for (const auto& argument : arguments)
        if (argument.isNotEmpty()) // as juce::ChildProcess did
            commandLine.add (argument);

    ProcessGroupChild child;

    if (commandLine.isEmpty() || ! child.start (commandLine, streams))
        return -1;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    const auto msLeft = [deadline] { return (int) juce::jmax (0.0, deadline - juce::Time::getMillisecondCounterHiRes()); };
    juce::MemoryOutputStream text;
    char buffer[4096];

    for (;;)
    {
        if (msLeft() == 0)
            return -1; // the child's destructor ends its whole group

        const int read = child.readOutputFor (buffer, (int) sizeof (buffer), juce::jmin (100, msLeft()));

        if (read > 0)
            text.write (buffer, (size_t) read);
        else if (read == 0 || child.hasExited())
            break; // the output ended, or the program exited and left the pipe to a child of its own
    }

    if (! child.waitForExit (msLeft()))
        return -1;

    output = text.getMemoryBlock();
    return child.getExitCode();
}

int runProgram (const juce::StringArray& arguments, juce::String* output, int timeoutMs, ProcessGroupChild::Streams streams)
{
    juce::MemoryBlock bytes;
    const auto exitCode = runProgram (arguments, bytes, timeoutMs, streams);

    if (output != nullptr && exitCode >= 0)
        *output = bytes.toString();

    return exitCode;
}

bool isProgramAvailable (const juce::StringArray& versionQuery)
{
    return runProgram (versionQuery, nullptr, 10000) == 0;
}

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return runProgram (command, nullptr, 20000) == 0;
}

bool canSendRealInput()
{
    return hasDisplay() && isProgramAvailable ({ "xdotool", "version" });
}

bool isAnyMouseButtonHeld()
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            return true;

    return false;
}

bool xdotoolWhilePumping (const juce::StringArray& arguments)
{
    std::atomic<int> result { -1 };
    std::thread t ([&] { result.store (xdotool (arguments) ? 1 : 0); });
    const bool finished = pumpUntil ([&] { return result.load() >= 0; }, 30000);
    t.join();

    // A click's release can still wait in the queue when xdotool exits. Until JUCE has read it,
    // its mouse source counts the button as held, and a window closed now leaves it so: the next
    // test's first press would then reach JUCE as a drag, not a click.
    if (finished && arguments.contains ("click"))
        pumpUntil ([] { return ! isAnyMouseButtonHeld(); }, 5000);

    return finished && result.load() == 1;
}

} // namespace quor::test
