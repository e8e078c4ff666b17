// The script processor as the holder of its engine's debug entries: a compile on the script
// thread rebuilds them inside the rebuild scope (the flag is up for the whole compile, a reader
// holding the lock is waited for), registered components hear of each compile once, and the
// editor font follows the global code font size, never below 14.
#include "ScriptProcessorTestSupport.h"

namespace quor::script_debug_holder_tests
{
using script_processor_test::AudioHarness;
using script_processor_test::compileAndWait;
using script_processor_test::InterfaceProcessor;
using script_processor_test::makeScript;

/** The interface processor with "Probe.rebuilding()", which tells the script whether its own
    holder is in the rebuild scope, and counts its calls. */
struct ProbedProcessor : public InterfaceProcessor
{
    explicit ProbedProcessor (MainController* mc) : InterfaceProcessor (mc)
    {
        auto base = apiObjectRegistration;
        apiObjectRegistration = [this, base] (JavascriptMidiProcessor& p, QuorJavascriptEngine& engine)
        {
            base (p, engine);
            auto* probe = new juce::DynamicObject();
            probe->setMethod ("rebuilding", [this] (const juce::var::NativeFunctionArgs&)
            {
                ++probes;
                return juce::var (isRebuilding());
            });
            engine.registerNativeObject ("Probe", juce::var (probe));
        };
    }

    std::atomic<int> probes { 0 };
};

struct CountingComponent : public ApiProviderBase::ApiComponentBase
{
    using ApiProviderBase::ApiComponentBase::ApiComponentBase;
    void providerRebuilt() override { ++rebuilt; }
    int rebuilt = 0;
};

struct ScriptDebugHolder : public ::testing::Test
{
    ScriptDebugHolder() : audio (mc), p (&mc) {}
    ~ScriptDebugHolder() override { audio.stop(); }

    void setScript (const juce::String& onInit)
    {
        ASSERT_TRUE (p.parseSnippetsFromString (makeScript (onInit))) << p.getLastParseError();
    }

    MainController mc;
    AudioHarness audio;
    ProbedProcessor p;
};

TEST_F (ScriptDebugHolder, CompileRebuildsInsideTheScopeAndTellsComponentsOncePerCompile)
{
    CountingComponent component (&p);
    EXPECT_EQ (p.getProvider(), p.getScriptEngine());

    setScript ("var during = Probe.rebuilding();\nconst var c = 3;\n");

    for (int compile = 1; compile <= 3; ++compile)
    {
        const auto r = compileAndWait (p);
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        EXPECT_TRUE ((bool) p.getScriptEngine()->getRootObject()->getProperty ("during"));
        EXPECT_FALSE (p.isRebuilding());
        EXPECT_EQ (p.getProvider(), p.getScriptEngine());
        ASSERT_TRUE (test::pumpUntil ([&] { return component.rebuilt >= compile; }));
        EXPECT_EQ (component.rebuilt, compile);
    }

    // A failing compile leaves the scope as well.
    setScript ("var x = ;\n");
    EXPECT_TRUE (compileAndWait (p).r.failed());
    EXPECT_FALSE (p.isRebuilding());
    EXPECT_TRUE (p.getDebugLock().tryEnterWrite());
    p.getDebugLock().exitWrite();
}

TEST_F (ScriptDebugHolder, AReaderHoldingTheLockIsWaitedFor)
{
    setScript ("var during = Probe.rebuilding();\n");
    auto done = std::make_shared<std::atomic<bool>> (false);

    {
        const juce::ScopedReadLock reading (p.getDebugLock());
        p.compileScript ([done] (const JavascriptProcessor::SnippetResult&) { done->store (true); });

        // The compile has entered the scope and waits for the lock: no snippet has run yet.
        ASSERT_TRUE (test::pumpUntil ([&] { return p.isRebuilding(); }, 10000));
        EXPECT_EQ (p.probes.load(), 0);
        EXPECT_FALSE (done->load());
    }

    ASSERT_TRUE (test::pumpUntil ([&] { return done->load(); }, 10000));
    EXPECT_EQ (p.probes.load(), 1);
    EXPECT_FALSE (p.isRebuilding());
}

TEST_F (ScriptDebugHolder, EditorFontFollowsTheGlobalCodeFontNeverBelow14)
{
    struct Case
    {
        float setting;
        int font;
    };

    for (const auto c : { Case { 17.0f, 17 }, Case { 10.0f, 14 }, Case { 14.0f, 14 }, Case { 22.5f, 22 } })
    {
        mc.getScriptCompileBroadcaster().setCodeFontSize (c.setting);
        EXPECT_EQ (p.getEditorFontSize(), c.font) << c.setting;
    }
}

} // namespace quor::script_debug_holder_tests
