#pragma once

#include "scripting/content/ScriptingApiContent.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <deque>
#include <gtest/gtest.h>

namespace quor::content_test
{

/** A small script processor for the content tests: it owns a content holder, runs a
    QuorJavascriptEngine on its own "Javascript Thread" (every task under the script lock)
    and compiles an onInit text plus an optional onControl body there, as the real script
    processor's compile cycle does (values kept across a recompile and restored after it).

    Threads: tasks run on the test's script thread; tests mark an "audio" thread by id.
*/
struct ContentTestProcessor : public ProcessorWithScriptingContent
{
    ContentTestProcessor();
    ~ContentTestProcessor() override;

    /** Compiles on the script thread and waits; gives the compile result. */
    juce::Result compile (const juce::String& onInit, const juce::String& onControlBody = {});

    /** Runs f on the script thread (under the script lock) and waits for it; gives false
        when f never ran. f lives on the caller's stack, so this never returns while the
        task may still call it: after taskWaitLimitMs a task that has not started is taken
        back (false), and a running one is stopped by aborting the engine and waited for. */
    bool runOnScriptThread (std::function<void()> f);

    /** How long runOnScriptThread waits before it takes its task back or aborts it. */
    std::atomic<int> taskWaitLimitMs { 10000 };

    /** Calls of runOnScriptThread that ran past taskWaitLimitMs. */
    std::atomic<int> numTasksOverLimit { 0 };

    /** Waits until every queued task has run. */
    bool waitForScriptThread (int timeoutMs = 2000);

    /** Runs statements in the current engine on the script thread; the located error or ok. */
    juce::Result execute (const juce::String& statements);

    /** The value of an expression in the current engine, evaluated on the script thread. */
    juce::var eval (const juce::String& expression);

    ScriptingApi::Content& getContent() { return *getScriptingContent(); }
    ScriptComponent* component (const juce::String& name) { return getContent().getComponentWithName (name); }

    // ProcessorWithScriptingContent
    ScriptFunctionCaller* getCurrentScriptEngine() override { return engine.get(); }
    bool addScriptJob (TaskType type, TaskFunction task) override;
    CallingThread getCallingThread() const override;
    int getControlCallbackSlot() const override { return 1; }
    bool isControlCallbackActive() const override { return hasOnControl.load(); }
    void reportCallbackResult (const juce::Result& r) override;
    bool setMacroValue (int macroIndex, float value) override;
    juce::ValueTree getPresetTree() const override { return presetTree; }
    juce::File getPresetFolder() const override { return presetFolder; }

    /** Called on the script thread after "Content" is registered in a new engine: tests
        register the further objects their scripts use. */
    std::function<void (QuorJavascriptEngine&)> registerExtraObjects;

    std::atomic<juce::Thread::ThreadID> audioThreadId { nullptr };
    std::atomic<int> numTasksQueued { 0 };
    juce::StringArray errors;
    juce::Array<std::pair<int, float>> macroValues;
    juce::ValueTree presetTree;
    juce::File presetFolder;

private:
    struct ScriptThread : public juce::Thread
    {
        explicit ScriptThread (ContentTestProcessor& p) : juce::Thread ("Javascript Thread"), owner (p) {}
        void run() override;
        ContentTestProcessor& owner;
    };

    std::unique_ptr<QuorJavascriptEngine> engine; // replaced under engineLock (on the script thread)
    juce::SpinLock engineLock;
    std::atomic<bool> hasOnControl { false };
    juce::CriticalSection queueLock;
    std::deque<TaskFunction> tasks;
    std::atomic<int> numPending { 0 };
    juce::WaitableEvent wakeUp;
    ScriptThread scriptThread { *this };
};

/** Collects what juce::Logger receives (the components' error reports). */
struct ErrorLog : public juce::Logger
{
    ErrorLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ErrorLog() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& m) override { const juce::ScopedLock sl (lock); lines.add (m); }
    bool contains (const juce::String& text) const
    {
        const juce::ScopedLock sl (lock);

        for (auto& l : lines)
            if (l.contains (text))
                return true;

        return false;
    }

    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

} // namespace quor::content_test
