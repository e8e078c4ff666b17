// A harness audio thread steps an engine block every 5 ms while the message thread hands
// over a job that needs silence. Run it under the thread sanitizer as well.

#include "MainControllerTestSupport.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;
using KS = KillStateHandler;

namespace
{
/** Steps blocks of ones every pauseMs milliseconds (back to back with 0) and records each
    block's state and output ends (the first 4000), and the longest time between two blocks. */
class HarnessAudioThread
{
public:
    struct Record
    {
        int state = 0;
        float first = 0, last = 0;
        bool duringJob = false;
    };

    HarnessAudioThread (test::TestController& c, std::atomic<bool>& jobRunning, int pauseMilliseconds = 5)
        : mc (c), job (jobRunning), pauseMs (pauseMilliseconds)
    {
        records.resize (4000);
        thread = std::thread ([this] { run(); });
    }

    ~HarnessAudioThread() { stop(); }

    void stop()
    {
        shouldStop = true;

        if (thread.joinable())
            thread.join();
    }

    std::vector<Record> getRecords() const { return { records.begin(), records.begin() + numRecords.load() }; }
    int getNumBlocks() const { return numBlocks.load(); }
    double getLongestCycleMs() const { return longestCycleMs.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        double lastBlockEnd = 0.0;

        // A host keeps calling: the blocks go on after the records are full.
        while (! shouldStop.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 128);

            const bool jobBefore = job.load();

            mc.processBlockChunked (buffer, midi);
            const auto end = juce::Time::getMillisecondCounterHiRes();

            // From one block's end to the next one's: every stretch in which the engine can
            // find no block running lies inside one such cycle.
            if (lastBlockEnd > 0.0)
                longestCycleMs.store (juce::jmax (longestCycleMs.load(), end - lastBlockEnd));

            lastBlockEnd = end;
            const bool jobAfter = job.load();

            if (numRecords.load() < (int) records.size())
            {
                auto& r = records[(size_t) numRecords.load()];
                r.state = mc.getKillStateHandler().getCurrentState();
                r.first = buffer.getSample (0, 0);
                r.last = buffer.getSample (1, 127);
                r.duringJob = jobBefore || jobAfter;
                numRecords.fetch_add (1);
            }

            numBlocks.fetch_add (1);

            if (pauseMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
            else
                std::this_thread::yield();
        }
    }

    test::TestController& mc;
    std::atomic<bool>& job;
    const int pauseMs;
    std::vector<Record> records;
    std::atomic<int> numRecords { 0 }, numBlocks { 0 };
    std::atomic<double> longestCycleMs { 0.0 };
    std::atomic<bool> shouldStop { false };
    std::thread thread;
};
} // namespace

TEST (SilentJobHarness, JobRunsOnTheLoadingThreadBetweenFadeOutAndFadeIn)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 128);

    std::atomic<bool> jobRunning { false }, jobDone { false };
    std::atomic<int> jobThreadKind { -1 };

    HarnessAudioThread audio (mc, jobRunning);
    ASSERT_TRUE (test::pumpUntil ([&] { return audio.getNumBlocks() > 10; }, 3000));

    const bool ranAtOnce = mc.runWhenSilentOnLoadingThread (&mc.getEngineTarget(), [&] (Dispatchable*)
    {
        jobRunning = true;
        jobThreadKind = mc.getKillStateHandler().getCurrentThread();
        juce::Thread::sleep (30); // a few blocks' worth of work while the audio is silent
        jobRunning = false;
        jobDone = true;
        return Dispatchable::OK;
    });

    EXPECT_FALSE (ranAtOnce) << "from the message thread the job is queued for the loading thread";
    ASSERT_TRUE (test::pumpUntil ([&] { return jobDone.load(); }, 5000));

    const auto blocksAtJobEnd = audio.getNumBlocks();
    ASSERT_TRUE (test::pumpUntil ([&] { return audio.getNumBlocks() > blocksAtJobEnd + 10; }, 3000));
    audio.stop();

    EXPECT_EQ (jobThreadKind.load(), KS::SampleLoadingThread);

    // Expected shape: running ... fade-out, silent ..., fade-in, running ...
    const auto records = audio.getRecords();
    int phase = 0; // 0 running, 1 silent, 2 back
    int numFadeOuts = 0, numFadeIns = 0, numSilent = 0;

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];

        if (r.duringJob)
        {
            EXPECT_EQ (r.last, 0.0f) << "block " << i << " rendered while the job ran";
        }

        switch (r.state)
        {
            case KS::AudioRunning:
                EXPECT_FLOAT_EQ (r.last, 1.0f) << i;
                if (phase == 1) phase = 2;
                break;

            case KS::FadingOut:
                ++numFadeOuts;
                EXPECT_EQ (phase, 0);
                EXPECT_FLOAT_EQ (r.first, 1.0f);
                EXPECT_NEAR (r.last, 0.0f, 0.01);
                phase = 1;
                break;

            case KS::Suspended:
                ++numSilent;
                EXPECT_EQ (phase, 1) << i;
                EXPECT_EQ (r.first, 0.0f);
                EXPECT_EQ (r.last, 0.0f);
                break;

            case KS::FadingIn:
                ++numFadeIns;
                EXPECT_EQ (phase, 1);
                EXPECT_NEAR (r.first, 0.0f, 0.01);
                EXPECT_NEAR (r.last, 1.0f, 0.01);
                phase = 2;
                break;

            default:
                ADD_FAILURE() << "unexpected state " << r.state << " at block " << i;
        }
    }

    EXPECT_EQ (numFadeOuts, 1);
    EXPECT_EQ (numFadeIns, 1);
    EXPECT_GE (numSilent, 1);
    EXPECT_EQ (phase, 2);
    EXPECT_TRUE (mc.getKillStateHandler().hasNoPendingTickets());
}

