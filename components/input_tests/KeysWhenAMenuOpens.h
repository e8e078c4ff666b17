#pragma once

// For the tests with real input: keys typed into a menu once it shows and can take them.

#include "quor_test/BackgroundProgram.h"
#include "quor_test/PointerMove.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <thread>

namespace quor::test
{

/** Types the keys with xdotool once a modal component (a popup menu) is showing and its
    window has the X focus, with the pointer moved off the menu first (pointOffTheMenu says
    why).

    Without a window manager nothing gives the menu's window the focus, and X refuses to
    focus a window it has not mapped yet (xdotool then ends with an error and types nothing),
    which on a loaded machine can still be the case when JUCE already shows the menu. So the
    focus is asked for again until the window has it, and only then are the keys typed.

    The checks are posted to the message thread from a thread of their own, not run by a
    timer: a menu opened from inside a timer callback (a delayed context menu) runs its modal
    loop there, and no other timer fires until it closes, while posted messages still run.

    Keys typed can still be lost (the focus moved away between the check and xdotool's keys):
    the menu's modal loop then runs for ever, inside whatever the test waits in. So the helper
    watches the menu it typed into: while that menu is still open some seconds after xdotool
    ended, it asks for the focus and types the keys again, up to a bounded number of times;
    then it closes the menu itself and gives up.

    Every wait ends: after a bounded number of checks (or of focus requests, or of typings) the
    helper stops, and its destructor fails the test with what it saw. */
struct KeysWhenAMenuOpens
{
    /** The checks before the helper gives up on a menu that never shows or never takes the
        focus (a check runs about every 20 ms: some 15 s, within the callers' own waits for
        what the keys do), and the focus requests before it gives up on the focus. */
    static constexpr int defaultMaxChecks = 750;
    static constexpr int defaultMaxFocusRequests = 300;

    /** How long the menu typed into may stay open after xdotool ended before the keys count as
        lost and are typed again (far longer than a loaded message thread takes to read three
        keys), and how often they are typed at the most. */
    static constexpr juce::uint32 defaultRetypeAfterMs = 8000;
    static constexpr int defaultMaxTypings = 3;

    explicit KeysWhenAMenuOpens (juce::StringArray k, int maxChecksToRun = defaultMaxChecks,
                                 int maxFocusRequestsToMake = defaultMaxFocusRequests,
                                 juce::uint32 retypeAfterMsToWait = defaultRetypeAfterMs, int maxTypingsToMake = defaultMaxTypings)
        : keys (std::move (k)), maxChecks (maxChecksToRun), maxFocusRequests (maxFocusRequestsToMake),
          retypeAfterMs (retypeAfterMsToWait), maxTypings (maxTypingsToMake)
    {
        poller = std::thread ([this, alive = alive]
        {
            while (alive->load() && ! finished.load() && ! givenUp.load())
            {
                juce::MessageManager::callAsync ([this, alive] { if (alive->load()) check(); });
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });
    }

    /** A helper that gave up fails the test it runs in, saying why. */
    ~KeysWhenAMenuOpens()
    {
        alive->store (false);
        poller.join();

        // xdotool ended in the middle of its keys would leave a key held on the display.
        if (keysTyped != nullptr)
            keysTyped->waitForExit (20000);

        if (focusRequest != nullptr)
            focusRequest->waitForExit (20000);

        if (givenUp.load())
            ADD_FAILURE() << "no keys typed into the menu: " << failure;
    }

    /** How often the focus was asked for (each request is one xdotool run). */
    int getNumFocusRequests() const noexcept { return numFocusRequests.load(); }

    /** Whether the keys were handed to xdotool (at least once). */
    bool haveKeysBeenSent() const noexcept { return sent.load(); }

    /** How often the keys were typed: more than once when the menu stayed open after them. */
    int getNumTypings() const noexcept { return numTypings.load(); }

    /** Whether the helper stopped without typing (see getFailure). */
    bool hasGivenUp() const noexcept { return givenUp.load(); }

    /** Why it gave up (message thread; empty while it has not). */
    juce::String getFailure() const { return failure; }

    void check()
    {
        if (finished.load() || givenUp.load())
            return;

        if (sent.load() && ! retyping && ! watchTheMenuTypedInto())
            return;

        if (++numChecks > maxChecks)
            return giveUp (juce::String (maxChecks) + " checks over "
                           + juce::String ((juce::Time::getMillisecondCounter() - startedAt) / 1000.0, 1) + " s found "
                           + (numFocusRequests.load() == 0 ? "no menu showing" : "the menu's window still without the X focus after "
                                                                                + juce::String (numFocusRequests.load()) + " focus requests"));

        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);

        if (modal == nullptr || modal->getPeer() == nullptr || ! modal->isShowing())
            return;

        auto* peer = modal->getPeer();

        if (! peer->isFocused())
        {
            if (focusRequest == nullptr || ! focusRequest->isRunning())
            {
                if (numFocusRequests.load() >= maxFocusRequests)
                    return giveUp ("the menu's window did not take the X focus after " + juce::String (maxFocusRequests)
                                   + " requests (xdotool windowfocus; is its window mapped?)");

                ++numFocusRequests;
                focusRequest = std::make_unique<BackgroundProgram>();
                focusRequest->start ({ "xdotool", "windowfocus", juce::String ((juce::pointer_sized_uint) peer->getNativeHandle()) });
            }

            return;
        }

        sent.store (true);
        retyping = false;
        keysEndedAt = 0;
        typedInto = modal;
        ++numTypings;
        juce::StringArray command { "xdotool" };
        // xdotool's synchronous move waits for the pointer to move, which it never does when
        // it is there already (a second typing): some 15 s lost before the keys.
        const auto offTheMenu = pointOffTheMenu (modal->getScreenBounds());

        if (juce::Desktop::getMousePosition() != offTheMenu)
            command.addArray (pointerTo (offTheMenu));

        command.addArray ({ "key", "--delay", "80" });
        command.addArray (keys);
        keysTyped = std::make_unique<BackgroundProgram>(); // one program each typing, the last one kept
        keysTyped->start (command);
    }

