#pragma once

#include "core/processors/FactoryType.h"

namespace quor
{

/** The factory of effect chains. It lists no effect type yet: the concrete effects of the
    engine register here as they are built; until then chains are filled directly through
    their handler.
*/
class EffectProcessorChainFactoryType : public FactoryType
{
public:
    EffectProcessorChainFactoryType (int numVoices, Processor* ownerProcessor);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

    int getNumVoices() const noexcept { return numVoices; }

private:
    const int numVoices;
    juce::Array<ProcessorEntry> types;
};

} // namespace quor
