// Real mouse and keyboard input from xdotool on the test's X display: the widgets get the
// events through JUCE's X11 peer as they would from a user.
#include "components/input_tests/KeysWhenAMenuOpens.h"
#include "components/tests/WidgetProcessorFixture.h"
#include "components/dialogs/MessageWithIcon.h"
#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "core/main_controller/ModalBaseWindow.h"
#include "components/widgets/MouseCallbackComponent.h"
#include "components/widgets/QuComboBox.h"
#include "components/widgets/QuSlider.h"
#include "components/widgets/QuToggleButton.h"
#include "components/panels/ScriptContentComponent.h"
#include "components/script_display/ComponentDragInfo.h"
#include "components/script_display/FloatingTileWrapper.h"
#include "components/floating_tiles/FloatingTabComponent.h"
#include "components/panels/PresetBrowserPanel.h"
#include "components/presets/PresetBrowser.h"
#include "components/settings/CustomSettingsWindowPanel.h"
#include "components/settings/MidiPanels.h"
#include "components/tests/PresetBrowserTestSupport.h"
#include "components/tests/ToneFileTestSupport.h"
#include "components/widgets/BorderPanel.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptedViewport.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/PointerMove.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

#include "quor_test/ScreenGrab.h"

#include <atomic>
#include <memory>
#include <thread>

namespace quor
{
namespace
{
using test::xdotool;

/** A desktop window holding the widgets under test at a fixed screen position. */
struct DesktopWindow
{
    // The bounds are set before addToDesktop, so the window opens at screen (60, 60) without a
    // later move. The style has no title bar flag, so a point (x, y) in root lies at (60 + x, 60 +
    // y) on the screen.
    DesktopWindow (int w, int h)
    {
        root.setBounds (60, 60, w, h);
        root.setOpaque (false);
        root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        root.setVisible (true);
    }

    // Takes the native window away before root and its children go. The widgets are not owned by
    // root: the test or the holder struct that declared them destroys them.
    ~DesktopWindow() { root.removeFromDesktop(); }

    // "mousemove --sync" waits for a motion event, which never comes when the pointer already
    // stands at the target: an unsynchronised move elsewhere first makes the synchronised one real.
    bool show()
    {
        // A click needs a window on the screen, so the peer is awaited before the pointer moves.
        // The pointer then ends at screen (10, 10), outside the window that starts at 60, so the
        // first move onto a widget is a real entry. Returns false on a timeout or when xdotool
        // fails.
        return test::pumpUntil ([&] { return root.isShowing() && root.getPeer() != nullptr; }, 30000)
               && xdotool ({ "mousemove", "0", "0" })
               && xdotool ({ "mousemove", "--sync", "10", "10" });
    }

    // Gives the words of an xdotool command that bring the pointer to (x, y) in c's own
    // coordinates. Callers append button and key words to them, or join several such moves into
    // one command so that a whole gesture runs in a single call.
    static juce::StringArray at (juce::Component& c, int x, int y)
    {
        return test::pointerTo (c, x, y);
    }

    // Parent of the widgets under test. addAndMakeVisible takes no ownership, so a widget must
    // live as long as it is used on the screen and is destroyed by whoever declared it.
    juce::Component root;
};

// GTEST_SKIP returns from the function it stands in, so this belongs in the body of a TEST, ahead
// of any window, and not in a helper or a constructor.
#define QUOR_SKIP_WITHOUT_XDOTOOL() \
    if (! test::canSendRealInput())                 \
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)"

// A linear slider of 200 pixels over the range 0 to 1, tied to attribute 0 of the fixture's
// processor. A pixel x in the slider thus stands for roughly x / 200, which the tests use to work
// out the values they expect.
struct SliderWindow
{
    // The attribute is set to 0.2 before the slider is attached, so the tests start from a known
    // value that differs from the default. The marker sits in the top left corner, clear of the
    // slider at (50, 40), so that clicks on one don't touch the other.
    SliderWindow() : window (300, 120)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0, 0.0);
        f.processor->setAttributeDirect (0, 0.2f);
        slider.attachToProcessor (f.processor.get(), 0, "knob");
        slider.setBounds (50, 40, 200, 30);
        window.root.addAndMakeVisible (slider);
        marker.setBounds (0, 0, 20, 20);
        window.root.addAndMakeVisible (marker);
    }

    /** Clicks the marker button and waits for it: every event sent before has been handled. */
    bool sync()
    {
        // The count is read before the click goes out, so sync() can be called repeatedly in one
        // test. X delivers input in order, hence a counted click means that the earlier input has
        // passed through the window. Without an onClick that raises markerClicks the wait runs out
        // after 5 s and the result is false.
        const auto before = markerClicks;
        auto args = DesktopWindow::at (marker, 10, 10);
        args.addArray ({ "click", "1" });
        return xdotool (args) && test::pumpUntil ([&] { return markerClicks > before; }, 5000);
    }

    // Members are destroyed in reverse order: marker and slider go first, then the window they sit
    // in, and the fixture with the processor that the slider is attached to goes last. Keep this
    // order when adding a widget.
    test::WidgetProcessorFixture f;
    DesktopWindow window;
    QuSlider slider { "knob" };
    juce::TextButton marker;
    // Raised by the onClick handler that the test installs; the constructor leaves the marker
    // without one, so a new test has to set it before it calls sync().
    int markerClicks = 0;
};

// Drags the slider in one held gesture, then looks at the undo manager: one undo has to take back
// the whole drag, whatever number of values the moves produced.
TEST (RealInput, SliderDragIsOneUndoStep)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    SliderWindow w;
    w.marker.onClick = [&] { ++w.markerClicks; };
    ASSERT_TRUE (w.window.show());

    auto& undo = *w.f.mc.getControlUndoManager();
    // Emptied so that canUndo() below speaks for the drag alone and not for anything recorded
    // during the setup.
    undo.clearUndoHistory();

    auto args = DesktopWindow::at (w.slider, 40, 15);
    args.addArray ({ "mousedown", "1" });
    // Four moves with the button held give several value changes inside one gesture. The last
    // position, 150 of 200 pixels, is the 0.75 expected below; the tolerance of 0.05 allows for
    // the slider's margins at its ends.
    for (int x : { 60, 90, 120, 150 })
        args.addArray (DesktopWindow::at (w.slider, x, 15));
    args.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (args));
    ASSERT_TRUE (w.sync());

    const auto dragged = w.f.processor->getAttribute (0);
    EXPECT_NEAR (dragged, 0.75f, 0.05f);
    EXPECT_TRUE (undo.canUndo());

    // With one step per move, a single undo would end at an intermediate value such as 120 / 200 =
    // 0.6 and canUndo() would still be true. Both checks together rule that out.
    undo.undo();
    EXPECT_NEAR (w.f.processor->getAttribute (0), 0.2f, 0.05f); // back to the value before the drag
    EXPECT_FALSE (undo.canUndo());
}

TEST (RealInput, DoubleClickResetsAltClickDoesNot)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    SliderWindow w;
    w.marker.onClick = [&] { ++w.markerClicks; };
    ASSERT_TRUE (w.window.show());

    // Position 180 lies near 0.9, far from the default 0.25, so a click that merely moved the
    // slider cannot be mistaken for a reset. The 60 ms between the two clicks is short enough for
    // them to count as a double click.
    auto args = DesktopWindow::at (w.slider, 180, 15);
    args.addArray ({ "click", "--repeat", "2", "--delay", "60", "1" });
    ASSERT_TRUE (xdotool (args));
    ASSERT_TRUE (w.sync());
    EXPECT_NEAR (w.slider.getValue(), 0.25, 1.0e-6); // the attribute's default

    // Starts the second half from a value that neither a reset (0.25) nor a jump to the pointer at
    // x = 60 (about 0.3) would give, so an unchanged 0.9 excludes both.
    w.slider.setValue (0.9, juce::sendNotificationSync);
    args = DesktopWindow::at (w.slider, 60, 15);
    // The modifier is pressed and let go within one command, so it is up again for the marker
    // click in sync() and for the tests that follow.
    args.addArray ({ "keydown", "alt", "click", "1", "keyup", "alt" });
    ASSERT_TRUE (xdotool (args));
    ASSERT_TRUE (w.sync());
    EXPECT_NEAR (w.slider.getValue(), 0.9, 1.0e-6); // fine tune: the press is the slider's own, no reset
}

