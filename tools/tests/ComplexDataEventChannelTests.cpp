/*
 * Posts events to a channel synchronously and deferred, then checks what a recording listener
 * heard, in what order and with which values. Deferred posts merge into one pending event, which a
 * timer delivers once the channel has an updater and a listener. A content change or redirection
 * is followed by the stored display index, so those checks expect two events. The later tests
 * cover undo manager access, weak references, source changes and an editor's look and feel.
 */
#include <gtest/gtest.h>

#include "ComplexDataTestSupport.h"
#include "quor_test/MessagePump.h"

namespace
{
using namespace quor;
using namespace quor::test::complex_data;
using ET = ComplexDataUIUpdaterBase::EventType;

// Members are destroyed in reverse order, so the channel goes before the updater that drives its
// timer. The listener dies first without unregistering, which the channel tolerates by skipping
// dead entries.
struct EventChannel : public ::testing::Test
{
    PooledUIUpdater interfaceUpdater;
    ComplexDataUIUpdaterBase channel;
    RecordingListener listener;
};

TEST_F (EventChannel, ForcedRedirectionAlsoTellsTheStoredDisplayIndex)
{
    channel.addEventListener (&listener);
    channel.sendContentRedirectMessage();

    auto e = listener.take();
    ASSERT_EQ (e.size(), 2u);
    EXPECT_EQ (e[0].type, ET::ContentRedirected);
    EXPECT_TRUE (e[0].value.isVoid());
    EXPECT_EQ (e[1].type, ET::DisplayIndex);
    EXPECT_DOUBLE_EQ ((double) e[1].value, 1.0); // never received an index

    // Replaces the stored index 1.0 with 0.25. The take after it discards this event, so the next
    // one holds only the content change and its index.
    channel.sendDisplayIndexMessage (0.25f, juce::sendNotificationSync);
    listener.take();
    channel.sendContentChangeMessage (juce::sendNotificationSync, 3);

    e = listener.take();
    ASSERT_EQ (e.size(), 2u);
    EXPECT_EQ (e[0].type, ET::ContentChange);
    EXPECT_EQ ((int) e[0].value, 3);
    EXPECT_DOUBLE_EQ ((double) e[1].value, 0.25);
}

TEST_F (EventChannel, DeferredPostsKeepTheMostImportantEventWithItsLatestValue)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<ET, juce::var>> posts;
        ET expectedType;
        juce::var expectedValue;
    };

    // Redirection outranks content change, which outranks display index. A later post replaces the
    // pending value only if its type is not less important: change 2 then index 0.5 stays change
    // 2, while indices 0.1 then 0.75 give 0.75.
    const std::vector<Case> cases {
        { "two content changes", { { ET::ContentChange, 0 }, { ET::ContentChange, 5 } }, ET::ContentChange, 5 },
        { "index after change is dropped", { { ET::ContentChange, 2 }, { ET::DisplayIndex, 0.5 } }, ET::ContentChange, 2 },
        { "redirection wins", { { ET::DisplayIndex, 0.1 }, { ET::ContentRedirected, {} }, { ET::ContentChange, 9 } }, ET::ContentRedirected, {} },
        { "indices coalesce", { { ET::DisplayIndex, 0.1 }, { ET::DisplayIndex, 0.75 } }, ET::DisplayIndex, 0.75 },
        { "large double", { { ET::DisplayIndex, 1234567.0 } }, ET::DisplayIndex, 1234567.0 },
    };

    for (const auto& c : cases)
    {
        ComplexDataUIUpdaterBase ch;

        for (auto& [type, value] : c.posts)
            ch.sendDisplayChangeMessage (type, value, juce::sendNotificationAsync);

        // Without an updater or listener nothing can be delivered, so the merged event is still
        // there to inspect.
        EXPECT_EQ (ch.getPendingType(), c.expectedType) << c.name;

        // Delivery happens through the timer once an updater and a listener exist.
        RecordingListener l;
        ch.setUpdater (&interfaceUpdater);
        ch.addEventListener (&l);
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! l.events.empty(); }, 1000)) << c.name;
        // Pumping on after the first event lets a repeated delivery show up in the size check, as
        // 4 events instead of 2, or 2 instead of 1 for an index.
        quor::test::pumpMessages (70);

        auto e = l.take();
        ASSERT_FALSE (e.empty()) << c.name;
        EXPECT_EQ (e[0].type, c.expectedType) << c.name;
        EXPECT_TRUE (e[0].value == c.expectedValue) << c.name << ": " << e[0].value.toString();
        EXPECT_EQ (e.size(), c.expectedType == ET::DisplayIndex ? 1u : 2u) << c.name << ": one delivery only";
        EXPECT_EQ (ch.getPendingType(), ET::Idle);
        ch.removeEventListener (&l);
    }
}

