// The script thread pool: dispatch by thread and task type, the order of its queues, what it
// discards, breakpoint pauses, cancelling and processor deletion. The stress test at the end
// is meant for the thread sanitizer as well.

#include "ScriptProcessorTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HangGuard.h"

#include <optional>

namespace
{
using namespace quor;
using namespace quor::script_processor_test;
using Task = JavascriptThreadPool::Task;

/** A thread-safe log of task names. */
struct Log
{
    // Called from the worker and from test threads, while the test's own thread polls the entries.
    void add (const juce::String& s)
    {
        const juce::ScopedLock sl (lock);
        entries.add (s);
    }

    // Returns a copy made under the lock, so the caller can search it while tasks go on adding
    // entries. Two calls may see different lists; checks that belong together should use one copy.
    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return entries;
    }

    bool contains (const juce::String& s) const { return get().contains (s); }

    juce::CriticalSection lock;
    juce::StringArray entries;
};

// The function shares ownership of the log, so a task that is still queued when the test body ends
// does not refer to a destroyed log. The name is added only if the task really runs, which is how
// the tests tell a discarded task from one that ran.
Task::Function logTask (std::shared_ptr<Log> log, const juce::String& name)
{
    return [log, name] (JavascriptProcessor*)
    {
        log->add (name);
        return juce::Result::ok();
    };
}

/** Holds the worker in the last stage of a pass (a deferred repaint) until released, so the
    next pass starts with everything queued meanwhile. */
struct WorkerBlocker : public JavascriptThreadPool::DeferredPaintTarget
{
    // Returns once the worker is inside repaintDeferred. From then on the worker takes nothing
    // from the queues, and whatever a test adds stays there in full until the release.
    explicit WorkerBlocker (JavascriptThreadPool& pool)
    {
        pool.addDeferredPaintJob (this);
        EXPECT_TRUE (test::pumpUntil ([this] { return entered.load(); }, test::hangTimeoutMs));
    }

    // Waits for the worker to leave as well as releasing it, since repaintDeferred still reads the
    // members of this object until then.
    ~WorkerBlocker() override
    {
        released = true;

        while (! left.load())
            juce::Thread::sleep (1);
    }

    // The first store lets the constructor return. The last one has to stay the final access to a
    // member, because the destructor may finish as soon as it sees it.
    void repaintDeferred() override
    {
        entered = true;

        while (! released.load())
            juce::Thread::sleep (1);

        left = true;
    }

    // Each flag is set on one thread and polled on another, without a lock.
    std::atomic<bool> entered { false }, released { false }, left { false };
};

/** An engine with its audio running, two script processors "A" and "B" and a task log:
    where the tests of queue order put their tasks. */
struct TwoProcessorEngine
{
    // The order of the members matters: the audio, the processors and the pool reference all
    // depend on the controller, so it is made first and destroyed last.
    MainController mc;
    AudioHarness audio { mc };
    TestScriptProcessor a { &mc, "A" }, b { &mc, "B" };
    JavascriptThreadPool& pool { mc.getJavascriptThreadPool() };
    std::shared_ptr<Log> log { std::make_shared<Log>() };
};

// Other is a thread that registers no role with the kill state handler.
enum class Caller { Message, Loading, Audio, Other };
// Now means run by the calling thread inside addJob, Worker means run by the scripting thread, and
// Never means not run within the time the test watches.
enum class Outcome { Now, Worker, Never };

/** Calls addJob from a thread of the given kind. */
void addFrom (MainController& mc, Caller caller, const std::function<void()>& add)
{
    // The test's own thread serves as the message thread, so the call needs no thread of its own.
    if (caller == Caller::Message)
    {
        add();
        return;
    }

    std::thread t ([&]
    {
        auto& ksh = mc.getKillStateHandler();

        // The thread takes on its role before it adds the job, because the dispatch depends on
        // what the handler knows about the caller at that moment.
        if (caller == Caller::Audio)
            ksh.addAudioThreadId();
        else if (caller == Caller::Loading)
            ksh.setSampleLoadingThreadId (quor::ThreadIdentity::current());

        add();
    });

    t.join();
    // Puts back the identity of the real loading thread; otherwise the handler would go on naming
    // a thread that has ended. The join above makes sure that the role was not taken away while
    // the job was being added.
    mc.getKillStateHandler().setSampleLoadingThreadId (mc.getSampleManager().getLoadingThreadIdentity());
}

