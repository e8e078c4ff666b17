// Stopping a worker thread never kills it: the caller waits for the worker's own end, however
// long its current job takes, and a wait past the report time is logged once.

#include "tools/threading/ThreadStopping.h"

#include "quor_test/CapturedLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace quor
{
namespace
{
/** A worker whose job is a function of the test; `finished` is set only when run() returns. */
struct Worker : public juce::Thread
{
    explicit Worker (std::function<void (Worker&)> j) : juce::Thread ("Stopping test"), job (std::move (j)) {}
    ~Worker() override { stopThreadWithoutKilling (*this); }

    void run() override
    {
        started = true;
        job (*this);
        finished = true;
    }

    std::function<void (Worker&)> job;
    std::atomic<bool> started { false }, finished { false }, release { false };
};

TEST (ThreadStopping, TheCallerWaitsForTheWorkersOwnEnd)
{
    struct Case
    {
        const char* name;
        std::function<void (Worker&)> job;
        bool outlastsTheReportTime;
    };

    const Case cases[] = {
        // Checks the stop flag between short steps: ends at once.
        { "checks often", [] (Worker& w) { while (! w.threadShouldExit()) juce::Thread::sleep (1); }, false },
        // Sleeps until notified: the stop wakes it.
        { "waits for work", [] (Worker& w) { while (! w.threadShouldExit()) w.wait (-1); }, false },
        // A long job that never looks at the flag (sleeps, as reads of a slow file would): it ends
        // only when the test releases it, after the report time has passed.
        { "never checks", [] (Worker& w) { while (! w.release.load()) juce::Thread::sleep (1); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::CapturedLog log;
        Worker w (c.job);
        w.startThread();

        while (! w.started.load())
            juce::Thread::yield();

        std::thread releaser;

        if (c.outlastsTheReportTime)
            releaser = std::thread ([&]
            {
                while (! log.contains ("has not ended"))
                    juce::Thread::sleep (1);

                w.release = true;
            });

        // A short report time only where the job is meant to outlast it (a loaded machine may
        // delay even a quick end by a few milliseconds).
        stopThreadWithoutKilling (w, c.outlastsTheReportTime ? 20 : 20000);

        if (releaser.joinable())
            releaser.join();

        EXPECT_FALSE (w.isThreadRunning());
        EXPECT_TRUE (w.finished.load()) << "the job was cut off";
        EXPECT_FALSE (log.contains ("killing")) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (log.contains ("\"Stopping test\" has not ended 20 ms after it was asked to"), c.outlastsTheReportTime)
            << log.getLines().joinIntoString ("\n");
    }
}

} // namespace
} // namespace quor
