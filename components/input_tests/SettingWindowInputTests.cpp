// The settings window's keys, typed with xdotool on the test's own X display: return saves
// and closes, escape cancels, control + Z undoes the last edit.
#include "components/settings/SettingWindows.h"
#include "components/tests/SettingsTestSupport.h"
#include "quor_test/ExternalProgram.h"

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
} // namespace
} // namespace quor
