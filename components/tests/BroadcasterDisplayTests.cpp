// The broadcaster's debugger display: a row per target, the values field both ways, errors of
// typed input, the enable and breakpoint switches, and a broadcaster that goes away.

#include "BroadcasterDisplayTestSupport.h"

#include "WidgetTestSupport.h"
#include "core/main_controller/PresetHandler.h"
#include "quor_test/HangGuard.h"
#include "quor_test/ThreadState.h"

#include <atomic>
#include <thread>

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

namespace
{
/** What a target that the display reads knows of its reader and its own end. */
struct ReadRecord
{
    std::atomic<bool> armed { false }, readerInside { false }, destroyed { false }, destroyedWhileRead { false };
    std::atomic<int> removerThread { 0 };

    /** Runs inside the display's read of the target: holds the reader there until the
        target is destroyed or its remover waits (on the broadcaster's lock). */
    void holdTheReader()
    {
        if (! armed.exchange (false))
            return;

        readerInside.store (true);
        test::waitWhileOthersRun ([this]
        {
            const auto remover = removerThread.load();
            return destroyed.load() || (remover != 0 && test::isThreadAsleep (remover));
        });
        readerInside.store (false);
    }
};

/** A target whose map boxes the display builds by calling into it. */
struct ReadTarget : public ScriptBroadcaster::TargetBase
{
    ReadTarget (ReadRecord& r, bool hasBoxes)
        : TargetBase (juce::Array<juce::var> { 1, 2 }, ScriptBroadcaster::Metadata (juce::var ("read"), true)), record (r), boxes (hasBoxes) {}

    ~ReadTarget() override
    {
        record.destroyedWhileRead.store (record.readerInside.load());
        record.destroyed.store (true);
    }

    juce::Identifier getItemId() const override { return "Read"; }
    juce::Result callSync (const juce::Array<juce::var>&) override { return juce::Result::ok(); }

    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override
    {
        if (! boxes)
            record.holdTheReader();
        else
            ScriptBroadcaster::registerMapItem (f, ScriptBroadcaster::MapItemKind::primitiveArray);
    }

    juce::Array<juce::var> createChildArray() const override
    {
        auto children = TargetBase::createChildArray();

        if (boxes)
            record.holdTheReader();

        return children;
    }

    ReadRecord& record;
    const bool boxes;
};
} // namespace

// The script thread removes a target while the display, on the message thread, reads it to
// build its row and boxes: the removal waits until the display is done with it.
TEST (BroadcasterDisplay, ATargetRemovedWhileTheDisplayReadsItWaitsForTheRead)
{
    struct Case { const char* name; bool hasBoxes; };
    const Case cases[] = { { "asking the target for its boxes", false }, { "reading the children its boxes show", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BroadcasterWithTargets f;
        ReadRecord record;
        f.bc->appendTargetUnsorted (new ReadTarget (record, c.hasBoxes));
        record.armed.store (true);

        std::thread scriptThread ([&]
        {
            test::waitWhileOthersRun ([&] { return record.readerInside.load(); });
            record.removerThread.store (test::currentKernelThreadId());
            f.bc->removeListener (juce::var ("read"));
        });

        f.display->timerCallback(); // the target count changed: the rows are built again
        scriptThread.join();

        EXPECT_TRUE (record.destroyed.load());
        EXPECT_FALSE (record.destroyedWhileRead.load()) << "the target was deleted while the display read it";

        f.display->timerCallback();
        EXPECT_EQ (f.display->getNumRows(), 2);
    }
}

} // namespace quor::broadcaster_display_tests
