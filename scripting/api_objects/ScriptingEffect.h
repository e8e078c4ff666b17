#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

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

    Threads: methods run on the thread of the calling script; setAttribute never locks or
    allocates itself (the module's setter decides) and notifies asynchronously.
*/
class ScriptingEffect : public ConstScriptingObject
{
public:
    ScriptingEffect (ProcessorWithScriptingContent* owner, EffectProcessor* effect);
    ~ScriptingEffect() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Effect"); return id; }
    juce::String getDebugName() const override;

    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return module.get() != nullptr; }

    Processor* getModule() const { return module.get(); }

    juce::String getId() const;
    void setAttribute (int parameterIndex, float newValue);
    void setBypassed (bool shouldBeBypassed);
    double getAttribute (int index) const;
    juce::String getAttributeId (int index) const;
    int getAttributeIndex (juce::String id) const;
    bool isBypassed() const;
    bool isSuspended() const;
    double getCurrentLevel (bool leftChannel) const;
    juce::String exportState() const;

    /** Restores the module from exportState's text; the module keeps its id. Text that is
        not Base64 of a compressed tree (read by the bounded readers, at most maxStateBytes)
        changes nothing and is reported. */
    void restoreState (juce::String base64State);

    /** Effects have no script controls: reported, nothing restored. */
    void restoreScriptControls (juce::String base64Controls);

    static constexpr size_t maxStateBytes = 16 * 1024 * 1024;

    /** The tree of exportState's text, or an invalid tree. */
    static juce::ValueTree readState (const juce::String& base64State);
    juce::String exportScriptControls() const;
    int getNumAttributes() const;

    /** "FilterModes": the 18 filter-mode constants, no methods. */
    class FilterModeObject : public ConstScriptingObject
    {
    public:
        explicit FilterModeObject (ProcessorWithScriptingContent* owner);
        juce::Identifier getObjectName() const override { static const juce::Identifier id ("FilterModes"); return id; }
    };

private:
    bool checkValid() const;

    juce::WeakReference<Processor> module;
};

} // namespace quor::ScriptingObjects
