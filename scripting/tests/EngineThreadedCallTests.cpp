#include "ScriptTestSupport.h"
#include "quor_test/HangGuard.h"
#include "quor_test/AllocationCounter.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include <thread>

namespace engine_threaded_call_tests
{

using quor::QuorJavascriptEngine;

// Interface components and API objects call script functions from whatever thread they
// run on. Inline functions keep their call state per thread and script functions make a
// scope object per call, so concurrent outside calls must not see each other's values.
TEST (EngineThreadedCalls, ConcurrentOutsideCallsKeepTheirOwnArguments)
{
    QuorJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("inline function mul(a, b) { local t = a * b; return t + 0; }"
                                 "function add(a, b) { var s = a + b; return s; }").wasOk());

    auto* root = engine.getRootObject();
    const juce::var inlineFunction (root->getSpecialData().getInlineFunction ("mul"));
    const juce::var scriptFunction = root->getProperty ("add");

    constexpr int numThreads = 4, numCalls = 2000;
    std::atomic<int> numWrong { 0 }, numFailed { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < numCalls; ++i)
            {
                const juce::var args[2] = { t + 1, i };
                juce::Result r = juce::Result::ok();

                const int product = engine.callExternalFunction (inlineFunction, juce::var::NativeFunctionArgs ({}, args, 2), &r);
                numFailed += r.failed() ? 1 : 0;
                numWrong += product != (t + 1) * i ? 1 : 0;

                const int sum = engine.callExternalFunction (scriptFunction, juce::var::NativeFunctionArgs ({}, args, 2), &r);
                numFailed += r.failed() ? 1 : 0;
                numWrong += sum != t + 1 + i ? 1 : 0;
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (numFailed.load(), 0);
    EXPECT_EQ (numWrong.load(), 0);
}

// A pure API object: its methods keep no state, so any error comes from the engine.
struct PureApi : public quor::ConstScriptingObject
{
    PureApi() : ConstScriptingObject (nullptr, 0)
    {
        addFunction2 ("add", [] (quor::ApiClass*, juce::var a, juce::var b) -> juce::var { return (int) a + (int) b; });
        addFunction1 ("twice", [] (quor::ApiClass*, juce::var a) -> juce::var { return (int) a * 2; });
    }

