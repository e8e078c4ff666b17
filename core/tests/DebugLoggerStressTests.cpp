#include "core/main_controller/DebugLogger.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quor;

namespace
{
constexpr int numWriters = 3;                 // ordinary threads; one more plays the audio thread
constexpr int numThreads = numWriters + 1;
constexpr int recordsPerThread = 1200;
constexpr int burstPerThread = 800;           // written before the first flush: more than the queue holds
static_assert (numThreads * burstPerThread > DebugLogger::queueCapacity);

juce::String marker (int thread, int index) { return "<" + juce::String (thread) + ":" + juce::String (index) + ">"; }

/** Waits until every thread has arrived; spins, so that the audio-like thread never blocks. */
struct SpinBarrier
{
    void arriveAndWait (int expected)
    {
        arrived.fetch_add (1);

        while (arrived.load() < expected)
            std::this_thread::yield();
    }

    std::atomic<int> arrived { 0 };
};

/** For each thread, the indices of its records found in the log, in file order. */
std::vector<std::vector<int>> readMarkers (const juce::String& log)
{
    std::vector<std::vector<int>> found ((size_t) numThreads);

    for (auto p = log.indexOf ("<"); p >= 0; p = log.indexOf (p + 1, "<"))
    {
        const auto colon = log.indexOfChar (p, ':');
        const auto end = log.indexOfChar (p, '>');

        if (colon < 0 || end < colon)
            continue;

        const auto thread = log.substring (p + 1, colon);
        const auto index = log.substring (colon + 1, end);

        if (thread.containsOnly ("0123456789") && index.containsOnly ("0123456789") && thread.isNotEmpty() && index.isNotEmpty()
            && juce::isPositiveAndBelow (thread.getIntValue(), numThreads))
            found[(size_t) thread.getIntValue()].push_back (index.getIntValue());
    }

    return found;
}
} // namespace

// Run under the thread sanitizer: several writers, the audio thread among them, and the flush
// on the message thread share only the lock-free queue and the drop counter.
TEST (DebugLoggerStress, EveryRecordIsWrittenInOrderOrCountedAsDropped)
{
    test::TemporaryAppData appData;
    DebugLogger logger (nullptr);
    logger.startLogging();

    // The audio thread's texts exist before it runs: copying a string there does not allocate.
    std::vector<juce::String> audioTexts;
    for (int i = 0; i < recordsPerThread; ++i)
        audioTexts.push_back (marker (numWriters, i));

    SpinBarrier afterBurst;
    std::atomic<int> running { numThreads };
    std::atomic<int> audioAllocations { -1 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numWriters; ++t)
    {
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < recordsPerThread; ++i)
            {
                if (i == burstPerThread)
                    afterBurst.arriveAndWait (numThreads);

                logger.logMessage (marker (t, i));
            }

            running.fetch_sub (1);
        });
    }

    threads.emplace_back ([&]
    {
        const test::ScopedAllocationCounter counter;

        for (int i = 0; i < recordsPerThread; ++i)
        {
            if (i == burstPerThread)
                afterBurst.arriveAndWait (numThreads);

            logger.checkCallbackProperties (48000.0, (i & 1) != 0 ? 256 : 512);
            logger.logMessage (audioTexts[(size_t) i]);
        }

        audioAllocations = counter.getNumAllocations();
        running.fetch_sub (1);
    });

    // The message thread flushes only once every thread has overfilled the queue, then
    // concurrently with the rest of their writing.
    while (afterBurst.arrived.load() < numThreads)
        std::this_thread::yield();

    while (running.load() > 0)
        logger.flush();

    for (auto& t : threads)
        t.join();

    logger.flush();
    logger.stopLogging();

    EXPECT_EQ (audioAllocations.load(), 0) << "the audio thread never allocates while recording";

    const auto log = logger.getLogFile().loadFileAsString();
    const auto found = readMarkers (log);
    int written = 0;

    for (int t = 0; t < numThreads; ++t)
    {
        const auto& indices = found[(size_t) t];
        written += (int) indices.size();

        for (size_t k = 1; k < indices.size(); ++k)
            ASSERT_LT (indices[k - 1], indices[k]) << "thread " << t << ": records of one thread keep their order";
    }

    const auto dropped = logger.getNumDroppedRecords();
    const auto settingChanges = log.length() - log.replace ("### BufferSizeChange", "").length();
    const auto numSettingRecords = settingChanges / juce::String ("### BufferSizeChange").length()
                                   + (log.contains ("### SampleRateChange") ? 1 : 0);

    EXPECT_GE (dropped, numThreads * burstPerThread - DebugLogger::queueCapacity) << "the burst overfilled the queue";
    // Every thread's messages, plus the audio thread's settings: a rate and a size at first,
    // then a size change with every call.
    const int made = numThreads * recordsPerThread + 1 + recordsPerThread;
    EXPECT_EQ (written + numSettingRecords + dropped, made) << "every record made is written or counted as dropped";
    EXPECT_TRUE (log.contains ("records were dropped: the log queue was full"));
}

TEST (DebugLoggerStress, StartingAndStoppingWhileTheAudioThreadRecordsIsSafe)
{
    test::TemporaryAppData appData;
    DebugLogger logger (nullptr);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        const float quiet[] = { 0.0f, 0.1f };

        for (int i = 0; ! stop.load(); ++i)
        {
            logger.checkCallbackProperties ((i / 64) % 2 == 0 ? 44100.0 : 48000.0, 512);
            logger.checkSampleData ({}, DebugLogger::MainRenderCallback, true, quiet, 2);
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        logger.startLogging();
        logger.flush();
        logger.stopLogging();
    }

    // The audio thread may not have run at all during those short rounds on a loaded
    // machine: keep logging on until it has recorded a rate, bounded by a generous limit.
    logger.startLogging();
    bool recorded = false;

    for (const auto deadline = juce::Time::getMillisecondCounter() + 10000;
         ! recorded && juce::Time::getMillisecondCounter() < deadline;)
    {
        logger.flush();
        recorded = logger.getLogFile().loadFileAsString().contains ("### SampleRateChange");

        if (! recorded)
            juce::Thread::sleep (2);
    }

    stop = true;
    audio.join();
    logger.stopLogging();
    logger.flush();

    EXPECT_TRUE (recorded);
}
