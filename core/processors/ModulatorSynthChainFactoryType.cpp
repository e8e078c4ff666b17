/*
 * Keeps one process-wide registry of synth types and turns type indexes into new synths. Each
 * factory copies the registry in its constructor, behind the two built-in types. createProcessor
 * then works only on that copy, so a later registration does not move the indexes of a factory
 * that already exists.
 */
#include "core/processors/ModulatorSynthChainFactoryType.h"

#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/ModuleTypeRegistry.h"

namespace quor
{

namespace
{
// Made on first use: other areas register types from their static initialisers, which may run
// before this file's globals would be constructed.
const juce::Identifier& synthChainType()
{
    static const juce::Identifier id ("SynthChain");
    return id;
}

const juce::Identifier& synthGroupType()
{
    static const juce::Identifier id ("SynthGroup");
    return id;
}

bool isBuiltInType (const juce::Identifier& t) { return t == synthChainType() || t == synthGroupType(); }

ModuleTypeRegistry& getSynthRegistry()
{
    static ModuleTypeRegistry registry;
    return registry;
}
} // namespace

void ModulatorSynthChainFactoryType::registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create)
{
    // A built-in id is dropped silently, so the registry never holds a second entry for it.
    if (! isBuiltInType (typeId))
        getSynthRegistry().add (typeId, displayName, create);
}

void ModulatorSynthChainFactoryType::unregisterType (const juce::Identifier& typeId)
{
    getSynthRegistry().remove (typeId);
}

bool ModulatorSynthChainFactoryType::isTypeRegistered (const juce::Identifier& typeId)
{
    return isBuiltInType (typeId) || getSynthRegistry().contains (typeId);
}

ModulatorSynthChainFactoryType::ModulatorSynthChainFactoryType (int voices, Processor* ownerProcessor)
    : FactoryType (ownerProcessor), numVoices (voices)
{
    // The order matters: createProcessor treats index 0 as the container and index 1 as the group.
    types.add ({ synthChainType(), "Container" });
    types.add ({ synthGroupType(), "Synthesiser Group" });

    // Both arrays grow in the same step, which keeps each creator matched to its entry in types.
    getSynthRegistry().forEach ([this] (const ModuleTypeRegistry::Entry& e)
    {
        types.add ({ e.type, e.name });
        creators.add (e.create);
    });
}

Processor* ModulatorSynthChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* o = getOwnerProcessor();

    if (o == nullptr || o->getMainController() == nullptr)
        return nullptr;

    if (typeIndex == 0)
        return new ModulatorSynthChain (o->getMainController(), id, numVoices);

    if (typeIndex == 1)
        return new ModulatorSynthGroup (o->getMainController(), id, numVoices);

    // Registered types start behind the built-in ones: index 4 uses creators[2]. A negative or too
    // large index gives nullptr.
    if (! juce::isPositiveAndBelow (typeIndex - numBuiltInTypes, creators.size()))
        return nullptr;

    return creators[typeIndex - numBuiltInTypes] (o->getMainController(), id, numVoices);
}

} // namespace quor