TEST (ScriptThreadPool, DispatchTableByThreadAndType)
{
    struct Case { bool active; Caller caller; Task::Type type; Outcome expected; };

    // An inactive row has no audio harness, and there each listed type runs at once on the caller.
    // With audio running the thread decides too: from the loading thread a compilation or a high
    // priority callback runs inside addJob, while a low priority one goes to the worker. From the
    // audio thread none of the listed types runs.
    const Case cases[] = {
        { false, Caller::Message, Task::Compilation, Outcome::Now },
        { false, Caller::Message, Task::Unqueued, Outcome::Now },
        { false, Caller::Message, Task::HighPriorityCallback, Outcome::Now },
        { false, Caller::Message, Task::LowPriorityCallback, Outcome::Now },
        { true, Caller::Message, Task::Compilation, Outcome::Worker },
        { true, Caller::Message, Task::Unqueued, Outcome::Never },
        { true, Caller::Message, Task::HighPriorityCallback, Outcome::Worker },
        { true, Caller::Message, Task::LowPriorityCallback, Outcome::Worker },
        { true, Caller::Loading, Task::Compilation, Outcome::Now },
        { true, Caller::Loading, Task::HighPriorityCallback, Outcome::Now },
        { true, Caller::Loading, Task::LowPriorityCallback, Outcome::Worker },
        { true, Caller::Audio, Task::Compilation, Outcome::Never },
        { true, Caller::Audio, Task::HighPriorityCallback, Outcome::Never },
        { true, Caller::Audio, Task::LowPriorityCallback, Outcome::Never },
        { true, Caller::Other, Task::Compilation, Outcome::Worker },
        { true, Caller::Other, Task::Unqueued, Outcome::Never },
        { true, Caller::Other, Task::HighPriorityCallback, Outcome::Worker },
        { true, Caller::Other, Task::DeferredPaintRoutine, Outcome::Never },
    };

    for (const auto& c : cases)
    {
        // Each row gets a new controller, so an audio thread id registered for one row has no
        // effect on the next.
        MainController mc;
        std::unique_ptr<AudioHarness> audio;

        if (c.active)
            audio = std::make_unique<AudioHarness> (mc);

        TestScriptProcessor p (&mc);
        std::atomic<bool> ran { false }, returned { false }, ranBeforeReturn { false };
        std::atomic<bool> onWorker { false }, onCaller { false };

        addFrom (mc, c.caller, [&]
        {
            const auto caller = juce::Thread::getCurrentThreadId();

            mc.getJavascriptThreadPool().addJob (c.type, &p, [&, caller] (JavascriptProcessor*)
            {
                // True when the function ran before addJob came back. A quick worker can manage
                // that too, so the check below also asks for the same thread.
                ranBeforeReturn = ! returned.load();
                auto* t = juce::Thread::getCurrentThread();
                // JUCE gives a null current thread for threads that it did not start, such as the
                // std::thread callers here, hence the test before the name is read.
                onWorker = t != nullptr && t->getThreadName() == "Javascript Thread";
                onCaller = juce::Thread::getCurrentThreadId() == caller;
                // Stored last, so that the other flags are already written when the waiting test
                // sees this one.
                ran = true;
                return juce::Result::ok();
            });

            returned = true;
        });

        // The row's index, taken from its distance to the start of the table: the sixth row
        // reports "case 5".
        const auto trace = juce::String ("case ") + juce::String ((int) (&c - cases));

        if (c.expected == Outcome::Never)
        {
            // Nothing signals that a task was refused, so the test gives it 300 ms in which it
            // could still turn up.
            test::pumpMessages (300);
            EXPECT_FALSE (ran.load()) << trace;
            continue;
        }

        ASSERT_TRUE (test::pumpUntil ([&] { return ran.load(); }, test::hangTimeoutMs)) << trace;
        // A single comparison covers both directions: a row that expects Now must have run on the
        // caller before the return, and a row that expects Worker must not have.
        EXPECT_EQ (onCaller.load() && ranBeforeReturn.load(), c.expected == Outcome::Now) << trace;
        EXPECT_EQ (onWorker.load(), c.expected == Outcome::Worker) << trace;
    }
}

