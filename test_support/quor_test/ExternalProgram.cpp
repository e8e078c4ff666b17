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

/** What a chain of xdotool commands does with the buttons: how many presses it sends and
    whether a button is still held at its end. */
struct ButtonPresses
{
    int presses = 0;
    bool touchesButtons = false, heldAtEnd = false;
};

static ButtonPresses countButtonPresses (const juce::StringArray& arguments)
{
    ButtonPresses b;

    for (int i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == "mousedown")
        {
            b.touchesButtons = b.heldAtEnd = true;
            ++b.presses;
        }
        else if (arguments[i] == "mouseup")
        {
            b.touchesButtons = true;
            b.heldAtEnd = false;
        }
        else if (arguments[i] == "click")
        {
            int repeats = 1;

            for (int j = i + 1; j + 1 < arguments.size() && arguments[j].startsWith ("-"); ++j)
                if (arguments[j] == "--repeat")
                    repeats = juce::jmax (1, arguments[++j].getIntValue());

            b.touchesButtons = true;
            b.heldAtEnd = false;
            b.presses += repeats;
        }
    }

    return b;
}

bool xdotoolWhilePumping (const juce::StringArray& arguments)
{
    const auto buttons = countButtonPresses (arguments);
    auto& desktop = juce::Desktop::getInstance();
    const int pressesBefore = desktop.getMouseButtonClickCounter();

    std::atomic<int> result { -1 };
    std::thread t ([&] { result.store (xdotool (arguments) ? 1 : 0); });
    const bool finished = pumpUntil ([&] { return result.load() >= 0; }, 30000);
    t.join();

    // xdotool exits once the X server has the button events, not once JUCE has read them: on a
    // loaded machine a press, or the release after it, can still wait in the queue. A test that
    // reads the model then sees the gesture half done, and a window closed then leaves JUCE's
    // mouse source counting the button as held, so the next test's first press reaches JUCE as
    // a drag, not a click. Over one of this process's windows, wait until JUCE has counted every
    // press the command sent and holds the button exactly when the command ends holding it.
    if (finished && buttons.touchesButtons)
    {
        const bool overOwnWindow = desktop.findComponentAt (desktop.getMousePosition()) != nullptr;
        const int expectedPresses = overOwnWindow ? buttons.presses : 0;

        pumpUntil ([&]
        {
            return desktop.getMouseButtonClickCounter() - pressesBefore >= expectedPresses
                   && isAnyMouseButtonHeld() == (buttons.heldAtEnd && overOwnWindow);
        }, 5000);
    }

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
