#include "MainControllerTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace quor;
using KS = KillStateHandler;
using quor::test::ScopedLockCounter;

namespace
{
struct BlockResult
{
    KS::State state;
    float first, last;
};

/** Feeds a block of ones and reports the state after it and the output's ends. */
BlockResult runBlock (test::TestController& mc, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, numSamples);

    mc.processBlockChunked (buffer, midi);
    return { mc.getKillStateHandler().getCurrentState(), buffer.getSample (0, 0), buffer.getSample (1, numSamples - 1) };
}
} // namespace

TEST (KillState, TicketsNeverHandOutZeroAndWrapAfter65535)
{
    MainController mc;
    auto& k = mc.getKillStateHandler();

    uint16_t last = 0;

    for (int i = 0; i < 65535; ++i)
    {
        last = k.requestTicket();
        ASSERT_NE (last, 0);
        ASSERT_TRUE (k.returnTicket (last));
    }

    EXPECT_EQ (last, 65535);
    const auto next = k.requestTicket();
    EXPECT_EQ (next, 1);
    EXPECT_FALSE (k.returnTicket (4711)) << "not pending";
    EXPECT_TRUE (k.returnTicket (next));
    EXPECT_FALSE (k.returnTicket (next)) << "already returned";
    EXPECT_TRUE (k.hasNoPendingTickets());
}

TEST (KillState, AFullTicketListRefusesInsteadOfOverwriting)
{
    MainController mc;
    auto& k = mc.getKillStateHandler();
    std::vector<uint16_t> tickets;

    for (int i = 0; i < KS::maxPendingTickets; ++i)
        tickets.push_back (k.requestTicket());

    EXPECT_EQ (k.requestTicket(), 0) << "the 4096th ticket is refused";
    EXPECT_EQ (k.getNumPendingTickets(), KS::maxPendingTickets);

    for (auto t : tickets)
        EXPECT_TRUE (k.returnTicket (t)) << t;

    EXPECT_TRUE (k.hasNoPendingTickets());
}

TEST (KillState, OneTicketFadesOutSilencesAndFadesBackIn)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);
    auto& k = mc.getKillStateHandler();

    EXPECT_EQ (k.getCurrentState(), KS::Init);
    EXPECT_FALSE (k.isActive());
    auto r = runBlock (mc);
    EXPECT_EQ (r.state, KS::AudioRunning) << "the first block starts the engine";
    EXPECT_FLOAT_EQ (r.first, 1.0f);

    const auto ticket = k.requestTicket();

    struct Expect { KS::State state; float first, last; const char* label; };
    const std::vector<Expect> beforeReturn {
        { KS::FadingOut, 1.0f, 0.0f, "fade-out block" },
        { KS::Suspended, 0.0f, 0.0f, "silent block" },
        { KS::Suspended, 0.0f, 0.0f, "still silent" },
    };

    for (auto& e : beforeReturn)
    {
        r = runBlock (mc);
        EXPECT_EQ (r.state, e.state) << e.label;
        EXPECT_NEAR (r.first, e.first, 1e-6) << e.label;
        EXPECT_NEAR (r.last, e.last, 0.02) << e.label;
    }

    EXPECT_FALSE (k.isAudioRunning());
    EXPECT_TRUE (k.returnTicket (ticket));

    r = runBlock (mc);
    EXPECT_EQ (r.state, KS::FadingIn);
    EXPECT_NEAR (r.first, 0.0f, 1e-6);
    EXPECT_NEAR (r.last, 1.0f, 0.02);

    r = runBlock (mc);
    EXPECT_EQ (r.state, KS::AudioRunning);
    EXPECT_FLOAT_EQ (r.first, 1.0f);
}

TEST (KillState, SuspendedAudioRendersOnlyOnTheExportThread)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);
    auto& k = mc.getKillStateHandler();
    runBlock (mc);

    const auto ticket = k.requestTicket();
    runBlock (mc);
    runBlock (mc);
    ASSERT_EQ (k.getCurrentState(), KS::Suspended);

    BlockResult onExport {}, onOther {};

    std::thread exporter ([&]
    {
        k.setAudioExportThread (quor::ThreadIdentity::current());
        onExport = runBlock (mc);
    });
    exporter.join();

    onOther = runBlock (mc); // the message thread's block

    EXPECT_FLOAT_EQ (onExport.last, 1.0f) << "the export thread renders while live audio is silent";
    EXPECT_FLOAT_EQ (onOther.last, 0.0f);
    k.setAudioExportThread (quor::ThreadIdentity::none);
    k.returnTicket (ticket);
}

