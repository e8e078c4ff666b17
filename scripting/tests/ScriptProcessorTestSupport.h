#pragma once

// Fixtures for the script processor tests: a controller with an audio harness thread, and a
// script MIDI processor whose content hooks keep control values in a plain map.

#include "core/main_controller/MainController.h"
#include "quor_test/MessagePump.h"
#include "scripting/api_objects/InterfaceApiRegistration.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting_base/engine/RootObject.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/tests/HitLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace quor::script_processor_test
{

/** Steps engine blocks of ones every 2 ms on its own thread (registered as the audio thread)
    and records whether a block with sound came out while `watch` was set. */
class AudioHarness
{
public:
    explicit AudioHarness (MainController& c) : mc (c)
    {
        mc.prepareToPlay (44100.0, 128);
        thread = std::thread ([this] { run(); });

        while (! mc.getKillStateHandler().isActive())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~AudioHarness() { stop(); }

    void stop()
    {
        shouldStop = true;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> watch { false };
    std::atomic<int> soundWhileWatched { 0 };
    std::atomic<int> blocks { 0 };
    std::atomic<int> silentBlocks { 0 };
    std::atomic<float> lastSample { 0.0f };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        while (! shouldStop.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 128);

            const bool watched = watch.load();
            mc.processBlockChunked (buffer, midi);

            const auto s = buffer.getSample (0, 127);
            lastSample.store (s);

            if (s == 0.0f)
                silentBlocks.fetch_add (1);
            else if (watched && watch.load())
                soundWhileWatched.fetch_add (1);

            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    MainController& mc;
    std::atomic<bool> shouldStop { false };
    std::thread thread;
};

/** A script MIDI processor with a value map standing in for the interface content, and a
    native "Test" object whose "hit(name)" records the thread and audio state of each call. */
class TestScriptProcessor : public JavascriptMidiProcessor
{
public:
    struct Hit
    {
        juce::String name, threadName;
        bool audioSuspended = false;
        double timeMs = 0.0; // juce::Time::getMillisecondCounterHiRes() at the call
    };

    TestScriptProcessor (MainController* mc, const juce::String& id = "Interface")
        : JavascriptMidiProcessor (mc, id)
    {
        apiObjectRegistration = [this] (JavascriptMidiProcessor&, QuorJavascriptEngine& engine)
        {
            auto* test = new juce::DynamicObject();

            test->setMethod ("hit", [this] (const juce::var::NativeFunctionArgs& a)
            {
                Hit h;
                h.name = a.numArguments > 0 ? a.arguments[0].toString() : juce::String();
                auto* t = juce::Thread::getCurrentThread();
                h.threadName = t != nullptr ? t->getThreadName() : juce::String ("<main>");
                h.audioSuspended = getMainControllerOfScript()->getKillStateHandler().getCurrentState() == KillStateHandler::Suspended;
                h.timeMs = juce::Time::getMillisecondCounterHiRes();
                hitLog.add (h);
                return juce::var();
            });

            engine.registerNativeObject ("Test", juce::var (test));
        };
    }

    ~TestScriptProcessor() override { cleanupEngine(); }

    juce::Array<Hit> getHits() const { return hitLog.all(); }
    juce::Array<Hit> getHitsNamed (const juce::String& name) const { return hitLog.named (name); }
    void clearHits() { hitLog.clear(); }

    /** Replaces the snippets with a joined script text. */
    void setScript (const juce::String& text) { ASSERT_TRUE (parseSnippetsFromString (text)) << getLastParseError(); }

    // Content hooks
    juce::ValueTree exportContentValues() override
    {
        juce::ValueTree v ("Content");

        for (auto& [name, value] : values)
            v.appendChild (juce::ValueTree (juce::Identifier (name), { { "value", value } }), nullptr);

        return v;
    }

    juce::Result restoreContentValues (const juce::ValueTree& v) override
    {
        ++numRestores;

        for (const auto& child : v)
            values[child.getType().toString()] = child["value"];

        return restoreError.isEmpty() ? juce::Result::ok() : juce::Result::fail (restoreError);
    }

    std::map<juce::String, juce::var> values;
    juce::String restoreError;
    int numRestores = 0;

private:
    HitLog<Hit> hitLog;
};

/** The real processor with the interface API objects and a "Test.hit(name, value)" that
    records the calling thread. */
struct InterfaceProcessor : public JavascriptMidiProcessor
{
    struct Hit
    {
        juce::String name, threadName;
        juce::var value;
    };

    explicit InterfaceProcessor (MainController* mc) : JavascriptMidiProcessor (mc, "Interface")
    {
        apiObjectRegistration = [this] (JavascriptMidiProcessor& p, QuorJavascriptEngine& engine)
        {
            registerInterfaceApiObjects (engine, p, nullptr);
            auto* test = new juce::DynamicObject();

            test->setMethod ("hit", [this] (const juce::var::NativeFunctionArgs& a)
            {
                auto* t = juce::Thread::getCurrentThread();
                hitLog.add ({ a.numArguments > 0 ? a.arguments[0].toString() : juce::String(),
                              t != nullptr ? t->getThreadName() : juce::String ("<main>"),
                              a.numArguments > 1 ? a.arguments[1] : juce::var() });
                return juce::var();
            });

            engine.registerNativeObject ("Test", juce::var (test));
        };
    }

    ~InterfaceProcessor() override { cleanupEngine(); }

    juce::Array<Hit> getHits() const { return hitLog.all(); }
    juce::Array<Hit> hitsNamed (const juce::String& name) const { return hitLog.named (name); }
    void clearHits() { hitLog.clear(); }

private:
    HitLog<Hit> hitLog;
};

/** Runs the text on the processor's script thread, as a queued callback does; the text's
    errors go to the processor's last result. */
inline void runOnScriptThreadOf (JavascriptProcessor& p, MainController& mc, const juce::String& code)
{
    mc.getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::HighPriorityCallback, &p, [code] (JavascriptProcessor* jp)
    {
        return jp->getScriptEngine()->execute (code, false);
    });
}

/** Compiles and pumps the message loop until the result arrives. */
inline JavascriptProcessor::SnippetResult compileAndWait (JavascriptProcessor& p, int timeoutMs = 10000)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    auto result = std::make_shared<JavascriptProcessor::SnippetResult>();

    p.compileScript ([done, result] (const JavascriptProcessor::SnippetResult& r)
    {
        *result = r;
        done->store (true);
    });

    EXPECT_TRUE (test::pumpUntil ([done] { return done->load(); }, timeoutMs)) << "no compile result";
    return *result;
}

/** A joined MIDI script with the given onInit and onNoteOn bodies (the other callbacks empty). */
inline juce::String makeScript (const juce::String& onInitText, const juce::String& onNoteOnBody = {})
{
    juce::String s = onInitText;
    s << "function onNoteOn()\n{\n" << onNoteOnBody << "\n}\n";
    s << "function onNoteOff()\n{\n\t\n}\n function onController()\n{\n\t\n}\n function onTimer()\n{\n\t\n}\n"
      << " function onControl(number, value)\n{\n\t\n}\n ";
    return s;
}

/** An interface processor with its controller and audio thread, compiled with an onInit text;
    scripts run and evaluate on the test's thread. */
struct InterfaceScript
{
    explicit InterfaceScript (const juce::String& onInit) : audio (mc), p (&mc)
    {
        EXPECT_TRUE (p.parseSnippetsFromString (makeScript (onInit))) << p.getLastParseError();
        const auto r = compileAndWait (p);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    ~InterfaceScript() { audio.stop(); }

    juce::Result run (const juce::String& code) { return p.getScriptEngine()->execute (code); }

    juce::var eval (const juce::String& code)
    {
        EXPECT_TRUE (run ("var result__ = " + code + ";").wasOk()) << code;
        return p.getScriptEngine()->getRootObject()->getProperty ("result__");
    }

    ScriptingApi::Content& content() { return *p.getScriptingContent(); }

    MainController mc;
    AudioHarness audio;
    InterfaceProcessor p;
};

} // namespace quor::script_processor_test