// A host that stops calling the engine counts as silent after a short while: the job runs
// and a block that arrives meanwhile is held silent instead of racing the job.
TEST (SilentJobHarness, IdleHostRunsTheJobAndHoldsALateBlockSilent)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    mc.processBlockChunked (buffer, midi); // starts the engine, then the host goes quiet

    std::atomic<bool> inJob { false }, releaseJob { false }, jobDone { false };

    mc.runWhenSilentOnLoadingThread (&mc.getEngineTarget(), [&] (Dispatchable*)
    {
        inJob = true;
        while (! releaseJob.load())
            juce::Thread::sleep (1);
        jobDone = true;
        return Dispatchable::OK;
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return inJob.load(); }, 3000));

    float lateBlockLevel = -1.0f;
    std::thread lateAudio ([&]
    {
        juce::AudioBuffer<float> b (2, 128);
        juce::MidiBuffer m;
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, 128);
        mc.processBlockChunked (b, m);
        lateBlockLevel = b.getMagnitude (0, 128);
    });
    lateAudio.join();

    EXPECT_EQ (lateBlockLevel, 0.0f);

    releaseJob = true;
    ASSERT_TRUE (test::pumpUntil ([&] { return jobDone.load() && mc.getKillStateHandler().hasNoPendingTickets(); }, 3000));

    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 128);
    mc.processBlockChunked (buffer, midi);
    EXPECT_EQ (mc.getKillStateHandler().getCurrentState(), KS::FadingIn);
}

// Jobs queued back to back run in order, each with the audio silent; the audio comes back
// only after the last one, and a job of a target that died is skipped but returns its ticket.
TEST (SilentJobHarness, DeferredJobsRunInOrderAndDeadTargetsAreSkipped)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 128);
    std::atomic<bool> unused { false };
    HarnessAudioThread audio (mc, unused);
    ASSERT_TRUE (test::pumpUntil ([&] { return audio.getNumBlocks() > 3; }, 3000));

    std::vector<int> order;
    juce::CriticalSection orderLock;
    auto target = std::make_unique<Dispatchable>();
    auto& sm = mc.getSampleManager();

    auto job = [&] (int n)
    {
        return [&, n] (Dispatchable*)
        {
            const juce::ScopedLock sl (orderLock);
            order.push_back (n);
            EXPECT_FALSE (mc.getKillStateHandler().isAudioRunning()) << n;

            // A job that answers NotExecuted does not end the pass: the jobs behind it
            // would otherwise keep their tickets and the audio muted.
            return n == 1 ? Dispatchable::NotExecuted : Dispatchable::OK;
        };
    };

    ASSERT_TRUE (sm.addDeferredFunction (&mc.getEngineTarget(), job (1)));
    ASSERT_TRUE (sm.addDeferredFunction (target.get(), job (99)));
    target.reset();
    ASSERT_TRUE (sm.addDeferredFunction (&mc.getEngineTarget(), job (2)));
    EXPECT_TRUE (sm.hasPendingFunction (&mc.getEngineTarget()));

    ASSERT_TRUE (test::pumpUntil ([&] { return mc.getKillStateHandler().hasNoPendingTickets() && ! sm.isPreloading(); }, 5000));
    ASSERT_TRUE (test::pumpUntil ([&] { return mc.getKillStateHandler().getCurrentState() == KS::AudioRunning; }, 3000));
    audio.stop();

    const juce::ScopedLock sl (orderLock);
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
    EXPECT_FALSE (sm.hasPendingFunction (&mc.getEngineTarget()));
    EXPECT_EQ (sm.getNumFailedFunctions(), 0);
}