TEST (KillState, ShutdownRendersUntilVoicesEndAndKeepsTheMessageLoop)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);
    auto& k = mc.getKillStateHandler();
    runBlock (mc);

    mc.root.activeVoices = true;
    k.requestShutdown();

    auto r = runBlock (mc);
    EXPECT_EQ (r.state, KS::ShutdownRequested);
    EXPECT_FLOAT_EQ (r.last, 1.0f) << "voices still ring";

    mc.root.activeVoices = false;
    r = runBlock (mc);
    EXPECT_EQ (r.state, KS::ShutdownComplete);
    EXPECT_FLOAT_EQ (r.last, 0.0f);
    EXPECT_EQ (mc.root.numResets.load(), 1);
    EXPECT_FALSE (k.isActive());

    // Other plug-in instances share the host's message loop: it must still deliver.
    std::atomic<bool> delivered { false };
    juce::MessageManager::callAsync ([&] { delivered = true; });
    EXPECT_TRUE (test::pumpUntil ([&] { return delivered.load(); }, 1000));
}

TEST (KillState, ThreadKindsAndOperationNames)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);
    auto& k = mc.getKillStateHandler();

    EXPECT_EQ (k.getCurrentThread(), KS::MessageThread);
    runBlock (mc);
    EXPECT_EQ (k.getNumAudioThreads(), 0) << "a block on the message thread never makes it an audio thread";

    KS::TargetThread kindBefore {}, kindAfter {};
    std::thread audio ([&]
    {
        kindBefore = k.getCurrentThread();
        runBlock (mc);
        kindAfter = k.getCurrentThread();
    });
    audio.join();

    EXPECT_EQ (kindBefore, KS::UnknownThread);
    EXPECT_EQ (kindAfter, KS::AudioThread);
    EXPECT_EQ (k.getNumAudioThreads(), 1);

    KS::TargetThread loadingKind {};
    std::atomic<bool> ran { false };
    mc.getSampleManager().addDeferredFunction (&mc.getEngineTarget(), [&] (Dispatchable*) { loadingKind = k.getCurrentThread(); ran = true; return Dispatchable::OK; });
    ASSERT_TRUE (test::pumpUntil ([&] { return ran.load(); }, 3000));
    EXPECT_EQ (loadingKind, KS::SampleLoadingThread);

    const std::vector<std::pair<int, const char*>> names {
        { 6, "" }, { 7, "Processor insertion" }, { 8, "Processor destructor" }, { 9, "ValueTree operation" },
        { 10, "Sample creation" }, { 11, "Sample deletion" }, { 12, "Iterator creation" }, { 13, "Script compilation" }, { 14, "" }
    };

    for (auto& [code, text] : names)
        EXPECT_EQ (KS::getOperationName (code), juce::String (text)) << code;
}

TEST (KillState, BlocksDuringAHostStateRestoreAreSilent)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);
    runBlock (mc);

    mc.getKillStateHandler().setStateRestoreFlag (true);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 64);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 3);

    mc.processBlockChunked (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << "no dry input while the engine is rebuilt";
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_FALSE (mc.getKillStateHandler().isActive());

    mc.getKillStateHandler().setStateRestoreFlag (false);
    EXPECT_FLOAT_EQ (runBlock (mc).last, 1.0f);
}

