#pragma once

// A fixture for tests of the script objects that the Engine makes: the real interface
// processor on a controller with a running audio harness.
#include "ScriptProcessorTestSupport.h"

namespace quor::script_processor_test
{

/** The interface processor on a controller with a running audio harness; scripts run on
    its scripting thread and report through Test.hit(name, value). */
struct ScriptObjectFixture : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("const var x = 0;\n"))) << p.getLastParseError();
        ASSERT_TRUE (compileAndWait (p).r.wasOk());
    }

    /** Runs the statements on the scripting thread and waits for their result. */
    juce::Result run (const juce::String& code)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        auto result = std::make_shared<juce::Result> (juce::Result::ok());

        mc.getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::HighPriorityCallback, &p, [code, done, result] (JavascriptProcessor* jp)
        {
            *result = jp->getScriptEngine()->execute (code, false);
            done->store (true);
            return *result;
        });

        EXPECT_TRUE (test::pumpUntil ([done] { return done->load(); }, 10000)) << code;
        return *result;
    }

    /** The value of the expression, evaluated on the scripting thread. */
    juce::var eval (const juce::String& expression)
    {
        clearHits();
        EXPECT_TRUE (run ("Test.hit(\"eval\", " + expression + ");").wasOk()) << expression;
        auto h = p.hitsNamed ("eval");
        return h.isEmpty() ? juce::var ("<no value>") : h.getLast().value;
    }

    void clearHits() { p.clearHits(); }

    bool waitForHits (const juce::String& name, int count, int timeoutMs = 5000)
    {
        return test::pumpUntil ([&] { return p.hitsNamed (name).size() >= count; }, timeoutMs);
    }

    MainController mc;
    AudioHarness audio { mc };
    InterfaceProcessor p { &mc };
};

} // namespace quor::script_processor_test
