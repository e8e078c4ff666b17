#pragma once

#include "tools/events/LockfreeQueue.h"
#include "tools/threading/ThreadIdentity.h"
#include "tools/threading/WakeUpSemaphore.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace quor
{

/** The "Sample Loading Thread": one thread that runs named jobs one after the other. The
    streaming voices queue their buffer refills here from the audio thread, the sampler its
    "Play from purge" starts, and the sample manager the work that waits for silence.

    A job reports whether it is done (jobHasFinished) or wants to run again later
    (jobNeedsRunAgain, queued once more behind the others). A job is queued at most once at a
    time: adding a job that is already waiting does nothing, and adding it while it runs
    queues it again for after the run.

    Thread contract:
    - addJob: any thread, the audio thread included: one atomic flag, one reference count
      increment, one push into a fixed lock-free queue and, when the thread sleeps, one
      semaphore post (a futex wake, no mutex). Nothing is allocated. The thread announces
      its sleep in an atomic flag before it looks at the job count a last time, so no job
      added meanwhile waits for the 100 ms timeout.
    - The queue holds a counted reference to each waiting job, so a job whose owner lets go
      of it while it waits stays alive until the thread has skipped it; the last reference
      may then be dropped on the loading thread (never on the caller of addJob).
    - A job whose owner has let go is not run, only released.
*/
class SampleThreadPool
{
public:
    static constexpr int queueCapacity = 4096;

    class Job : public juce::ReferenceCountedObject
    {
    public:
        enum JobStatus
        {
            jobHasFinished = 0,
            jobNeedsRunAgain
        };

        using Ptr = juce::ReferenceCountedObjectPtr<Job>;

        explicit Job (const juce::String& jobName) : name (jobName) {}
        ~Job() override = default;

        virtual JobStatus runJob() = 0;

        const juce::String& getName() const noexcept { return name; }

        /** Long jobs test this between steps (set when the pool stops, or by the owner). */
        bool shouldStop() const noexcept { return stopFlag.load(); }
        void signalJobShouldExit() noexcept { stopFlag.store (true); }
        void resetJobState() noexcept { stopFlag.store (false); }

        bool isQueued() const noexcept { return queued.load(); }
        bool isRunning() const noexcept { return running.load(); }

    private:
        friend class SampleThreadPool;

        const juce::String name;
        std::atomic<bool> stopFlag { false };
        std::atomic<bool> queued { false };
        std::atomic<bool> running { false };
    };

    SampleThreadPool();

    /** Stops the thread (waits for it; logged after two seconds) and releases the waiting jobs unrun. */
    ~SampleThreadPool();

    /** Queues the job (see the class comment). False when the queue was full. */
    bool addJob (Job* job) noexcept;

    /** Asks the thread to stop and waits until it has: never kills it (a wait past timeoutMs
        is logged); waiting jobs stay unrun (released by the destructor). */
    void stopThread (int timeoutMs);

    /** True while the caller is the loading thread. */
    bool isCurrentThread() const noexcept;
    juce::Thread::ThreadID getThreadId() const noexcept;

    /** The loading thread's ThreadIdentity (known once the constructor returns; none when the
        thread could not start): what records of threads keep, as the system's id is reused
        by a thread started after this one ended. */
    ThreadIdentity::Number getThreadIdentity() const noexcept { return threadIdentity.load(); }

    /** Set while the thread is asked to stop: long walks on the thread end early. */
    bool threadShouldExit() const noexcept;

    /** True when no job waits or runs (tests wait for this between blocks). */
    bool isIdle() const noexcept { return numPending.load() == 0; }

    /** Jobs that could not be queued because the queue was full. */
    int getNumRefusedJobs() const noexcept { return numRefused.load(); }

    /** The disk time share of the last second, 0 ... 1 (time spent in jobs). */
    double getDiskUsage() const noexcept { return diskUsage.load(); }

private:
    class Worker;

    void runPendingJobs();
    void release (Job* job) noexcept;

    /** The thread's sleep until a job is added (at most 100 ms). */
    void waitForJobs() noexcept;

    LockfreeQueue<Job*> queue { (size_t) queueCapacity };
    std::atomic<int> numPending { 0 };
    std::atomic<bool> workerWaiting { false };
    std::atomic<int> numRefused { 0 };
    std::atomic<double> diskUsage { 0.0 };
    std::atomic<ThreadIdentity::Number> threadIdentity { ThreadIdentity::none };
    juce::WaitableEvent threadKnown;
    WakeUpSemaphore semaphore;
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE (SampleThreadPool)
};

} // namespace quor
