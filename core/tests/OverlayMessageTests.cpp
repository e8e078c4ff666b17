/*
 * Exercises the path of an overlay message from a post, on whichever thread, to the listeners.
 * Listeners hear of a post only once the message loop runs, so the tests post, pump and then look
 * at what a recorder holds. A critical error stays the current message, and different ones posted
 * after it go to overlayMessageRejected, which writes to the juce logger unless overridden. The
 * later tests cover listeners that die or unregister, the fixed texts and a MainController as the
 * broadcaster.
 */
#include "core/main_controller/MainController.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace
{
struct OverlayRecorder : public OverlayMessageBroadcaster::Listener
{
    void overlayMessageSent (int state, const juce::String& message) override
    {
        // Stored before the hook runs, so a listener that unregisters itself in onMessage still
        // has the message on record.
        received.push_back ({ state, message });
        if (onMessage)
            onMessage();
    }

    std::vector<std::pair<int, juce::String>> received;
    std::function<void()> onMessage;
};

struct OverlayRejectLogger : public OverlayMessageBroadcaster
{
    // Takes the place of the default logging, so that rejected messages can be counted and
    // compared.
    void overlayMessageRejected (int state, const juce::String& message) override { rejected.push_back ({ state, message }); }
    std::vector<std::pair<int, juce::String>> rejected;
};

struct OverlayLogCapture : public juce::Logger
{
    void logMessage (const juce::String& m) override { lines.add (m); }
    juce::StringArray lines;
};
} // namespace

TEST (OverlayMessages, PostsBeforeTheMessageThreadRunsCollapseIntoTheLatest)
{
    OverlayMessageBroadcaster b;
    OverlayRecorder overlay;
    b.addOverlayListener (&overlay);
    b.addOverlayListener (&overlay);

    b.postOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "first");
    // The join completes this post before the check below, which makes "second" the latest message
    // for certain, and posted from another thread.
    std::thread ([&] { b.postOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "second"); }).join();
    EXPECT_TRUE (overlay.received.empty()) << "delivery waits for the message thread";

    test::pumpMessages (50);
    ASSERT_EQ (overlay.received.size(), 1u) << "one delivery, one entry for a listener added twice";
    EXPECT_EQ (overlay.received[0].first, 13);
    EXPECT_EQ (overlay.received[0].second, "second");
}

TEST (OverlayMessages, CriticalErrorLatchesAndLaterErrorsAreLogged)
{
    OverlayRejectLogger b;
    OverlayRecorder overlay;
    b.addOverlayListener (&overlay);

    b.postOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, "broken install");
    test::pumpMessages (30);
    ASSERT_EQ (overlay.received.size(), 1u);
    EXPECT_EQ (overlay.received[0].first, 8);

    // Same state and text as the latched error, so this counts as a repeat: of these three posts
    // only the other two are rejected.
    b.postOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, "broken install");
    b.postOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "all fine");
    b.postOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, "another failure");
    test::pumpMessages (30);

    EXPECT_EQ (overlay.received.size(), 1u) << "nothing replaces the critical error";
    EXPECT_EQ (b.getCurrentOverlayState(), 8);
    EXPECT_EQ (b.getCurrentOverlayMessage(), "broken install");

    ASSERT_EQ (b.rejected.size(), 2u) << "each different later message reaches the log; the repeat does not";
    EXPECT_EQ (b.rejected[0].second, "all fine");
    EXPECT_EQ (b.rejected[1].second, "another failure");
    EXPECT_EQ (b.getNumRejectedOverlayMessages(), 2);
}

TEST (OverlayMessages, HiddenMessagesGoToTheLoggerByDefault)
{
    OverlayLogCapture logger;
    juce::Logger::setCurrentLogger (&logger);

    {
        OverlayMessageBroadcaster b;
        // Nothing is pumped in this block: the error latches when posted, and the next post is
        // rejected without any delivery having taken place.
        b.postOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, "fatal");
        b.postOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound);
    }

    // Comes before the assertions because a failing ASSERT_EQ returns at once, which would leave
    // the global logger pointer aimed at a destroyed local.
    juce::Logger::setCurrentLogger (nullptr);
    ASSERT_EQ (logger.lines.size(), 1);
    EXPECT_TRUE (logger.lines[0].contains ("state 10")) << logger.lines[0];
    EXPECT_TRUE (logger.lines[0].contains ("sample directory could not be located")) << "the fixed text stands in for an empty message";
}

TEST (OverlayMessages, DeadListenersAreDroppedAndTheRestCalledInOrder)
{
    OverlayMessageBroadcaster b;
    std::vector<int> order;
    OverlayRecorder first, last;
    auto dying = std::make_unique<OverlayRecorder>();
    first.onMessage = [&] { order.push_back (1); };
    last.onMessage = [&] { order.push_back (3); };

    b.addOverlayListener (&first);
    b.addOverlayListener (dying.get());
    b.addOverlayListener (&last);
    // The middle listener dies while still registered. Delivery has to pass over it and still
    // reach the one added after it, hence 1, 3.
    dying.reset();

    b.postOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "x");
    test::pumpMessages (30);
    EXPECT_EQ (order, (std::vector<int> { 1, 3 }));

    b.removeOverlayListener (&first);
    b.postOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "y");
    test::pumpMessages (30);
    // Only the last listener is left for "y", so a single 3 joins the earlier 1, 3.
    EXPECT_EQ (order, (std::vector<int> { 1, 3, 3 }));
}

TEST (OverlayMessages, ListenerMayUnregisterItselfWhileCalled)
{
    OverlayMessageBroadcaster b;
    OverlayRecorder self, other;
    // Alters the listener list in the middle of a delivery; the listener registered next must
    // still get the same message.
    self.onMessage = [&] { b.removeOverlayListener (&self); };
    b.addOverlayListener (&self);
    b.addOverlayListener (&other);

    b.postOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "x");
    test::pumpMessages (30);
    EXPECT_EQ (self.received.size(), 1u);
    EXPECT_EQ (other.received.size(), 1u);
}

TEST (OverlayMessages, FixedTexts)
{
    // States 8 and 13 are posted above with their own text and have no fixed one; a negative state
    // gives an empty string too.
    const std::vector<std::pair<int, juce::String>> cases {
        { 0, "The application directory is not found. (The installation seems to be broken. Please reinstall this software.)" },
        { 9, "Please click below to install the samples from the downloaded archive or point to the location where you've already installed the samples." },
        { 10, "The sample directory could not be located. \nClick below to choose the sample folder." },
        { 11, "The audio buffer size should be a multiple of 1. Please adjust your audio settings" },
        { 8, "" }, { 12, "" }, { 13, "" }, { 5, "" }, { -1, "" }
    };

    for (auto& [state, text] : cases)
        EXPECT_EQ (OverlayMessageBroadcaster::getOverlayTextMessage (state), text) << state;
}

TEST (OverlayMessages, TheControllerCarriesThem)
{
    MainController mc;
    OverlayRecorder overlay;
    mc.addOverlayListener (&overlay);
    mc.postOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound);
    // Stops the test when nothing arrives, as received[0] may not be read from an empty vector.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! overlay.received.empty(); }, 1000));
    EXPECT_EQ (overlay.received[0].first, 10);
}
