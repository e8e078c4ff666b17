#pragma once

#include "core/processors/FactoryType.h"
#include "core/processors/ModuleTypeRegistry.h"

namespace quor
{

class MainController;

/** The factory of effect chains. It lists the effect types registered with registerType,
    in registration order: the effect modules live in a library above this one, so they
    register themselves once at start-up (quor::registerModuleTypes) instead of being
    named here.

    Thread contract: registerType runs at start-up on the message thread, before chains
    are built; a factory copies the list when it is constructed. The registry is guarded
    by a mutex, so a late registration never tears a list being copied.
*/
class EffectProcessorChainFactoryType : public FactoryType
{
public:
    /** Makes a new effect (owned by the caller) for the main controller, with the id and
        the voice count of the chain. */
    using Creator = ModuleTypeRegistry::Creator;

    /** Adds the type to every factory constructed afterwards; a second registration of the
        same type id replaces the first. */
    static void registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create);

    /** Takes a registered type out of the factories constructed afterwards. */
    static void unregisterType (const juce::Identifier& typeId);

    /** Whether the type id is registered. */
    static bool isTypeRegistered (const juce::Identifier& typeId);

    EffectProcessorChainFactoryType (int numVoices, Processor* ownerProcessor);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

    int getNumVoices() const noexcept { return numVoices; }

private:
    const int numVoices;
    juce::Array<ProcessorEntry> types;
    juce::Array<Creator> creators;
};

} // namespace quor