    juce::Identifier getObjectName() const override { return "PureApi"; }
};

// The first call of a method on a const API object and the first constant subscript are
// resolved once; several threads making that first call together must all see the
// resolved node. Each engine is fresh, so each round races on a first call again.
TEST (EngineThreadedCalls, FirstCallsOnConstApiObjectsFromManyThreads)
{
    constexpr int numEngines = 50, numThreads = 4, numCallsPerThread = 50;
    std::atomic<int> numFailed { 0 }, numWrong { 0 };
    juce::String firstError;
    std::mutex errorLock;

    for (int e = 0; e < numEngines; ++e)
    {
        QuorJavascriptEngine engine;
        engine.registerNativeObject ("PureApi", new PureApi());
        ASSERT_TRUE (engine.execute ("const var api = PureApi;\n"
                                     "const var table = { \"one\": 1, \"two\": 2 };\n"
                                     "function f(x) { return api.add(x, table[\"two\"]) + api.twice(table[\"one\"]); }").wasOk());

        const juce::var function = engine.getRootObject()->getProperty ("f");
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
        {
            threads.emplace_back ([&, t]
            {
                ++ready;

                while (ready.load() < numThreads)
                    std::this_thread::yield();

                for (int i = 0; i < numCallsPerThread; ++i)
                {
                    const juce::var x (t * 1000 + i);
                    juce::Result r = juce::Result::ok();
                    const int value = engine.callExternalFunction (function, juce::var::NativeFunctionArgs ({}, &x, 1), &r);

                    if (r.failed())
                    {
                        ++numFailed;
                        const std::lock_guard<std::mutex> sl (errorLock);
                        firstError = r.getErrorMessage();
                    }

                    numWrong += value != t * 1000 + i + 4 ? 1 : 0;
                }
            });
        }

        for (auto& thread : threads)
            thread.join();
    }

    EXPECT_EQ (numFailed.load(), 0) << firstError;
    EXPECT_EQ (numWrong.load(), 0);
}

// An abort stops the run that was going when it came, even while another thread keeps
// starting outside calls, and those later calls are not stopped by it.
TEST (EngineThreadedCalls, AbortHoldsWhileAnotherThreadKeepsCalling)
{
    // The run's own time-out is minutes away: only the abort can end it before the guard.
    QuorJavascriptEngine engine;
    engine.maximumExecutionTime = 300.0;

    std::atomic<bool> started { false };
    engine.registerNativeObject ("started", juce::var (juce::var::NativeFunction ([&] (const juce::var::NativeFunctionArgs&)
    {
        started = true;
        return juce::var();
    })));

    ASSERT_TRUE (engine.execute ("function endless() { started(); while (true) {} }\n"
                                 "function quick(x) { var s = 0; for (i = 0; i < 10; i++) s += x; return s; }").wasOk());

    auto* root = engine.getRootObject();
    const juce::var endless = root->getProperty ("endless"), quick = root->getProperty ("quick");

    juce::Result workerResult = juce::Result::ok();
    std::thread worker ([&] { engine.callExternalFunction (endless, juce::var::NativeFunctionArgs ({}, nullptr, 0), &workerResult); });

    std::atomic<bool> keepCalling { true };
    std::atomic<int> numQuickCalls { 0 }, numQuickFailures { 0 };
    std::thread caller ([&]
    {
        const juce::var x (2);

        while (keepCalling)
        {
            juce::Result r = juce::Result::ok();
            const int value = engine.callExternalFunction (quick, juce::var::NativeFunctionArgs ({}, &x, 1), &r);
            numQuickFailures += (r.failed() || value != 20) ? 1 : 0;
            ++numQuickCalls;
        }
    });

    while (! started || numQuickCalls < 10)
        std::this_thread::yield();

    bool stoppedBeforeTheGuard = false;

    {
        const quor::test::HangGuard guard;
        engine.abortEverything();
        worker.join();
        stoppedBeforeTheGuard = ! guard.hasFired();
    }

    const int callsAtStop = numQuickCalls;

    while (numQuickCalls < callsAtStop + 100)
        std::this_thread::yield();

    keepCalling = false;
    caller.join();

    EXPECT_TRUE (workerResult.getErrorMessage().contains ("Execution timed out")) << workerResult.getErrorMessage();
    EXPECT_TRUE (stoppedBeforeTheGuard) << "stopped by the execution time-out, not by the abort";
    EXPECT_LE (numQuickFailures.load(), 1) << "only a call that was running at the abort may stop";
}

namespace
{
/** An engine whose third callback (heldName; callbacks run by their index, in the order they
    were registered) recurses heldDepth deep in "rec" and waits at the innermost call on a
    native latch until released, and whose onBlock runs onBlockBody. "byValue" and "holder.r"
    reach the same function; "pair" holds two pairValues for a sort's comparator. */
struct LatchedRecursion
{
    LatchedRecursion (const char* heldName, int heldDepth, int pairValue, const char* onBlockBody)
    {
        engine.registerCallbackName ("onInit", 0, 0.0);
        engine.registerCallbackName ("onBlock", 0, 0.0);
        engine.registerCallbackName (heldName, 0, 0.0);

        auto* latch = new juce::DynamicObject();
        latch->setMethod ("hold", [this] (const juce::var::NativeFunctionArgs&)
        {
            holding = true;

            while (! release)
                std::this_thread::yield();

            return juce::var();
        });
        engine.registerNativeObject ("Latch", latch);

        const juce::String pair (pairValue);
        compiled = engine.execute ("var res = 0;\nvar held = 0;\nvar pair = [" + pair + ", " + pair + "];\n"
                                   "function rec(n, hold) { if (n <= 0) { if (hold === true) Latch.hold(); return 0; } return 1 + rec(n - 1, hold); }\n"
                                   "var byValue = rec;\nvar holder = { \"r\": rec };\n"
                                   "function " + juce::String (heldName) + "() { held = rec(" + juce::String (heldDepth) + ", true); }\n"
                                   "function onBlock() { " + onBlockBody + " }");
    }

    static constexpr int onBlock = 1, held = 2;