TEST (KillState, NonRealtimeStateTable)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);

    EXPECT_TRUE (mc.isInNonRealtimeState()) << "inactive before the first block";
    runBlock (mc);
    EXPECT_FALSE (mc.isInNonRealtimeState()) << "message thread, audio running";

    bool onWorker = true;
    std::thread ([&] { onWorker = mc.isInNonRealtimeState(); }).join();
    EXPECT_FALSE (onWorker) << "a worker while the audio runs";

    const auto ticket = mc.getKillStateHandler().requestTicket();
    runBlock (mc);
    runBlock (mc);
    std::thread ([&] { onWorker = mc.isInNonRealtimeState(); }).join();
    EXPECT_TRUE (onWorker) << "a worker while the audio is suspended";
    EXPECT_FALSE (mc.isInNonRealtimeState()) << "the message thread never counts as non-realtime";
    mc.getKillStateHandler().returnTicket (ticket);

    mc.getSampleManager().setNonRealtime (true);
    EXPECT_TRUE (mc.isInNonRealtimeState()) << "offline rendering";
    mc.getSampleManager().setNonRealtime (false);

    // The host's offline switch reaches the broadcaster from the next block.
    std::vector<bool> heard;
    struct Owner { JUCE_DECLARE_WEAK_REFERENCEABLE (Owner) } owner;
    mc.nonRealtimeBroadcaster.addListener (owner, [&] (Owner&, bool v) { heard.push_back (v); });
    mc.getSampleManager().setNonRealtime (true);
    runBlock (mc);
    ASSERT_TRUE (test::pumpUntil ([&] { return heard.size() >= 2; }, 1000));
    mc.getSampleManager().setNonRealtime (false);
    runBlock (mc);
    ASSERT_TRUE (test::pumpUntil ([&] { return heard.size() >= 3; }, 1000));
    EXPECT_EQ (heard, (std::vector<bool> { false, true, false }));
    mc.nonRealtimeBroadcaster.removeListener (owner);
}

TEST (KillState, ScopedTicketsComeBackEvenAcrossAHostStateRestore)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);
    auto& k = mc.getKillStateHandler();

    {
        SuspendHelpers::ScopedTicket inactive (&mc);
        EXPECT_EQ (inactive.getTicket(), 0) << "no ticket is needed before the first block";
    }

    runBlock (mc);

    {
        SuspendHelpers::ScopedTicket ticket (&mc);
        EXPECT_NE (ticket.getTicket(), 0);
        SuspendHelpers::ScopedTicket moved (std::move (ticket));
        EXPECT_EQ (ticket.getTicket(), 0);
        k.setStateRestoreFlag (true); // the handler goes inactive while the ticket is held
    }

    k.setStateRestoreFlag (false);
    EXPECT_TRUE (k.hasNoPendingTickets()) << "a ticket left behind would mute the audio for good";
}

// A handler made on another thread than JUCE's message thread, as a plug-in's is where its
// message thread is the host's: it does not know the message thread from its making, and each
// answer about threads on another thread asked JUCE, which takes its message thread lock. An
// audio thread's first block, and every question of an audio thread, took that blocking lock.
// Each caller that tells the message thread apart answers without a lock, and rightly.
TEST (KillState, AHandlerMadeOffTheMessageThreadTellsThreadsApartWithoutALock)
{
    std::unique_ptr<test::TestController> made;
    std::thread maker ([&] { made = std::make_unique<test::TestController>(); });
    maker.join();
    ASSERT_NE (made, nullptr);
    auto& mc = *made;
    auto& k = mc.getKillStateHandler();
    mc.prepareToPlay (44100.0, 64);
    runBlock (mc);

    EXPECT_TRUE (k.isMessageThread());
    EXPECT_EQ (k.getCurrentThread(), KS::MessageThread);
    EXPECT_EQ (k.getNumAudioThreads(), 0) << "a block on the message thread never makes it an audio thread";

    struct Case
    {
        const char* name;
        std::function<bool()> asks; // true where the answer is right for a thread that is no message thread
    };

    const Case cases[] = {
        { "isMessageThread", [&] { return ! k.isMessageThread(); } },
        { "getCurrentThread before the first block", [&] { return k.getCurrentThread() == KS::UnknownThread; } },
        { "addAudioThreadId (an audio thread's first block)", [&] { k.addAudioThreadId(); return k.getCurrentThread() == KS::AudioThread; } },
        { "isInNonRealtimeState while an audio thread is known", [&] { return ! mc.isInNonRealtimeState(); } },
        { "addAudioThreadId, then removeCurrentAudioThreadId", [&] { k.addAudioThreadId(); return k.removeCurrentAudioThreadId() && k.getCurrentThread() == KS::UnknownThread; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool right = false;
        int locks = -1;

        std::thread other ([&]
        {
            // The thread's first lock of the C library (its own set-up) is not the question's.
            { std::mutex warm; const std::lock_guard<std::mutex> l (warm); }

            const ScopedLockCounter counter;
            right = c.asks();
            locks = counter.getNumLocks();
        });
        other.join();

        EXPECT_TRUE (right);

        if (ScopedLockCounter::isAvailable())
        {
            EXPECT_EQ (locks, 0) << "blocking locks";
        }
    }

    // Made off the message thread, it goes on it.
    made.reset();
}

namespace
{
/** Runs the function on a new thread that has the system id given (the id of a thread that
    ended), starting new threads, each ended at once, until one has it. False when none did. */
bool onANewThreadWithTheId (juce::Thread::ThreadID id, const std::function<void()>& f)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        bool ran = false;

        std::thread ([&]
        {
            if (juce::Thread::getCurrentThreadId() != id)
                return;

            f();
            ran = true;
        }).join();

        if (ran)
            return true;
    }

    return false;
}
} // namespace

