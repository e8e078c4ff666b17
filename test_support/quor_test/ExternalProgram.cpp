#include "ExternalProgram.h"
#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

namespace quor::test
{

int runProgram (const juce::StringArray& arguments, juce::String* output, int timeoutMs)
{
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    const auto text = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return -1;
    }

    if (output != nullptr)
        *output = text;

    return (int) process.getExitCode();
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

static bool isAnyMouseButtonHeld()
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

int startServerAndReadPort (juce::ChildProcess& process, const juce::StringArray& arguments, int timeoutMs)
{
    if (! process.start (arguments, juce::ChildProcess::wantStdOut))
        return 0;

    juce::String line;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline && process.isRunning())
    {
        char c = 0;

        if (process.readProcessOutput (&c, 1) != 1)
            continue;

        if (c == '\n')
            return line.fromFirstOccurrenceOf ("port ", false, false).trim().getIntValue();

        line += c;
    }

    return 0;
}

} // namespace quor::test
