#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** What a script engine needs of the script processor that owns it and of that
    processor's main controller: the main controller's locks, the wake-up of the script
    thread pool, the dispatch sources that `.defer` holds back and the embedded script
    files that `include` reads.

    The script processor implements it and hands itself to the engine it creates; the
    engine and its special data keep a plain pointer, since the owner outlives every
    engine it makes. An engine without owner refuses `.lock` and `.defer` with a script
    error and reads embedded includes as missing.

    Threads: called from whichever thread runs script code of the engine; each
    implementation states which of its operations are safe where (the lock lookup is
    the main controller's thread rule).
*/
class ScriptEngineOwner
{
public:
    /** The main controller's lock set, in the order scripts name them. */
    enum class LockType { MessageLock = 0, ScriptLock, SampleLock, IteratorLock, AudioLock, numLockTypes };

    virtual ~ScriptEngineOwner() = default;

    /** True when the calling thread already holds a lock of that type. */
    virtual bool isLockHeldByCurrentThread (LockType type) const = 0;

    /** Enters the lock after the main controller's lock-order check. A refusal enters
        nothing and gives the lock error's text ("Error at acquiring <type>: <reason>"). */
    virtual juce::Result enterLock (LockType type) = 0;

    /** Leaves a lock that enterLock entered on this thread. */
    virtual void exitLock (LockType type) = 0;

    /** Told on the engine block's thread when a function called there (QuorJavascriptEngine::
        callExternalFunction inside the block) stopped quietly on an error or past its budget:
        line and column are 1-based (0: not known), message is the error's text (empty for a
        time-out) and lives only for the call. Must neither allocate nor lock: the owner
        keeps the values and reports them off the audio thread. */
    virtual void functionStoppedInsideEngineBlock (bool /*timedOut*/, int /*line*/, int /*column*/, const char* /*message*/) noexcept {}

    /** Wakes the script thread pool so that work queued while the script lock was held runs. */
    virtual void wakeScriptThreadPool() {}

    /** Sets every dispatch source whose path matches (with "*" wildcards) to the deferred
        state (its synchronous notifications are held back) or back to running (the held
        notifications are delivered). */
    virtual void setDispatchSourcesDeferred (const juce::StringArray& pathComponents, bool shouldBeDeferred) = 0;

    /** The embedded script file of that name: ok with its text (empty for an empty file), else
        why there is none ("not found", or why the file could not be read). */
    virtual juce::Result getEmbeddedScript (const juce::String& fileName, juce::String& text) const = 0;

    /** The script name of a lock type ("MessageLock" ...), as lock errors show it. */
    static juce::String getLockName (LockType type)
    {
        static const char* names[] = { "MessageLock", "ScriptLock", "SampleLock", "IteratorLock", "AudioLock" };
        return juce::isPositiveAndBelow ((int) type, (int) LockType::numLockTypes) ? names[(int) type] : "";
    }
};

} // namespace quor