// While the audio cannot go silent (voices ring out after a shutdown request), a job on its
// own target thread gives up after its time-out, is not run, and says so.
TEST (SilentJobHarness, AJobThatGetsNoSilenceIsNotRunAndReportsIt)
{
    struct Trial
    {
        bool answer = true, called = false, ticketsBack = false, shutdownCompleted = false;
        double longestCycleMs = 0.0;
    };

    const auto runTrial = []
    {
        Trial t;
        test::TestController mc;
        mc.prepareToPlay (44100.0, 128);
        std::atomic<bool> unused { false };

        // Blocks back to back: a host that pauses longer than the idle limit counts as
        // stopped, and a stopped host lets the job run.
        HarnessAudioThread audio (mc, unused, 0);

        if (! test::pumpUntil ([&] { return audio.getNumBlocks() > 3; }, 30000))
            return t;

        mc.root.activeVoices = true;
        mc.getKillStateHandler().requestShutdown();

        std::atomic<bool> called { false };

        std::thread scripting ([&]
        {
            mc.getKillStateHandler().setScriptingThreadId (quor::ThreadIdentity::current());
            t.answer = mc.getKillStateHandler().runOnThreadWhenSilent (&mc.getEngineTarget(), [&] (Dispatchable*)
            {
                called = true;
                return Dispatchable::OK;
            }, KS::ScriptingThread);
        });
        scripting.join();

        t.called = called.load();
        t.ticketsBack = mc.getKillStateHandler().hasNoPendingTickets();
        t.longestCycleMs = audio.getLongestCycleMs();

        mc.root.activeVoices = false;
        t.shutdownCompleted = test::pumpUntil ([&] { return mc.getKillStateHandler().getCurrentState() == KS::ShutdownComplete; }, 30000);
        audio.stop();
        return t;
    };

    // A machine under heavy load can keep the host thread off the processor for longer than
    // the idle limit; such a trial shows the engine a stopped host and proves nothing. Only
    // trials in which the host never paused that long are judged, and one is required.
    const double idleLimitMs = (double) KillStateHandler::idleHostMilliseconds;
    int numJudged = 0;

    for (int attempt = 0; attempt < 10 && numJudged == 0; ++attempt)
    {
        const auto t = runTrial();
        EXPECT_TRUE (t.shutdownCompleted);

        if (t.longestCycleMs >= idleLimitMs * 0.8)
            continue;

        ++numJudged;
        EXPECT_FALSE (t.answer) << "longest cycle of the host: " << t.longestCycleMs << " ms";
        EXPECT_FALSE (t.called);
        EXPECT_TRUE (t.ticketsBack) << "the ticket went back";
    }

    EXPECT_EQ (numJudged, 1) << "the host thread paused beyond the idle limit in every trial";
}

// Several threads take and return tickets and queue MIDI output while an audio thread runs:
// the audio ends up running again with nothing pending.
TEST (SilentJobHarness, TicketsAndMidiOutputFromManyThreadsUnderARunningAudioThread)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 128);

    std::atomic<bool> stop { false };
    std::atomic<int> drained { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        while (! stop.load())
        {
            mc.processBlockChunked (buffer, midi, 8192);
            drained.fetch_add (midi.getNumEvents());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::vector<std::thread> workers;

    for (int w = 0; w < 4; ++w)
    {
        workers.emplace_back ([&, w]
        {
            for (int i = 0; i < 200; ++i)
            {
                const auto t = mc.getKillStateHandler().requestTicket();
                QuorEvent e (juce::MidiMessage::noteOn (1, 60 + w, (juce::uint8) 100));
                e.setTimestamp (i % 300);
                mc.addMidiOutputEvent (e);
                std::this_thread::yield();
                EXPECT_TRUE (mc.getKillStateHandler().returnTicket (t));
            }
        });
    }

    for (auto& w : workers)
        w.join();

    EXPECT_TRUE (mc.getKillStateHandler().hasNoPendingTickets());
    ASSERT_TRUE (test::pumpUntil ([&] { return mc.getKillStateHandler().getCurrentState() == KS::AudioRunning; }, 3000));
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    stop = true;
    audio.join();

    EXPECT_GT (drained.load(), 0);
    EXPECT_LE (drained.load(), 800);
}