// Every record of the handler that names a thread, made on a thread that then ended: a host
// thread started after it, which gets the ended one's system id (a joined thread's handle is the
// next new thread's), is none of what the ended thread was. An audio thread's new neighbour was
// an audio thread (its prepare left the host's changes to the script thread), a new thread took
// an ended export thread's place and rendered while the live audio was silent, and found itself
// holding a lock it never took. The ended audio thread stays listed meanwhile: more than the list
// holds, each of them ended, still leave room for the next one, which finds itself listed
// without an allocation.
TEST (KillState, AThreadStartedAfterAnotherEndedIsNoneOfWhatTheEndedOneWas)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);
    auto& k = mc.getKillStateHandler();
    constexpr auto lockType = LockHelpers::SampleLock;

    struct Case
    {
        const char* record;
        std::function<void()> make;           // on the thread that then ends
        std::function<bool()> isTheEndedOne;  // asked on the new thread
        std::function<void()> undo;           // on the test's thread, afterwards
    };

    const Case cases[] = {
        { "an audio thread (listed by its block)", [&] { runBlock (mc); }, [&] { return k.getCurrentThread() == KS::AudioThread; }, [] {} },
        { "the export thread", [&] { k.setAudioExportThread (ThreadIdentity::current()); },
          [&] { return k.isExportThread() || k.getCurrentThread() == KS::AudioThread; }, [&] { k.setAudioExportThread (ThreadIdentity::none); } },
        { "the loading thread", [&] { k.setSampleLoadingThreadId (ThreadIdentity::current()); },
          [&] { return k.getCurrentThread() == KS::SampleLoadingThread; },
          [&] { k.setSampleLoadingThreadId (mc.getSampleManager().getLoadingThreadIdentity()); } },
        { "the scripting thread", [&] { k.setScriptingThreadId (ThreadIdentity::current()); },
          [&] { return k.getCurrentThread() == KS::ScriptingThread; }, [&] { k.setScriptingThreadId (ThreadIdentity::none); } },
        { "the holder of a lock", [&] { k.setLockState (lockType, true); }, [&] { return k.isLockHeldByCurrentThread (lockType); },
          [&] { k.setLockState (lockType, false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.record);
        juce::Thread::ThreadID endedId = nullptr;
        bool endedWas = false, newIs = true;

        std::thread ([&]
        {
            c.make();
            endedWas = c.isTheEndedOne();
            endedId = juce::Thread::getCurrentThreadId();
        }).join();

        ASSERT_TRUE (endedWas) << "the record names the thread that made it";
        ASSERT_TRUE (onANewThreadWithTheId (endedId, [&] { newIs = c.isTheEndedOne(); })) << "no new thread got the ended thread's id";
        EXPECT_FALSE (newIs);
        c.undo();
    }

    // Ended audio threads fill the list and more; the next new one is listed all the same.
    for (int i = 0; i < KS::maxAudioThreads + 9; ++i)
        std::thread ([&] { runBlock (mc); }).join();

    bool listed = false;
    int allocations = -1;

    std::thread ([&]
    {
        const test::ScopedAllocationCounter counter;
        k.addAudioThreadId();
        listed = k.getCurrentThread() == KS::AudioThread;
        allocations = counter.getNumAllocations();
    }).join();

    EXPECT_TRUE (listed) << "a new audio thread after " << KS::maxAudioThreads + 9 << " ended ones";
    EXPECT_EQ (allocations, 0) << "allocations of a thread's first question";
    EXPECT_EQ (k.getNumAudioThreads(), KS::maxAudioThreads);
}
