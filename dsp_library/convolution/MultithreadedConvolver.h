#pragma once

#include "dsp_library/convolution/FFTConvolver.h"
#include "tools/events/LockfreeQueue.h"
#include "tools/threading/WakeUpSemaphore.h"

#include <atomic>

namespace quor
{

/** The partitioned convolver of one audio channel of the convolution effects, whose
    long tail blocks may be computed on a shared background thread.

    Without a thread every tail block is computed inline in process. With one, the
    start hook queues this convolver as a job and the wait hook, one tail block later,
    spins until the thread has computed it: a late tail stalls the caller rather than
    playing stale data. The same thread releases convolvers that leave the audio path
    (releaseLater), so a convolver is never deleted on the audio thread.

    Threads: process runs on one thread at a time (the audio thread, or the thread
    that primes a new convolver before it is attached). attachThread runs while no
    process call is running (the owner's swap lock). `busy` hands a tail block from the
    processing thread to the background thread and back.
*/
class MultithreadedConvolver : public fftconvolver::TwoStageFFTConvolver,
                               public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultithreadedConvolver>;

    /** "Convolution Background Thread": runs queued tail jobs and releases convolvers.

        Jobs come from the convolvers' start hooks (any thread; the queue takes several
        producers and never allocates); the thread is the only consumer. A job or a release
        wakes the sleeping thread by a semaphore post, which takes no lock (juce::Thread's
        notify locks its event's mutex, which the audio thread must not). The owner
        reads isBusy to wait until queued jobs are done before it exchanges
        convolvers. Destroying the thread stops it (1 s time-out) and drops queued jobs
        unrun, clearing their convolvers' busy flags. */
    class BackgroundThread : public juce::Thread
    {
    public:
        BackgroundThread();
        ~BackgroundThread() override;

        /** Moves the caller's reference into the queue of convolvers to release on this
            thread (null afterwards). Any thread, no allocation. False when the queue is
            full: the caller keeps its reference and tries again later. */
        bool releaseLater (Ptr& convolver) noexcept;

        /** Releases the queued convolvers on the calling thread when the background
            thread is not running (multithreading was never switched on), so released
            convolvers do not pile up. Never call it on the audio thread. */
        void releaseQueuedWhileStopped();

        /** True while the thread works through its jobs. */
        bool isBusy() const noexcept { return busy.load(); }

        int getUseCount() const noexcept { return useCount.load(); }

        void run() override;

        static constexpr size_t jobCapacity = 1020;
        static constexpr size_t releaseCapacity = 256;

    private:
        friend class MultithreadedConvolver;

        bool addJob (MultithreadedConvolver* c) noexcept;

        /** Wakes the thread when it sleeps: a semaphore post, no lock (audio thread). */
        void wake() noexcept;
        void sleepUntilWoken();
        void runJobs();
        void drainReleases();
        void dropJobs() noexcept;

        std::atomic<bool> busy { false }, sleeping { false };
        std::atomic<int> useCount { 0 };
        WakeUpSemaphore wakeUp;
        juce::SpinLock releaseConsumerLock; // one consumer of releaseQueue at a time
        LockfreeQueue<Ptr> jobs { jobCapacity };
        LockfreeQueue<Ptr> releaseQueue { releaseCapacity };

        JUCE_DECLARE_NON_COPYABLE (BackgroundThread)
    };

    MultithreadedConvolver() = default;
    ~MultithreadedConvolver() override;

    /** Computes tail blocks on this thread from now on (null: inline). A thread that is
        not running is started with the highest priority. */
    void attachThread (BackgroundThread* newThread);

    BackgroundThread* getThread() const noexcept { return thread.load(); }

    /** Waits until no tail job of this convolver runs, then forgets the input heard so
        far (the impulse stays). */
    void clearStateWhenIdle() noexcept;

    /** True while a tail job of this convolver is queued or running. */
    bool isBusy() const noexcept { return busy.load(); }

protected:
    void startBackgroundProcessing() override;
    void waitForBackgroundProcessing() override;

private:
    std::atomic<bool> busy { false };
    std::atomic<BackgroundThread*> thread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (MultithreadedConvolver)
};

} // namespace quor