    /** A screen point just outside a menu's bounds, up and to the left where the screen has
        room, else down and to the right.

        The keys are typed with the pointer off the menu. A menu opened at the pointer lies
        under it, and JUCE's menu takes its first look at the pointer when its timer first
        fires: on a busy message thread that can come after the first key, and the look then
        counts as a move (the menu starts from a pointer at 0, 0), turns the mouse back on and
        highlights the item under the pointer, so Return chose that item instead of the one
        the keys went to. With the pointer off the menu a look finds no item, and keys that
        move the highlight have it off again: the keys alone decide. */
    static juce::Point<int> pointOffTheMenu (juce::Rectangle<int> menu)
    {
        constexpr int gap = 6;

        if (menu.getX() >= gap && menu.getY() >= gap)
            return menu.getTopLeft() - juce::Point<int> (gap, gap);

        return menu.getBottomRight() + juce::Point<int> (gap, gap);
    }

    juce::StringArray keys;
    const int maxChecks, maxFocusRequests;
    const juce::uint32 retypeAfterMs;
    const int maxTypings;
    std::unique_ptr<BackgroundProgram> focusRequest; // one program each, the last one kept
    std::unique_ptr<BackgroundProgram> keysTyped;
    std::atomic<bool> sent { false }, givenUp { false }, finished { false };
    std::atomic<int> numFocusRequests { 0 }, numTypings { 0 };
    juce::Component::SafePointer<juce::Component> typedInto; // message thread
    juce::uint32 keysEndedAt = 0;                            // message thread, 0 while typing
    bool retyping = false;                                   // message thread
    int numChecks = 0; // message thread
    const juce::uint32 startedAt = juce::Time::getMillisecondCounter();
    juce::String failure; // message thread
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::thread poller;

private:
    /** After typing: true when the keys are to be typed again (the menu typed into is still
        open well after xdotool ended); false while waiting, once the menu closed (the helper
        is finished) or when it gave up and closed the menu itself. */
    bool watchTheMenuTypedInto()
    {
        if (keysTyped != nullptr && keysTyped->isRunning())
            return false;

        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);

        if (modal == nullptr || modal != typedInto.getComponent() || ! modal->isShowing())
        {
            finished.store (true);
            return false;
        }

        const auto now = juce::Time::getMillisecondCounter();

        if (keysEndedAt == 0)
        {
            keysEndedAt = now;
            return false;
        }

        if (now - keysEndedAt < retypeAfterMs)
            return false;

        if (numTypings.load() >= maxTypings)
        {
            // Closed here, so that the test's own wait ends and reports what it expected.
            juce::PopupMenu::dismissAllActiveMenus();

            if (auto* stillModal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
                stillModal->exitModalState (0);

            giveUp ("the keys were typed " + juce::String (numTypings.load()) + " times but the menu stayed open "
                    + juce::String (retypeAfterMs / 1000.0, 1) + " s after each: it was closed without a choice");
            return false;
        }

        retyping = true;
        numChecks = 0;
        return true;
    }

    void giveUp (const juce::String& why)
    {
        failure = why;
        givenUp.store (true);
    }
};

} // namespace quor::test
