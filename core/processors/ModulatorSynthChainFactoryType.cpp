#include "core/processors/ModulatorSynthChainFactoryType.h"

#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"

#include <mutex>
#include <vector>

namespace quor
{

namespace
{
const juce::Identifier synthChainType ("SynthChain");
const juce::Identifier synthGroupType ("SynthGroup");

bool isBuiltInType (const juce::Identifier& t) { return t == synthChainType || t == synthGroupType; }

struct RegisteredSynth
{
    juce::Identifier type;
    juce::String name;
    ModulatorSynthChainFactoryType::Creator create = nullptr;
};

struct SynthRegistry
{
    std::mutex mutex;
    std::vector<RegisteredSynth> entries;
};

SynthRegistry& getSynthRegistry()
{
    static SynthRegistry registry;
    return registry;
}
} // namespace

void ModulatorSynthChainFactoryType::registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create)
{
    if (typeId.isNull() || isBuiltInType (typeId) || create == nullptr)
        return;

    auto& r = getSynthRegistry();
    const std::lock_guard<std::mutex> sl (r.mutex);

    for (auto& e : r.entries)
    {
        if (e.type == typeId)
        {
            e = { typeId, displayName, create };
            return;
        }
    }

    r.entries.push_back ({ typeId, displayName, create });
}

bool ModulatorSynthChainFactoryType::isTypeRegistered (const juce::Identifier& typeId)
{
    if (isBuiltInType (typeId))
        return true;

    auto& r = getSynthRegistry();
    const std::lock_guard<std::mutex> sl (r.mutex);

    for (const auto& e : r.entries)
        if (e.type == typeId)
            return true;

    return false;
}

ModulatorSynthChainFactoryType::ModulatorSynthChainFactoryType (int voices, Processor* ownerProcessor)
    : FactoryType (ownerProcessor), numVoices (voices)
{
    types.add ({ synthChainType, "Container" });
    types.add ({ synthGroupType, "Synthesiser Group" });

    auto& r = getSynthRegistry();
    const std::lock_guard<std::mutex> sl (r.mutex);

    for (const auto& e : r.entries)
    {
        types.add ({ e.type, e.name });
        creators.add (e.create);
    }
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

    if (! juce::isPositiveAndBelow (typeIndex - numBuiltInTypes, creators.size()))
        return nullptr;

    return creators[typeIndex - numBuiltInTypes] (o->getMainController(), id, numVoices);
}

} // namespace quor
