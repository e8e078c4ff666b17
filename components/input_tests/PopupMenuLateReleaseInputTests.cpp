// A menu that opens while JUCE still holds the button that opened it as down: the button's
// release is on the display already but still waits in the event queue behind a busy message
// thread (a context menu opened by a timer after the press, on a loaded machine). JUCE's menu
// takes a release it sees more than 250 ms after it opened, with the pointer over it, as the
// choice of the item under the pointer; the late release of the opening click must choose
// nothing.
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/tests/WidgetTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace quor
{
namespace
{

juce::Component* shownMenu()
{
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    return modal != nullptr && modal->isShowing() ? modal : nullptr;
}

TEST (PopupMenuLateRelease, TheOpeningClicksReleaseHandledAfterTheMenuOpensChoosesNothing)
{
    if (! test::hasDisplay() || ! test::hasProgram ("xdotool"))
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    // No button is down on the display; the menu opens at the pointer, over a window of ours.
    juce::Component window;
    window.setBounds (60, 60, 400, 300);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    ASSERT_TRUE (test::xdotool ({ "mousemove", "0", "0" }));
    ASSERT_TRUE (test::movePointerOnto (window, { 160, 120 }));

    // A menu closes at once while none of the program's windows has the focus (which, without
    // a window manager, nothing gives them).
    const juce::String handle ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (test::pumpUntil ([&] { return window.getPeer()->isFocused() || ! test::xdotool ({ "windowfocus", handle }); }));
    ASSERT_TRUE (window.getPeer()->isFocused());

    // The menu runs its modal loop inside the message loop this test pumps, so what happens
    // while it shows is driven from a thread of its own, through posted messages.
    std::atomic<int> result { -1 };
    std::atomic<bool> closed { false }, stepsEnded { false };
    std::atomic<bool> choseOnTheRelease { false };
    juce::String stepFailure;

    auto onMessageThread = [] (std::function<void()> f)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { f(); done.signal(); });
        return done.wait (30000);
    };

    std::thread steps ([&]
    {
        juce::Rectangle<int> menuBounds;

        for (int i = 0; i < 1500 && menuBounds.isEmpty(); ++i)
        {
            onMessageThread ([&] { if (auto* m = shownMenu()) menuBounds = m->getScreenBounds(); });
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        if (menuBounds.isEmpty())
        {
            stepFailure = "no menu showed";
            stepsEnded = true;
            return;
        }

        // The menu opened with its corner under the pointer, over its first item: its looks
        // at the pointer (every few ms) see it there with the button held. No pointer motion
        // comes meanwhile (that would bring the button's state with it).
        std::this_thread::sleep_for (std::chrono::milliseconds (400));

        // The release is handled now, as JUCE's event handler clears the button; well over
        // 250 ms after the menu opened, a release it took for a choice closes it with item 1.
        onMessageThread ([] { juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons(); });

        for (int i = 0; i < 50 && ! closed.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        choseOnTheRelease = closed.load() && result.load() > 0;
        onMessageThread ([] { juce::PopupMenu::dismissAllActiveMenus(); });
        stepsEnded = true;
    });

    juce::MessageManager::callAsync ([&]
    {
        // What JUCE holds while the right button's release waits in the queue.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

        juce::PopupMenu menu;
        menu.addItem (1, "First");
        menu.addItem (2, "Second");
        result = showPopupMenuAtComponent (menu, nullptr, false);
        closed = true;
    });

    const auto ended = test::pumpUntil ([&] { return closed.load() && stepsEnded.load(); }, 120000);
    steps.join();
    ASSERT_TRUE (ended);
    ASSERT_TRUE (stepFailure.isEmpty()) << stepFailure;
    EXPECT_FALSE (choseOnTheRelease.load()) << "the late release chose item " << result.load();
    EXPECT_EQ (result.load(), 0);
}

} // namespace
} // namespace quor
