/*
 * Keeps one process-wide registry of effect types, from which each factory copies its own list at
 * construction. Later registrations or removals leave existing factories unchanged, so their type
 * indices stay valid.
 */
#include "core/processors/EffectProcessorChainFactoryType.h"

#include "core/processors/ModuleTypeRegistry.h"
#include "core/processors/Processor.h"

namespace quor
{

namespace
{
ModuleTypeRegistry& getRegistry()
{
    // Built on first use, so a registration made during static initialisation already finds it.
    static ModuleTypeRegistry registry;
    return registry;
}
} // namespace

void EffectProcessorChainFactoryType::registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create)
{
    getRegistry().add (typeId, displayName, create);
}

void EffectProcessorChainFactoryType::unregisterType (const juce::Identifier& typeId)
{
    getRegistry().remove (typeId);
}

bool EffectProcessorChainFactoryType::isTypeRegistered (const juce::Identifier& typeId)
{
    return getRegistry().contains (typeId);
}

EffectProcessorChainFactoryType::EffectProcessorChainFactoryType (int voices, Processor* ownerProcessor)
    : FactoryType (ownerProcessor), numVoices (voices)
{
    getRegistry().forEach ([this] (const ModuleTypeRegistry::Entry& e)
    {
        // Both arrays grow together: the index of a name in types is also the index of its
        // creator, which createProcessor relies on.
        types.add ({ e.type, e.name });
        creators.add (e.create);
    });
}

Processor* EffectProcessorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* ownerProcessor = getOwnerProcessor();

    // A bad index or a missing owner yields null, which callers must handle.
    if (! juce::isPositiveAndBelow (typeIndex, creators.size()) || ownerProcessor == nullptr)
        return nullptr;

    return creators[typeIndex] (ownerProcessor->getMainController(), id, numVoices);
}

} // namespace quor
