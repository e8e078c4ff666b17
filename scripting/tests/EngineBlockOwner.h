#pragma once

// A script engine owner for tests of the engine's runs inside the engine block, and the runs
// that can come before one, and the two ways such a run stops.

#include "scripting_base/engine/ScriptEngineOwner.h"

namespace quor::test
{

/** An engine owner for which only the threads that set insideBlock run inside the engine
    block (hold the audio lock). */
struct EngineBlockOwner : public ScriptEngineOwner
{
    static inline thread_local bool insideBlock = false;

    bool isLockHeldByCurrentThread (LockType type) const override { return type == LockType::AudioLock && insideBlock; }
    juce::Result enterLock (LockType) override { return juce::Result::ok(); }
    void exitLock (LockType) override {}
    void setDispatchSourcesDeferred (const juce::StringArray&, bool) override {}
    juce::Result getEmbeddedScript (const juce::String&, juce::String&) const override { return juce::Result::fail ("not found"); }
};

/** What ran on a script's engine before a run inside the engine block, each leaving the engine
    a time-out of its own: a compile (its time-out is seconds), a control callback (5 s) or an
    audio-thread callback (the audio callbacks' budget). */
enum class PriorRun
{
    compile,
    controlCallback,
    audioCallback
};

struct PriorRunRow
{
    const char* what;
    PriorRun before;
};

inline constexpr PriorRunRow priorRuns[] = { { "after a compile", PriorRun::compile },
                                            { "after a control callback", PriorRun::controlCallback },
                                            { "after an audio-thread callback", PriorRun::audioCallback } };

/** The two ways a synchronous function stops inside the engine block: an error, and a loop
    that runs past its budget; text is what the console's line holds. */
struct StopWay
{
    const char* what;
    const char* body;
    const char* text;
};

inline constexpr StopWay stopWays[] = { { "an error", "nothingHere();", "This expression is not a function!" },
                                        { "past its budget", "local i = 0; while (true) { i = i + 1; }", "Execution timed out" } };

} // namespace quor::test
