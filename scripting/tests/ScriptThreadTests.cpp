#include "ScriptTestSupport.h"

#include <atomic>
#include <thread>

namespace quor::script_test
{

// An inline function keeps its current call, locals and last return value per thread, and
// the root keeps "this" per thread: two threads running the function through different
// call nodes, each with its own this-object, must never see the other's values.
TEST (ScriptThreads, InlineFunctionStateAndThisAreKeptPerThread)
{
    QuorJavascriptEngine engine;
    auto r = engine.execute (R"(
        inline function echo(a)
        {
            local copy = a;

            for (i = 0; i < 20; i++)
                copy = copy + 0;

            return copy;
        }

        function first() { return echo(1); }
        function second() { return echo(2); }
    )", true, {});
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* root = engine.getRootObject();
    std::atomic<int> failures { 0 };
    std::atomic<bool> go { false };

    auto worker = [&] (const char* functionName, int expected)
    {
        auto function = root->getProperty (functionName);
        juce::var thisObject (new juce::DynamicObject());

        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < 2000; ++i)
        {
            ScriptRoot::ScopedThisOverride thisOverride (*root, thisObject);
            juce::Result result = juce::Result::ok();
            auto value = engine.callExternalFunction (function, juce::var::NativeFunctionArgs ({}, nullptr, 0), &result);

            if (result.failed() || (int) value != expected || root->getCurrentThisObject() != thisObject)
                ++failures;
        }
    };

    // Inside an inline function the loop counter is a local too, so nothing is shared but
    // the function object itself.
    std::thread a (worker, "first", 1);
    std::thread b (worker, "second", 2);
    go = true;
    a.join();
    b.join();

    EXPECT_EQ (failures.load(), 0);
}

} // namespace quor::script_test
