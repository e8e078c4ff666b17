// Real input (xdotool) on the test's own X display: when xdotoolWhilePumping returns, JUCE has
// read every press and release the command sent (the second click of a double click too), so a
// window closed at once leaves no button held and the next window gets its click.

#include "quor_test/ButtonEvents.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/XServerInput.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotoolWhilePumping;

/** A desktop window whose component counts the presses and releases it gets. */
struct CountingWindow : public juce::Component
{
    explicit CountingWindow (juce::Rectangle<int> area)
    {
        setBounds (area);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~CountingWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    bool showUnderThePointer()
    {
        return test::pumpUntil ([this] { return getPeer() != nullptr && test::isViewable ((unsigned long) getPeer()->getNativeHandle()); }, 30000)
               && test::movePointerOnto (*this, getScreenBounds().getCentre());
    }

    int presses = 0, releases = 0;
};

TEST (ButtonEventsRead, EveryPressAndReleaseSentIsReadBeforeTheWindowCloses)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    const juce::StringArray commands[][2] = {
        { { "click", "1" }, {} },
        { { "click", "--repeat", "2", "--delay", "40", "1" }, {} },
        { { "click", "--repeat", "3", "--delay", "10", "3" }, {} },
        { { "mousedown", "1" }, { "mouseup", "1" } },
    };

    for (int round = 0; round < 3; ++round)
        for (const auto& c : commands)
        {
            SCOPED_TRACE (c[0].joinIntoString (" "));
            int presses = 0, releases = 0;

            {
                CountingWindow window ({ 100 + 40 * round, 100, 300, 200 });
                ASSERT_TRUE (window.showUnderThePointer());

                for (const auto& command : c)
                    if (! command.isEmpty())
                    {
                        ASSERT_TRUE (xdotoolWhilePumping (command));
                        const auto sent = test::buttonEventsOf (command);
                        presses += sent.presses;
                        releases += sent.releases;
                    }

                // Read now, before the window goes.
                EXPECT_EQ (window.presses, presses);
                EXPECT_EQ (window.releases, releases);
            }

            EXPECT_FALSE (test::isAnyMouseButtonHeld());
            EXPECT_EQ (test::buttonsHeldOnTheServer(), 0);
        }
}

} // namespace
} // namespace quor
