#include "core/processors/MidiProcessorChainFactoryType.h"

#include "core/processors/Processor.h"

namespace quor
{

namespace
{
ModuleTypeRegistry& getMidiProcessorRegistry()
{
    static ModuleTypeRegistry registry;
    return registry;
}
} // namespace

void MidiProcessorChainFactoryType::registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create)
{
    getMidiProcessorRegistry().add (typeId, displayName, create);
}

bool MidiProcessorChainFactoryType::isTypeRegistered (const juce::Identifier& typeId)
{
    return getMidiProcessorRegistry().contains (typeId);
}

MidiProcessorChainFactoryType::MidiProcessorChainFactoryType (Processor* ownerProcessor)
    : FactoryType (ownerProcessor)
{
    getMidiProcessorRegistry().forEach ([this] (const ModuleTypeRegistry::Entry& e)
    {
        types.add ({ e.type, e.name });
        creators.add (e.create);
    });
}

Processor* MidiProcessorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* owner = getOwnerProcessor();

    if (! juce::isPositiveAndBelow (typeIndex, creators.size()) || owner == nullptr)
        return nullptr;

    return creators[typeIndex] (owner->getMainController(), id, 1);
}

} // namespace quor