TEST (RealInput, ShiftClickOpensTheTextBoxAndTypedTextIsApplied)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    SliderWindow w;
    w.marker.onClick = [&] { ++w.markerClicks; };
    ASSERT_TRUE (w.window.show());

    auto args = DesktopWindow::at (w.slider, 100, 15);
    args.addArray ({ "keydown", "shift", "click", "1", "keyup", "shift" });
    ASSERT_TRUE (xdotool (args));
    // Existence of the editor is not enough: keys go to the component with the keyboard focus, so
    // characters typed before the editor has it would be lost.
    ASSERT_TRUE (test::pumpUntil ([&] { return w.slider.getTextEditor() != nullptr && w.slider.getTextEditor()->hasKeyboardFocus (false); }, 5000));

    // The delay spaces the characters 40 ms apart. Return goes in its own command after them, when
    // the whole text has been sent, and that is what commits the value.
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "0.6" }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    // The processor's attribute is polled, not the slider's value, so this covers the whole way
    // from the typed text to the attached parameter.
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (w.f.processor->getAttribute (0) - 0.6f) < 1.0e-5f; }, 5000));
    EXPECT_EQ (w.slider.getTextEditor(), nullptr);
}

// A test for something that must not happen: it sends the right clicks, waits with sync() until
// they have been handled, and only then looks at the state. The left click at the end shows that
// the same spot does react.
TEST (RealInput, RightClicksNeitherToggleNorOpen)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    SliderWindow w;
    w.marker.onClick = [&] { ++w.markerClicks; };

    // Both widgets are declared after w, so they are destroyed before the window that shows them.
    // They stand at y = 80, below the slider, which ends at y = 70, and within the window's height
    // of 120.
    QuToggleButton toggle ("toggle");
    toggle.setBounds (50, 80, 60, 28);
    w.window.root.addAndMakeVisible (toggle);
    QuComboBox box ("box");
    // The second argument is the ID of the first item, so "A" gets 1 and "B" gets 2; JUCE keeps 0
    // for "nothing selected".
    box.addItemList ({ "A", "B" }, 1);
    box.setBounds (130, 80, 80, 28);
    w.window.root.addAndMakeVisible (box);
    ASSERT_TRUE (w.window.show());

    auto args = DesktopWindow::at (toggle, 20, 14);
    args.addArray ({ "click", "3" });
    args.addArray (DesktopWindow::at (box, 20, 14));
    args.addArray ({ "click", "3" });
    ASSERT_TRUE (xdotool (args));
    // Needed before the negative checks: without it they could pass simply because the clicks had
    // not been handled yet.
    ASSERT_TRUE (w.sync());

    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_FALSE (box.isPopupActive());

    // a left click does toggle: the right clicks really arrived and were ignored
    args = DesktopWindow::at (toggle, 20, 14);
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (args));
    EXPECT_TRUE (test::pumpUntil ([&] { return toggle.getToggleState(); }, 5000));
}

// Checks the blocking form of the popup menu: the call returns the ID of the picked item, or fails
// the comparison if the keys pick another one.
TEST (RealInput, SynchronousMenuAnsweredByKeys)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    DesktopWindow window (200, 100);
    juce::Component target;
    target.setBounds (20, 20, 100, 30);
    window.root.addAndMakeVisible (target);
    ASSERT_TRUE (window.show());

    // Declared before the menu, which keeps a pointer to it, so that it is destroyed after the
    // menu.
    PopupLookAndFeel laf;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&laf);
    menu.addItem (1, "One");
    menu.addItem (2, "Two");
    menu.addItem (3, "Three");

    // The call below does not return until the menu is answered, so the object that sends the keys
    // has to exist before it. The first "Down" highlights "One", the second "Two", and Return
    // picks it: ID 2.
    test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });
    EXPECT_EQ (showPopupMenuAtComponent (menu, &target, true), 2);
}

// One left and one right click go to a panel at the "Context Menu" level. Exactly one event may
// arrive, and it has to describe the item picked in the menu that the right click opened.
TEST (RealInput, ContextMenuOfAPanelDeliversTheChosenItem)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    // Keeps the event objects in the order they arrive, so the test can check their number as well
    // as their contents. File drops play no part here and are dropped.
    struct Recorder : public MouseCallbackComponent::Listener
    {
        void mouseCallback (const juce::var& e) override { events.add (e); }
        void fileDropCallback (const juce::var&) override {}
        juce::Array<juce::var> events;
    };

    DesktopWindow window (200, 120);
    MouseCallbackComponent panel;
    panel.setBounds (20, 20, 120, 60);
    window.root.addAndMakeVisible (panel);
    Recorder r;
    panel.addMouseCallbackListener (&r);
    panel.setCallbackLevel ("Context Menu");
    panel.setPopupMenuItems ({ "A", "B" });
    panel.setPopupMenuAlignment (true); // at the panel, away from the pointer
    ASSERT_TRUE (window.show());

    // a left press delivers nothing at this level; the right press opens the menu
    test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });
    auto args = DesktopWindow::at (panel, 30, 30);
    // The final move takes the pointer to screen (5, 5), outside the window, so that the pointer
    // doesn't change the highlighted item while the arrow keys walk through the menu.
    args.addArray ({ "click", "1", "click", "3", "mousemove", "5", "5" });
    ASSERT_TRUE (xdotool (args));

    ASSERT_TRUE (test::pumpUntil ([&] { return r.events.size() > 0; }, 60000));
    // Two clicks were sent, so a size of one also shows that the left click delivered nothing.
    ASSERT_EQ (r.events.size(), 1);
    // The result counts from 1: two "Down" keys reach the second item, which gives 2 and the text
    // "B".
    EXPECT_EQ ((int) r.events[0]["result"], 2);
    EXPECT_EQ (r.events[0]["itemText"].toString(), "B");
    EXPECT_TRUE ((bool) r.events[0]["rightClick"]);
}

/** A script interface in a desktop window: a button "B" whose broadcaster attached a context
    menu of three items (right button) and records each chosen index. */
struct BroadcasterMenuWindow
{
    // Compiles the script first and builds the content component afterwards, so that the button
    // exists when its widget is made. The checks are EXPECT because gtest's ASSERT returns from
    // the function and cannot stand in a constructor; a failure here is reported and the test runs
    // on.
    BroadcasterMenuWindow() : window (300, 160)
    {
        processor = std::make_unique<script_processor_test::InterfaceProcessor> (&mc);
        // The menu function is asked by state: for "text" it answers "t" + i, for "enabled" true,
        // and for other states false. The listener records the chosen index under the ID of the
        // component, which is why choices() looks for hits named "B".
        EXPECT_TRUE (processor->parseSnippetsFromString (script_processor_test::makeScript (
            "const var B = Content.addButton(\"B\", 20, 20);\n"
            "const var bc = Engine.createBroadcaster([\"component\", \"index\"]);\n"
            "bc.attachToContextMenu(\"B\", function(state, i) { return state == \"text\" ? \"t\" + i : state == \"enabled\"; },\n"
            "                       [\"A\", \"B\", \"C {DYNAMIC}\"], \"menu\", false);\n"
            "bc.addListener(\"\", \"chosen\", function(c, i) { Test.hit(c.getId(), i); });\n")));
        EXPECT_TRUE (script_processor_test::compileAndWait (*processor).r.wasOk());

        content = std::make_unique<ScriptContentComponent> (processor.get());
        content->setBounds (0, 0, 300, 160);
        window.root.addAndMakeVisible (*content);
        marker.setBounds (260, 120, 20, 20);
        window.root.addAndMakeVisible (marker);
    }

    // The content was built on the processor's pointer, so it goes first. mc is the first member
    // and so outlives both of them.
    ~BroadcasterMenuWindow()
    {
        content.reset();
        processor.reset();
    }