TEST (ScriptThreadPool, TasksPostedFromTheScriptingThread)
{
    MainController mc;
    AudioHarness audio (mc);
    TestScriptProcessor p (&mc);
    auto& pool = mc.getJavascriptThreadPool();
    auto log = std::make_shared<Log>();

    // A high priority task posted from within a high priority task runs at once, inside addJob, so
    // its entry comes before "outer end". The low priority one is queued and runs only after the
    // outer task has returned.
    pool.addJob (Task::HighPriorityCallback, &p, [&pool, log] (JavascriptProcessor* processor)
    {
        pool.addJob (Task::HighPriorityCallback, processor, logTask (log, "nested high"));
        pool.addJob (Task::LowPriorityCallback, processor, logTask (log, "queued low"));
        log->add ("outer end");
        return juce::Result::ok();
    });

    // The same rule for the low queue: posted from a low priority task, another low priority task
    // runs nested in it.
    pool.addJob (Task::LowPriorityCallback, &p, [&pool, log] (JavascriptProcessor* processor)
    {
        pool.addJob (Task::LowPriorityCallback, processor, logTask (log, "nested low"));
        log->add ("low end");
        return juce::Result::ok();
    });

    // Two outer tasks and three posted ones make five entries. With all of them present, the index
    // comparisons below cannot be met by the -1 of a missing name.
    ASSERT_TRUE (test::pumpUntil ([log] { return log->get().size() == 5; }, test::hangTimeoutMs)) << log->get().joinIntoString (", ");
    const auto l = log->get();
    EXPECT_LT (l.indexOf ("nested high"), l.indexOf ("outer end"));
    EXPECT_GT (l.indexOf ("queued low"), l.indexOf ("outer end"));
    EXPECT_LT (l.indexOf ("nested low"), l.indexOf ("low end"));
}

TEST (ScriptThreadPool, PriorityOrderCompileThenHighThenLow)
{
    TwoProcessorEngine e;
    auto log = e.log;

    {
        // The tasks are added in the reverse of the expected order while the worker is held. The
        // next pass then finds all three, and only their priority can explain the result.
        WorkerBlocker blocker (e.pool);
        e.pool.addJob (Task::LowPriorityCallback, &e.a, logTask (log, "low"));
        e.pool.addJob (Task::HighPriorityCallback, &e.a, logTask (log, "high"));
        // The compilation is for b, so that the two callbacks of a do not belong to the processor
        // being compiled; the next test covers that case.
        e.pool.addJob (Task::Compilation, &e.b, logTask (log, "compile"));
        // Checked while the worker is still held, when the compilation is certain to be waiting.
        // The last expectation of this test sees the count return to 0 once it is through.
        EXPECT_GT (e.mc.getKillStateHandler().getNumPendingTickets(), 0) << "a queued compilation holds a ticket";
    }

    ASSERT_TRUE (test::pumpUntil ([log] { return log->get().size() == 3; }, test::hangTimeoutMs));
    EXPECT_EQ (log->get().joinIntoString (","), "compile,high,low");
    EXPECT_TRUE (test::pumpUntil ([&] { return e.mc.getKillStateHandler().getNumPendingTickets() == 0; }, test::hangTimeoutMs));
}

