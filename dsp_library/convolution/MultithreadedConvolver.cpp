#include "dsp_library/convolution/MultithreadedConvolver.h"
#include "tools/threading/ThreadStopping.h"

namespace quor
{

MultithreadedConvolver::BackgroundThread::BackgroundThread() : juce::Thread ("Convolution Background Thread")
{
}

MultithreadedConvolver::BackgroundThread::~BackgroundThread()
{
    // The thread sleeps on the semaphore, which juce::Thread's notify does not post.
    signalThreadShouldExit();
    wakeUp.post();
    quor::stopThreadWithoutKilling (*this);
    dropJobs();
    drainReleases();
}

bool MultithreadedConvolver::BackgroundThread::releaseLater (Ptr& convolver) noexcept
{
    if (convolver == nullptr)
        return true;

    // A failed push leaves the reference where it is (the queue moves only into a free slot).
    if (! releaseQueue.push (std::move (convolver)))
        return false;

    convolver = nullptr;

    wake();
    return true;
}

bool MultithreadedConvolver::BackgroundThread::addJob (MultithreadedConvolver* c) noexcept
{
    if (! jobs.push (Ptr (c)))
        return false;

    wake();
    return true;
}

void MultithreadedConvolver::BackgroundThread::wake() noexcept
{
    // Only a sleeping thread is posted: one that runs looks at both queues before it sleeps.
    if (sleeping.exchange (false))
        wakeUp.post();
}

void MultithreadedConvolver::BackgroundThread::sleepUntilWoken()
{
    // Announced before the last look at the queues: a hand-over after that look sees the
    // announcement and posts (both are sequentially consistent).
    sleeping.store (true);

    if (jobs.isEmpty() && releaseQueue.isEmpty() && ! threadShouldExit())
        wakeUp.wait (500);

    sleeping.store (false);
}

void MultithreadedConvolver::BackgroundThread::runJobs()
{
    const bool wasBusy = busy.exchange (true);
    Ptr job;

    while (jobs.pop (job))
    {
        if (! threadShouldExit())
            job->doBackgroundProcessing();

        job->busy.store (false);
        job = nullptr;
    }

    busy.store (wasBusy);
}

void MultithreadedConvolver::BackgroundThread::dropJobs() noexcept
{
    Ptr job;

    while (jobs.pop (job))
    {
        job->busy.store (false);
        job = nullptr;
    }
}

void MultithreadedConvolver::BackgroundThread::drainReleases()
{
    const juce::SpinLock::ScopedTryLockType consumer (releaseConsumerLock);

    if (! consumer.isLocked())
        return;

    Ptr c;

    while (releaseQueue.pop (c))
        c = nullptr;
}

void MultithreadedConvolver::BackgroundThread::releaseQueuedWhileStopped()
{
    if (! isThreadRunning())
        drainReleases();
}

void MultithreadedConvolver::BackgroundThread::run()
{
    while (! threadShouldExit())
    {
        runJobs();
        drainReleases();
        sleepUntilWoken();
    }
}

//==============================================================================
MultithreadedConvolver::~MultithreadedConvolver()
{
    if (auto* t = thread.load())
        --t->useCount;
}

void MultithreadedConvolver::attachThread (BackgroundThread* newThread)
{
    auto* old = thread.load();

    if (old == newThread)
        return;

    if (old != nullptr)
        --old->useCount;

    thread.store (newThread);

    if (newThread == nullptr)
        return;

    ++newThread->useCount;

    if (! newThread->isThreadRunning())
        newThread->startThread (juce::Thread::Priority::highest);
}

void MultithreadedConvolver::startBackgroundProcessing()
{
    busy.store (true);
    auto* t = thread.load();

    // Without a running thread, or with a full queue, the tail block is computed here:
    // a job that is never run would leave `busy` set and the wait hook spinning.
    if (t == nullptr || ! t->isThreadRunning() || t->threadShouldExit() || ! t->addJob (this))
    {
        doBackgroundProcessing();
        busy.store (false);
    }
}

void MultithreadedConvolver::clearStateWhenIdle() noexcept
{
    waitForBackgroundProcessing();
    clearState();
}

void MultithreadedConvolver::waitForBackgroundProcessing()
{
    while (busy.load())
    {
    }
}

} // namespace quor
