#include "streaming/threading/SampleThreadPool.h"

#include "tools/threading/ThreadStopping.h"

namespace quor
{

class SampleThreadPool::Worker : public juce::Thread
{
public:
    explicit Worker (SampleThreadPool& p) : juce::Thread ("Sample Loading Thread"), pool (p) {}

    void run() override
    {
        pool.threadIdentity.store (ThreadIdentity::current());
        pool.threadKnown.signal();

        while (! threadShouldExit())
        {
            pool.waitForJobs();

            if (! threadShouldExit())
                pool.runPendingJobs();
        }
    }

private:
    SampleThreadPool& pool;
};

SampleThreadPool::SampleThreadPool()
    : worker (std::make_unique<Worker> (*this))
{
    // Waits for the thread to name itself, so that its identity is known from here on.
    if (worker->startThread (juce::Thread::Priority::high))
        threadKnown.wait (-1);
}

SampleThreadPool::~SampleThreadPool()
{
    stopThread (2000);

    Job* job = nullptr;

    while (queue.pop (job))
    {
        job->queued.store (false);
        release (job);
    }

    worker.reset();
}

bool SampleThreadPool::addJob (Job* job) noexcept
{
    if (job == nullptr || job->queued.exchange (true))
        return true;

    job->incReferenceCount();
    numPending.fetch_add (1);

    if (! queue.push (job))
    {
        job->queued.store (false);
        numPending.fetch_sub (1);
        numRefused.fetch_add (1);
        // The caller holds a reference, so this never deletes on the caller's thread.
        job->decReferenceCountWithoutDeleting();
        return false;
    }

    // Only a sleeping thread is woken: most jobs of a block arrive while it runs, and a wake
    // is a system call on the caller's thread.
    if (workerWaiting.exchange (false))
        semaphore.post();

    return true;
}

void SampleThreadPool::waitForJobs() noexcept
{
    // Announced before the last look at the count: a job added after that look sees the
    // announcement and posts (both are sequentially consistent).
    workerWaiting.store (true);

    if (numPending.load() == 0)
        semaphore.wait (100);

    workerWaiting.store (false);
}

void SampleThreadPool::release (Job* job) noexcept
{
    // The loading thread (or the destructor) drops the queue's reference; when the owner let
    // go meanwhile, the job is deleted here.
    juce::ReferenceCountedObjectPtr<Job> last (job);
    job->decReferenceCountWithoutDeleting();
    numPending.fetch_sub (1);
}

void SampleThreadPool::runPendingJobs()
{
    Job* job = nullptr;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (! worker->threadShouldExit() && queue.pop (job))
    {
        job->queued.store (false);

        // One reference is the queue's: a job nobody else holds is only released.
        if (job->getReferenceCount() > 1 && ! job->shouldStop())
        {
            job->running.store (true);
            const auto status = job->runJob();
            job->running.store (false);

            if (status == Job::jobNeedsRunAgain && job->getReferenceCount() > 1)
                addJob (job);
        }

        release (job);
    }

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    diskUsage.store (juce::jlimit (0.0, 1.0, elapsed / 1000.0));
}

void SampleThreadPool::stopThread (int timeoutMs)
{
    if (worker != nullptr)
    {
        worker->signalThreadShouldExit();
        semaphore.post();
        quor::stopThreadWithoutKilling (*worker, timeoutMs);
    }
}

bool SampleThreadPool::isCurrentThread() const noexcept
{
    const auto identity = threadIdentity.load();
    return identity != ThreadIdentity::none && identity == ThreadIdentity::current();
}

juce::Thread::ThreadID SampleThreadPool::getThreadId() const noexcept
{
    return worker != nullptr ? worker->getThreadId() : nullptr;
}

bool SampleThreadPool::threadShouldExit() const noexcept
{
    return worker == nullptr || worker->threadShouldExit();
}

} // namespace quor