TEST (ScriptThreadPool, ACompilationDiscardsOnlyItsOwnProcessorsQueuedCallbacks)
{
    TwoProcessorEngine e;
    e.a.setScript (makeScript ("var x = 1;\n"));
    auto log = e.log;
    std::atomic<bool> compiled { false };

    {
        // Both processors have a callback in both queues when the compilation of a is added last.
        // It still goes first and discards the two of a, and the two of b run afterwards.
        WorkerBlocker blocker (e.pool);
        e.pool.addJob (Task::HighPriorityCallback, &e.a, logTask (log, "a high before"));
        e.pool.addJob (Task::LowPriorityCallback, &e.a, logTask (log, "a low before"));
        e.pool.addJob (Task::HighPriorityCallback, &e.b, logTask (log, "b high"));
        e.pool.addJob (Task::LowPriorityCallback, &e.b, logTask (log, "b low"));
        e.a.compileScript ([&] (const JavascriptProcessor::SnippetResult&) { compiled = true; });
    }

    // Waits for at least two entries rather than exactly two, so that a callback of a which
    // wrongly survived shows up in the comparison below instead of as a time-out.
    ASSERT_TRUE (test::pumpUntil ([&] { return compiled.load() && log->get().size() >= 2; }, test::hangTimeoutMs));
    // Added after the compilation has reported back, so it is not among the callbacks that were
    // discarded.
    e.pool.addJob (Task::HighPriorityCallback, &e.a, logTask (log, "a after"));
    ASSERT_TRUE (test::pumpUntil ([log] { return log->contains ("a after"); }, test::hangTimeoutMs));

    EXPECT_EQ (log->get().joinIntoString (","), "b high,b low,a after");
    EXPECT_GE (e.pool.getNumDroppedTasks(), 2);
}

TEST (ScriptThreadPool, AFailingTaskIsReportedToItsProcessorAndNothingElseIsLost)
{
    TwoProcessorEngine e;
    auto log = e.log;

    {
        WorkerBlocker blocker (e.pool);
        // The failure is the first high priority task, so everything else runs after it. The
        // expected order "b high,b low,a low" shows the high queue emptied first and the low queue
        // served in the order of adding, with the later callback of a kept in spite of the
        // failure.
        e.pool.addJob (Task::HighPriorityCallback, &e.a, [] (JavascriptProcessor*) { return juce::Result::fail ("onControl() - Line 1, column 1: boom"); });
        e.pool.addJob (Task::HighPriorityCallback, &e.b, logTask (log, "b high"));
        e.pool.addJob (Task::LowPriorityCallback, &e.b, logTask (log, "b low"));
        e.pool.addJob (Task::LowPriorityCallback, &e.a, logTask (log, "a low"));
    }

    ASSERT_TRUE (test::pumpUntil ([log] { return log->get().size() == 3; }, test::hangTimeoutMs)) << log->get().joinIntoString (",");
    EXPECT_EQ (log->get().joinIntoString (","), "b high,b low,a low");
    // The text of the failed result reaches the processor unchanged, and b keeps its own good
    // state.
    EXPECT_EQ (e.a.getLastErrorMessage().getErrorMessage(), "onControl() - Line 1, column 1: boom");
    EXPECT_TRUE (e.b.getLastErrorMessage().wasOk());
    EXPECT_EQ (e.pool.getNumFailedTasks(), 1);
}

TEST (ScriptThreadPool, DeletingAProcessorWithQueuedTasksIsSafe)
{
    MainController mc;
    AudioHarness audio (mc);
    // Held by pointer so that the test can delete it while its tasks are still queued.
    auto a = std::make_unique<TestScriptProcessor> (&mc, "A");
    TestScriptProcessor b (&mc, "B");
    auto& pool = mc.getJavascriptThreadPool();
    auto log = std::make_shared<Log>();

    {
        WorkerBlocker blocker (pool);

        for (int i = 0; i < 3; ++i)
            pool.addJob (Task::HighPriorityCallback, a.get(), logTask (log, "a"));

        pool.addJob (Task::HighPriorityCallback, &b, logTask (log, "b"));

        // The destructor waits for the script lock, which the blocked task holds.
        std::thread releaser ([&blocker] { juce::Thread::sleep (100); blocker.released = true; });
        // Blocks this thread until the worker is released, which is why another thread has to set
        // the flag after 100 ms. That thread uses the blocker and is joined before the blocker
        // goes out of scope.
        a.reset();
        releaser.join();
    }

    ASSERT_TRUE (test::pumpUntil ([log] { return log->contains ("b"); }, test::hangTimeoutMs));
    // The three functions of a are never called; each task is counted as failed instead, while the
    // one for b runs as usual.
    EXPECT_FALSE (log->contains ("a"));
    EXPECT_GE (pool.getNumFailedTasks(), 3) << "each answered \"Processor deleted\"";
}