    // Dereferences the widget without a check, so the test first asserts that getWidgetFor ("B")
    // is not null.
    juce::Component& button() { return *content->getWidgetFor ("B"); }
    juce::Array<script_processor_test::InterfaceProcessor::Hit> choices() const { return processor->hitsNamed ("B"); }

    MainController mc;
    DesktopWindow window;
    std::unique_ptr<script_processor_test::InterfaceProcessor> processor;
    std::unique_ptr<ScriptContentComponent> content;
    juce::TextButton marker;
};

// First picks an item with the plain right button and checks its index, then repeats the click
// with Shift held and shows that neither a menu nor a second choice comes of it.
TEST (RealInput, ABroadcastersContextMenuSendsTheComponentAndTheChosenIndex)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    BroadcasterMenuWindow w;
    ASSERT_NE (w.content->getWidgetFor ("B"), nullptr);
    ASSERT_TRUE (w.window.show());

    // The third item is index 2. The menu opens at the pointer, which may highlight the first
    // item or none before the keys move the pointer off it: "Up" lands on the last item
    // either way.
    {
        // The keys object lives in this inner block, so it is gone before the second half, in
        // which no menu is expected.
        test::KeysWhenAMenuOpens keys ({ "Up", "Return" });
        auto args = DesktopWindow::at (w.button(), 10, 10);
        args.addArray ({ "click", "3" });
        ASSERT_TRUE (xdotool (args));
        ASSERT_TRUE (test::pumpUntil ([&] { return w.choices().size() == 1; }, 60000));
        // The broadcaster's index counts from 0, unlike the menu results that count from 1: of the
        // items at 0, 1 and 2, the last one gives 2.
        EXPECT_EQ ((int) w.choices()[0].value, 2);
    }

    // Shift with the right button is not the popup button: no menu opens, so a click on the
    // marker after the menu's delay reaches the marker (a menu would have taken it).
    int markerClicks = 0;
    w.marker.onClick = [&] { ++markerClicks; };
    auto args = DesktopWindow::at (w.button(), 10, 10);
    args.addArray ({ "keydown", "shift", "click", "3", "keyup", "shift", "sleep", "0.4" });
    args.addArray (DesktopWindow::at (w.marker, 5, 5));
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (args));
    ASSERT_TRUE (test::pumpUntil ([&] { return markerClicks == 1; }, 30000));
    // An open popup menu would be modal, so a count of zero confirms from another side what the
    // marker click has shown. The choices stay at the one from the first half.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (w.choices().size(), 1);
}

/** A message shown over the dark backdrop of a modal base window on the desktop. */
struct MessageOverBackdropWindow
{
    struct Host : public juce::Component,
                  public ModalBaseWindow
    {
    };

    struct Dialog : public juce::Component,
                    public QuasiModalComponent
    {
        // The backdrop options are set here because they have to stand before
        // showOnModalBaseWindow() is called. The dialog takes its size from the finished message,
        // so the message has to be constructed first, which the initialiser list ensures.
        Dialog (juce::LookAndFeel& laf, bool allowClose, std::atomic<bool>& deletedFlag)
            : message (3, laf, "The sample **Piano C3** was not found."), deleted (deletedFlag)
        {
            useDarkBackdrop = true;
            closeOnBackdropClick = allowClose;
            addAndMakeVisible (message);
            setSize (message.getWidth(), message.getHeight());
        }

        // Tells the test through the outside flag that the dialog has gone. The flag is a
        // reference to a member of the window struct because nothing can be read from the dialog
        // itself after this point.
        ~Dialog() override { deleted.store (true); }

        MessageWithIcon message;
        std::atomic<bool>& deleted;
    };

    explicit MessageOverBackdropWindow (bool allowClose) : window (600, 400)
    {
        host.setBounds (0, 0, 600, 400);
        window.root.addAndMakeVisible (host);
        dialog = new Dialog (laf, allowClose, deleted);
        // The dialog is created with new and nothing in this struct deletes it; it goes away when
        // it is closed. The dialog pointer may therefore be used only as long as deleted is still
        // false.
        dialog->showOnModalBaseWindow (&host);
    }

    AlertWindowLookAndFeel laf;
    DesktopWindow window;
    Host host;
    Dialog* dialog = nullptr;
    std::atomic<bool> deleted { false };
};

// Runs the same two clicks against a dialog that allows closing and one that does not, with a
// fresh window for each turn so that no state carries over.
TEST (RealInput, AClickOnTheBackdropClosesTheMessageOnlyWhenItAllowsIt)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    for (const bool allowClose : { false, true })
    {
        MessageOverBackdropWindow w (allowClose);
        ASSERT_TRUE (w.window.show());

        // What is on the screen: the backdrop around the message, its icon and its text.
        const auto shot = w.window.root.createComponentSnapshot (w.window.root.getLocalBounds());
        const auto at = w.dialog->getPosition();
        EXPECT_EQ (shot.getPixelAt (5, 5).getARGB(), juce::Colour (0xaa161616).getARGB()) << allowClose;
        // The backdrop alone has alpha 0xaa, which is below 0xc0, so a pixel above that limit at
        // the icon's place means something was painted there on top of the backdrop.
        EXPECT_GT (shot.getPixelAt (at.x + MessageWithIcon::iconWidth / 2, at.y + MessageWithIcon::iconHeight / 2 + 10).getAlpha(), 0xc0);

        bool text = false;

        // Searches the strip right of the icon, 20 pixels high, for one bright pixel and stops at
        // the first. The backdrop's 0x16 grey is far below a brightness of 0.5, so only light
        // content such as the text can pass.
        for (int x = at.x + MessageWithIcon::iconWidth; x < at.x + w.dialog->getWidth() && ! text; ++x)
            for (int y = at.y; y < at.y + 20 && ! text; ++y)
                text = shot.getPixelAt (x, y).getPerceivedBrightness() > 0.5f;

        EXPECT_TRUE (text) << "the message's first line beside the icon";

        // A click inside the message never closes it; one on the backdrop does when allowed.
        auto inside = DesktopWindow::at (*w.dialog, w.dialog->getWidth() / 2, w.dialog->getHeight() / 2);
        inside.addArray ({ "click", "1" });
        // Both commands are built before either click is sent, as the dialog may be deleted once
        // the second one is handled and its position could no longer be read.
        auto outside = DesktopWindow::at (w.window.root, 20, 20);
        outside.addArray ({ "click", "1" });
        ASSERT_TRUE (xdotool (inside));
        ASSERT_TRUE (xdotool (outside));

        if (allowClose)
        {
            // From here on w.dialog points to a deleted object. The test goes through the flag and
            // the host, which must show no modal component and hold no backdrop any more.
            ASSERT_TRUE (test::pumpUntil ([&] { return w.deleted.load(); }, 10000));
            EXPECT_FALSE (w.host.isShowingModalComponent());
            EXPECT_EQ (w.host.getBackdrop(), nullptr);
        }
        else
        {
            // A click on a marker after the backdrop's: every event before it has been handled.
            juce::TextButton marker;
            int clicks = 0;
            marker.onClick = [&] { ++clicks; };
            marker.setBounds (0, 380, 20, 20);
            // Added to root after the host, so it lies in front of the backdrop and receives its
            // click although a dialog is showing. At y = 380 it is also clear of the message.
            w.window.root.addAndMakeVisible (marker);
            auto args = DesktopWindow::at (marker, 10, 10);
            args.addArray ({ "click", "1" });
            ASSERT_TRUE (xdotool (args));
            ASSERT_TRUE (test::pumpUntil ([&] { return clicks == 1; }, 10000));
            // The click in the middle of the message came before the one on the backdrop, so an
            // unset flag covers both: neither has closed the dialog.
            EXPECT_FALSE (w.deleted.load());
            EXPECT_TRUE (w.host.isShowingModalComponent());
        }
    }
}


