/*
 * Drives the dispatcher and the bypass handler of a real controller by hand: the tests call the
 * dispatch pass, the timer callback and the host's block themselves, so the order of events is
 * fixed. Work sent from the test's own thread runs at once or is queued, while work sent from a
 * second thread waits for a pass. Where a time-out matters, the test pumps messages or sleeps past
 * it. Queued lambdas capture locals by reference, so a test drains them before those locals go out
 * of scope.
 */
#include "MainControllerTestSupport.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace
{
struct DispatchFixture : public ::testing::Test
{
    // Sends one silent host block of 512 samples, the size the tests prepare with; to the
    // controller this is the sign that the host is alive.
    void processBlock()
    {
        juce::AudioBuffer<float> b (2, 512);
        b.clear();
        juce::MidiBuffer m;
        mc.processBlockChunked (b, m);
    }

    test::TestController mc;
    // Both references are bound from the controller, so it has to be declared, and thereby
    // constructed, before them.
    LockFreeDispatcher& dispatcher = mc.getLockFreeDispatcher();
    Dispatchable& target = mc.getEngineTarget();
};

// Makes the moment of deletion countable: the destructor runs when the last reference goes. The
// counter passed in has to outlive the object.
struct Counter : public juce::ReferenceCountedObject
{
    explicit Counter (std::atomic<int>& d) : deleted (d) {}
    ~Counter() override { deleted.fetch_add (1); }
    std::atomic<int>& deleted;
};

TEST_F (DispatchFixture, DirectCallsAreQueuedAgainOnlyWhenNotExecuted)
{
    struct Case { Dispatchable::Status firstAnswer; bool answer; int callsAfterPass; };
    // NotExecuted is the one answer that leaves the job queued: the direct call counts 1, the
    // first pass calls it again and gets OK, which makes 2. Aborted and Cancelled also answer
    // false but are finished.
    const Case cases[] = {
        { Dispatchable::OK, true, 1 },
        { Dispatchable::NotExecuted, false, 2 },
        { Dispatchable::Aborted, false, 1 },
        { Dispatchable::Cancelled, false, 1 },
    };

    for (const auto& c : cases)
    {
        int calls = 0;
        const auto answer = dispatcher.runOnMessageThread (&target, [&] (Dispatchable*) {
            return ++calls == 1 ? c.firstAnswer : Dispatchable::OK;
        });

        EXPECT_EQ (answer, c.answer) << c.firstAnswer;
        dispatcher.dispatchPendingJobs();
        // The second pass shows that a job which answered OK on its retry is gone from the queue.
        dispatcher.dispatchPendingJobs();
        EXPECT_EQ (calls, c.callsAfterPass) << "first answer " << c.firstAnswer;
    }
}

TEST_F (DispatchFixture, AbortSignalEndsThePassAndLaterJobsWait)
{
    std::vector<int> order;
    // From another thread the jobs are queued instead of run in place. Joining before the pass
    // fixes their order and ends the thread's use of the captured vector.
    std::thread ([&] {
        // The return type has to be written out, because a body that only throws would be deduced
        // as void.
        dispatcher.runOnMessageThread (&target, [&] (Dispatchable*) -> Dispatchable::Status { order.push_back (1); throw LockFreeDispatcher::AbortSignal(); });
        dispatcher.runOnMessageThread (&target, [&] (Dispatchable*) { order.push_back (2); return Dispatchable::OK; });
    }).join();

    dispatcher.dispatchPendingJobs();
    EXPECT_EQ (order, std::vector<int> { 1 });
    // Job 1 threw and is not repeated, so this pass starts with job 2.
    dispatcher.dispatchPendingJobs();
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
}

TEST_F (DispatchFixture, NullTargetsAreDroppedOnBothPaths)
{
    int calls = 0;
    auto f = [&] (Dispatchable*) { ++calls; return Dispatchable::OK; };

    EXPECT_FALSE (dispatcher.runOnMessageThread (nullptr, f));
    std::thread ([&] { EXPECT_FALSE (dispatcher.runOnMessageThread (nullptr, f)); }).join();
    // Pumping gives a wrongly queued job the chance to run, so a count of 0 means dropped and not
    // merely late.
    test::pumpMessages (80);
    EXPECT_EQ (calls, 0);
}

TEST_F (DispatchFixture, AnIdleHostDoesNotStallMessageThreadWork)
{
    mc.prepareToPlay (44100.0, 512);
    processBlock();
    const auto ticket = mc.getKillStateHandler().requestTicket();
    processBlock();
    processBlock();
    ASSERT_FALSE (dispatcher.canDispatch()) << "suspended while the host still calls";

    int calls = 0;
    EXPECT_FALSE (dispatcher.runOnMessageThread (&target, [&] (Dispatchable*) { ++calls; return Dispatchable::OK; }));
    EXPECT_EQ (calls, 0);

    // The host stops calling: after the idle time-out the queued work runs anyway.
    ASSERT_TRUE (test::pumpUntil ([&] { return calls == 1; }, 2000));
    EXPECT_TRUE (dispatcher.canDispatch());
    mc.getKillStateHandler().returnTicket (ticket);
}

TEST_F (DispatchFixture, PendingReleaseIsDroppedByThePassOrTheDestructor)
{
    std::atomic<int> deleted { 0 };
    // The temporary var goes at the end of this statement, which leaves the dispatcher with the
    // last reference.
    dispatcher.setPendingRelease (juce::var (new Counter (deleted)));
    EXPECT_TRUE (dispatcher.hasPendingRelease());
    dispatcher.dispatchPendingJobs();
    EXPECT_EQ (deleted.load(), 1);

    {
        // No pass runs for this controller, so the release at the end of the scope comes from its
        // destruction.
        test::TestController other;
        other.getLockFreeDispatcher().setPendingRelease (juce::var (new Counter (deleted)));
    }

    EXPECT_EQ (deleted.load(), 2);
}

TEST (PluginBypassHandler, LimitIsTenHostBlocks)
{
    struct Case { int block; double rate; int limitMs; };
    // Ten blocks in milliseconds, rounded to the nearest: 5120 / 44100 is 116.1 and gives 116,
    // 10240 / 96000 is 106.7 and gives 107. A rate of 0 gives 0 instead of a division by zero.
    const Case cases[] = { { 512, 44100.0, 116 }, { 64, 48000.0, 13 }, { 1024, 96000.0, 107 }, { 512, 0.0, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (PluginBypassHandler::getBypassLimitMs (c.block, c.rate), c.limitMs) << c.block << " @ " << c.rate;
}

TEST_F (DispatchFixture, BypassIsBroadcastWhenTheHostStopsAndClearedWhenItResumes)
{
    auto& bypass = mc.getPluginBypassHandler();
    mc.prepareToPlay (44100.0, 512);

    processBlock();
    bypass.timerCallback();
    EXPECT_FALSE (bypass.isBypassed()) << "nobody listens: no state change";

    std::vector<bool> received;
    struct Owner { JUCE_DECLARE_WEAK_REFERENCEABLE (Owner) } owner;
    bypass.bypassBroadcaster.addListener (owner, [&] (Owner&, bool b) { received.push_back (b); });
    received.clear(); // the initial value handed to a new listener

    processBlock();
    bypass.timerCallback();
    EXPECT_TRUE (received.empty()) << "blocks arrive: not bypassed";

    // 200 ms is well over the 116 ms limit for 512 samples at 44.1 kHz.
    juce::Thread::sleep (200);
    bypass.timerCallback();
    ASSERT_EQ (received, std::vector<bool> { true }) << "more than 116 ms without a block";
    bypass.timerCallback();
    EXPECT_EQ (received.size(), 1u) << "broadcast once per change";

    processBlock();
    bypass.timerCallback();
    EXPECT_EQ (received, (std::vector<bool> { true, false })) << "the first block after a bypass clears it";
    EXPECT_FALSE (bypass.isBypassed());

    // The broadcaster lives in the fixture and outlasts this body, while the owner and the vector
    // its callback writes to are locals.
    bypass.bypassBroadcaster.removeListener (owner);
}
} // namespace
