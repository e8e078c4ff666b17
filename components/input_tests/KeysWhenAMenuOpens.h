#pragma once

// For the tests with real input: keys typed into a menu once it shows.

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <thread>

namespace quor::test
{

/** Starts xdotool with the keys once a modal component (a popup menu) is showing.

    The check is posted to the message thread from a thread of its own, not run by a timer: a
    menu opened from inside a timer callback (a delayed context menu) runs its modal loop
    there, and no other timer fires until it closes, while posted messages still run. */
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
    }

    void check()
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);

        if (sent.load() || modal == nullptr || modal->getPeer() == nullptr || ! modal->isShowing())
            return;

        // Without a window manager the menu's window gets the keys once it has the X focus.
        sent.store (true);
        const auto window = juce::String ((juce::pointer_sized_uint) modal->getPeer()->getNativeHandle());
        juce::StringArray command { "xdotool", "windowfocus", "--sync", window, "key", "--delay", "80" };
        command.addArray (keys);
        process.start (command);
    }

    juce::StringArray keys;
    juce::ChildProcess process;
    std::atomic<bool> sent { false };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::thread poller;
};

} // namespace quor::test