TEST (ScriptThreadPool, DeletingAProcessorWhoseScriptLoopsReturnsQuickly)
{
    MainController mc;
    AudioHarness audio (mc);
    auto a = std::make_unique<TestScriptProcessor> (&mc, "A");
    std::atomic<bool> started { false };

    // The loop's own time-out is minutes away: only the deletion can end it before the guard.
    mc.getJavascriptThreadPool().addJob (Task::HighPriorityCallback, a.get(), [&started] (JavascriptProcessor* p)
    {
        auto* engine = p->getScriptEngine();
        // Five minutes, in seconds, so that the engine's own limit cannot be what ends the loop.
        engine->maximumExecutionTime = 300.0;
        // The script calls this just before it enters the loop, which tells the test that the
        // deletion will meet a running script and not a queued task.
        engine->registerNativeObject ("looping", juce::var (juce::var::NativeFunction ([&started] (const juce::var::NativeFunctionArgs&)
        {
            started = true;
            return juce::var();
        })));

        return engine->execute ("looping(); while (true) {}");
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return started.load(); }, test::hangTimeoutMs));

    // Made directly before the deletion, so that the time taken to start the script does not
    // count.
    const test::HangGuard guard;
    a.reset();
    EXPECT_FALSE (guard.hasFired()) << "the deletion waited for the script's time-out";
}

TEST (ScriptThreadPool, CancelAllJobsReturnsWithinOneSecondWhileAScriptLoops)
{
    MainController mc;
    // Set before the script is compiled. The loop runs as part of the compilation, so its limit
    // comes from this setting and not from the engine as in the test above; other settings are
    // answered with an empty value.
    mc.getScriptCompileBroadcaster().setSettingsSource ([] (const juce::Identifier& id)
    {
        return id == juce::Identifier ("CompileTimeout") ? juce::var (300.0) : juce::var();
    });

    AudioHarness audio (mc);
    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("Test.hit(\"looping\");\nwhile (true) {}\n"));
    p.compileScript();

    // The hit is the script's first statement, so once it is recorded only the endless loop is
    // left to run.
    ASSERT_TRUE (test::pumpUntil ([&] { return p.getHits().size() == 1; }, test::hangTimeoutMs));
    auto log = std::make_shared<Log>();
    // Waits behind the looping script, and the cancel has to discard it along with the running
    // job.
    mc.getJavascriptThreadPool().addJob (Task::LowPriorityCallback, &p, logTask (log, "queued"));

    // The loop's time-out is minutes away: only the cancel can end it before the guard.
    {
        const test::HangGuard guard;
        mc.getJavascriptThreadPool().cancelAllJobs();
        EXPECT_FALSE (guard.hasFired()) << "the cancel waited for the script's time-out";
    }

    // The cancel has also stopped the worker. The 100 ms of messages that follow would let the
    // queued callback show itself if it had been handed on to another thread.
    EXPECT_FALSE (mc.getJavascriptThreadPool().isThreadRunning());
    test::pumpMessages (100);
    EXPECT_FALSE (log->contains ("queued"));
}

