// Delivery of LambdaBroadcaster across threads: items that outlive their removal while a
// copied delivery holds them, changes of the list from inside callbacks while a writer
// waits, one consumer of the value queue, and a stress test for the thread sanitizer.

#include "tools/events/LambdaBroadcaster.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace events_lambda_broadcaster_delivery_tests_testfile
{

using quor::LambdaBroadcaster;
using namespace std::chrono_literals;

struct Owner
{
    std::atomic<int> calls { 0 };
    JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
};

/** Waits for a flag with a deadline, so a regression fails instead of hanging. */
bool waitFor (const std::atomic<bool>& flag, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (! flag.load())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::yield();
    }

    return true;
}

TEST (EventsLambdaBroadcasterDelivery, AnItemRemovedDuringACopiedDeliveryLivesUntilThatDeliveryEnds)
{
    LambdaBroadcaster<int> b;
    b.setCopyListenersBeforeSending (true);

    Owner first, second;
    std::atomic<bool> firstRunning { false }, removed { false };
    auto lifeOfSecond = std::make_shared<int> (0); // held by the second item's function

    b.addListener (first, [&] (Owner& o, int v) {
        ++o.calls;
        if (v != 1)
            return;
        firstRunning = true;
        EXPECT_TRUE (waitFor (removed));
    }, false);

    b.addListener (second, [&, life = lifeOfSecond] (Owner& o, int) { ++o.calls; }, false);

    std::thread remover ([&] {
        EXPECT_TRUE (waitFor (firstRunning));
        b.removeListener (second); // no lock is held by the copied delivery: this returns at once
        EXPECT_EQ (lifeOfSecond.use_count(), 2) << "the running delivery still holds the item";
        removed = true;
    });

    b.sendMessage (juce::sendNotificationSync, 1);
    remover.join();

    EXPECT_EQ (second.calls.load(), 0) << "a cancelled item is never called";
    EXPECT_EQ (lifeOfSecond.use_count(), 1) << "freed when the delivery that held it ended";
    EXPECT_EQ (b.getNumListeners(), 1);
}

TEST (EventsLambdaBroadcasterDelivery, RemovalInsideACallbackDoesNotWaitForAWaitingWriter)
{
    for (const bool copying : { false, true })
    {
        LambdaBroadcaster<int> b;
        b.setCopyListenersBeforeSending (copying);

        Owner self, other, late;
        std::atomic<bool> writerStarted { false }, writerDone { false };
        std::thread writer;

        b.addListener (self, [&] (Owner&, int v) {
            if (v != 1)
                return;

            writer = std::thread ([&] {
                writerStarted = true;
                b.addListener (late, [] (Owner& o, int) { ++o.calls; }, false); // waits while we read in place
                writerDone = true;
            });

            EXPECT_TRUE (waitFor (writerStarted));
            std::this_thread::sleep_for (20ms); // let it reach the write side and wait there
            b.removeListener (other);
            b.removeListener (self);
        }, false);

        b.addListener (other, [] (Owner& o, int) { ++o.calls; }, false);

        auto sending = std::async (std::launch::async, [&] { b.sendMessage (juce::sendNotificationSync, 1); });
        ASSERT_EQ (sending.wait_for (5s), std::future_status::ready) << "deadlock, copying " << copying;
        EXPECT_TRUE (waitFor (writerDone)) << copying;
        writer.join();

        EXPECT_EQ (other.calls.load(), 0) << copying;
        EXPECT_EQ (b.getNumListeners(), 1) << copying; // only the late listener is left

        b.sendMessage (juce::sendNotificationSync, 2);
        EXPECT_EQ (late.calls.load(), 1) << copying;
    }
}