    // Before the engine: its latch reads them until the engine is gone.
    std::atomic<bool> holding { false }, release { false };
    QuorJavascriptEngine engine;
    juce::Result compiled = juce::Result::ok();
};
} // namespace

// A script function's calls on one thread never take another thread's room: while a
// control callback is 13 calls deep in a function (held at its innermost call by a native
// latch), an audio-thread run recursing 6 deep in the same function succeeds without
// allocating, in each way a script reaches a function value: a call node, a call through
// a variable, a method of an object, and a sort's comparator.
TEST (EngineThreadedCalls, AnAudioThreadRecursionNeverFailsForAnotherThreadsDepthInTheSameFunction)
{
    struct Case { const char* what; const char* onBlockBody; };
    const Case cases[] = {
        { "a call node", "res = rec(5, false);" },
        { "a call through a variable", "res = byValue(5, false);" },
        { "a method of an object", "res = holder.r(5, false);" },
        { "a sort's comparator", "pair.sort(rec); res = 5;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LatchedRecursion rig ("onControl", 12, 5, c.onBlockBody);
        ASSERT_TRUE (rig.compiled.wasOk()) << rig.compiled.getErrorMessage();
        auto& engine = rig.engine;
        auto& holding = rig.holding;
        auto& release = rig.release;
        const int onBlock = LatchedRecursion::onBlock, onControl = LatchedRecursion::held;

        // A first audio-thread run makes whatever a first run makes (the sort's room).
        QuorJavascriptEngine::AudioRunReport warmUp;
        engine.executeCallbackOnAudioThread (onBlock, warmUp);
        ASSERT_EQ (warmUp.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << warmUp.message;

        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE (round);
            holding = false;
            release = false;
            engine.getRootObject()->setProperty ("res", 0);

            juce::Result otherResult = juce::Result::ok();
            std::atomic<bool> otherDone { false };
            std::thread other ([&] { engine.executeCallback (onControl, &otherResult); otherDone = true; });

            while (! holding && ! otherDone)
                std::this_thread::yield();

            if (! holding)
            {
                other.join();
                FAIL() << "the control callback never reached its innermost call: " << otherResult.getErrorMessage();
            }

            QuorJavascriptEngine::AudioRunReport report;
            int allocations = -1;

            {
                const quor::test::ScopedAllocationCounter counter;
                engine.executeCallbackOnAudioThread (onBlock, report);
                allocations = counter.getNumAllocations();
            }

            release = true;
            other.join();

            EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << report.message;
            EXPECT_EQ ((int) engine.getRootObject()->getProperty ("res"), 5);
            EXPECT_EQ (allocations, 0);
            EXPECT_TRUE (otherResult.wasOk()) << otherResult.getErrorMessage();
            EXPECT_EQ ((int) engine.getRootObject()->getProperty ("held"), 12);

            if (HasFailure())
                break;
        }
    }
}

// Two audio threads in the same function at the same moment each have the prepared depth of
// their own: while one audio-thread run is held 10 calls deep in a function, a second audio
// thread's run recurses 10 deep in it too (16 prepared calls are not shared between them),
// neither allocating, in each way a script reaches a function value (a comparator of
// [9, 9] recurses 9 deep).
TEST (EngineThreadedCalls, TwoAudioThreadsRecursingInTheSameFunctionEachKeepTheirPreparedDepth)
{
    struct Case { const char* what; const char* onBlockBody; };
    const Case cases[] = {
        { "a call node", "res = rec(9, false);" },
        { "a call through a variable", "res = byValue(9, false);" },
        { "a method of an object", "res = holder.r(9, false);" },
        { "a sort's comparator", "pair.sort(rec); res = 9;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LatchedRecursion rig ("onHeldBlock", 9, 9, c.onBlockBody);
        ASSERT_TRUE (rig.compiled.wasOk()) << rig.compiled.getErrorMessage();
        auto& engine = rig.engine;
        auto& holding = rig.holding;
        auto& release = rig.release;
        const int onBlock = LatchedRecursion::onBlock, onHeldBlock = LatchedRecursion::held;

        QuorJavascriptEngine::AudioRunReport warmUp;
        engine.executeCallbackOnAudioThread (onBlock, warmUp);
        ASSERT_EQ (warmUp.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << warmUp.message;

        for (int round = 0; round < 10; ++round)
        {
            SCOPED_TRACE (round);
            holding = false;
            release = false;
            engine.getRootObject()->setProperty ("res", 0);
            engine.getRootObject()->setProperty ("held", 0);

            QuorJavascriptEngine::AudioRunReport heldReport;
            int heldAllocations = -1;
            std::atomic<bool> heldDone { false };
            std::thread heldThread ([&]
            {
                const quor::test::ScopedAllocationCounter counter;
                engine.executeCallbackOnAudioThread (onHeldBlock, heldReport);
                heldAllocations = counter.getNumAllocations();
                heldDone = true;
            });

            while (! holding && ! heldDone)
                std::this_thread::yield();

            if (! holding)
            {
                heldThread.join();
                FAIL() << "the held run never reached its innermost call: " << heldReport.message;
            }

            QuorJavascriptEngine::AudioRunReport report;
            int allocations = -1;
            std::thread second ([&]
            {
                const quor::test::ScopedAllocationCounter counter;
                engine.executeCallbackOnAudioThread (onBlock, report);
                allocations = counter.getNumAllocations();
            });
            second.join();

            release = true;
            heldThread.join();

            EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << report.message;
            EXPECT_EQ ((int) engine.getRootObject()->getProperty ("res"), 9);
            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (heldReport.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << heldReport.message;
            EXPECT_EQ ((int) engine.getRootObject()->getProperty ("held"), 9);
            EXPECT_EQ (heldAllocations, 0);

            if (HasFailure())
                break;
        }
    }
}

} // namespace engine_threaded_call_tests
