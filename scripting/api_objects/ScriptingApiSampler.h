#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
class RoundRobinGroups;
}

namespace quor::ScriptingApi
{

/** "Sampler": a script's handle on one sampler module. Its 24 sample-property constants
    (FileName = 1 ... NumQuarters = 24) are registered always. Bound to a module with
    round-robin groups (the streaming sampler), enableRoundRobin, setActiveGroup and
    getActiveRRGroup reach its groups; every other method, and every method without a
    sampler, returns the no-sampler result with its soft error.

    Threads: the thread of the calling script, or the audio thread for the built-in MIDI
    processors' calls (the group operations are atomic and report through soft errors,
    which do not allocate there); no state changes after construction.
*/
class Sampler : public ConstScriptingObject
{
public:
    Sampler (ProcessorWithScriptingContent* owner, Processor* samplerModule);
    ~Sampler() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Sampler"); return id; }

    bool targetWasDeleted() const override { return sampler.get() == nullptr; }
    bool targetExists() const override { return sampler.get() != nullptr; }

    /** The groups of the bound sampler; null without one (or once it is gone). */
    RoundRobinGroups* getRoundRobinGroups() const;

    // The script methods' bodies, also called directly by the built-in MIDI processors.
    void enableRoundRobin (bool shouldUseRoundRobin);
    void setActiveGroup (int activeGroupIndex);
    int getActiveRRGroup() const;

private:
    juce::WeakReference<Processor> sampler;
    RoundRobinGroups* groups = nullptr; // valid while sampler is alive
};

} // namespace quor::ScriptingApi
