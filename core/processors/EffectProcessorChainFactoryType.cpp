#include "core/processors/EffectProcessorChainFactoryType.h"

namespace quor
{

EffectProcessorChainFactoryType::EffectProcessorChainFactoryType (int voices, Processor* ownerProcessor)
    : FactoryType (ownerProcessor), numVoices (voices)
{
}

Processor* EffectProcessorChainFactoryType::createProcessor (int, const juce::String&)
{
    return nullptr;
}

} // namespace quor
