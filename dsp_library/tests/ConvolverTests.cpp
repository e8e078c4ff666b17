// The two-stage partitioned convolver against scipy's fftconvolve (impulses of 1k, 20k
// and 200k samples, odd and large blocks, in place, inline and background tails), its
// state operations, and the background thread's jobs and releases.

#include "dsp_library/convolution/FFTConvolver.h"
#include "dsp_library/convolution/MultithreadedConvolver.h"
#include "dsp_library/tests/ConvolutionTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <thread>

namespace quor
{
namespace
{
using namespace convolution_test;

/** Runs the input through the convolver in place, in blocks of blockSize. */
std::vector<float> runInPlace (fftconvolver::TwoStageFFTConvolver& c, std::vector<float> signal, size_t blockSize)
{
    // The last block may be shorter than blockSize. The signal is a copy, so the caller's input
    // stays usable for further runs.
    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        const auto n = std::min (blockSize, signal.size() - start);
        c.process (signal.data() + start, signal.data() + start, n);
    }

    return signal;
}

// Runs 24 combinations: three impulse lengths, four block sizes, and the tail computed inline or
// in the background. The slow reference is computed once per impulse length and shared by its
// eight runs.
TEST (TwoStageConvolverTest, MatchesScipyForLongAndShortImpulsesAndOddBlocks)
{
    // Declared before the convolvers so that it outlives each one attached to it.
    MultithreadedConvolver::BackgroundThread thread;

    for (int irLength : { 1000, 20000, 200000 })
    {
        const auto ir = decayingNoise (irLength, irLength);
        // The input is 30000 samples longer than the impulse, so the comparison also covers a
        // stretch in which the whole impulse contributes.
        const auto input = testNoise (irLength + 30000, 7);
        const auto reference = scipyConvolve (input, ir);

        for (size_t block : { 63, 64, 512, 4096 })
        {
            for (bool threaded : { false, true })
            {
                SCOPED_TRACE (juce::String (irLength) + " samples, block " + juce::String ((int) block) + (threaded ? ", background tail" : ", inline tail"));
                const size_t head = fftconvolver::nextPowerOfTwo (block);
                // The tail block is the rest of the impulse rounded up, at least the head and at
                // most 8192. For 1000 samples and block 63 the head is 64, and the remaining 936
                // give a tail of 1024; with block 4096 the impulse fits the head and the tail is
                // 4096 too. For 20000 samples and block 512 the cap of 8192 applies.
                const size_t tail = std::min<size_t> (8192, std::max (head, fftconvolver::nextPowerOfTwo ((size_t) irLength > head ? (size_t) irLength - head : 1)));

                MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
                c->init (head, tail, ir.data(), ir.size());
                c->attachThread (threaded ? &thread : nullptr);

                const auto out = runInPlace (*c, input, block);
                EXPECT_LT (relativeError (out, reference), 1.0e-5);
                c->attachThread (nullptr);
            }
        }
    }
}

TEST (TwoStageConvolverTest, HeadAndTailSizesAreRoundedToPowersOfTwo)
{
    const std::vector<float> ir (3000, 0.1f);
    fftconvolver::TwoStageFFTConvolver c;

    // The rows cover sizes kept as they are, sizes rounded up (100 to 128, 3000 to 4096), zeros
    // raised to 1, and a tail smaller than the head, which is raised to the head's 8192.
    const std::tuple<size_t, size_t, size_t, size_t> rows[] = { { 512, 4096, 512, 4096 }, { 100, 3000, 128, 4096 },
                                                                 { 0, 0, 1, 1 }, { 8192, 1024, 8192, 8192 } };

    for (auto [h, t, expectedHead, expectedTail] : rows)
    {
        // The same convolver is set up again for each row, so a later init must fully replace the
        // sizes of the earlier one.
        c.init (h, t, ir.data(), ir.size());
        EXPECT_EQ (c.getHeadBlockSize(), expectedHead);
        EXPECT_EQ (c.getTailBlockSize(), expectedTail);
    }
}

TEST (TwoStageConvolverTest, ImpulseOfOneSampleScalesTheInput)
{
    const std::vector<float> ir { 0.5f };
    fftconvolver::TwoStageFFTConvolver c;
    c.init (64, 1024, ir.data(), ir.size());

    const auto input = testNoise (1000, 3);
    // Blocks of 37 do not line up with the head of 64, so outputs are also needed from partly
    // filled head blocks. Comparing out[i] with input[i] proves that there is no delay.
    const auto out = runInPlace (c, input, 37);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (out[i], 0.5f * input[i], 1.0e-6f) << i;
}

TEST (TwoStageConvolverTest, ClearStateForgetsTheInputAndResetSilences)
{
    const auto ir = decayingNoise (20000, 5);
    const auto input = testNoise (30000, 9);
    const auto reference = scipyConvolve (input, ir);

    fftconvolver::TwoStageFFTConvolver c;
    c.init (256, 4096, ir.data(), ir.size());
    // Fills the input history and any pending tail; were something left after clearState, it would
    // add to the start of the next run and break the match with the reference.
    runInPlace (c, testNoise (25000, 11), 256); // unrelated history
    c.clearState();

    // The match also shows that clearState keeps the impulse: the convolver is used again without
    // another init.
    EXPECT_LT (relativeError (runInPlace (c, input, 256), reference), 1.0e-5);

    // Unlike clearState, reset drops the impulse as well, so the same input now gives exact zeros.
    c.reset();
    const auto silent = runInPlace (c, input, 256);
    EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (silent.data(), (int) silent.size()), juce::Range<float>());

