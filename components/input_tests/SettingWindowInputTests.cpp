// The settings window's keys, typed with xdotool on the test's own X display: return saves
// and closes, escape cancels, control + Z undoes the last edit. And the settings form's
// sample-rate box picked with real input for a rate the device refuses, and its sample folder
// button clicked while the link to the chosen folder cannot be written.
#include "components/settings/CustomSettingsWindow.h"
#include "components/settings/FileNameValuePropertyComponent.h"
#include "components/settings/SettingWindows.h"
#include "components/tests/PickyDevices.h"
#include "components/tests/SettingsTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ReadOnlyPlace.h"
#include "quor_test/ScreenGrab.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <memory>

namespace quor
{
namespace
{
bool runXdotool (juce::StringArray args)
{
    args.insert (0, "xdotool");
    return test::runProgram (args, nullptr, 20000) == 0;
}

/** The window shown in a host that sits on the desktop and has the X focus. */
struct KeyboardWindow
{
    KeyboardWindow()
    {
        host.setBounds (40, 40, 1000, 800);
        host.addToDesktop (0);
        host.setVisible (true);
        auto* w = new SettingWindows (&engine.data);
        w->setModalBaseWindowComponent (&host);
        window = w;
    }

    ~KeyboardWindow()
    {
        host.clearModalComponent();
        host.removeFromDesktop();
    }

    bool focus()
    {
        if (! test::pumpUntil ([&] { return host.isShowing() && host.getPeer() != nullptr; }, 30000))
            return false;

        const auto handle = juce::String ((juce::pointer_sized_uint) host.getPeer()->getNativeHandle());
        return runXdotool ({ "windowfocus", "--sync", handle }) && test::pumpUntil ([&] { return window->hasKeyboardFocus (true); }, 5000);
    }

    void type (const juce::String& text)
    {
        dynamic_cast<juce::TextPropertyComponent*> (test::findRow (*window, "Autosave Interval"))->setText (text);
    }

    juce::var interval() { return engine.node ("AutosaveInterval")["value"]; }

    test::SettingsEngine engine;
    test::ModalHost host;
    juce::Component::SafePointer<SettingWindows> window;
};

/** How far two pictures of the same size are apart: the mean absolute difference of their
    brightness, 0 .. 255. */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return 255.0;

    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            sum += std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()) * 255.0;

    return sum / (double) (a.getWidth() * a.getHeight());
}

/** The interval field of an auto-save setting window, focused for real keys (answered dialogs
    while it is open); made only where real input can run. */
struct SettingWindowKeys : public ::testing::Test
{
    void SetUp() override
    {
        if (! test::canSendRealInput())
            GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

        windows = std::make_unique<test::AnsweredWindows>();
        k = std::make_unique<KeyboardWindow>();
        ASSERT_TRUE (k->focus());
    }

    std::unique_ptr<test::AnsweredWindows> windows;
    std::unique_ptr<KeyboardWindow> k;
};

TEST_F (SettingWindowKeys, ControlZUndoesAndEscapeCancels)
{
    k->type ("12");
    k->type ("20");
    ASSERT_TRUE (runXdotool ({ "key", "ctrl+z" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return k->interval().toString() == "12"; }, 5000));
    EXPECT_EQ (k->engine.mc.getAutoSaver().getIntervalMilliseconds(), 12 * 60000);

    ASSERT_TRUE (runXdotool ({ "key", "Escape" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return k->window == nullptr; }, 5000));
    EXPECT_EQ ((int) k->interval(), 5);
    EXPECT_EQ (k->engine.mc.getAutoSaver().getIntervalMilliseconds(), 5 * 60000);
}