TEST (ScriptThreadPool, ABreakpointNeverPausesTheMessageOrAudioThread)
{
    MainController mc;
    AudioHarness audio (mc);
    auto& pool = mc.getJavascriptThreadPool();

    {
        // On the message thread the scope returns at once instead of waiting for a resume, which
        // nobody here would send. The 50 ms below leave room for a slow machine.
        JavascriptThreadPool::SleepScope pause (pool, "onInit", 3);
        EXPECT_FALSE (pool.isSleeping());
        EXPECT_LT (pause.getPausedMilliseconds(), 50);
    }

    // Starts at -1, so that a thread which never got as far as the scope is not mistaken for a
    // pause of 0.
    std::atomic<int> audioPause { -1 };
    std::thread t ([&]
    {
        // This pool has not been told that the audio thread may pause, as a later test does, so
        // the scope must not wait at all.
        mc.getKillStateHandler().addAudioThreadId();
        JavascriptThreadPool::SleepScope pause (pool, "onNoteOn", 1);
        audioPause = pause.getPausedMilliseconds();
    });
    t.join();
    EXPECT_EQ (audioPause.load(), 0);
}

TEST (ScriptThreadPool, APauseOnTheScriptingThreadDropsCallbacksAndEndsOnResumeOrCompile)
{
    // The first round ends the pause with resume, the second with a compilation of the paused
    // processor.
    for (const bool endByCompile : { false, true })
    {
        MainController mc;
        AudioHarness audio (mc);
        TestScriptProcessor p (&mc);
        p.setScript (makeScript ("Test.hit(\"compiled\");\n"));
        auto& pool = mc.getJavascriptThreadPool();
        auto log = std::make_shared<Log>();

        pool.addJob (Task::HighPriorityCallback, &p, [&pool, log] (JavascriptProcessor*)
        {
            // Holds the worker inside this task until the pause ends, so the line below it is
            // reached only afterwards and can report how long it took.
            JavascriptThreadPool::SleepScope pause (pool, "onControl", 7);
            log->add ("paused " + juce::String (pause.getPausedMilliseconds() > 0 ? "yes" : "no"));
            return juce::Result::ok();
        });

        ASSERT_TRUE (test::pumpUntil ([&] { return pool.isSleeping(); }, test::hangTimeoutMs));
        // The count is compared with its value just before, and without waiting: a callback added
        // during a pause is dropped inside addJob and never reaches a queue.
        const auto droppedBefore = pool.getNumDroppedTasks();
        pool.addJob (Task::HighPriorityCallback, &p, logTask (log, "during pause"));
        EXPECT_EQ (pool.getNumDroppedTasks(), droppedBefore + 1);

        if (endByCompile)
            p.compileScript();
        else
            pool.resume();

        ASSERT_TRUE (test::pumpUntil ([log] { return log->contains ("paused yes"); }, test::hangTimeoutMs));
        EXPECT_FALSE (pool.isSleeping());
        EXPECT_FALSE (log->contains ("during pause"));

        if (endByCompile)
        {
            // The compilation that ended the pause must also be carried out, which the script's
            // own hit shows.
            EXPECT_TRUE (test::pumpUntil ([&] { return p.getHits().size() == 1; }, test::hangTimeoutMs));
        }
    }
}

/** A JUCE thread that runs the body: what the sample loading thread is. */
struct BodyThread : public juce::Thread
{
    // The body refers to locals of the test, so the thread has to have ended before they go out of
    // scope.
    explicit BodyThread (std::function<void()> b) : juce::Thread ("paused test thread"), body (std::move (b)) {}
    void run() override { body(); }
    std::function<void()> body;
};

