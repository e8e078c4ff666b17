#pragma once

#include "core/processors/FactoryType.h"
#include "core/processors/ModuleTypeRegistry.h"

namespace quor
{

/** The factory of MIDI processor chains. It lists the MIDI processor types registered with
    registerType, in registration order: the script MIDI processor ("ScriptProcessor", so a
    restored module tree rebuilds the interface script processor of a synth's MIDI chain)
    lives in the scripting library above this one and registers itself once at start-up
    (quor::registerScriptingTypes) instead of being named here.

    Threads: registerType runs at start-up on the message thread, before chains are built;
    a factory copies the list when it is constructed (with the chain); createProcessor on
    the thread that builds the tree (message or loading thread).
*/
class MidiProcessorChainFactoryType : public FactoryType
{
public:
    /** Makes a new MIDI processor (owned by the caller) for the main controller with the
        chain's id; MIDI processors have no voices, the count given is 1. */
    using Creator = ModuleTypeRegistry::Creator;

    /** Adds the type to every factory constructed afterwards; a second registration of the
        same type id replaces the first. */
    static void registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create);

    /** Whether the type id is registered. */
    static bool isTypeRegistered (const juce::Identifier& typeId);

    explicit MidiProcessorChainFactoryType (Processor* ownerProcessor);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

private:
    juce::Array<ProcessorEntry> types;
    juce::Array<Creator> creators;
};

} // namespace quor
