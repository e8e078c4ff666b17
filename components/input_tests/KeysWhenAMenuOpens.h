#pragma once

// For the tests with real input: keys typed into a menu once it shows and can take them.

#include "quor_test/BackgroundProgram.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <thread>

namespace quor::test
{

/** Types the keys with xdotool once a modal component (a popup menu) is showing and its
    window has the X focus.

    Without a window manager nothing gives the menu's window the focus, and X refuses to
    focus a window it has not mapped yet (xdotool then ends with an error and types nothing),
    which on a loaded machine can still be the case when JUCE already shows the menu. So the
    focus is asked for again until the window has it, and only then are the keys typed.

    The checks are posted to the message thread from a thread of their own, not run by a
    timer: a menu opened from inside a timer callback (a delayed context menu) runs its modal
    loop there, and no other timer fires until it closes, while posted messages still run. */
struct KeysWhenAMenuOpens
{
    explicit KeysWhenAMenuOpens (juce::StringArray k) : keys (std::move (k))
    {
        poller = std::thread ([this, alive = alive]
        {
            while (alive->load() && ! sent.load())
            {
                juce::MessageManager::callAsync ([this, alive] { if (alive->load()) check(); });
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });
    }

    ~KeysWhenAMenuOpens()
    {
        alive->store (false);
        poller.join();

        // xdotool ended in the middle of its keys would leave a key held on the display.
        keysTyped.waitForExit (20000);

        if (focusRequest != nullptr)
            focusRequest->waitForExit (20000);
    }

    /** How often the focus was asked for (each request is one xdotool run). */
    int getNumFocusRequests() const noexcept { return numFocusRequests.load(); }

    /** Whether the keys were handed to xdotool. */
    bool haveKeysBeenSent() const noexcept { return sent.load(); }

    void check()
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);

        if (sent.load() || modal == nullptr || modal->getPeer() == nullptr || ! modal->isShowing())
            return;

        auto* peer = modal->getPeer();

        if (! peer->isFocused())
        {
            if (focusRequest == nullptr || ! focusRequest->isRunning())
            {
                ++numFocusRequests;
                focusRequest = std::make_unique<BackgroundProgram>();
                focusRequest->start ({ "xdotool", "windowfocus", juce::String ((juce::pointer_sized_uint) peer->getNativeHandle()) });
            }

            return;
        }

        sent.store (true);
        juce::StringArray command { "xdotool", "key", "--delay", "80" };
        command.addArray (keys);
        keysTyped.start (command);
    }

    juce::StringArray keys;
    std::unique_ptr<BackgroundProgram> focusRequest; // one program each, the last one kept
    BackgroundProgram keysTyped;
    std::atomic<bool> sent { false };
    std::atomic<int> numFocusRequests { 0 };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::thread poller;
};

} // namespace quor::test
