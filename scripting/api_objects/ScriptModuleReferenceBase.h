#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/api_objects/ScriptModuleManager.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
}

namespace quor::ScriptingObjects
{

/** What every script reference to one module of the tree shares ("Effect", "Modulator",
    "MidiProcessor", "ChildSynth"): the weakly held module, the instance name (its id, or
    the invalid name), the constants ("ScriptParameters" and one per attribute, fixed at
    construction; none without a module) and the attribute, bypass and state methods.
    Each kind registers the methods it offers, in its own order.

    Every method runs the validity check first: once the module is deleted it reports
    "<Type> <name> does not exist." to the object's error report and gives its fallback
    (0, false, -1, "" or no effect).

    restoreState holds the audio off the module while it rebuilds: a suspension ticket
    while the kill-state handler runs and, on the scripting or loading thread, a wait for
    silence that never counts against the script's time-out. Outside text goes through the
    bounded readers (at most maxStateBytes expanded); text that is not a module state
    changes nothing and is reported.

    Threads: the thread of the calling script. setAttribute notifies asynchronously and
    takes no lock of its own.
*/
class ScriptModuleReferenceBase : public ConstScriptingObject
{
public:
    /** invalidName is the instance name without a module ("Invalid Effect", ...). */
    ScriptModuleReferenceBase (ProcessorWithScriptingContent* owner, Processor* target, const juce::String& invalidName);
    ~ScriptModuleReferenceBase() override;

    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return module.get() != nullptr; }
    juce::String getDebugName() const override;

    Processor* getModule() const { return module.get(); }

    juce::String getId() const;
    juce::String getType() const;
    void setAttribute (int parameterIndex, float newValue);
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const;
    double getAttribute (int index) const;
    juce::String getAttributeId (int index) const;
    int getAttributeIndex (juce::String id) const;
    int getNumAttributes() const;
    juce::String exportState() const;
    void restoreState (juce::String base64State);

    /** Only script processors have controls: other modules report and restore nothing. */
    void restoreScriptControls (juce::String base64Controls);
    juce::String exportScriptControls() const;

    static constexpr size_t maxStateBytes = 16 * 1024 * 1024;

    /** The tree of an exported text (JUCE Base64 of zlib data), or an invalid tree. */
    static juce::ValueTree readState (const juce::String& base64State);

    /** A tree as exportState writes it. */
    static juce::String writeState (const juce::ValueTree& tree);

    /** The module's modulation chain at the child index as a "Modulator" reference; one
        without a module when the child is not a modulator (reported). Void when invalid. */
    juce::var getModulatorChain (int chainIndex);

    /** The chain's module with the id, or a new module of the type appended to it, as a
        "Modulator" reference; void when invalid or the chain does not exist (reported).
        The module manager's errors are thrown. */
    juce::var addModulator (int chainIndex, juce::String typeName, juce::String modName);

    /** A receiver of the global modulator that globalMod refers to, appended to the chain. */
    juce::var addGlobalModulator (int chainIndex, juce::var globalMod, juce::String modName);
    juce::var addStaticGlobalModulator (int chainIndex, juce::var timeVariantMod, juce::String modName);

protected:
    /** True while the module lives; reports otherwise. */
    bool checkValid() const;

    /** The first attribute whose id is the subscript's text, or -1. */
    int findAttributeForSubscript (const juce::var& indexExpression) const;

    /** Subscript access for the kinds that offer it: the attribute's value (undefined for an
        index the module does not have), and setAttribute for a valid index only. */
    juce::var readAttributeSubscript (int index) const;
    void writeAttributeSubscript (int index, const juce::var& newValue);

    /** The modulator chain at the child index, or null (reported). */
    Chain* findModulatorChain (int chainIndex) const;

    juce::var addGlobalReceiver (int chainIndex, const juce::var& source, const juce::String& modName, bool isStatic);

    juce::WeakReference<Processor> module;
    ScriptModuleManager moduleManager;
};

} // namespace quor::ScriptingObjects