TEST_F (EventChannel, DeferredIndexBehindAPendingChangeIsStillStored)
{
    channel.sendContentChangeMessage (juce::sendNotificationAsync, 4);
    // The index loses to the pending change as an event, but its value is stored at once and goes
    // out as the second event of the delivery.
    channel.sendDisplayIndexMessage (0.6f); // audio-thread form

    EXPECT_EQ (channel.getPendingType(), ET::ContentChange);
    EXPECT_FLOAT_EQ (channel.getLastDisplayValue(), 0.6f);

    channel.setUpdater (&interfaceUpdater);
    channel.addEventListener (&listener);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.count (ET::DisplayIndex) > 0; }, 1000));

    auto e = listener.take();
    ASSERT_EQ (e.size(), 2u);
    EXPECT_EQ (e[0].type, ET::ContentChange);
    EXPECT_EQ ((int) e[0].value, 4);
    EXPECT_EQ (e[1].type, ET::DisplayIndex);
    EXPECT_NEAR ((double) e[1].value, 0.6, 1e-6);
}

TEST_F (EventChannel, UnforcedSyncSendOfThePendingValueDeliversNothingAndDropsThePost)
{
    channel.addEventListener (&listener);
    channel.sendDisplayIndexMessage (0.5f, juce::sendNotificationAsync);
    ASSERT_EQ (channel.getPendingType(), ET::DisplayIndex);

    // The last argument turns forcing off. Since 0.5 equals the value already posted, the listener
    // hears nothing, yet the pending post is cleared rather than left for the timer.
    channel.sendDisplayIndexMessage (0.5f, juce::sendNotificationSync, false);
    EXPECT_TRUE (listener.take().empty());
    EXPECT_EQ (channel.getPendingType(), ET::Idle);

    // A different value gets through unforced, and the drop above has not blocked later sends.
    channel.sendDisplayIndexMessage (0.7f, juce::sendNotificationSync, false);
    auto e = listener.take();
    ASSERT_EQ (e.size(), 1u);
    EXPECT_NEAR ((double) e[0].value, 0.7, 1e-6);
}

TEST_F (EventChannel, DontSendNotificationIsANoOp)
{
    channel.addEventListener (&listener);
    channel.sendDisplayIndexMessage (0.3f, juce::dontSendNotification);

    EXPECT_TRUE (listener.take().empty());
    // The index keeps its initial 1.0, so 0.3 is neither announced nor stored.
    EXPECT_FLOAT_EQ (channel.getLastDisplayValue(), 1.0f);
    EXPECT_EQ (channel.getPendingType(), ET::Idle);
}

TEST_F (EventChannel, RegistrationHasNoDuplicatesAndDropsDeadListeners)
{
    channel.addEventListener (&listener);
    channel.addEventListener (&listener);
    EXPECT_EQ (channel.getNumListeners(), 1);

    {
        // Destroyed at the end of this block without being removed; its entry still counts until
        // the next registration.
        RecordingListener shortLived;
        channel.addEventListener (&shortLived);
        EXPECT_EQ (channel.getNumListeners(), 2);
    }

    channel.sendContentRedirectMessage(); // the dead one is skipped
    EXPECT_EQ (listener.take().size(), 2u);
    EXPECT_EQ (channel.getNumListeners(), 2);

    RecordingListener other;
    channel.addEventListener (&other); // drops the dead entry first
    EXPECT_EQ (channel.getNumListeners(), 2);

    channel.removeEventListener (&listener);
    channel.removeEventListener (&listener);
    EXPECT_EQ (channel.getNumListeners(), 1);
}

TEST_F (EventChannel, TheListenerAfterTheLimitIsAcceptedButNeverNotified)
{
    // Held by pointer so that the addresses given to the channel survive the vector's growth.
    std::vector<std::unique_ptr<RecordingListener>> many;

    for (int i = 0; i < ComplexDataUIUpdaterBase::maxListeners; ++i)
    {
        many.push_back (std::make_unique<RecordingListener>());
        channel.addEventListener (many.back().get());
    }

    // The listener at index 126 is the 127th and last to be notified. The next one registers
    // without an error, but is neither counted nor called.
    EXPECT_EQ (channel.getNumListeners(), 127);
    channel.sendContentRedirectMessage();
    EXPECT_EQ (many[126]->take().size(), 2u);
    EXPECT_TRUE (many[127]->take().empty());
}

