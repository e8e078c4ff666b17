#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ComplexDataTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"
#include "tools/complex_data/SimpleRingBuffer.h"

namespace
{
using namespace quor;
using namespace quor::test::complex_data;
using ET = ComplexDataUIUpdaterBase::EventType;

constexpr double ringTestSampleRate = 48000.0;
constexpr int ringTestBlockSize = 512;

/** Plays the audio thread: writes stereo blocks of a running sample counter at the
    pace of 48 kHz / 512 samples until stopped. */
struct PacedWriter
{
    explicit PacedWriter (SimpleRingBuffer& b) : buffer (b) {}

    void start()
    {
        thread = std::thread ([this] { run(); });
    }

    void stop()
    {
        shouldStop = true;
        thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> block (2, ringTestBlockSize); // prepared before the loop
        const auto blockDuration = std::chrono::duration<double> (ringTestBlockSize / ringTestSampleRate);
        auto next = std::chrono::steady_clock::now();

        while (! shouldStop)
        {
            for (int i = 0; i < ringTestBlockSize; ++i)
            {
                const auto v = (float) (++counter);
                block.setSample (0, i, v);
                block.setSample (1, i, -v);
            }

            if (buffer.isActive())
                buffer.write (block);

            ++blocksWritten;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (next);
        }
    }

    SimpleRingBuffer& buffer;
    std::thread thread;
    std::atomic<bool> shouldStop { false };
    std::atomic<int> blocksWritten { 0 };
    int counter = 0;
};

/** A display: checks on every delivered update that the read buffer holds whole,
    ordered blocks of the writer's counter (zeros only before the first sample). */
struct CheckingDisplay : public ComplexDataUIUpdaterBase::EventListener
{
    explicit CheckingDisplay (SimpleRingBuffer& b) : buffer (b) {}

    void onComplexDataEvent (ET type, juce::var) override
    {
        if (type != ET::DisplayIndex)
            return;

        ++updates;
        const juce::ScopedLock sl (buffer.getReadLock());
        const auto& rb = buffer.getReadBuffer();
        // Rings shorter than the unwrap threshold are shown as stored, not in order.
        const bool ordered = rb.getNumSamples() >= SimpleRingBuffer::unwrapThreshold;

        for (int c = 0; c < rb.getNumChannels(); ++c)
        {
            const float sign = c == 0 ? 1.0f : -1.0f;
            const float* d = rb.getReadPointer (c);
            float previous = 0.0f;

            for (int i = 0; i < rb.getNumSamples(); ++i)
            {
                const float v = d[i] * sign;

                if (previous > 0.0f && ordered)
                {
                    const float step = v - previous;
                    // A step of 1, or whole blocks skipped; never a torn or reordered block.
                    if (! (step >= 1.0f && std::fmod (step - 1.0f, (float) ringTestBlockSize) == 0.0f))
                        ++faults;
                }
                else if (v < 0.0f)
                {
                    ++faults;
                }

                previous = v;
            }

            lastNewest = juce::jmax (lastNewest, d[rb.getNumSamples() - 1] * sign);
        }
    }

    SimpleRingBuffer& buffer;
    int updates = 0;
    int faults = 0;
    float lastNewest = 0.0f;
};

/** A shown ring buffer: updated through an interface updater, watched by a display. */
struct ShownRingBuffer : public ::testing::Test
{
    void SetUp() override
    {
        rb->setGlobalUIUpdater (&interfaceUpdater);
        rb->addEventListener (&display);
    }

    void TearDown() override { rb->removeEventListener (&display); }

    PooledUIUpdater interfaceUpdater;
    SimpleRingBuffer::Ptr rb { new SimpleRingBuffer() };
    CheckingDisplay display { *rb };
    PacedWriter writer { *rb };
};

TEST_F (ShownRingBuffer, AudioWriterAndMessageLoopReaderForTwoSeconds)
{
    rb->setRingBufferSize (2, 8192);
    writer.start();
    // About two seconds of paced writing on a quiet machine; a loaded one just takes longer.
    const bool ranLongEnough = quor::test::pumpUntil ([this] { return writer.blocksWritten.load() > 150
                                                                         && display.updates > 30; },
                                                      60000);
    writer.stop();

    ASSERT_TRUE (ranLongEnough) << writer.blocksWritten.load() << " blocks, " << display.updates << " updates";
    EXPECT_EQ (display.faults, 0);
    EXPECT_GT (display.lastNewest, (float) (writer.counter - 8192)) << "the display follows the writer";
}

TEST_F (ShownRingBuffer, ResizingWhileTheWriterRunsIsSafe)
{
    rb->setRingBufferSize (2, 4096);
    writer.start();

    const int sizes[] = { 8192, 512, 4096, 131072, 1024 };
    const auto end = juce::Time::getMillisecondCounter() + 600;

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        rb->setRingBufferSize (1 + (i % 2), sizes[i % 5]);
        rb->clear();
        quor::test::pumpMessages (7);
    }