    fftconvolver::TwoStageFFTConvolver empty;
    // An impulse without samples is a valid setup whose output is silence, not the input passed
    // through.
    empty.init (256, 4096, nullptr, 0);
    const auto nothing = runInPlace (empty, input, 100);
    EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (nothing.data(), (int) nothing.size()), juce::Range<float>());
}

TEST (TwoStageConvolverTest, ProcessingAllocatesNothing)
{
    MultithreadedConvolver::BackgroundThread thread;
    const auto ir = decayingNoise (50000, 1);

    for (bool threaded : { false, true })
    {
        MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
        c->init (512, 8192, ir.data(), ir.size());
        c->attachThread (threaded ? &thread : nullptr);
        auto signal = testNoise (60000, 2);

        // Counting starts after the setup and the signal's allocation. The loop calls process
        // directly because runInPlace takes its signal by value, and that copy would be counted.
        const test::ScopedAllocationCounter allocations;

        // Runs 117 whole blocks, 59904 samples, which fills the tail block of 8192 seven times, so
        // the tail work is part of what is counted.
        for (size_t start = 0; start + 512 <= signal.size(); start += 512)
            c->process (signal.data() + start, signal.data() + start, 512);

        EXPECT_EQ (allocations.getNumAllocations(), 0) << threaded;
        c->attachThread (nullptr);
    }
}

TEST (BackgroundThreadTest, AttachingStartsTheThreadAndCountsUsers)
{
    MultithreadedConvolver::BackgroundThread thread;
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_EQ (thread.getThreadName(), "Convolution Background Thread");

    {
        MultithreadedConvolver::Ptr a (new MultithreadedConvolver()), b (new MultithreadedConvolver());
        a->attachThread (&thread);
        b->attachThread (&thread);
        EXPECT_TRUE (thread.isThreadRunning());
        EXPECT_EQ (thread.getUseCount(), 2);

        // Giving back the last use leaves the thread running, so a later attach finds it ready.
        a->attachThread (nullptr);
        b->attachThread (nullptr);
        EXPECT_EQ (thread.getUseCount(), 0);
        EXPECT_TRUE (thread.isThreadRunning());

        // Left attached on purpose: the end of the scope destroys the convolver, and its
        // destructor has to lower the count.
        b->attachThread (&thread);
        EXPECT_EQ (thread.getUseCount(), 1);
    }

    EXPECT_EQ (thread.getUseCount(), 0); // the destructor gave its use back
}

TEST (BackgroundThreadTest, StoppedThreadLeavesTheTailsInline)
{
    const auto ir = decayingNoise (20000, 8);
    const auto input = testNoise (30000, 4);
    const auto reference = scipyConvolve (input, ir);

    MultithreadedConvolver::BackgroundThread thread;
    MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
    c->init (128, 2048, ir.data(), ir.size());
    c->attachThread (&thread);
    // The convolver stays attached to a thread that no longer runs. Its tails must then be
    // computed in the process call itself, or the output would lack them.
    thread.stopThread (1000);

    EXPECT_LT (relativeError (runInPlace (*c, input, 128), reference), 1.0e-5);
    // No tail job may be left waiting for a thread that will not take it.
    EXPECT_FALSE (c->isBusy());
}

// Records the thread its destructor runs on, which tells the tests where a release ended. It holds
// only a reference, so the atomic must outlive the convolver; the tests declare it before the
// thread whose queue may hold the last pointer.
struct TrackedConvolver : public MultithreadedConvolver
{
    explicit TrackedConvolver (std::atomic<juce::Thread::ThreadID>& where) : deletedOn (where) {}
    ~TrackedConvolver() override { deletedOn.store (juce::Thread::getCurrentThreadId()); }
    std::atomic<juce::Thread::ThreadID>& deletedOn;
};

