#pragma once

// A script engine owner for tests of the engine's runs inside the engine block.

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

} // namespace quor::test