// A breakpoint pauses the studio's audio thread or the loading thread. The callbacks queued
// before the pause are given up when it ends, by the worker: the paused thread neither frees
// their functions nor pops the queues beside the worker. A callback queued after the pause runs.
TEST (ScriptThreadPool, CallbacksQueuedBeforeAPauseAreDroppedByTheWorkerWhenItEnds)
{
    for (const bool onAudioThread : { true, false })
    {
        SCOPED_TRACE (onAudioThread ? "audio thread" : "loading thread");
        MainController mc;
        AudioHarness audio (mc);
        TestScriptProcessor p (&mc);
        auto& pool = mc.getJavascriptThreadPool();
        // Needed for the audio round, as the audio thread does not pause in a pool without this
        // setting.
        pool.setAudioThreadMayPause (true);
        auto log = std::make_shared<Log>();
        constexpr int numQueued = 6;

        // The worker is held from before the callbacks are queued until the pause has begun,
        // so none of them runs before the pause.
        std::optional<WorkerBlocker> blocker;
        // Optional, so that the worker can be released in the middle of the test and not only at
        // the end of the scope.
        blocker.emplace (pool);

        // Even numbers go to the low queue and odd ones to the high queue, so each holds three
        // callbacks when the pause begins.
        for (int i = 0; i < numQueued; ++i)
            pool.addJob (i % 2 == 0 ? Task::LowPriorityCallback : Task::HighPriorityCallback, &p,
                         logTask (log, "queued before the pause, with a name long enough to be on the heap " + juce::String (i)));

        const int droppedBefore = pool.getNumDroppedTasks();
        std::atomic<bool> pauseBegun { false }, pauseEnded { false };
        // -1 means that nothing was counted, which keeps a thread that never got there from
        // passing as 0.
        std::atomic<int> allocations { -1 }, frees { -1 };

        const auto pauseHere = [&]
        {
            // Optional, so that the two ends of the pause can be split: emplace waits through the
            // pause, and reset runs the destructor alone inside the counted stretch.
            std::optional<JavascriptThreadPool::SleepScope> pause;
            pause.emplace (pool, "onNoteOn", 4);
            pauseBegun = pause->getPausedMilliseconds() > 0;

            // Only the end of the pause is counted: the first pause of a thread makes its
            // own records in JUCE before it begins.
            const test::ScopedAllocationCounter counter;
            pause.reset();
            // Both counts are read before anything else happens on this thread, and pauseEnded is
            // stored last to show that they are complete.
            allocations = counter.getNumAllocations();
            frees = counter.getNumFrees();
            pauseEnded = true;
        };

        std::thread audioThread;
        BodyThread loadingThread ([&]
        {
            mc.getKillStateHandler().setSampleLoadingThreadId (quor::ThreadIdentity::current());
            pauseHere();
        });

        if (onAudioThread)
        {
            audioThread = std::thread ([&]
            {
                mc.getKillStateHandler().addAudioThreadId();
                pauseHere();
            });
        }
        else
        {
            EXPECT_TRUE (loadingThread.startThread());
        }

        // The result is kept and checked only after the join. An assertion here would return with
        // the thread still running, and destroying a std::thread that has not been joined ends the
        // program.
        const bool slept = test::pumpUntil ([&] { return pool.isSleeping(); }, test::hangTimeoutMs);
        // The pause has begun, so the worker can go on without running the six callbacks. It is
        // released before the resume so that it is free to give them up when the pause ends.
        blocker.reset();
        pool.resume();

        if (onAudioThread)
            audioThread.join();
        else
            loadingThread.waitForThreadToExit (-1);

        // The loading round registered its own thread, which has ended by now, so the real
        // identity is restored before more jobs are added.
        mc.getKillStateHandler().setSampleLoadingThreadId (mc.getSampleManager().getLoadingThreadIdentity());
        ASSERT_TRUE (slept && pauseEnded.load());
        EXPECT_TRUE (pauseBegun.load());
        EXPECT_EQ (allocations.load(), 0) << "the end of the pause allocated on the paused thread";
        EXPECT_EQ (frees.load(), 0) << "the end of the pause freed queued tasks on the paused thread";

        pool.addJob (Task::LowPriorityCallback, &p, logTask (log, "queued after the pause"));
        ASSERT_TRUE (test::pumpUntil ([log] { return log->contains ("queued after the pause"); }, test::hangTimeoutMs));
        // The worker drops the callbacks in its own time, so the count is waited for. It must rise
        // by exactly six: neither the paused thread nor a second pass may count one again.
        EXPECT_TRUE (test::pumpUntil ([&] { return pool.getNumDroppedTasks() == droppedBefore + numQueued; }, test::hangTimeoutMs))
            << pool.getNumDroppedTasks() - droppedBefore << " of " << numQueued << " dropped";
        // No entry from before the pause may appear, so the callback added afterwards is the only
        // one in the log.
        EXPECT_EQ (log->get().joinIntoString ("|"), "queued after the pause");
    }
}

