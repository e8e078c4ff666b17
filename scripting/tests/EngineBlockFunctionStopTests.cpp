// A script function called inside the engine block (a synchronous transport function, a
// cable's, a MIDI player's) that fails or passes its budget stops quietly, as an audio-thread
// callback does: no text is formed, nothing is thrown past the interpreter, and its budget
// counts the thread's processor time, so a thread the machine sets aside does not stop it.

#include "EngineBlockOwner.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/ScriptEngineOwner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace quor
{
namespace
{
/** The engine block's owner that keeps what the engine reports of a function it stopped. */
struct StopOwner : public test::EngineBlockOwner
{
    void functionStoppedInsideEngineBlock (bool timedOut, int line, int, const char* message) noexcept override
    {
        ++numStops;
        lastTimedOut = timedOut;
        lastLine = line;
        std::strncpy (lastMessage, message, sizeof (lastMessage) - 1);
    }

    int numStops = 0, lastLine = 0;
    bool lastTimedOut = false;
    char lastMessage[160] = {};
};

/** The functions of the script, each kept in Out's list: failing ones, a long one, and one that
    waits off the processor (as a thread of a loaded machine waits) before it finishes. */
struct StopFixture
{
    StopFixture()
    {
        out->setMethod ("keep", [this] (const juce::var::NativeFunctionArgs& a)
        {
            kept.add (a.arguments[0]);
            return juce::var();
        });

        // Off the processor for 120 ms: the clock runs on, the thread's processor time does not.
        out->setMethod ("sleep", [] (const juce::var::NativeFunctionArgs&)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (120));
            return juce::var();
        });

        engine.registerNativeObject ("Out", juce::var (out.get()));
        engine.registerCallbackName ("onInit", 0, 0.0);

        const auto r = engine.execute ("Out.done = 0;\n"
                                       "var a = [1, 2];\n"
                                       "var failing = function() { var x = a[1]; nothingHere(); Out.done = Out.done + 1; };\n"
                                       "inline function failingInline() { local x = a[1]; nothingHere(); Out.done = Out.done + 1; }\n"
                                       "var endless = function() { var i = 0; while (true) { i = i + 1; } };\n"
                                       "inline function endlessInline() { local i = 0; while (true) { i = i + 1; } }\n"
                                       "var waiting = function() { Out.sleep(); for (i = 0; i < 10; i++) {} Out.done = Out.done + 1; };\n"
                                       "Out.keep(failing); Out.keep(failingInline); Out.keep(endless); Out.keep(endlessInline);\n"
                                       "var fine = function() { var x = a[1]; };\n"
                                       "inline function fineInline() { local x = a[1]; }\n"
                                       "Out.keep(waiting); Out.keep(fine); Out.keep(fineInline);\n");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (kept.size(), 7);

        // The synchronous callers' budget: 50 ms, as an audio-thread callback's.
        engine.maximumExecutionTime = 0.05;
    }

    int done() const { return (int) out->getProperty ("done"); }

    StopOwner owner;
    QuorJavascriptEngine engine { &owner };
    juce::DynamicObject::Ptr out { new juce::DynamicObject() };
    juce::Array<juce::var> kept;
};

struct Call
{
    juce::Result result = juce::Result::fail ("not called");
    int allocations = -1, locks = -1;
    bool threw = false;
};

/** Calls the kept function on a thread of its own inside the engine block, counting what it
    must not do there. */
Call callInsideBlock (StopFixture& f, int index, double* cpuSeconds = nullptr)
{
    Call c;

    std::thread t ([&]
    {
        StopOwner::insideBlock = true;
        const test::ScopedAllocationCounter allocations;
        const test::ScopedLockCounter locks;

        try
        {
            const auto seconds = test::threadSecondsFor ([&]
            {
                f.engine.callExternalFunction (f.kept[index], juce::var::NativeFunctionArgs (juce::var(), nullptr, 0), &c.result);
            });

            if (cpuSeconds != nullptr)
                *cpuSeconds = seconds;
        }
        catch (...)
        {
            c.threw = true;
        }

        c.allocations = allocations.getNumAllocations();
        c.locks = locks.getNumLocks();
        StopOwner::insideBlock = false;
    });

    t.join();
    return c;
}
} // namespace

