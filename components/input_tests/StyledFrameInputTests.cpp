// A styled window (header, content and footer frame) driven by real mouse and key input from
// xdotool on the test's own X display: hover and press a styled button, drag a styled slider,
// open a styled combo box and pick an item; the state watcher's states and the widgets' values
// are read back, and a screenshot shows the three parts in their sheet colours where the
// layout put them.
#include "components/input_tests/KeysWhenAMenuOpens.h"
#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "tools/simple_css/HeaderContentFooter.h"
#include "tools/simple_css/Parser.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using namespace simple_css;
using Helpers = FlexboxComponent::Helpers;

using test::xdotool;

const char* fixtureSheet = R"(
#header { background-color: #ff0000; display: flex; }
#title { width: 100px; height: 40px; }
#content { background-color: #00ff00; display: flex; gap: 20px; padding: 20px; align-items: flex-start; }
#footer { background-color: #0000ff; }
#status { width: 50px; height: 30px; }
button { width: 90px; height: 40px; background-color: #202020; color: #ffffff; }
button:hover { background-color: #e0e0e0; transition: background-color 0.1s; }
#knob { width: 120px; height: 40px; background-color: #404040; }
#knob:hover { background-color: #a0a0a0; transition: background-color 0.1s; }
select { width: 100px; height: 40px; background-color: #606060; color: #ffffff; }
.popup { background-color: #101010; }
.popup-item { background-color: #303030; color: #ffffff; height: 24px; padding-left: 8px; }
.popup-item:hover { background-color: #808080; }
)";

struct StyledFrameWindow
{
    StyledFrameWindow()
    {
        Helpers::writeSelectorsToProperties (&title, { "#title" });
        Helpers::writeSelectorsToProperties (&status, { "#status" });
        Helpers::writeSelectorsToProperties (&knob, { "#knob" });
        frame.header.addFlexChild (title);
        frame.footer.addFlexChild (status);

        knob.setSliderStyle (juce::Slider::LinearHorizontal);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (0.0, 1.0, 0.0);
        knob.setValue (0.0);
        combo.addItemList ({ "One", "Two", "Three" }, 1);
        combo.setSelectedId (1);
        button.onClick = [this] { ++clicks; };

        for (juce::Component* c : { (juce::Component*) &button, (juce::Component*) &knob, (juce::Component*) &combo })
        {
            frame.getContent().addFlexChild (*c);
            frame.stateWatcher.registerComponentToUpdate (c);
        }

        Parser parser (fixtureSheet);
        EXPECT_TRUE (parser.parse().wasOk());
        frame.setCollection (parser.createCollection());

        frame.setBounds (60, 60, 500, 300);
        frame.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        frame.setVisible (true);
    }

    ~StyledFrameWindow() { frame.removeFromDesktop(); }

    bool show()
    {
        return test::pumpUntil ([&] { return frame.isShowing() && frame.getPeer() != nullptr; }, 30000)
               && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "20", "20" });
    }

    static juce::StringArray at (juce::Component& c, int x, int y)
    {
        return test::pointerTo (c, x, y);
    }

    int state (juce::Component& c) { return frame.stateWatcher.getPseudoState (&c); }

    HeaderContentFooter frame { false };
    juce::Component title, status;
    juce::TextButton button { "Press" };
    juce::Slider knob;
    juce::ComboBox combo;
    int clicks = 0;
};

TEST (StyledFrameRealInput, HoverPressDragAndPickThroughTheSheets)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    StyledFrameWindow w;
    ASSERT_TRUE (w.show());
    ASSERT_NE (dynamic_cast<StyleSheetLookAndFeel*> (&w.button.getLookAndFeel()), nullptr);

    // The layout: header 40 high, footer 30, the content between; widgets in a row inside the
    // padding, each with half the gap (10) on the cross axis too.
    EXPECT_EQ (w.frame.header.getBounds(), juce::Rectangle<int> (0, 0, 500, 40));
    EXPECT_EQ (w.frame.footer.getBounds(), juce::Rectangle<int> (0, 270, 500, 30));
    EXPECT_EQ (w.frame.getContentComponent().getBounds(), juce::Rectangle<int> (0, 40, 500, 230));
    EXPECT_EQ (w.button.getBounds(), juce::Rectangle<int> (20, 30, 90, 40));
    EXPECT_EQ (w.knob.getBounds(), juce::Rectangle<int> (130, 30, 120, 40));
    EXPECT_EQ (w.combo.getBounds(), juce::Rectangle<int> (270, 30, 100, 40));

    // Hover: the watcher sees the button's hover state and its transition runs to the hover colour.
    ASSERT_TRUE (xdotool (StyledFrameWindow::at (w.button, 45, 20)));
    ASSERT_TRUE (test::pumpUntil ([&] { return (w.state (w.button) & PseudoClassType::Hover) != 0; }, 10000));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.frame.animator.items.isEmpty(); }, 10000));

    // Press where the pointer stands (a synchronised move to the same point would wait for a
    // motion that never comes): active while the button is held, a click when released.
    ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return (w.state (w.button) & PseudoClassType::Active) != 0; }, 10000));
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.clicks == 1; }, 10000));

    // Leaving the button and hovering the slider: the watcher moves its states with the mouse.
    ASSERT_TRUE (xdotool (StyledFrameWindow::at (w.knob, 10, 20)));
    ASSERT_TRUE (test::pumpUntil ([&] { return (w.state (w.knob) & PseudoClassType::Hover) != 0
                                                   && (w.state (w.button) & PseudoClassType::Hover) == 0; }, 10000));

    // Drag the slider most of the way: its value follows the mouse.
    auto drag = StyledFrameWindow::at (w.knob, 5, 20);
    drag.addArray ({ "mousedown", "1" });
    for (int x : { 40, 70, 100, 110 })
        drag.addArray (StyledFrameWindow::at (w.knob, x, 20));
    drag.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (drag));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.knob.getValue() > 0.6; }, 10000)) << w.knob.getValue();

    // Open the combo box with a click and pick the next item with the keys.
    {
        test::KeysWhenAMenuOpens keys ({ "Down", "Return" });
        auto open = StyledFrameWindow::at (w.combo, 50, 20);
        open.addArray ({ "click", "1" });
        ASSERT_TRUE (xdotool (open));
        ASSERT_TRUE (test::pumpUntil ([&] { return w.combo.getSelectedId() != 1; }, 30000));
    }
    EXPECT_EQ (w.combo.getText(), "Two");

    // The screenshot: header, content and footer in their sheet colours at the computed bounds,
    // the button in its hover-free colour again and the combo box's own box.
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", "0", "0" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return (w.state (w.knob) & PseudoClassType::Hover) == 0 && w.frame.animator.items.isEmpty(); }, 10000));
    w.frame.repaint();

    juce::Image shot;
    const auto matches = [&]
    {
        shot = test::grabScreen (w.frame.getScreenBounds());

        if (! shot.isValid())
            return false;

        auto is = [&] (int x, int y, juce::uint32 argb) { return shot.getPixelAt (x, y) == juce::Colour (argb); };
        return is (300, 20, 0xffff0000) && is (10, 45, 0xff00ff00) && is (450, 250, 0xff00ff00) && is (300, 290, 0xff0000ff)
               && is (22, 72, 0xff202020) && is (272, 72, 0xff606060);
    };
    const auto ok = test::pumpUntil (matches, 20000);
    auto describe = [&] (int x, int y) { return shot.isValid() ? shot.getPixelAt (x, y).toString() : juce::String ("no image"); };
    ASSERT_TRUE (ok) << "the screenshot shows header, content, footer and widgets in their colours: " << describe (300, 20) << " "
                     << describe (10, 45) << " " << describe (450, 250) << " " << describe (300, 290) << " " << describe (22, 72)
                     << " " << describe (272, 72);

    // More than a blank: the button's text is drawn in white on its box.
    int white = 0;
    for (int y = 72; y < 108; ++y)
        for (int x = 22; x < 108; ++x)
            white += shot.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (white, 10);
}

} // namespace
} // namespace quor