TEST_F (SettingWindowKeys, ReturnSavesAndCloses)
{
    k->type ("12");
    ASSERT_TRUE (runXdotool ({ "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return k->window == nullptr; }, 5000));
    EXPECT_EQ (k->interval().toString(), "12");
    EXPECT_EQ (k->engine.mc.getAutoSaver().getIntervalMilliseconds(), 12 * 60000);
}

TEST_F (SettingWindowKeys, ThePathOfAnEditorTypedIntoItsRowIsKept)
{
    const auto place = test::createUniqueTemporaryFolder ("editor-row");
    const auto file = place.getChildFile ("editor");
    ASSERT_TRUE (file.replaceWithText ("#!/bin/sh\n"));

    auto* row = dynamic_cast<FileNameValuePropertyComponent*> (test::findRow (*k->window, "External Editor Path"));
    ASSERT_NE (row, nullptr);
    auto& field = row->getEditor().editor;
    ASSERT_TRUE (test::pumpUntil ([&] { return field.isShowing(); }, 5000));

    // Clicked into, typed and confirmed with return, all as real input.
    test::raiseWindowOf (k->host);
    ASSERT_TRUE (test::movePointerOnto (field, field.getScreenBounds().getCentre()));
    ASSERT_TRUE (runXdotool ({ "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return field.hasKeyboardFocus (false); }, 5000));
    ASSERT_TRUE (runXdotool ({ "type", "--delay", "5", file.getFullPathName() }));
    ASSERT_TRUE (test::pumpUntil ([&] { return field.getText() == file.getFullPathName(); }, 10000)) << field.getText();
    ASSERT_TRUE (runXdotool ({ "key", "Return" }));

    // The model keeps the path; nothing was refused.
    EXPECT_TRUE (test::pumpUntil ([&] { return k->engine.node ("ExternalEditorPath")["value"].toString() == file.getFullPathName(); }, 5000))
        << k->engine.node ("ExternalEditorPath")["value"].toString();
    EXPECT_TRUE (windows->shown.isEmpty()) << windows->shown[0].title;

    // The screen shows the field as JUCE draws it with the path (the caret aside).
    const auto drawn = field.createComponentSnapshot (field.getLocalBounds(), true, 1.0f);
    const auto empty = [&]
    {
        juce::Image blank (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
        juce::Graphics g (blank);
        g.fillAll (field.findColour (juce::TextEditor::backgroundColourId));
        return blank;
    }();

    EXPECT_TRUE (test::screenShowsWithin (k->host, field.getScreenBounds(), [&] (const juce::Image& shot)
    {
        return meanDifference (shot, drawn) < meanDifference (shot, empty);
    }, 20000)) << "the field on the screen does not show the path";

    place.deleteRecursively();
}

/** The settings form of a controller on the desktop, in a black window of its own (the form
    draws no background), tall enough for every row it shows. */
struct ShownForm
{
    explicit ShownForm (MainController& mc) : form (&mc, true)
    {
        window.setOpaque (true);
        window.setBounds (60, 60, CustomSettingsWindow::windowWidth, form.getHeightForShownRows() + 80);
        form.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (form);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~ShownForm() { window.removeFromDesktop(); }

    bool show()
    {
        if (! test::pumpUntil ([&] { return form.isShowing() && window.getPeer() != nullptr; }, 30000))
            return false;

        test::raiseWindowOf (window);
        return true;
    }

    struct Backdrop : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } window;

    CustomSettingsWindow form;
};

TEST (SettingsFormInput, ARateTheDevicePicksWithRealInputIsRefusedSaidAndTheBoxShowsWhatPlays)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    test::TemporaryAppData appData;
    test::AnsweredWindows windows;
    test::PlayingHost host;
    ASSERT_EQ (host.opened, juce::String());

    ShownForm shown (host);
    ASSERT_TRUE (shown.show());
    auto& form = shown.form;
    auto& window = shown.window;

    auto& rate = *form.getComboBoxForProperty (CustomSettingsWindow::SampleRate);
    ASSERT_TRUE (rate.isVisible());
    ASSERT_EQ (rate.getText(), "44100");

    // What the box looks like showing each rate, drawn by JUCE itself.
    auto pictureOf = [&rate] (const juce::String& text)
    {
        const auto shown = rate.getText();
        rate.setText (text, juce::dontSendNotification);
        auto picture = rate.createComponentSnapshot (rate.getLocalBounds(), true, 1.0f);
        rate.setText (shown, juce::dontSendNotification);
        return picture;
    };

    const auto showing44100 = pictureOf ("44100"), showing96000 = pictureOf ("96000");
    ASSERT_GT (meanDifference (showing44100, showing96000), 0.5) << "the two texts draw alike";

    const auto area = rate.getScreenBounds();
    ASSERT_TRUE (test::screenShowsWithin (window, area, [&] (const juce::Image& shot)
    {
        return meanDifference (shot, showing44100) < meanDifference (shot, showing96000);
    }, 20000)) << "the box does not show 44100 before the pick";

    // Opened by a real click, the next rate picked with the keys.
    ASSERT_TRUE (test::movePointerOnto (rate, area.getCentre()));
    ASSERT_TRUE (runXdotool ({ "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return rate.isPopupActive(); }, 10000));
    ASSERT_TRUE (runXdotool ({ "key", "Down" }));
    ASSERT_TRUE (runXdotool ({ "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! windows.shown.isEmpty(); }, 10000)) << "nothing was said";

    // The model: the refused rate is said, the device plays on at the old one.
    EXPECT_EQ (windows.shown[0].title, juce::String (AudioProcessorDriver::deviceErrorTitle));
    EXPECT_TRUE (windows.shown[0].message.contains ("the device refuses 96000 Hz")) << windows.shown[0].message;
    EXPECT_TRUE (windows.shown[0].message.contains ("The previous settings are kept")) << windows.shown[0].message;
    auto* device = host.getDeviceManager()->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << "the audio stopped";
    EXPECT_EQ (device->getName(), "Good");
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);

    // The screen: the box shows the rate that plays, not the one picked.
    EXPECT_EQ (rate.getText(), "44100");
    juce::Image last;
    EXPECT_TRUE (test::screenShowsWithin (window, area, [&] (const juce::Image& shot)
    {
        return meanDifference (shot, showing44100) < meanDifference (shot, showing96000);
    }, 20000, &last)) << "the box on the screen shows the refused rate";

}

// The form's "Change sample folder location" clicked for real while the product's data folder
// cannot be written: the form says the folder was not changed (never that it was relocated),
// the link keeps its folder and the form shows that folder.
TEST (SettingsFormInput, ASampleFolderTheLinkCannotBeWrittenForIsSaidAndTheOldOneStaysShown)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    test::TemporaryAppData appData;
    test::AnsweredWindows windows;
    MainController mc;
    auto& handler = mc.getFrontendHandler();

    const auto before = appData.getFolder().getChildFile ("Before"), chosen = appData.getFolder().getChildFile ("Chosen");
    ASSERT_TRUE (before.createDirectory().wasOk() && chosen.createDirectory().wasOk());
    ASSERT_TRUE (handler.writeSampleFolderRedirect (before));
    const auto previousChooser = PresetHandler::setChooserFunction ([&chosen] (const PresetHandler::ChooserRequest&) { return chosen; });

    ShownForm shown (mc);
    ASSERT_TRUE (shown.show());
    auto& button = *shown.form.getButtonForProperty (CustomSettingsWindow::SampleLocation);
    ASSERT_TRUE (button.isShowing());

    {
        test::ReadOnlyPlace locked (FrontendHandler::getProductDataFolder());

        if (! locked.isEnforced())
        {
            PresetHandler::setChooserFunction (previousChooser);
            GTEST_SKIP() << "the file system lets this user write into a read-only folder";
        }

        ASSERT_TRUE (test::movePointerOnto (button, button.getScreenBounds().getCentre()));
        ASSERT_TRUE (runXdotool ({ "click", "1" }));
        ASSERT_TRUE (test::pumpUntil ([&] { return ! windows.shown.isEmpty(); }, 10000)) << "nothing was said";
    }

    PresetHandler::setChooserFunction (previousChooser);

    // The model: refused and said, the link as it was.
    ASSERT_EQ (windows.shown.size(), 1);
    EXPECT_EQ (windows.shown[0].title, juce::String (FrontendHandler::sampleFolderNotChangedTitle));
    EXPECT_TRUE (windows.shown[0].message.contains ("was not changed")) << windows.shown[0].message;
    EXPECT_EQ (handler.getSampleLocation(), before);

    // The screen: the location under the button as JUCE draws it, the old folder's path.
    const auto textArea = juce::Rectangle<int> (0, button.getBottom() + 10, shown.form.getWidth(), 30);
    const auto drawn = shown.window.createComponentSnapshot (textArea, true, 1.0f);
    const auto blank = [&]
    {
        juce::Image b (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
        juce::Graphics (b).fillAll (juce::Colours::black);
        return b;
    }();

    ASSERT_GT (meanDifference (drawn, blank), 0.5) << "no location text is drawn";
    EXPECT_TRUE (test::screenShowsWithin (shown.window, textArea + shown.window.getScreenPosition(), [&] (const juce::Image& shot)
    {
        return meanDifference (shot, drawn) < meanDifference (shot, blank) / 4.0;
    }, 20000)) << "the screen does not show the location text";
    EXPECT_TRUE (shown.form.getButtonForProperty (CustomSettingsWindow::SampleLocation)->isShowing());
}
} // namespace
} // namespace quor
