/*
 * Checks which lock a thread may request while it already holds another, and that the scoped guard
 * agrees with that answer. getLockForType reports a refusal by throwing; requestResult turns that
 * into text, and ScopedTypeLock is then built for the same request to see whether it enters. The
 * gtest thread plays the message thread, and std::threads play the unclassified background
 * threads. Expected results are indexed by lock type: message, script, sample, iterator, audio.
 */
#include "MainControllerTestSupport.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;
using LH = LockHelpers;

namespace
{
/** What getLockForType answers for a request: "" when the lock is handed out, else the text. */
juce::String requestResult (MainController& mc, int type)
{
    try
    {
        mc.getLockForType (type);
        return {};
    }
    catch (const LH::BadLockException& e)
    {
        return e.getErrorMessage();
    }
}

// The join comes before the return, so a lambda that captures the caller's locals by reference
// cannot outlive them.
template <typename F>
void runOnBackgroundThread (F&& f)
{
    std::thread t (std::forward<F> (f));
    t.join();
}
} // namespace

// Every pair (lock held by a background thread, lock requested by the same thread).
TEST (LockOrder, TableOfEveryHeldAndRequestedPair)
{

    const juce::String ok;
    const juce::String why = "Error at acquiring MessageLock: WhyULockMessageThread";
    auto same = [] (const char* name) { return juce::String ("Error at acquiring ") + name + ": LockedBySameThread"; };
    auto deadlock = [] (const char* name) { return juce::String ("Error at acquiring ") + name + ": PossibleDeadlock"; };
    const juce::String whileIterating = "Error at acquiring IteratorLock: SampleLockWhileIterating";

    struct Row { int held; std::array<juce::String, 5> results; };

    // Read a row as: with this lock held, what do requests 0 to 4 answer. With SampleLock held,
    // request 1 (script) is a possible deadlock, request 2 is the lock itself, request 3 is
    // refused with its own text, and request 4 (audio) is granted.
    const std::vector<Row> table {
        { -1,              { why, ok, ok, ok, ok } },
        { LH::ScriptLock,  { why, same ("ScriptLock"), ok, ok, ok } },
        { LH::SampleLock,  { why, deadlock ("ScriptLock"), same ("SampleLock"), whileIterating, ok } },
        { LH::IteratorLock,{ why, deadlock ("ScriptLock"), deadlock ("SampleLock"), same ("IteratorLock"), ok } },
        { LH::AudioLock,   { why, deadlock ("ScriptLock"), deadlock ("SampleLock"), ok, same ("AudioLock") } },
    };

    for (const auto& row : table)
    {
        // A controller per row: the order allows the iterator and audio locks either way
        // round, which the thread sanitizer would report across rows.
        MainController mc;

        runOnBackgroundThread ([&]
        {
            // Created empty so that the row with -1 holds nothing. It lives outside the request
            // loop, so the row's lock stays held for all five requests.
            std::unique_ptr<LH::ScopedTypeLock> held;

            if (row.held >= 0)
            {
                held = std::make_unique<LH::ScopedTypeLock> (mc, row.held);
                ASSERT_TRUE (held->holdsLock());
            }

            for (int requested = 0; requested < LH::numLockTypes; ++requested)
            {
                EXPECT_EQ (requestResult (mc, requested), row.results[(size_t) requested])
                    << "held " << row.held << " requested " << requested;

                // The guard enters exactly when the request is granted (and not held already).
                LH::ScopedTypeLock guard (mc, requested);
                // guard ends with this iteration, so a lock granted here is given back before the
                // next request and only the row's lock stays held.
                EXPECT_EQ (guard.holdsLock(), row.results[(size_t) requested].isEmpty()) << "held " << row.held << " requested " << requested;
            }
        });
    }
}

TEST (LockOrder, MessageThreadAlreadyCountsAsHoldingTheMessageLock)
{
    MainController mc;
    EXPECT_EQ (requestResult (mc, LH::MessageLock), "Error at acquiring MessageLock: LockedBySameThread");
    EXPECT_EQ (requestResult (mc, LH::AudioLock), "");
    EXPECT_TRUE (LH::isMessageLockFree());
    EXPECT_EQ (LH::getLockName (7).toString(), "");
}