TEST (EventsLambdaBroadcasterDelivery, TheValueQueueHasOneConsumerAndLosesNothing)
{
    // Two threads send synchronously and the message thread delivers asynchronous sends,
    // all from one queue: every value arrives exactly once, each sender's in its order.
    constexpr int perSender = 250; // 2 x 250 + a few async ones stay below the 512 slots

    LambdaBroadcaster<int, int> b;
    b.setEnableQueue (true);

    std::mutex receivedLock;
    std::vector<std::pair<int, int>> received;
    std::atomic<int> concurrentCalls { 0 }, overlaps { 0 };

    Owner owner;
    b.addListener (owner, [&] (Owner&, int sender, int value) {
        if (concurrentCalls.fetch_add (1) != 0)
            ++overlaps;
        {
            const std::lock_guard<std::mutex> sl (receivedLock);
            received.emplace_back (sender, value);
        }
        std::this_thread::yield();
        concurrentCalls.fetch_sub (1);
    }, false);

    std::vector<std::thread> senders;
    for (int s = 0; s < 2; ++s)
        senders.emplace_back ([&, s] {
            for (int i = 0; i < perSender; ++i)
                b.sendMessage (juce::sendNotificationSync, s, i);
        });

    for (int i = 0; i < 5; ++i)
        b.sendMessage (juce::sendNotificationAsync, 2, i);

    for (auto& t : senders)
        t.join();

    quor::test::pumpUntil ([&] {
        const std::lock_guard<std::mutex> sl (receivedLock);
        return received.size() >= (size_t) (2 * perSender + 5);
    });
    quor::test::pumpMessages (20);

    EXPECT_EQ (overlaps.load(), 0) << "two threads drained the queue at once";
    ASSERT_EQ (received.size(), (size_t) (2 * perSender + 5));

    int next[3] = { 0, 0, 0 };
    for (auto [sender, value] : received)
    {
        EXPECT_EQ (value, next[sender]) << "sender " << sender;
        next[sender] = value + 1;
    }
}

TEST (EventsLambdaBroadcasterDelivery, StressSendsWhileTheMessageThreadChangesListeners)
{
    // A second thread sends synchronously and asynchronously (through the pooled updater and
    // the async updater) while the message thread adds, removes and self-removes listeners.
    // Run under the thread sanitizer; the checks below catch lost or phantom items.
    for (const bool copying : { false, true })
    {
        quor::PooledUIUpdater pooled;
        LambdaBroadcaster<int> withPool, withAsync;
        withPool.enableLockFreeUpdate (&pooled);

        for (auto* b : { &withPool, &withAsync })
            b->setCopyListenersBeforeSending (copying);

        constexpr int numOwners = 6;
        Owner owners[numOwners];
        Owner selfRemoving;
        std::atomic<bool> stop { false };
        std::atomic<int> sends { 0 };

        std::thread sender ([&] {
            while (! stop.load())
            {
                const int n = sends.fetch_add (1);
                withPool.sendMessage (n % 3 == 0 ? juce::sendNotificationSync : juce::sendNotificationAsync, n);
                withAsync.sendMessage (n % 2 == 0 ? juce::sendNotificationSync : juce::sendNotificationAsync, n);
                std::this_thread::yield();
            }
        });

        // At least 600 ms, and on until the sender has had its turns (a loaded machine gives
        // it fewer): more than 100 sends, one of which reached the self-removing listener.
        const auto start = std::chrono::steady_clock::now();
        const auto minimumEnd = start + 600ms, deadline = start + 30s;
        int round = 0;

        for (auto now = start; now < deadline && (now < minimumEnd || sends.load() <= 100 || selfRemoving.calls.load() == 0);
             now = std::chrono::steady_clock::now())
        {
            for (auto* b : { &withPool, &withAsync })
            {
                auto& o = owners[round % numOwners];

                if (round % 4 == 3)
                    b->removeListener (o);
                else
                    b->addListener (o, [] (Owner& x, int) { ++x.calls; }, round % 2 == 0);

                b->addListener (selfRemoving, [b] (Owner& x, int) {
                    ++x.calls;
                    b->removeListener (x);
                }, false);
            }

            quor::test::pumpMessages (1);
            ++round;
        }

        stop = true;
        sender.join();
        quor::test::pumpMessages (30);

        for (auto* b : { &withPool, &withAsync })
        {
            b->removeListener (selfRemoving);

            for (auto& o : owners)
                o.calls = 0;

            const int listeners = b->getNumListeners();
            b->sendMessage (juce::sendNotificationSync, -1);

            int called = 0;
            for (auto& o : owners)
                called += o.calls.load();

            EXPECT_EQ (called, listeners) << "copying " << copying;
            b->removeAllListeners();
            EXPECT_EQ (b->getNumListeners(), 0);
        }

        EXPECT_GT (sends.load(), 100);
        EXPECT_GT (selfRemoving.calls.load(), 0);
    }
}

} // namespace events_lambda_broadcaster_delivery_tests_testfile
