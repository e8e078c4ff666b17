#include "core/processors/ModulatorSynthChainFactoryType.h"

#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"

namespace quor
{

ModulatorSynthChainFactoryType::ModulatorSynthChainFactoryType (int voices, Processor* ownerProcessor)
    : FactoryType (ownerProcessor), numVoices (voices)
{
    types.add ({ "SynthChain", "Container" });
    types.add ({ "SynthGroup", "Synthesiser Group" });
}

Processor* ModulatorSynthChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* o = getOwnerProcessor();

    if (o == nullptr || o->getMainController() == nullptr)
        return nullptr;

    switch (typeIndex)
    {
        case 0: return new ModulatorSynthChain (o->getMainController(), id, numVoices);
        case 1: return new ModulatorSynthGroup (o->getMainController(), id, numVoices);
        default: return nullptr;
    }
}

} // namespace quor
