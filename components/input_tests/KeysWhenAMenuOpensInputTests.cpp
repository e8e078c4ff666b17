// The real-input tests' helper that types keys into a menu: it types only once the menu's
// window has the X focus, also when JUCE shows the menu before X has mapped its window (as on
// a loaded machine), and the keys then arrive in their order. Its waits end: a menu that never
// shows or never takes the focus makes it give up and fail the test, saying which.
#include "components/input_tests/KeysWhenAMenuOpens.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotool;

/** A modal window of its own that records the keys it gets, as a menu's window would. */
struct KeyRecorder : public juce::Component
{
    KeyRecorder()
    {
        setWantsKeyboardFocus (true);
        setBounds (100, 100, 200, 120);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~KeyRecorder() override
    {
        if (isCurrentlyModal())
            exitModalState (0);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        typed.add (key.getTextDescription());

        // A menu that takes the keys of its first typings as lost ones: only the Return of the
        // given count closes it (0: none does).
        if (key == juce::KeyPress::returnKey && ++numReturns == closeOnReturn && isCurrentlyModal())
            exitModalState (1);

        return true;
    }

    juce::String window() const { return juce::String ((juce::pointer_sized_uint) getPeer()->getNativeHandle()); }

    juce::StringArray typed;
    int closeOnReturn = 0, numReturns = 0;
};

TEST (KeysWhenAMenuOpensRealInput, TypesOnlyOnceTheMenusWindowHasTheFocusEvenWhenItIsMappedLate)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    KeyRecorder menu;
    ASSERT_NE (menu.getPeer(), nullptr);

    // JUCE shows the window, but X has not mapped it: no focus can be given to it yet.
    // (Unmapped once modal: entering the modal state brings the window to the front.)
    menu.enterModalState (false);
    ASSERT_TRUE (xdotool ({ "windowunmap", "--sync", menu.window() }));
    ASSERT_TRUE (menu.isShowing());
    ASSERT_FALSE (menu.getPeer()->isFocused());

    test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });

    // The helper keeps asking for the focus and types nothing meanwhile.
    ASSERT_TRUE (test::pumpUntil ([&] { return keys.getNumFocusRequests() >= 3 || keys.haveKeysBeenSent(); }, 20000));
    EXPECT_FALSE (keys.haveKeysBeenSent());

    // Mapped: the focus comes, then the keys, in their order.
    ASSERT_TRUE (xdotool ({ "windowmap", "--sync", menu.window() }));
    ASSERT_TRUE (test::pumpUntil ([&] { return menu.typed.size() >= 3; }, 20000)) << menu.typed.joinIntoString (", ");
    EXPECT_TRUE (menu.getPeer()->isFocused());
    EXPECT_EQ (menu.typed, juce::StringArray ({ "cursor down", "cursor down", "return" }));
}

TEST (KeysWhenAMenuOpensRealInput, GivesUpAndSaysWhyWhenNoMenuShowsOrItNeverTakesTheFocus)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    struct Case
    {
        const char* what;
        bool menuShowing; // modal, but unmapped for good: X never gives it the focus
        int maxChecks, maxFocusRequests;
        const char* reason;
    };

    const Case cases[] = {
        { "no menu shows", false, 10, test::KeysWhenAMenuOpens::defaultMaxFocusRequests, "found no menu showing" },
        { "its window never takes the focus", true, test::KeysWhenAMenuOpens::defaultMaxChecks, 3,
          "did not take the X focus after 3 requests" },
        { "the checks run out before the focus requests", true, 10, test::KeysWhenAMenuOpens::defaultMaxFocusRequests,
          "still without the X focus after" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<KeyRecorder> menu;

        if (c.menuShowing)
        {
            menu = std::make_unique<KeyRecorder>();
            menu->enterModalState (false);
            ASSERT_TRUE (xdotool ({ "windowunmap", "--sync", menu->window() }));
            ASSERT_FALSE (menu->getPeer()->isFocused());
        }

        const auto runHelper = [&]
        {
            test::KeysWhenAMenuOpens keys ({ "Down", "Return" }, c.maxChecks, c.maxFocusRequests);
            EXPECT_TRUE (test::pumpUntil ([&] { return keys.hasGivenUp() || keys.haveKeysBeenSent(); }, 60000));
            EXPECT_FALSE (keys.haveKeysBeenSent());
            EXPECT_TRUE (keys.getFailure().contains (c.reason)) << keys.getFailure();

            if (c.maxFocusRequests < test::KeysWhenAMenuOpens::defaultMaxFocusRequests)
            {
                EXPECT_EQ (keys.getNumFocusRequests(), c.maxFocusRequests);
            }
        };

        // Its destructor reports the one failure, with the reason.
        EXPECT_NONFATAL_FAILURE (runHelper(), c.reason);

        if (menu != nullptr)
        {
            EXPECT_TRUE (menu->typed.isEmpty()) << menu->typed.joinIntoString (", ");
        }
    }
}

TEST (KeysWhenAMenuOpensRealInput, KeysTheMenuStillOpenAfterwardsDidNotTakeAreTypedAgainAndAtTheLastTheMenuIsClosed)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    // Keys can be lost between the focus check and xdotool's keys, and the menu's modal loop
    // then never ends: the helper types again while the menu it typed into stays open, and
    // after its last typing closes the menu itself, so the test's own wait ends.
    struct Case
    {
        const char* what;
        int closeOnReturn; // 0: the menu takes none of the typings
        int expectedTypings;
        bool givesUp;
    };

    const Case cases[] = {
        { "the first typing is lost, the second closes the menu", 2, 2, false },
        { "no typing closes the menu", 0, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeyRecorder menu;
        menu.closeOnReturn = c.closeOnReturn;
        menu.enterModalState (false);

        const auto runHelper = [&]
        {
            test::KeysWhenAMenuOpens keys ({ "Down", "Return" }, test::KeysWhenAMenuOpens::defaultMaxChecks,
                                           test::KeysWhenAMenuOpens::defaultMaxFocusRequests, 500, 2);
            EXPECT_TRUE (test::pumpUntil ([&] { return ! menu.isCurrentlyModal(); }, 60000)) << menu.typed.joinIntoString (", ");
            EXPECT_EQ (keys.getNumTypings(), c.expectedTypings);
            EXPECT_EQ (keys.hasGivenUp(), c.givesUp) << keys.getFailure();
        };

        if (c.givesUp)
            EXPECT_NONFATAL_FAILURE (runHelper(), "the menu stayed open");
        else
            runHelper();

        EXPECT_EQ (menu.typed, juce::StringArray ({ "cursor down", "return", "cursor down", "return" }));
    }
}

} // namespace
} // namespace quor