TEST (EngineBlockFunctionStops, AFailingOrEndlessFunctionStopsQuietlyInsideTheEngineBlock)
{
    struct Row
    {
        const char* what;
        int index;     // in kept
        int likeIndex; // the function of the same kind that runs through: its scope's allocations
        bool timedOut;
        int line;
        const char* message;
    };

    // A script function's call allocates its scope; an inline function's allocates nothing.
    const Row rows[] = { { "a script function raising an error", 0, 5, false, 3, "This expression is not a function!" },
                         { "an inline function raising an error", 1, 6, false, 4, "This expression is not a function!" },
                         { "a script function past its budget", 2, 5, true, 5, "" },
                         { "an inline function past its budget", 3, 6, true, 6, "" } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        StopFixture f;
        const auto like = callInsideBlock (f, row.likeIndex);
        const auto c = callInsideBlock (f, row.index);

        EXPECT_TRUE (like.result.wasOk()) << like.result.getErrorMessage();
        EXPECT_FALSE (c.threw);
        EXPECT_EQ (c.locks, 0) << "blocking locks inside the engine block";
        EXPECT_EQ (c.allocations, like.allocations) << "allocations inside the engine block";
        EXPECT_EQ (f.done(), 0) << "the function stopped where it failed";
        EXPECT_TRUE (c.result.wasOk()) << "a quiet stop: " << c.result.getErrorMessage();

        // The owner heard where and why, to report it later off the engine block's thread.
        EXPECT_EQ (f.owner.numStops, 1);
        EXPECT_EQ (f.owner.lastTimedOut, row.timedOut);
        EXPECT_EQ (f.owner.lastLine, row.line);
        EXPECT_STREQ (f.owner.lastMessage, row.message);
    }
}

TEST (EngineBlockFunctionStops, TheBudgetInsideTheEngineBlockCountsTheThreadsProcessorTime)
{
    StopFixture f;
    const auto c = callInsideBlock (f, 4);

    EXPECT_TRUE (c.result.wasOk()) << c.result.getErrorMessage();
    EXPECT_EQ (f.done(), 1) << "120 ms off the processor are not 120 ms of its 50";
}

TEST (EngineBlockFunctionStops, AnEndlessFunctionInsideTheEngineBlockTakesTheAudioThreadBudgetWhateverTheTimeOut)
{
    struct Row
    {
        const char* what;
        int index;            // in kept
        double timeOutBefore; // what the last run elsewhere left the engine at
    };

    // A compile's time-out is seconds, a control callback's 5 s.
    const Row rows[] = { { "a script function after a compile's 2 s", 2, 2.0 },
                         { "an inline function after a compile's 2 s", 3, 2.0 },
                         { "a script function after a control callback's 5 s", 2, 5.0 },
                         { "an inline function after a control callback's 5 s", 3, 5.0 } };

    constexpr double budget = QuorJavascriptEngine::audioThreadBudgetSeconds;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        StopFixture f;
        f.engine.maximumExecutionTime = row.timeOutBefore;
        double cpuSeconds = -1.0;
        const auto c = callInsideBlock (f, row.index, &cpuSeconds);

        EXPECT_TRUE (c.result.wasOk()) << c.result.getErrorMessage();
        EXPECT_EQ (f.owner.numStops, 1);
        EXPECT_TRUE (f.owner.lastTimedOut);
        EXPECT_GT (cpuSeconds, budget / 2) << "it ran on until its budget";
        EXPECT_LT (cpuSeconds, 4.0 * budget) << "the audio thread's budget is " << budget << " s";
        EXPECT_DOUBLE_EQ (f.engine.maximumExecutionTime.load(), row.timeOutBefore) << "the engine's time-out stays";
    }
}

} // namespace quor