TEST_F (EventChannel, TheTimerExistsOnlyWithAnUpdaterAndAListener)
{
    EXPECT_FALSE (channel.hasUpdateTimer());
    channel.addEventListener (&listener);
    EXPECT_FALSE (channel.hasUpdateTimer()) << "no updater yet";

    channel.setUpdater (&interfaceUpdater);
    EXPECT_TRUE (channel.hasUpdateTimer());
    EXPECT_EQ (channel.getGlobalUIUpdater(), &interfaceUpdater);

    channel.setUpdater (nullptr); // set once only
    EXPECT_EQ (channel.getGlobalUIUpdater(), &interfaceUpdater);

    channel.removeEventListener (&listener);
    EXPECT_FALSE (channel.hasUpdateTimer());
}

TEST (ComplexDataBase, UndoManagerIsOnlyHandedOutWhenAsked)
{
    IntData data;
    juce::UndoManager um;
    EXPECT_EQ (data.getUndoManager (true), nullptr);

    data.setUndoManager (&um);
    EXPECT_EQ (data.getUndoManager (true), &um);
    EXPECT_EQ (data.getUndoManager (false), nullptr);
}

TEST (ComplexDataBase, WeakReferencesReadEmptyAfterDestruction)
{
    juce::WeakReference<ComplexDataUIBase> weak;

    {
        ComplexDataUIBase::Ptr data (new IntData());
        // The weak reference adds no count, so releasing data at the end of the block deletes the
        // object.
        weak = data.get();
        EXPECT_EQ (weak.get(), data.get());
    }

    EXPECT_EQ (weak.get(), nullptr);
}

TEST (ComplexDataBase, SourceChangesReachLiveListenersInOrder)
{
    struct Recorder : public ComplexDataUIBase::SourceListener
    {
        Recorder (std::vector<std::string>& l, std::string n) : log (l), name (std::move (n)) {}
        void sourceHasChanged (ComplexDataUIBase* o, ComplexDataUIBase* n) override
        {
            log.push_back (name + ":" + (o == nullptr ? "null" : "old") + ">" + (n == nullptr ? "null" : "new"));
        }
        // All recorders share one log, which makes the order between listeners visible.
        std::vector<std::string>& log;
        std::string name;
    };

    std::vector<std::string> log;
    Recorder a (log, "a"), b (log, "b");
    auto dead = std::make_unique<Recorder> (log, "dead");

    ComplexDataUIBase::Ptr first (new IntData()), second (new IntData());
    ComplexDataUIBase::SourceChangeNotifier notifier;
    notifier.addSourceListener (&a);
    notifier.addSourceListener (dead.get());
    notifier.addSourceListener (&b);
    notifier.addSourceListener (&a);
    // Dies while still registered and before any change, so its name must not reach the log.
    dead.reset();

    notifier.setNewSource (first.get());
    notifier.setNewSource (first.get()); // the current source: nobody hears it
    notifier.setNewSource (second.get());
    notifier.removeSourceListener (&a);
    notifier.setNewSource (nullptr);

    // The first source gives two entries, its repeat none, the second source two, and clearing it
    // one, as a is gone by then. Registering a twice adds nothing.
    const std::vector<std::string> expected { "a:null>new", "b:null>new", "a:old>new", "b:old>new", "b:old>null" };
    EXPECT_EQ (log, expected);
}

TEST (ComplexDataBase, EditorOwnsItsSpecialLookAndFeelOnlyWhenAsked)
{
    struct Editor : public juce::Component, public ComplexDataUIBase::EditorBase
    {
        void setComplexDataUIBase (ComplexDataUIBase*) override {}
        // EditorBase is destroyed before Component and takes an owned look and feel with it, so
        // the component must let go of it first.
        ~Editor() override { setLookAndFeel (nullptr); }
        juce::LookAndFeel* owned() const { return ownedLookAndFeel.get(); }
    };

    juce::LookAndFeel_V4 borrowed;
    Editor editor;

    editor.setSpecialLookAndFeel (&borrowed, false);
    EXPECT_EQ (&editor.getLookAndFeel(), &borrowed);
    EXPECT_EQ (editor.owned(), nullptr);

    auto* ownedOne = new juce::LookAndFeel_V4();
    editor.setSpecialLookAndFeel (ownedOne, true);
    EXPECT_EQ (editor.owned(), ownedOne);
    EXPECT_EQ (&editor.getLookAndFeel(), ownedOne);

    editor.setSpecialLookAndFeel (&borrowed, false); // the owned one stays owned
    EXPECT_EQ (editor.owned(), ownedOne);
}

} // namespace
