// The content tests' script-thread fixture never returns while a task it queued can still
// reach the caller's stack: a slow task is stopped and waited for, one not yet started is
// taken back.

#include "ContentTestProcessor.h"

#include <thread>

using quor::content_test::ContentTestProcessor;

TEST (ContentTestProcessorFixture, NeverReturnsWhileItsTaskCanStillRun)
{
    ContentTestProcessor p;

    // A task that runs past the limit has ended when the call returns. The task must have
    // started before the limit ends, which a loaded machine can delay: the limit is generous.
    p.taskWaitLimitMs = 3000;
    std::atomic<bool> release { false };
    std::thread releaser ([&]
    {
        while (p.numTasksOverLimit.load() == 0)
            juce::Thread::sleep (1);

        release = true;
    });

    bool ranToEnd = false;
    EXPECT_TRUE (p.runOnScriptThread ([&]
    {
        while (! release.load())
            juce::Thread::sleep (1);

        ranToEnd = true;
    }));

    EXPECT_TRUE (ranToEnd);
    releaser.join();

    // A compile that would run for the engine's whole time-out is aborted and waited for.
    p.taskWaitLimitMs = 200;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (p.compile ("var n = 0;\nwhile (true) { n++; }").getErrorMessage(), "Execution timed out");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 10000.0);

    // A task still queued behind a busy script thread is taken back and never runs.
    p.taskWaitLimitMs = 50;
    std::atomic<bool> busy { false }, released { false };
    std::thread occupier ([&]
    {
        p.runOnScriptThread ([&]
        {
            busy = true;

            while (! released.load())
                juce::Thread::sleep (1);
        });
    });

    while (! busy.load())
        juce::Thread::sleep (1);

    bool queuedTaskRan = false;
    EXPECT_FALSE (p.runOnScriptThread ([&] { queuedTaskRan = true; }));
    released = true;
    occupier.join();
    EXPECT_TRUE (p.waitForScriptThread());
    EXPECT_FALSE (queuedTaskRan);
}