TEST (BackgroundThreadTest, ReleasedConvolversAreDeletedOnTheBackgroundThread)
{
    std::atomic<juce::Thread::ThreadID> deletedOn { nullptr };
    MultithreadedConvolver::BackgroundThread thread;
    thread.startThread();

    std::thread audio ([&]
    {
        MultithreadedConvolver::Ptr c (new TrackedConvolver (deletedOn));
        // releaseLater takes the pointer over and leaves c null, so the end of this lambda does
        // not delete the convolver on the calling thread.
        EXPECT_TRUE (thread.releaseLater (c));
    });
    audio.join();

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    // The deletion happens at some later moment on the other thread, so the test polls for up to
    // five seconds and then fails rather than hangs.
    while (deletedOn.load() == nullptr && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    ASSERT_NE (deletedOn.load(), nullptr);
    EXPECT_EQ (deletedOn.load(), thread.getThreadId());
}

TEST (BackgroundThreadTest, QueuedReleasesOfAStoppedThreadGoWithIt)
{
    std::atomic<juce::Thread::ThreadID> deletedOn { nullptr };

    {
        MultithreadedConvolver::BackgroundThread thread; // never started
        MultithreadedConvolver::Ptr c (new TrackedConvolver (deletedOn));
        EXPECT_TRUE (thread.releaseLater (c));
        // The queue now holds the only reference, and with no thread running nothing has been
        // deleted yet.
        EXPECT_EQ (c, nullptr);
        EXPECT_EQ (deletedOn.load(), nullptr);
    }

    // Destroying the thread object empties its queue, so the convolver is deleted on the thread
    // that leaves the scope.
    EXPECT_EQ (deletedOn.load(), juce::Thread::getCurrentThreadId());
}

// What the audio thread hands the background thread (a tail job of a convolver that computes its
// tails there, a convolver that leaves the audio path) it hands over without a blocking lock:
// waking the thread through juce::Thread::notify took its event's mutex, once for each tail job
// and for each released convolver (two locks in the block a convolution's cross-fade ended).
TEST (BackgroundThreadTest, WhatTheAudioThreadHandsOverTakesNoBlockingLock)
{
    if (! test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "locks are not counted under a sanitizer";

    const auto ir = decayingNoise (50000, 1);

    struct Row
    {
        const char* name;
        bool threadRunning, tailJobs;
    };

    const Row rows[] = {
        { "tail jobs computed on the thread, then convolvers released", true, true },
        { "convolvers released while the thread runs", true, false },
        { "convolvers released while the thread was never started", false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        MultithreadedConvolver::BackgroundThread thread;

        if (row.threadRunning)
            thread.startThread();

        MultithreadedConvolver::Ptr threaded (new MultithreadedConvolver());
        threaded->init (512, 8192, ir.data(), ir.size());

        if (row.tailJobs)
            threaded->attachThread (&thread);

        auto signal = testNoise (60000, 2);
        std::vector<MultithreadedConvolver::Ptr> leaving;

        // Created here, outside the counted part, so that only the handing over is measured. They
        // need no impulse, as they are released without processing.
        for (int i = 0; i < 8; ++i)
            leaving.push_back (new MultithreadedConvolver());

        int tailLocks = 0, releaseLocks = 0;

        // The hand-overs run on a thread of their own, as in real use, where the caller is not the
        // one that created the convolvers.
        std::thread audio ([&]
        {
            {
                // The inner scope ends this counter before the next begins, so tail jobs and
                // releases are counted separately.
                const test::ScopedLockCounter counter;

                // Rows without tail jobs skip the loop altogether and report zero. Otherwise 117
                // blocks of 512 fill the tail of 8192 seven times, each time with work for the
                // background thread.
                for (size_t start = 0; row.tailJobs && start + 512 <= signal.size(); start += 512)
                    threaded->process (signal.data() + start, signal.data() + start, 512);

                tailLocks = counter.getNumLocks();
            }

            const test::ScopedLockCounter counter;

            for (auto& c : leaving)
                EXPECT_TRUE (thread.releaseLater (c));

            releaseLocks = counter.getNumLocks();
        });
        audio.join();
        // Detached only after the join, when no process call can still be using the thread.
        threaded->attachThread (nullptr);

        EXPECT_EQ (tailLocks, 0);
        EXPECT_EQ (releaseLocks, 0);
    }
}

} // namespace
} // namespace quor

namespace quor
{
namespace
{
// Checks the transform against a spectrum known by hand, then that inverse undoes forward. Size 4
// is the easy case to follow: the samples are 1, 0, -1, 0, and bin 1 holds 2.
TEST (RealFftTest, SplitSpectraOfKnownSignalsAndTheScaledRoundTrip)
{
    for (size_t n : { (size_t) 4, (size_t) 256, (size_t) 8192 })
    {
        fftconvolver::RealFft fft (n);
        const auto bins = fft.getNumBins();
        ASSERT_EQ (bins, n / 2 + 1);

        // A cosine at bin 1 of amplitude 1: n / 2 in the real part of bin 1, nothing elsewhere.
        std::vector<float> signal (n), spectrum (2 * bins), back (n);

        for (size_t i = 0; i < n; ++i)
            signal[i] = (float) std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) n);

        fft.forward (signal.data(), spectrum.data());

        for (size_t k = 0; k < bins; ++k)
        {
            // The real parts come first and the imaginary parts start at index bins. The unscaled
            // values grow with n, so the tolerance does as well.
            EXPECT_NEAR (spectrum[k], k == 1 ? (float) n / 2.0f : 0.0f, 1e-3f * (float) n) << n << " re " << k;
            EXPECT_NEAR (spectrum[bins + k], 0.0f, 1e-3f * (float) n) << n << " im " << k;
        }

        fft.inverse (spectrum.data(), back.data());

        // The inverse already divides by n, so the samples come back at their own level without a
        // further factor.
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR (back[i], signal[i], 1e-5f) << n << " sample " << i;
    }
}
} // namespace
} // namespace quor