/** A script interface of 400 x 200 in a desktop window. */
struct ScriptWindow
{
    // The window and the content have the same size and the content starts at (0, 0), so positions
    // set in the script are positions in the window too. Setup failures are reported with EXPECT,
    // since a constructor cannot use ASSERT; a test whose script fails to compile runs on and
    // stops at a later check.
    explicit ScriptWindow (const juce::String& onInit, int width = 400, int height = 200) : window (width, height)
    {
        processor = std::make_unique<script_processor_test::InterfaceProcessor> (&mc);
        EXPECT_TRUE (processor->parseSnippetsFromString (script_processor_test::makeScript (onInit)));
        EXPECT_TRUE (script_processor_test::compileAndWait (*processor).r.wasOk());
        content = std::make_unique<ScriptContentComponent> (processor.get());
        content->setBounds (0, 0, width, height);
        window.root.addAndMakeVisible (*content);
    }

    // Same order as in BroadcasterMenuWindow: the content that was built on the processor goes
    // before it.
    ~ScriptWindow()
    {
        content.reset();
        processor.reset();
    }

    // Runs code on the script thread and pumps messages until the condition holds, for at most 10
    // s. The condition is what tells that the effect has arrived; a false result means it did not
    // within that time.
    bool run (const juce::String& code, const std::function<bool()>& condition)
    {
        script_processor_test::runOnScriptThreadOf (*processor, mc, code);
        return test::pumpUntil (condition, 10000);
    }

    // Returns the hits recorded so far as an array by value, so a waiting condition has to call it
    // afresh on each turn to see new ones.
    juce::Array<script_processor_test::InterfaceProcessor::Hit> hits (const char* name) const { return processor->hitsNamed (name); }

    MainController mc;
    DesktopWindow window;
    std::unique_ptr<script_processor_test::InterfaceProcessor> processor;
    std::unique_ptr<ScriptContentComponent> content;
};

// Moves a child panel far past its allowed area and checks three things: where its widget stops,
// whether the script's x property follows, and whether a sibling stays where it was.
TEST (RealInput, AChildPanelIsDraggedInsideItsBounds)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    // The child is 40 x 40 at (20, 30) and may move within [0, 0, 200, 150]. The parent is 300
    // wide, so the limit reached comes from the dragging bounds and not from the parent's edge.
    ScriptWindow w ("const var P = Content.addPanel(\"P\", 10, 10);\n"
                    "P.set(\"width\", 300); P.set(\"height\", 150);\n"
                    "const var c1 = P.addChildPanel();\n"
                    "c1.set(\"x\", 20); c1.set(\"y\", 30); c1.set(\"width\", 40); c1.set(\"height\", 40);\n"
                    "c1.set(\"allowDragging\", 1);\n"
                    "c1.setDraggingBounds([0, 0, 200, 150]);\n"
                    "c1.setMouseCallback(function(e) {});\n"
                    "const var c2 = P.addChildPanel();\n");
    ASSERT_TRUE (w.window.show());

    auto* parentWidget = w.content->getWidgetFor ("P");
    ASSERT_NE (parentWidget, nullptr);
    BorderPanel* child = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        // The child panels have no name to look for, so the position tells them apart: c1 stands
        // at x = 20 while c2 was given no position and stays at 0. This works only before the
        // drag. The widgets may appear later than the parent, hence the waiting.
        for (auto* c : parentWidget->getChildren())
            if (auto* bp = dynamic_cast<BorderPanel*> (c); bp != nullptr && bp->getX() == 20)
                child = bp;

        return child != nullptr;
    }));

    auto args = DesktopWindow::at (*child, 20, 20);
    args.addArray ({ "mousedown", "1" });
    // The outcome is kept in a variable instead of asserted, because an ASSERT here would leave
    // the test with the mouse button still down.
    const bool pressed = xdotool (args);
    bool moved = pressed;

    // The press was at the child's centre, which is (40, 50) in the parent, so dx is the distance
    // dragged. 30 and 100 stay within bounds with x at 50 and 120; 200 and 400 would give 220 and
    // 420 and have to be held back.
    for (int dx : { 30, 100, 200, 400 })
        moved = moved && xdotool (DesktopWindow::at (*parentWidget, 40 + dx, 50));

    // Released in any case, for the tests after this one.
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (pressed && moved);

    // Held to the dragging bounds: x at most 200 - 40; the child's own x follows.
    ASSERT_TRUE (test::pumpUntil ([&] { return child->getX() == 160; }, 10000)) << child->getBounds().toString();
    // The moves kept the pointer at the height of the press, so y has to stay at 30.
    EXPECT_EQ (child->getY(), 30);
    auto* panel = dynamic_cast<ScriptPanel*> (w.processor->getScriptingContent()->getComponentWithName ("P"));
    // The script object is checked apart from the widget and polled on its own, as its property
    // need not change at the same moment.
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) panel->getChildPanel (0)->getPropertyValue ("x") == 160; }, 10000));
    EXPECT_EQ ((int) panel->getChildPanel (1)->getPropertyValue ("x"), 0) << "the other child stays";
}

// Opens the input from the script, types into it and checks that the callback gets [true, "abc"]:
// the flag for an input confirmed with Return and the text.
TEST (RealInput, TheScriptsTextInputTakesTypedTextAndReturn)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    ScriptWindow w ("const var K = Content.addKnob(\"K\", 100, 50);\n");
    ASSERT_TRUE (w.window.show());

    juce::TextEditor* editor = nullptr;
    ASSERT_TRUE (w.run ("Content.showModalTextInput({\"width\": 200, \"height\": 24, \"x\": 10, \"y\": 100},"
                        " function(ok, text) { Test.hit(\"typed\", [ok, text]); });", [&]
    {
        // The editor is a direct child of the content and is recognised by its type, as it has no
        // ID in the script. The pointer found here is used until Return is sent and not after
        // that.
        for (auto* c : w.content->getChildren())
            if (auto* e = dynamic_cast<juce::TextEditor*> (c))
                editor = e;

        return editor != nullptr && editor->isShowing();
    }));

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 100, 200, 24));

    // Without a window manager the window gets the keys once it has the X focus.
    const auto window = juce::String ((juce::pointer_sized_uint) w.window.root.getPeer()->getNativeHandle());
    auto args = DesktopWindow::at (*editor, 20, 12);
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (args));
    ASSERT_TRUE (xdotool ({ "windowfocus", "--sync", window }));
    // Two kinds of focus are involved: the click picks the editor inside the JUCE window and
    // windowfocus gives the window the X focus. The keys arrive only when both are in place.
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }, 10000));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "abc" }));
    // The full text is awaited before Return is sent, so the callback cannot be given a partly
    // typed word.
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->getText() == "abc"; }, 10000)) << editor->getText();
    ASSERT_TRUE (xdotool ({ "key", "Return" }));

    ASSERT_TRUE (test::pumpUntil ([&] { return w.hits ("typed").size() == 1; }, 10000));
    const auto result = w.hits ("typed")[0].value;
    EXPECT_TRUE ((bool) result[0]);
    EXPECT_EQ (result[1].toString(), "abc");
}

