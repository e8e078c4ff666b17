#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace quor::multipage
{

/** How a dialog runs its page scripts on the State's one engine: with one deadline for the
    outermost run, a located failure, and a stop that ends a running script at its next step.

    - Deadline: the outermost run gets `timeOut`; a run started from inside it (a bound callback,
      an action called by the script) gets only what is left, so nested calls never extend the
      time a script may hold its thread (JUCE's engine restarts its clock on every call).
    - Failure: the result names where the script ran ("JavascriptFunction \"loop\": Line 2,
      column 15 : Execution timed-out"); the caller logs it and shows it.
    - Stop: ends the running script ("Interrupted") and refuses new runs until allowRuns().

    Threads: runs happen on the message thread or on the job thread while it holds the
    message-thread lock, so they never overlap except by nesting. stop() may come from any
    thread (JUCE's engine allows its stop() from another thread); the counters are atomics. */
class ScriptRunner
{
public:
    using Work = std::function<juce::Result (juce::JavascriptEngine&)>;

    /** Runs work on the engine. `where` names the script (element type and id, callback name,
        asset file) and prefixes a failure's text. */
    juce::Result run (juce::JavascriptEngine& engine, const juce::String& where, const Work& work);

    /** Gives the engine only what is left of the outermost run's time: a run that makes several
        engine calls calls this before each. */
    void keepDeadline (juce::JavascriptEngine& engine) const;

    /** Ends the running script at its next step and refuses runs until allowRuns(). Any thread. */
    void stop (juce::JavascriptEngine* engine);

    /** Ends the running script only when it runs on the given thread (the job thread's scripts
        when the jobs stop); new runs stay allowed. Any thread. */
    void interruptOn (juce::Thread::ThreadID thread, juce::JavascriptEngine* engine);

    void allowRuns() noexcept { stopped = false; }
    bool isStopped() const noexcept { return stopped.load(); }
    bool isRunning() const noexcept { return depth.load() > 0; }

    /** The wall time a script may run (the outermost run and everything it calls). */
    juce::RelativeTime timeOut { juce::RelativeTime::seconds (1.0) };

    /** The text a run refused after stop() fails with. */
    static constexpr const char* stoppedText = "the dialog was closed, the script did not run";

private:
    std::atomic<int> depth { 0 };
    std::atomic<double> deadlineMs { 0.0 };
    std::atomic<bool> stopped { false };
    std::atomic<juce::Thread::ThreadID> runningThread { nullptr };
};

/** The name of a script's element for located messages: its type and, when it has one, its id
    in quotes ("Button \"go\""). */
juce::String describeScriptElement (const juce::var& elementDescription);

} // namespace quor::multipage
