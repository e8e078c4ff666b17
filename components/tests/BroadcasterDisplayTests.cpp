// The broadcaster's debugger display: a row per target, the values field both ways, errors of
// typed input, the enable and breakpoint switches, and a broadcaster that goes away.

#include "BroadcasterDisplayTestSupport.h"

#include "WidgetTestSupport.h"
#include "core/main_controller/PresetHandler.h"

namespace quor::broadcaster_display_tests
{

TEST (BroadcasterDisplay, RowsValuesAndSwitchesFollowTheBroadcaster)
{
    BroadcasterWithTargets f;
    auto& d = *f.display;
    ASSERT_EQ (d.getNumRows(), 2);
    EXPECT_EQ (d.getWidth(), 400);
    EXPECT_EQ (d.getHeight(), 60 + 2 * 28);
    EXPECT_EQ (d.getRow (0)->getText(), "first target");
    EXPECT_EQ (d.getRow (1)->getText(), "second target");
    EXPECT_TRUE (d.getRow (0)->getEnableButton().getToggleState());

    ASSERT_EQ (f.script.run ("bc.sendSyncMessage([1, 0.5]);"), juce::Result::ok());
    d.timerCallback();
    EXPECT_EQ (d.getValueField().getText(), "1, 0.5");

    // Typed values go out as one asynchronous message.
    d.getValueField().setText ("2, 1", juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([&] { return f.first->getLines().contains ("2,1") && f.second->getLines().contains ("2,1"); }, 5000));

    // A target switched off is not called.
    d.getRow (1)->getEnableButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! f.second->enabled; }, 5000));
    const int secondCalls = f.second->getLines().size();
    ASSERT_EQ (f.script.run ("bc.sendSyncMessage([7, 8]);"), juce::Result::ok());
    EXPECT_TRUE (f.first->getLines().contains ("7,8"));
    EXPECT_EQ (f.second->getLines().size(), secondCalls);

    // The breakpoint switch is the broadcaster's flag.
    EXPECT_FALSE (f.bc->breakpointEnabled.load());
    d.getBreakpointButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return f.bc->breakpointEnabled.load(); }, 5000));

    // Reset calls the targets with the defaults and keeps the current values.
    const int firstCalls = f.first->getLines().size();
    d.getResetButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return f.first->getLines().size() == firstCalls + 1; }, 5000));
    d.timerCallback();
    EXPECT_EQ (d.getValueField().getText(), "7, 8");

    // A target added while the display is open shows on the next tick. Scripts add targets on
    // the scripting thread, which may still be sending the reset, so the test adds it there.
    std::atomic<bool> added { false };
    f.script.mc.getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::HighPriorityCallback, &f.script.p, [&] (JavascriptProcessor*)
    {
        f.bc->appendTargetUnsorted (new RecordingTarget ("third"));
        added.store (true);
        return juce::Result::ok();
    });
    ASSERT_TRUE (test::pumpUntil ([&] { return added.load(); }, 5000));
    d.timerCallback();
    EXPECT_EQ (d.getNumRows(), 3);
    EXPECT_EQ (d.getRow (2)->getText(), "third");

    const auto img = test::paintToImage (d);
    EXPECT_GT (img.getPixelAt (200, 28 + 14).getAlpha(), 0) << "the row's faint field";
}

TEST (BroadcasterDisplay, InputThatDoesNotEvaluateOpensTheErrorWindowAndSendsNothing)
{
    BroadcasterWithTargets f;
    juce::StringArray titles;
    const auto previous = PresetHandler::setWindowFunction ([&] (PresetHandler::WindowKind, const juce::String& title, const juce::String&, int)
    {
        titles.add (title);
        return true;
    });

    for (auto* text : { "1,", "[[", "nope(" })
        f.display->getValueField().setText (text, juce::sendNotificationSync);

    EXPECT_EQ (titles, juce::StringArray ({ "Error at evaluating input", "Error at evaluating input", "Error at evaluating input" }));
    PresetHandler::setWindowFunction (previous);

    // A good input afterwards is the first thing the targets ever hear.
    f.display->getValueField().setText ("5, 6", juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! f.first->getLines().isEmpty(); }, 5000));
    EXPECT_EQ (f.first->getLines(), juce::StringArray ({ "5,6" }));

    EXPECT_EQ (ScriptBroadcaster::Display::valuesToText ({ 1, 0.5 }), "1, 0.5");
    EXPECT_EQ (ScriptBroadcaster::Display::valuesToText (juce::Array<juce::var> { juce::var ("x"), juce::var() }), "\"x\", null");
}

} // namespace quor::broadcaster_display_tests