// Follows one drag from start to drop: the image it makes, the target it finds, how often it
// repaints and asks, and the one callback at the end. The counters are read as differences, so the
// order of the steps matters.
TEST (RealInput, AnInternalDragFromOnePanelOntoAnotherReportsTheTarget)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    // B (250 to 330) lies wholly within Under (240 to 360) and is added after it, so over B the
    // pointer is over both. The started flag lets just the first drag event of a gesture start the
    // internal drag; the mouse release arms it again.
    ScriptWindow w ("const var A = Content.addPanel(\"A\", 20, 20);\n"
                    "A.set(\"width\", 80); A.set(\"height\", 80);\n"
                    "A.set(\"allowCallbacks\", \"Clicks, Hover & Dragging\");\n"
                    "const var Under = Content.addPanel(\"Under\", 240, 10);\n"
                    "Under.set(\"width\", 120); Under.set(\"height\", 120);\n"
                    "const var B = Content.addPanel(\"B\", 250, 20);\n"
                    "B.set(\"width\", 80); B.set(\"height\", 80);\n"
                    "reg started = false;\n"
                    "A.setMouseCallback(function(e)\n"
                    "{\n"
                    "    if (e.drag && !started)\n"
                    "    {\n"
                    "        started = true;\n"
                    "        this.startInternalDrag({\n"
                    "            \"area\": [0, 0, 40, 30],\n"
                    "            \"paintRoutine\": function(g, state) { g.fillAll(0xFFFFFF00); Test.hit(\"painted\", state.target); },\n"
                    "            \"isValid\": function(target) { Test.hit(\"asked\", target); return target == \"B\"; },\n"
                    "            \"dragCallback\": function(valid, target) { Test.hit(\"dropped\", [valid, target]); }\n"
                    "        });\n"
                    "    }\n"
                    "    if (e.mouseUp)\n"
                    "        started = false;\n"
                    "});\n");
    ASSERT_TRUE (w.window.show());

    auto& a = *w.content->getWidgetFor ("A");
    auto& b = *w.content->getWidgetFor ("B");

    // A test that stops half-way still lets the button go, for the tests after it.
    struct ButtonRelease
    {
        ~ButtonRelease() { if (! released) xdotool ({ "mouseup", "1" }); }
        bool released = false;
    } button;

    auto args = DesktopWindow::at (a, 40, 40);
    args.addArray ({ "mousedown", "1" });
    ASSERT_TRUE (xdotool (args));
    // Small moves that stay within A, which is 80 wide: they turn the press into a drag without
    // leaving the source panel.
    ASSERT_TRUE (xdotool (DesktopWindow::at (a, 50, 40)));
    ASSERT_TRUE (xdotool (DesktopWindow::at (a, 60, 40)));

    ASSERT_TRUE (test::pumpUntil ([&]
    {
        auto* info = w.content->getCurrentDragInfo();
        return info != nullptr && info->hasStarted();
    }, 10000)) << "the drag starts inside the mouse gesture";

    // Points to an object that the content holds for the length of the drag. After the drop
    // getCurrentDragInfo() gives null, so info is not used once the button has been released.
    auto* info = w.content->getCurrentDragInfo();
    double scale = 0.0;
    auto image = info->createDragImage (scale);
    EXPECT_EQ (scale, 1.0);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (40, 30)) << "the area's size";

    // Under a transform of the source widget the image has the area's size times its scale.
    a.setTransform (juce::AffineTransform::scale (1.5f));
    image = info->createDragImage (scale);
    EXPECT_EQ (scale, 1.5);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (60, 45));
    a.setTransform ({});

    // The drag starts over the source; one move onto B (over the larger panel made before it)
    // makes B the target, repaints the old and the new target once each and asks once.
    // (the hit test runs on the moves of the running drag)
    ASSERT_TRUE (xdotool (DesktopWindow::at (a, 65, 40)));
    ASSERT_TRUE (test::pumpUntil ([&] { return info->getScriptPart().getTarget() == "A"; }, 10000)) << info->getScriptPart().getTarget();
    auto* content = w.processor->getScriptingContent();
    // Reads the running count of repaint requests of a script component. The starting values are
    // taken once the target has settled on A, so the differences below belong to the change from A
    // to B alone.
    auto repaints = [content] (const char* name) { return content->getComponentWithName (name)->numRepaintRequests.load(); };
    const auto repaintsA = repaints ("A"), repaintsB = repaints ("B"), repaintsUnder = repaints ("Under");
    const auto checksBefore = info->getNumValidityChecks();

    ASSERT_TRUE (xdotool (DesktopWindow::at (b, 40, 40)));
    // The first question was for A when the drag began over it, the second is for B. Both the
    // count and the target are awaited, so the exact comparisons below are made after the change
    // is complete.
    ASSERT_TRUE (test::pumpUntil ([&] { return w.hits ("asked").size() >= 2 && info->getScriptPart().getTarget() == "B"; }, 10000))
        << "asked " << w.hits ("asked").size() << ", target " << info->getScriptPart().getTarget();
    EXPECT_EQ (info->getNumValidityChecks() - checksBefore, 1);
    EXPECT_EQ (repaints ("A") - repaintsA, 1);
    EXPECT_EQ (repaints ("B") - repaintsB, 1);
    EXPECT_EQ (repaints ("Under") - repaintsUnder, 0) << "the last wrapper under the mouse is the target";
    EXPECT_EQ (w.hits ("asked").getLast().value.toString(), "B");
    // Kept to compare with the count after the drop: the next move, from (40, 40) to (45, 45),
    // stays inside B and must not ask again.
    const auto asked = w.hits ("asked").size();

    ASSERT_TRUE (xdotool (DesktopWindow::at (b, 45, 45)));
    // Set before the command goes out, as this line now does the release itself and the destructor
    // must not send another one.
    button.released = true;
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));

    ASSERT_TRUE (test::pumpUntil ([&] { return w.hits ("dropped").size() >= 1; }, 10000));
    // One [valid, target] pair is expected: true from isValid, which accepts just "B", and the
    // name of the panel under the pointer at the release.
    const auto dropped = w.hits ("dropped");
    ASSERT_EQ (dropped.size(), 1) << "the drag callback runs once";
    EXPECT_TRUE ((bool) dropped[0].value[0]);
    EXPECT_EQ (dropped[0].value[1].toString(), "B");
    EXPECT_EQ (w.hits ("asked").size(), asked) << "staying on the target asks no more";
    EXPECT_EQ (w.content->getCurrentDragInfo(), nullptr);
    EXPECT_GE (w.hits ("painted").size(), 1);
}

// Puts a list and a table side by side in one interface, so that it can also check that keys go to
// the one clicked last and not to both.
TEST (RealInput, ScriptViewportListsAndTablesTakeClicksAndKeys)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    ScriptWindow w ("const var L = Content.addViewport(\"L\", 0, 0);\n"
                    "L.set(\"useList\", true); L.set(\"height\", 150);\n"
                    "L.set(\"items\", \"a\\nb\\nc\\nd\\ne\");\n"
                    "inline function onL(c, v) { Test.hit(\"list\", v); }\n"
                    "L.setControlCallback(onL);\n"
                    "const var T = Content.addViewport(\"T\", 200, 0);\n"
                    "T.set(\"height\", 150); T.set(\"bgColour\", 0xFF000000);\n"
                    "T.setTableMode({\"ProcessSpaceKey\": true});\n"
                    "T.setTableColumns([{\"ID\": \"name\", \"Width\": 100}, {\"ID\": \"v\", \"Width\": 90}]);\n"
                    "var rows = []; for (i = 0; i < 6; i++) rows.push({\"name\": \"r\" + i, \"v\": i});\n"
                    "T.setTableRowData(rows);\n"
                    "T.setTableCallback(function(e) { Test.hit(\"table\", e.Type + \" \" + e.rowIndex); });\n");
    ASSERT_TRUE (w.window.show());

    auto* list = dynamic_cast<juce::ListBox*> (w.content->getWidgetFor ("L"));
    auto* table = dynamic_cast<juce::TableListBox*> (w.content->getWidgetFor ("T"));
    ASSERT_NE (list, nullptr);
    ASSERT_NE (table, nullptr);
    // The rows are awaited because the positions read below depend on them: the table has to hold
    // all six before row 4 can be located.
    ASSERT_TRUE (test::pumpUntil ([&] { return list->isShowing() && table->isShowing() && table->getNumRows() == 6; }));

    // The third list row: value 2 and one callback; Return sends it again.
    const auto third = list->getRowPosition (2, true).getCentre();
    auto args = DesktopWindow::at (*list, third.x, third.y);
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (args));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.hits ("list").size() == 1; }, 10000));
    EXPECT_EQ ((int) w.hits ("list")[0].value, 2);
    EXPECT_EQ (w.processor->getScriptingContent()->getComponentWithName ("L")->getValue(), juce::var (2));

    // Goes to the list because the click before gave it the keyboard focus. The same value arrives
    // as a second callback, so a repeated choice is not swallowed as unchanged.
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.hits ("list").size() == 2; }, 10000));
    EXPECT_EQ ((int) w.hits ("list")[1].value, 2);

    // A table row: Selection, then Click; then the Space and Return keys for that row.
    auto tableEvents = [&]
    {
        juce::StringArray texts;
        for (auto& h : w.hits ("table"))
            texts.add (h.value.toString());
        return texts;
    };

    // Events may already have been recorded before the click, so the checks count from here
    // instead of from 0.
    const auto before = tableEvents().size();
    // JUCE numbers table columns by ID starting at 1 and rows starting at 0, so this is the "name"
    // cell of the fifth row.
    const auto cell = table->getCellPosition (1, 4, true).getCentre();
    args = DesktopWindow::at (*table, cell.x, cell.y);
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (args));
    ASSERT_TRUE (test::pumpUntil ([&] { return tableEvents().size() >= before + 2; }, 10000));
    EXPECT_EQ (tableEvents()[before], "Selection 4");
    EXPECT_EQ (tableEvents()[before + 1], "Click 4");

    ASSERT_TRUE (xdotool ({ "key", "space" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return tableEvents().size() >= before + 3; }, 10000));
    EXPECT_EQ (tableEvents()[before + 2], "SpaceKey 4");

    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return tableEvents().size() >= before + 4; }, 10000));
    EXPECT_EQ (tableEvents()[before + 3], "ReturnKey 4");
    // The list had two hits before the table was clicked. Had it kept the focus, Space or Return
    // would have raised that number.
    EXPECT_EQ (w.hits ("list").size(), 2) << "the list heard none of the table's keys";

    // On screen: the table's even rows striped over its black background, the clicked row
    // with the selection overlay on top, the list's rows of text.
    table->repaint();
    const auto origin = table->getScreenPosition();
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        // A fresh grab on each turn, since the window may still be repainting. Validity is tested
        // ahead of the levels, so no pixel of a failed grab is read.
        shot = test::grabScreen ({ origin.x, origin.y, table->getWidth(), table->getHeight() });
        // Compares one channel at x = 150, in the second column. Row 3 is odd and shows the bare
        // black (0), row 2 is even and has the stripe (about 7), and row 4 has the stripe and the
        // selection on top (about 19).
        auto level = [&] (int row) { return (int) shot.getPixelAt (150, table->getRowPosition (row, true).getCentreY()).getRed(); };
        return shot.isValid() && std::abs (level (2) - 7) <= 1 && level (3) == 0 && std::abs (level (4) - 19) <= 2;
    }, 10000));
}


