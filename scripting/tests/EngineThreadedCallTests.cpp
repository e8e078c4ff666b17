#include "ScriptTestSupport.h"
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

} // namespace engine_threaded_call_tests