    writer.stop();
    quor::test::pumpMessages (40);

    EXPECT_EQ (display.faults, 0);
    const juce::ScopedLock sl (rb->getReadLock());
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), rb->getLength());
    EXPECT_EQ (rb->getReadBuffer().getNumChannels(), rb->getNumChannels());
}

} // namespace

namespace
{
TEST (RingBufferThreading, TwoResizingThreadsAreKeptApart)
{
    // Resizes from two threads at once: the data lock lets one writer in at a
    // time (a nested write on the same thread passes), so the ring is never
    // reallocated twice at once while the audio writer keeps writing.
    quor::SimpleRingBuffer::Ptr rb (new quor::SimpleRingBuffer());
    rb->setRingBufferSize (2, 4096);

    PacedWriter writer (*rb);
    writer.start();

    std::atomic<bool> stop { false };
    auto resize = [&] (int first, int second)
    {
        for (int i = 0; ! stop; ++i)
            rb->setRingBufferSize (2, (i % 2) == 0 ? first : second);
    };

    std::thread a (resize, 8192, 1024);
    std::thread b (resize, 2048, 16384);
    juce::Thread::sleep (300);
    stop = true;
    a.join();
    b.join();
    writer.stop();

    const juce::ScopedLock sl (rb->getReadLock());
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), rb->getLength());
    EXPECT_EQ (rb->getReadBufferVars().size(), 2);
}
} // namespace

namespace
{
/** Blocks written by the paced writer in the lossless-read test; a manual run sets
    QUOR_RING_STRESS_BLOCKS=1000 (about eleven seconds per reader). */
int getStressBlockCount()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("QUOR_RING_STRESS_BLOCKS", {});
    return text.isEmpty() ? 150 : juce::jlimit (1, 100000, text.getIntValue());
}

/** Plays the display: reads the ring whenever it wakes up and checks that the newest
    samples it was told about continue exactly where the previous read ended. */
struct LosslessReader
{
    LosslessReader (quor::SimpleRingBuffer& b, int pauseMilliseconds)
        : buffer (b), pause (pauseMilliseconds), target (b.getNumChannels(), b.getLength()) {}

    void readOnce()
    {
        const int n = buffer.read (target);

        if (n <= 0)
            return;

        samplesRead += n;
        const int length = target.getNumSamples();

        if (n > length)
        {
            ++faults; // the ring is large enough for every gap between two reads
            return;
        }

        // The ring reads oldest first: the n new samples are its last n.
        for (int c = 0; c < target.getNumChannels(); ++c)
        {
            const float sign = c == 0 ? 1.0f : -1.0f;
            const float* d = target.getReadPointer (c, length - n);

            for (int i = 0; i < n; ++i)
                if (d[i] * sign != (float) (newest + 1 + i))
                    ++faults;
        }

        newest += n;
    }

    void run (const std::atomic<bool>& stop)
    {
        while (! stop)
        {
            readOnce();

            if (pause > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (pause));
        }

        readOnce();
    }

    quor::SimpleRingBuffer& buffer;
    const int pause;
    juce::AudioBuffer<float> target;
    int64_t samplesRead = 0;
    int64_t newest = 0;
    int faults = 0;
};

TEST (RingBufferThreading, EveryWrittenBlockIsReadIntactWhateverTheReaderPace)
{
    struct Case { const char* name; int readerPauseMilliseconds; };

    for (const auto& c : { Case { "30 ms reader", 30 }, Case { "tight-loop reader", 0 } })
    {
        SCOPED_TRACE (c.name);
        quor::SimpleRingBuffer::Ptr rb (new quor::SimpleRingBuffer());
        rb->setRingBufferSize (2, 131072);

        const int numBlocks = getStressBlockCount();
        std::atomic<bool> stop { false };
        LosslessReader reader (*rb, c.readerPauseMilliseconds);
        std::thread readerThread ([&] { reader.run (stop); });

        int writerAllocations = -1;
        std::thread writerThread ([&]
        {
            juce::AudioBuffer<float> block (2, ringTestBlockSize);
            const auto blockDuration = std::chrono::duration<double> (ringTestBlockSize / ringTestSampleRate);
            auto next = std::chrono::steady_clock::now();
            int counter = 0;

            const quor::test::ScopedAllocationCounter allocations;

            for (int b = 0; b < numBlocks; ++b)
            {
                for (int i = 0; i < ringTestBlockSize; ++i)
                {
                    const auto v = (float) (++counter);
                    block.setSample (0, i, v);
                    block.setSample (1, i, -v);
                }

                rb->write (block);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
                std::this_thread::sleep_until (next);
            }

            writerAllocations = allocations.getNumAllocations();
        });

        writerThread.join();
        stop = true;
        readerThread.join();

        EXPECT_EQ (writerAllocations, 0);
        EXPECT_EQ (reader.faults, 0);
        EXPECT_EQ (reader.samplesRead, (int64_t) numBlocks * ringTestBlockSize) << "no block was dropped";
    }
}
} // namespace