// Works the three kinds of cell widgets in turn. After each, it checks the event sent to the
// script's callback and the value kept in the table's data, so the widget and the model are seen
// to agree.
TEST (RealInput, ScriptTableCellsTakeButtonPressesSliderDragsAndComboBoxPicks)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    ScriptWindow w ("const var T = Content.addViewport(\"T\", 0, 0);\n"
                    "T.set(\"width\", 400); T.set(\"height\", 200);\n"
                    "T.setTableMode({\"RowHeight\": 30});\n"
                    "T.setTableColumns([{\"ID\": \"on\", \"Type\": \"Button\", \"Text\": \"Go\", \"Width\": 80},\n"
                    "  {\"ID\": \"gain\", \"Type\": \"Slider\", \"Width\": 160, \"MinValue\": 0, \"MaxValue\": 100, \"StepSize\": 1},\n"
                    "  {\"ID\": \"pick\", \"Type\": \"ComboBox\", \"ValueMode\": \"Index\", \"items\": [\"A\", \"B\", \"C\"], \"Width\": 120}]);\n"
                    "T.setTableRowData([{\"on\": false, \"gain\": 0, \"pick\": 0}, {\"on\": false, \"gain\": 0, \"pick\": 0}]);\n"
                    "T.setTableCallback(function(e) { Test.hit(\"cell\", e); });\n");
    ASSERT_TRUE (w.window.show());

    auto* table = dynamic_cast<juce::TableListBox*> (w.content->getWidgetFor ("T"));
    ASSERT_NE (table, nullptr);
    // Column 3 in row 1 is the last cell of the last row, so once it has its component the table
    // has been filled and laid out.
    ASSERT_TRUE (test::pumpUntil ([&] { return table->isShowing() && table->getCellComponent (3, 1) != nullptr; }));
    // The two interfaces number cells differently: getCellComponent() takes a column ID from 1 and
    // then the row, while getCellValue() takes the row and then a column index from 0. The slider
    // of row 0 is thus (2, 0) in the table and (0, 1) in the model.
    auto model = dynamic_cast<ScriptedViewport*> (w.processor->getScriptingContent()->getComponentWithName ("T"))->getTableModel();

    auto events = [&]
    {
        juce::StringArray texts;
        for (auto& h : w.hits ("cell"))
        {
            const auto v = h.value["value"];
            // Booleans are spelled out because a juce::var holding one turns into "1" or "0",
            // which could not be told from a number. The texts read "Button 1 true": type, row,
            // value.
            texts.add (h.value["Type"].toString() + " " + h.value["rowIndex"].toString() + " "
                       + (v.isBool() ? juce::String ((bool) v ? "true" : "false") : v.toString()));
        }
        return texts;
    };

    // The momentary button of row 1: on while held, off on release.
    auto* button = table->getCellComponent (1, 1);
    auto args = DesktopWindow::at (*button, button->getWidth() / 2, button->getHeight() / 2);
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (args));
    // One click gives two events, since the button sends its state on the press and again on the
    // release; the value left in the model is the released one.
    ASSERT_TRUE (test::pumpUntil ([&] { return events().size() >= 2; }, 10000));
    EXPECT_EQ (events()[0], "Button 1 true");
    EXPECT_EQ (events()[1], "Button 1 false");
    EXPECT_FALSE ((bool) model->getCellValue (1, 0));

    // The slider of row 0 dragged from its left end to its right end: every step is sent, the
    // last one is 100 and the row object holds it.
    auto* slider = dynamic_cast<juce::Slider*> (table->getCellComponent (2, 0));
    ASSERT_NE (slider, nullptr);
    const int y = slider->getHeight() / 2;
    args = DesktopWindow::at (*slider, 2, y);
    args.addArray ({ "mousedown", "1" });
    // The last position is 20 pixels beyond the slider's right end, so the value is sure to reach
    // the maximum of 100 whatever margin the slider keeps for its thumb.
    for (int x : { 40, 80, 120, slider->getWidth() + 20 })
        args.addArray (DesktopWindow::at (*slider, x, y));
    args.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (args));
    // Two events are there from the button, so more than three means that the slider has sent at
    // least two. The last one is compared, as the number of steps in between depends on how the
    // moves arrive.
    ASSERT_TRUE (test::pumpUntil ([&] { return events().size() > 3 && events()[events().size() - 1] == "Slider 0 100.0"; }, 10000))
        << events().joinIntoString (", ");
    EXPECT_EQ (slider->getValue(), 100.0);
    EXPECT_EQ ((double) model->getCellValue (0, 1), 100.0);

    // The combo box of row 0: opened by a click, the next item picked with the keys; the
    // "Index" mode sends 1.
    auto* combo = dynamic_cast<juce::ComboBox*> (table->getCellComponent (3, 0));
    ASSERT_NE (combo, nullptr);
    const auto before = events().size();
    args = DesktopWindow::at (*combo, combo->getWidth() / 2, combo->getHeight() / 2);
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (args));
    // Waits for the menu first: keys sent before it is open would not go to it. The box shows item
    // 0, so one "Down" moves on to "B" at index 1.
    ASSERT_TRUE (test::pumpUntil ([&] { return combo->isPopupActive(); }, 10000));
    ASSERT_TRUE (xdotool ({ "key", "Down" }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return events().size() > before; }, 10000));
    // Read as type, row and value: the combo box of row 0 now has index 1. The first new event is
    // the one checked.
    EXPECT_EQ (events()[before], "ComboBox 0 1");
    EXPECT_EQ (combo->getText(), "B");
    EXPECT_EQ ((int) model->getCellValue (0, 2), 1);
    EXPECT_EQ ((int) model->getCellValue (1, 2), 0) << "the other row keeps its value";
}


