// Real input (xdotool) on the test's own X display: a click whose events a reply to one of
// JUCE's own requests drew off the socket into Xlib's queue still reaches its button while the
// test waits, whichever way the test waits.

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/XServerInput.h"

#include <gtest/gtest.h>

#include <functional>

namespace quor
{
namespace
{
struct ButtonWindow : public juce::Component
{
    ButtonWindow()
    {
        button.onClick = [this] { ++clicks; };
        addAndMakeVisible (button);
        setBounds (200, 200, 240, 120);
        button.setBounds (getLocalBounds().reduced (20));
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~ButtonWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::TextButton button { "Click" };
    int clicks = 0;
};

TEST (XEventQueue, AClickThatAReplyDrewIntoXlibsQueueReachesItsButtonWhileTheTestWaits)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    struct RoundTrip
    {
        const char* name;
        std::function<void (juce::Component&)> call;
    };

    const RoundTrip roundTrips[] = {
        { "the pointer's position", [] (juce::Component&) { juce::Desktop::getInstance().getMainMouseSource().getScreenPosition(); } },
        { "the input focus", [] (juce::Component& c) { c.getPeer()->isFocused(); } },
    };

    struct Wait
    {
        const char* name;
        std::function<bool (const std::function<bool()>&)> until;
    };

    const Wait waits[] = {
        { "pumpUntil", [] (const std::function<bool()>& condition) { return test::pumpUntil (condition, 10000); } },
        { "pumpMessages", [] (const std::function<bool()>& condition)
          {
              for (int i = 0; i < 100 && ! condition(); ++i)
                  test::pumpMessages (100);

              return condition();
          } },
    };

    for (const auto& roundTrip : roundTrips)
        for (const auto& wait : waits)
        {
            SCOPED_TRACE (juce::String (roundTrip.name) + ", " + wait.name);
            ButtonWindow window;
            ASSERT_TRUE (test::pumpUntil ([&] { return window.getPeer() != nullptr && test::isViewable ((unsigned long) window.getPeer()->getNativeHandle()); }, 30000));
            ASSERT_TRUE (test::movePointerOnto (window.button, window.button.getScreenBounds().getCentre()));

            // The click's press and release reach JUCE's socket while the message loop stands
            // still; the round trip's reply, which the server sends after them, reads them off it.
            ASSERT_TRUE (test::xdotool ({ "click", "1" }));
            roundTrip.call (window);

            EXPECT_TRUE (wait.until ([&] { return window.clicks == 1; })) << "the click reached the button";
            EXPECT_TRUE (test::pumpUntil ([] { return ! test::isAnyMouseButtonHeld(); }, 10000));
        }
}

} // namespace
} // namespace quor
