#pragma once

#include "scripting/api_objects/ScriptModuleReferenceBase.h"

namespace quor
{
class Processor;
class EffectProcessor;
}

namespace quor::ScriptingObjects
{

/** "Effect": a script's reference to one effect module of the tree.

    Holds the module weakly: once it is deleted every method takes its invalid path (the
    results listed at each method). Constants: "ScriptParameters" (an empty object for a
    module without script content) and one constant per attribute id, valued by its index,
    fixed at construction. Made by Synth.getEffect/getAllEffects; each call makes a new one.
    Modulators are added to its chains through the module manager.

    Threads: methods run on the thread of the calling script; setAttribute never locks or
    allocates itself (the module's setter decides) and notifies asynchronously.
*/
class ScriptingEffect : public ScriptModuleReferenceBase
{
public:
    ScriptingEffect (ProcessorWithScriptingContent* owner, EffectProcessor* effect);
    ~ScriptingEffect() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Effect"); return id; }

    bool isSuspended() const;
    double getCurrentLevel (bool leftChannel) const;

    /** "FilterModes": the 18 filter-mode constants, no methods. */
    class FilterModeObject : public ConstScriptingObject
    {
    public:
        explicit FilterModeObject (ProcessorWithScriptingContent* owner);
        juce::Identifier getObjectName() const override { static const juce::Identifier id ("FilterModes"); return id; }
    };

};

} // namespace quor::ScriptingObjects