TEST (LockOrder, BackgroundThreadHoldingTheMessageManagerLockGetsNoLock)
{
    MainController mc;
    std::atomic<bool> done { false };
    std::array<juce::String, 5> results;

    std::thread t ([&]
    {
        // Blocks until the message thread lets this thread in, which happens only while that
        // thread dispatches messages.
        const juce::MessageManagerLock mml;

        for (int type = 0; type < LH::numLockTypes; ++type)
            results[(size_t) type] = requestResult (mc, type);

        done = true;
    });

    // Pumping has to come before the join: a join first would stop the message thread from
    // dispatching, and the MessageManagerLock in t would wait for it forever.
    EXPECT_TRUE (test::pumpUntil ([&] { return done.load(); }, 5000));
    t.join();

    EXPECT_EQ (results[0], "Error at acquiring MessageLock: LockedBySameThread");

    for (int type = 1; type < LH::numLockTypes; ++type)
        EXPECT_EQ (results[(size_t) type], "Error at acquiring " + LH::getLockName (type).toString() + ": MessageThreadIsLocked");
}

TEST (LockOrder, NestedGuardsAndDisabledGuardsLeaveTheHolderTableClean)
{
    MainController mc;
    auto& k = mc.getKillStateHandler();

    {
        LH::ScopedTypeLock disabled (mc, LH::IteratorLock, false);
        EXPECT_FALSE (disabled.holdsLock());
        EXPECT_EQ (k.getLockHolderKind (LH::IteratorLock), KillStateHandler::Free);
    }

    {
        LH::ScopedTypeLock outer (mc, LH::IteratorLock);
        EXPECT_TRUE (outer.holdsLock());
        EXPECT_EQ (k.getLockHolderKind (LH::IteratorLock), KillStateHandler::MessageThread);

        {
            // The same thread already has the lock, so the inner guard does not enter. Its
            // destructor must then release nothing, which the holder check after this scope
            // proves.
            LH::ScopedTypeLock inner (mc, LH::IteratorLock);
            EXPECT_FALSE (inner.holdsLock());
        }

        EXPECT_EQ (k.getLockHolderKind (LH::IteratorLock), KillStateHandler::MessageThread);
    }

    EXPECT_EQ (k.getLockHolderKind (LH::IteratorLock), KillStateHandler::Free);
    EXPECT_FALSE (k.isLockHeldByCurrentThread (LH::IteratorLock));
}

// Two unclassified threads are of one kind: the second must wait, not pass unlocked.
TEST (LockOrder, SecondThreadOfTheSameKindWaitsForTheLock)
{
    MainController mc;
    std::atomic<bool> firstHolds { false }, releaseFirst { false }, secondEntered { false }, secondHeldWhileFirst { false };

    std::thread first ([&]
    {
        LH::ScopedTypeLock sl (mc, LH::IteratorLock);
        firstHolds = true;

        while (! releaseFirst.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // Read while sl is still in scope, so true here would mean both threads were inside at
        // once.
        secondHeldWhileFirst = secondEntered.load();
    });

    while (! firstHolds.load())
        std::this_thread::yield();

    std::thread second ([&]
    {
        LH::ScopedTypeLock sl (mc, LH::IteratorLock);
        EXPECT_TRUE (sl.holdsLock());
        secondEntered = true;
    });

    // Gives second time to get in wrongly. If it is scheduled late the check below still passes,
    // so a slow machine cannot cause a false failure.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (secondEntered.load());

    releaseFirst = true;
    first.join();
    second.join();

    EXPECT_FALSE (secondHeldWhileFirst.load());
    EXPECT_TRUE (secondEntered.load());
    EXPECT_EQ (mc.getKillStateHandler().getLockHolderKind (LH::IteratorLock), KillStateHandler::Free);
}
