// The content tests' script-thread fixture never returns while a task it queued can still
// reach the caller's stack: a slow task is stopped and waited for, one not yet started is
// taken back.

#include "ContentTestProcessor.h"
#include "quor_test/HangGuard.h"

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

    // A compile that would run for the engine's whole time-out (here minutes, so that only the
    // abort can end it before the guard) is aborted and waited for.
    p.taskWaitLimitMs = 200;
    p.registerExtraObjects = [] (quor::QuorJavascriptEngine& e) { e.maximumExecutionTime = 300.0; };

    {
        const quor::test::HangGuard guard;
        EXPECT_EQ (p.compile ("var n = 0;\nwhile (true) { n++; }").getErrorMessage(), "Execution timed out");
        EXPECT_FALSE (guard.hasFired()) << "the compile ran on to the engine's time-out";
    }

    p.registerExtraObjects = nullptr;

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
    EXPECT_TRUE (p.waitForScriptThread (quor::test::hangTimeoutMs));
    EXPECT_FALSE (queuedTaskRan);
}
