#pragma once

#include "core/processors/FactoryType.h"
#include "core/processors/ModuleTypeRegistry.h"

namespace quor
{

class MainController;

/** The factory of a synth chain's child synths: "SynthChain" (a "Container") and
    "SynthGroup" first, then the synth types registered with registerType, in registration order. The synths live
    in a library above this one, so they register themselves once at start-up
    (quor::registerModuleTypes) instead of being named here.

    Thread contract: registerType runs at start-up on the message thread, before chains
    are built; a factory copies the list when it is constructed. The registry is guarded
    by a mutex, so a late registration never tears a list being copied.
*/
class ModulatorSynthChainFactoryType : public FactoryType
{
public:
    /** Makes a new synth (owned by the caller) for the main controller, with the id and
        the voice count of the chain. */
    using Creator = ModuleTypeRegistry::Creator;

    /** Adds the type to every factory constructed afterwards; a second registration of the
        same type id replaces the first. The built-in "SynthChain" and "SynthGroup" cannot be replaced. */
    static void registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create);

    /** Takes a registered type out of the factories constructed afterwards (the built-in
        types stay). */
    static void unregisterType (const juce::Identifier& typeId);

    /** Whether the type id is registered (the built-in types always are). */
    static bool isTypeRegistered (const juce::Identifier& typeId);

    ModulatorSynthChainFactoryType (int numVoices, Processor* ownerProcessor);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

private:
    const int numVoices;
    juce::Array<ProcessorEntry> types;
    static constexpr int numBuiltInTypes = 2; // "SynthChain", "SynthGroup"
    juce::Array<Creator> creators;            // creators[i] makes types[i + numBuiltInTypes]
};

} // namespace quor
