#include "ExternalProgram.h"
#include "MessagePump.h"
#include "ButtonEvents.h"
#include "XServerInput.h"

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

juce::String shellQuoted (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''") + "'";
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

ButtonEvents buttonEventsOf (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return {};

    const auto& command = arguments[0];

    if (command == "mousedown" || command == "mouseup")
        return { command == "mousedown" ? 1 : 0, command == "mouseup" ? 1 : 0 };

    if (command != "click")
        return {};

    const auto repeat = arguments.indexOf ("--repeat");
    const auto count = repeat >= 0 ? juce::jmax (1, arguments[repeat + 1].getIntValue()) : 1;
    return { count, count };
}

namespace
{
/** Counts the presses and releases JUCE hands to the components of the windows on the desktop.
    Listeners on the windows themselves, not Desktop's global ones: those start a timer that asks
    the X server for the pointer's position over JUCE's connection, whose reply can draw a press
    into Xlib's queue unseen by the message loop, which then reads it only with the next event. */
struct ButtonEventCount : public juce::MouseListener
{
    ButtonEventCount()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            windows.add (desktop.getComponent (i));

        for (auto& w : windows)
            w->addMouseListener (this, true);
    }

    ~ButtonEventCount() override
    {
        for (auto& w : windows)
            if (w != nullptr)
                w->removeMouseListener (this);
    }

    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    juce::Array<juce::Component::SafePointer<juce::Component>> windows;
    int presses = 0, releases = 0;
};

/** Whether the pointer is over a JUCE window whose component takes clicks: while a modal
    component is open JUCE blocks clicks on every other window, and no component hears them. */
bool isThePointerOverAJuceWindowThatTakesClicks()
{
    const auto window = topWindowUnderThePointer();

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);

        if (window != 0 && (unsigned long) peer->getNativeHandle() == window)
            return ! peer->getComponent().isCurrentlyBlockedByAnotherModalComponent();
    }

    return false;
}
} // namespace

bool xdotoolWhilePumping (const juce::StringArray& arguments)
{
    const auto sent = buttonEventsOf (arguments);
    // JUCE reads the buttons only over its own windows that no modal component blocks (or while
    // a drag of its own grabs them).
    const bool heldBefore = isAnyMouseButtonHeld();
    const bool juceReadsThem = sent.presses + sent.releases > 0 && (heldBefore || isThePointerOverAJuceWindowThatTakesClicks());
    // A press while JUCE already counts a button as held continues that drag: no mouseDown.
    const auto presses = sent.presses - (heldBefore && sent.presses > 0 ? 1 : 0);
    ButtonEventCount read;

    std::atomic<int> result { -1 };
    std::thread t ([&] { result.store (xdotool (arguments) ? 1 : 0); });
    const bool finished = pumpUntil ([&] { return result.load() >= 0; }, 30000);
    t.join();

    // A release can still wait in the queue when xdotool exits (or, of a double click, the second
    // press and release): until JUCE has read it, a window closed now leaves the button held.
    if (finished && juceReadsThem)
        pumpUntil ([&]
        {
            const bool heldOnTheServer = buttonsHeldOnTheServer() != 0;
            return read.presses >= presses && (read.releases >= sent.releases || ! isAnyMouseButtonHeld())
                   && isAnyMouseButtonHeld() == heldOnTheServer;
        }, 10000);

    return finished && result.load() == 1;
}

} // namespace quor::test