// Loads a generated tone into the waveform, looks for its outline on the screen and then drags the
// left range handle a quarter of the width to the right.
TEST (RealInput, AScriptAudioWaveformsRangeHandleIsDraggedToANewRange)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    const test::ToneFile tone ("waveform-input");

    if (! tone.made)
        GTEST_SKIP() << "no sox";

    ScriptWindow w ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\n"
                    "W.set(\"width\", 400); W.set(\"height\", 120);\n"
                    "W.set(\"bgColour\", 0xFF000000); W.set(\"itemColour\", 0xFF00FF00); W.set(\"itemColour2\", 0xFF00FF00);\n");
    auto* waveform = dynamic_cast<ScriptAudioWaveform*> (w.processor->getScriptingContent()->getComponentWithName ("W"));
    ASSERT_NE (waveform, nullptr);

    // The string passed in is the file's full path, so the provider that turns it into samples has
    // to be in place before fromBase64String() is called.
    auto* buffer = waveform->getAudioBuffer();
    buffer->setProvider (new test::AbsoluteFileProvider());
    ASSERT_TRUE (buffer->fromBase64String (tone.wav.getFullPathName()));
    // The loop covers the full 44100 samples at first, so that moving the start of the range
    // forces the loop's start to follow.
    buffer->setLoopRange ({ 0, 44100 });
    ASSERT_TRUE (w.window.show());

    auto* display = dynamic_cast<MultiChannelAudioBufferDisplay*> (w.content->getWidgetFor ("W"));
    ASSERT_NE (display, nullptr);
    auto* area = display->getSampleArea (0);
    // The expected sample position assumes that the waveform has nearly the full 400 pixels of the
    // widget, so the layout is awaited before anything is measured.
    ASSERT_TRUE (test::pumpUntil ([&] { return display->isShowing() && area->getWidth() >= 398; }));

    // On screen: the sine's outline in green over black.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        const auto origin = display->getScreenPosition();
        const auto shot = test::grabScreen ({ origin.x, origin.y, 400, 120 });
        int columns = 0;

        // Samples the columns x = 20, 60, and so on up to 340, nine in all, and counts a column
        // once when it holds a clearly green pixel. A failed grab skips the loop, leaves the count
        // at 0 and leads to another try.
        for (int x = 20; x < 380 && shot.isValid(); x += 40)
            for (int y = 0; y < 120; ++y)
                if (shot.getPixelAt (x, y).getGreen() > 0x80 && shot.getPixelAt (x, y).getRed() < 0x40)
                {
                    ++columns;
                    break;
                }

        return columns == 9;
    }, 10000)) << "the waveform outline is on screen";

    // The left handle pressed and dragged a quarter to the right: the range starts there and
    // the loop stays inside it.
    auto& edge = area->getLeftEdge();
    const auto grab = edge.getLocalBounds().getCentre();
    auto args = DesktopWindow::at (edge, grab.x, grab.y);
    args.addArray ({ "mousedown", "1" });
    // The targets are given in the display's coordinates, starting from the handle's own position,
    // because they lie outside the small handle.
    for (int dx : { 20, 40, 60, 80, 100 })
        args.addArray (DesktopWindow::at (*display, edge.getX() + grab.x + dx, grab.y));
    args.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (args));

    // 100 of 400 pixels is a quarter, and a quarter of 44100 samples is 11025. One pixel is about
    // 110 samples, so the tolerance of 600 allows for some five pixels of margin and rounding.
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (waveform->getRangeStart() - 11025) < 600; }, 10000))
        << waveform->getRangeStart();
    EXPECT_EQ (waveform->getRangeEnd(), 44100);
    // The loop began at 0, which is now outside the range, so this holds only if the loop was cut
    // when the range changed.
    EXPECT_GE (buffer->getLoopRange().getStart(), waveform->getRangeStart());
    EXPECT_LE (buffer->getLoopRange().getEnd(), waveform->getRangeEnd());
}


/** A real click on a tab's button, then waits until that tab is selected. */
bool clickTab (FloatingTabComponent& tabs, int index)
{
    // An index without a button gives null and the function reports false without clicking. If the
    // tab is selected already, the wait ends without proving anything, so it should be called for
    // a tab other than the current one.
    auto* button = tabs.getTabbedButtonBar().getTabButton (index);

    if (button == nullptr)
        return false;

    auto args = DesktopWindow::at (*button, 10, button->getHeight() / 2);
    args.addArray ({ "click", "1" });
    return xdotool (args) && test::pumpUntil ([&] { return tabs.getCurrentTabIndex() == index; }, 10000);
}

