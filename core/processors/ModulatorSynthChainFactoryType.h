#pragma once

#include "core/processors/FactoryType.h"

namespace quor
{

/** The factory of a synth chain's child synths: "SynthChain" (a "Container"). The synth
    types of other areas register here as they are built. */
class ModulatorSynthChainFactoryType : public FactoryType
{
public:
    ModulatorSynthChainFactoryType (int numVoices, Processor* ownerProcessor);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

private:
    const int numVoices;
    juce::Array<ProcessorEntry> types;
};

} // namespace quor
