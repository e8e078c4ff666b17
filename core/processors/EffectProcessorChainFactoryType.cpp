#include "core/processors/EffectProcessorChainFactoryType.h"

#include "core/processors/Processor.h"

#include <mutex>
#include <vector>

namespace quor
{

namespace
{
struct RegisteredEffect
{
    juce::Identifier type;
    juce::String name;
    EffectProcessorChainFactoryType::Creator create = nullptr;
};

struct EffectRegistry
{
    std::mutex mutex;
    std::vector<RegisteredEffect> entries;
};

EffectRegistry& getRegistry()
{
    static EffectRegistry registry;
    return registry;
}
} // namespace

void EffectProcessorChainFactoryType::registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create)
{
    if (typeId.isNull() || create == nullptr)
        return;

    auto& r = getRegistry();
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

bool EffectProcessorChainFactoryType::isTypeRegistered (const juce::Identifier& typeId)
{
    auto& r = getRegistry();
    const std::lock_guard<std::mutex> sl (r.mutex);

    for (const auto& e : r.entries)
        if (e.type == typeId)
            return true;

    return false;
}

EffectProcessorChainFactoryType::EffectProcessorChainFactoryType (int voices, Processor* ownerProcessor)
    : FactoryType (ownerProcessor), numVoices (voices)
{
    auto& r = getRegistry();
    const std::lock_guard<std::mutex> sl (r.mutex);

    for (const auto& e : r.entries)
    {
        types.add ({ e.type, e.name });
        creators.add (e.create);
    }
}

Processor* EffectProcessorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* ownerProcessor = getOwnerProcessor();

    if (! juce::isPositiveAndBelow (typeIndex, creators.size()) || ownerProcessor == nullptr)
        return nullptr;

    return creators[typeIndex] (ownerProcessor->getMainController(), id, numVoices);
}

} // namespace quor