// Goes through a whole interface with two tiles: the files on disk, the browser's columns and
// colours, three clicks down to a preset, the knob's new value, and a change of tab.
TEST (RealInput, AScriptInterfaceShowsAPresetBrowserTileOverThreeBanksAndLoadsAClickedPreset)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    // Three banks of one category each, every preset with its own Drive value; the folder
    // is in place before the tile's browser scans it.
    test::TemporaryAppData appData;
    const auto presets = FrontendHandler::getUserPresetsFolder();
    const char* banks[] = { "Alpha", "Beta", "Gamma" };

    for (int b = 0; b < 3; ++b)
        for (int p = 0; p < 2; ++p)
        {
            // The values 0.1 + 0.2 b + 0.1 p are all different: 0.1 and 0.2 for Alpha, 0.3 and 0.4
            // for Beta, 0.5 and 0.6 for Gamma. The value of the knob therefore tells exactly which
            // file was loaded. The category folder has to exist before the file is written.
            const auto f = presets.getChildFile (juce::String (banks[b]) + "/Leads/P" + juce::String (p) + ".preset");
            f.getParentDirectory().createDirectory();
            ASSERT_TRUE (f.replaceWithText (test::presetText (0.1 + 0.2 * b + 0.1 * p)));
        }

    // The order of creation gives the indices used below: Drive is component 0 and also attribute
    // 0, the browser tile is wrapper 1 and the tabs tile is wrapper 2.
    ScriptWindow w ("Content.makeFrontInterface(900, 560);\n"
                    "const var Drive = Content.addKnob(\"Drive\", 0, 0);\n"
                    "const var B = Content.addFloatingTile(\"B\", 0, 0);\n"
                    "B.set(\"width\", 820); B.set(\"height\", 360);\n"
                    "B.setContentData({ \"Type\": \"PresetBrowser\" });\n"
                    "const var T = Content.addFloatingTile(\"T\", 0, 370);\n"
                    "T.set(\"width\", 600); T.set(\"height\", 180);\n"
                    "T.setContentData({ \"Type\": \"Tabs\", \"CurrentTab\": 0, \"Content\": [\n"
                    "  { \"Type\": \"CustomSettings\", \"Title\": \"Settings\" }, { \"Type\": \"MidiChannelList\", \"Title\": \"Channels\" } ] });\n",
                    900, 560);
    ASSERT_TRUE (w.window.show());
    ASSERT_EQ (w.mc.getUserPresetHandler().getInterfaceContent()->getInterfaceProcessorId(), "Interface");

    auto* browserWrapper = dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*> (w.content->getWrapper (1));
    auto* tabsWrapper = dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*> (w.content->getWrapper (2));
    ASSERT_NE (browserWrapper, nullptr);
    ASSERT_NE (tabsWrapper, nullptr);
    auto* panel = dynamic_cast<PresetBrowserPanel*> (browserWrapper->getTile()->getContentComponent());
    ASSERT_NE (panel, nullptr);
    auto* browser = panel->getBrowser();
    ASSERT_NE (browser, nullptr);
    auto* tabs = dynamic_cast<FloatingTabComponent*> (tabsWrapper->getTile()->getContentComponent());
    ASSERT_NE (tabs, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return browser->isShowing() && browser->getColumn (0).getModel().getEntries().size() == 3; }, 20000))
        << "the bank column lists the three banks";

    auto screenBox = [] (juce::Component& c) { return c.getScreenBounds(); };
    auto near = [] (juce::Colour a, int r, int g, int b) { return std::abs (a.getRed() - r) <= 3 && std::abs (a.getGreen() - g) <= 3 && std::abs (a.getBlue() - b) <= 3; };

    // On screen: the browser's 0xF7 black over the tile's own 0xff222222, a frame in the
    // browser's highlight colour (0x1a of 0xff90ffb1) round each of the three columns, and
    // the tab bar of the second tile.
    const auto area = screenBox (*browser);
    // The nearly opaque black leaves about 1 of the tile's 0x22 in a channel, so the background is
    // all but black. The value is computed by the same blending instead of being written down as a
    // number.
    const auto expectedBackground = juce::Colour (0xff222222).overlaidWith (juce::Colour (0xf7000000));
    juce::Image shot;
    juce::String seen;
    const bool looksRight = test::pumpUntil ([&]
    {
        // A repaint is asked for on each turn, so that a grab taken before the window was fully
        // drawn is followed by a better one.
        w.window.root.repaint();
        shot = test::grabScreen (area);

        if (! shot.isValid())
            return false;

        // a point of the background: beside the columns, under the search bar
        const auto bg = shot.getPixelAt (area.getWidth() - 3, area.getHeight() - 3);
        int framed = 0;

        for (int c = 0; c < 3; ++c)
        {
            // Subtracting the browser's screen position turns the column's box into coordinates
            // within the grabbed image.
            const auto column = screenBox (browser->getColumn (c)) - area.getPosition();
            bool found = false;

            for (int x = column.getX(); x < column.getRight() && ! found; ++x)
            {
                const auto px = shot.getPixelAt (x, column.getCentreY());
                // Walks along the middle row of the column from its left edge until a pixel is
                // noticeably greener than red. The background is a neutral near black and fails
                // both limits, while the green tinted frame passes.
                found = px.getGreen() > px.getRed() + 4 && px.getGreen() > 12;
            }

            framed += found ? 1 : 0;
        }

        // Kept outside the lambda so that a failure can report the last colour and the last number
        // of frames seen.
        seen = juce::String::toHexString ((int) bg.getARGB()) + ", " + juce::String (framed) + " framed columns";
        return near (bg, expectedBackground.getRed(), expectedBackground.getGreen(), expectedBackground.getBlue()) && framed == 3;
    }, 20000);
    EXPECT_TRUE (looksRight) << seen << " (background expected " << expectedBackground.toDisplayString (true) << ")";

    const auto bar = screenBox (*tabs);
    EXPECT_TRUE (test::pumpUntil ([&]
    {
        // Only the strip of the tab bar is grabbed. Both points lie 3 pixels from its right end,
        // beside the two tabs, at two heights that have different greys.
        shot = test::grabScreen ({ bar.getX(), bar.getY(), bar.getWidth(), FloatingTabComponent::tabBarDepth });
        return shot.isValid() && near (shot.getPixelAt (bar.getWidth() - 3, 10), 0x51, 0x51, 0x51) && near (shot.getPixelAt (bar.getWidth() - 3, 22), 0x66, 0x66, 0x66);
    }, 10000)) << "the tab bar";
    EXPECT_NE (dynamic_cast<CustomSettingsWindowPanel*> (tabs->getTileOfTab (0)->getContentComponent()), nullptr);

    // Clicks: bank, category, preset. The preset's Drive value reaches the script's knob.
    const auto clickRow = [&] (PresetBrowserColumn& column, const juce::File& f)
    {
        if (! test::pumpUntil ([&] { return column.getModel().indexOf (f) >= 0; }, 20000))
            return false;

        auto& list = column.getListBox();
        list.scrollToEnsureRowIsOnscreen (column.getModel().indexOf (f));
        const auto p = list.localPointToGlobal (list.getRowPosition (column.getModel().indexOf (f), true).getCentre());
        return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
    };

    const auto beta = presets.getChildFile ("Beta");
    const auto target = beta.getChildFile ("Leads/P1.preset");
    // Taken before the clicks, so that the wait below reacts to a restore caused by them and not
    // to an earlier one.
    const int before = w.mc.getUserPresetHandler().getNumRestores();
    ASSERT_TRUE (clickRow (browser->getColumn (0), beta));
    ASSERT_TRUE (clickRow (browser->getColumn (1), beta.getChildFile ("Leads")));
    ASSERT_TRUE (clickRow (browser->getColumn (2), target));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.mc.getUserPresetHandler().getNumRestores() > before; }, 20000)) << "the click loads the preset";
    // Beta is b = 1 and P1 is p = 1, so the file holds 0.1 + 0.2 + 0.1 = 0.4. The attribute is
    // polled apart from the restore count, as it may change later.
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (w.processor->getAttribute (0) - 0.4f) < 1.0e-4f; }, 20000))
        << "Drive is " << w.processor->getAttribute (0);
    EXPECT_EQ (w.mc.getUserPresetHandler().getCurrentlyLoadedFile(), target);

    // A click on the second tab shows the MIDI channel list.
    ASSERT_TRUE (clickTab (*tabs, 1));
    EXPECT_NE (dynamic_cast<MidiChannelPanel*> (tabs->getTileOfTab (1)->getContentComponent()), nullptr);
    EXPECT_TRUE (tabs->getTileOfTab (1)->isVisible());
    EXPECT_FALSE (tabs->getTileOfTab (0)->isVisible());
}
} // namespace
} // namespace quor

namespace quor
{
namespace
{
// The smaller case of a single tile with two tabs: it checks the start on tab 0, the switch by a
// real click, and the colours of the bar.
TEST (RealInput, AScriptFloatingTileOfTabsSwitchesTabsOnAClick)
{
    QUOR_SKIP_WITHOUT_XDOTOOL();

    ScriptWindow w ("const var T = Content.addFloatingTile(\"T\", 0, 0);\n"
                    "T.set(\"width\", 400); T.set(\"height\", 200);\n"
                    "T.setContentData({ \"Type\": \"Tabs\", \"CurrentTab\": 0, \"Content\": [\n"
                    "  { \"Type\": \"MidiChannelList\", \"Title\": \"Channels\" }, { \"Type\": \"Spacer\", \"Title\": \"Space\" } ] });\n");
    ASSERT_TRUE (w.window.show());

    // The tile is the only component of the script, hence wrapper 0.
    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*> (w.content->getWrapper (0));
    ASSERT_NE (wrapper, nullptr);
    auto* tabs = dynamic_cast<FloatingTabComponent*> (wrapper->getTile()->getContentComponent());
    ASSERT_NE (tabs, nullptr);
    // Both tab buttons have to exist before clickTab() looks up the one at index 1.
    ASSERT_TRUE (test::pumpUntil ([&] { return tabs->isShowing() && tabs->getNumTabs() == 2; }, 10000));
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);

    // A click on the second tab shows its tile (and hides the first).
    ASSERT_TRUE (clickTab (*tabs, 1));
    // Visibility is checked for both tiles, as the selected index alone would not show that the
    // first one was hidden.
    EXPECT_TRUE (tabs->getTileOfTab (1)->isVisible());
    EXPECT_FALSE (tabs->getTileOfTab (0)->isVisible());

    // On screen: the bar beside the tabs in its colour above the selection line.
    const auto origin = tabs->getScreenPosition();
    // Declared outside the waiting lambda, so that the failure message can print the pixels of the
    // last grab, or say that there was none.
    juce::Image shot;
    EXPECT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen ({ origin.x, origin.y, tabs->getWidth(), FloatingTabComponent::tabBarDepth });
        // The display's visual may round a channel by one.
        auto near = [&] (int y, juce::Colour c)
        {
            // Reads 3 pixels from the right end of the bar, clear of the two tabs at its left. The
            // validity check comes before the first call, so a failed grab leads to another try
            // and not to a read.
            const auto p = shot.getPixelAt (tabs->getWidth() - 3, y);
            return std::abs (p.getRed() - c.getRed()) <= 2 && std::abs (p.getGreen() - c.getGreen()) <= 2 && std::abs (p.getBlue() - c.getBlue()) <= 2;
        };

        return shot.isValid() && near (10, juce::Colour (0xff515151)) && near (22, juce::Colour (0xff666666));
    }, 10000)) << (shot.isValid() ? juce::String::toHexString ((int) shot.getPixelAt (tabs->getWidth() - 3, 10).getARGB()) + " "
                                    + juce::String::toHexString ((int) shot.getPixelAt (tabs->getWidth() - 3, 22).getARGB())
                                    + " at " + tabs->getScreenBounds().toString()
                                  : juce::String ("no screenshot"));
}
} // namespace
} // namespace quor