TEST (ScriptThreadPool, StressProducersCompilesAndADeletionWhileAudioRuns)
{
    MainController mc;
    AudioHarness audio (mc);
    auto& pool = mc.getJavascriptThreadPool();

    std::vector<std::unique_ptr<TestScriptProcessor>> processors;

    for (int i = 0; i < 3; ++i)
    {
        processors.push_back (std::make_unique<TestScriptProcessor> (&mc, "P" + juce::String (i)));
        processors.back()->setScript (makeScript ("var n = " + juce::String (i) + ";\n"));
    }

    // The third processor is left out by the producers, so that only this thread uses it until it
    // is deleted.
    auto* victim = processors[2].get();
    std::atomic<int> ran { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> producers;

    for (int t = 0; t < 3; ++t)
    {
        producers.emplace_back ([&, t]
        {
            for (int i = 0; i < 300 && ! stop.load(); ++i)
            {
                // The remainder is 0 or 1, so the producers read only the first two elements. The
                // vector keeps its size, and resetting the third element meanwhile does not touch
                // the ones they read.
                auto* p = processors[(size_t) ((i + t) % 2)].get();
                // Every third callback is low priority: 100 of a producer's 300, with 200 high.
                const auto type = (i % 3 == 0) ? Task::LowPriorityCallback : Task::HighPriorityCallback;

                pool.addJob (type, p, [&ran] (JavascriptProcessor* processor)
                {
                    ran.fetch_add (1);
                    return processor->getScriptEngine() != nullptr ? juce::Result::ok() : juce::Result::fail ("no engine");
                });

                // Happens at 0, 50 and so on up to 250, six times for each producer and 18 in all.
                // As these numbers are even, producers 0 and 2 compile the first processor and
                // producer 1 the second.
                if (i % 50 == 0)
                    p->compileScript();
            }
        });
    }

    // The victim gets tasks queued and is deleted while the others go on.
    for (int i = 0; i < 20; ++i)
        pool.addJob (Task::HighPriorityCallback, victim, [&ran] (JavascriptProcessor*) { ran.fetch_add (1); return juce::Result::ok(); });

    // Deletes the processor while its tasks may be queued or running and the producers keep adding
    // callbacks for the other two.
    processors[2].reset();

    for (auto& t : producers)
        t.join();

    // Callbacks queued before a compilation ran are discarded; once the last compilations are
    // through, new callbacks of both processors run.
    std::atomic<int> compiled { 0 };

    // Started after the producers have been joined, so no later compilation can discard the two
    // callbacks added below.
    for (int i = 0; i < 2; ++i)
        processors[(size_t) i]->compileScript ([&compiled] (const JavascriptProcessor::SnippetResult&) { compiled.fetch_add (1); });

    // Longer than it would need on its own, as everything the producers left behind may have to be
    // worked through first.
    ASSERT_TRUE (test::pumpUntil ([&] { return compiled.load() == 2; }, 10000));
    auto log = std::make_shared<Log>();

    for (int i = 0; i < 2; ++i)
        pool.addJob (Task::LowPriorityCallback, processors[(size_t) i].get(), logTask (log, "done" + juce::String (i)));

    EXPECT_TRUE (test::pumpUntil ([log] { return log->get().size() == 2; }, 10000));
    // A ticket left over here would mean that some compilation was queued and never completed its
    // bookkeeping.
    EXPECT_TRUE (test::pumpUntil ([&] { return mc.getKillStateHandler().getNumPendingTickets() == 0; }, test::hangTimeoutMs));
}

} // namespace
