#pragma once

#include "scripting/api_objects/ScriptModuleReferenceBase.h"

namespace quor
{
class ModulatorSynth;
}

namespace quor::ScriptingObjects
{

/** "ChildSynth": a script's reference to one sound generator of the tree: the shared
    attribute, bypass and state methods, its child synths (containers), its modulation
    chains (read, add modulators and global-modulator receivers), and its routing matrix.

    asSampler: a module with round-robin groups (the streaming sampler) answers a "Sampler"
    bound to it; any other valid module answers void (said on the console), an invalid
    reference a "Sampler" without a sampler.

    Threads: the thread of the calling script; additions go through the module manager.
*/
class ScriptingSynth : public ScriptModuleReferenceBase
{
public:
    ScriptingSynth (ProcessorWithScriptingContent* owner, ModulatorSynth* synth);
    ~ScriptingSynth() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("ChildSynth"); return id; }
    juce::String getDebugValue() const override;

    juce::var getChildSynthByIndex (int index);
    double getCurrentLevel (bool leftChannel) const;
    juce::var asSampler();
    juce::var getRoutingMatrix();
};

} // namespace quor::ScriptingObjects
