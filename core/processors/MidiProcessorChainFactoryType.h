#pragma once

#include "core/processors/FactoryType.h"

namespace quor
{

/** The factory of MIDI processor chains: "ScriptProcessor" (the script MIDI processor), so
    a restored module tree rebuilds the interface script processor of a synth's MIDI chain.

    Threads: constructed with the chain; createProcessor on the thread that builds the tree
    (message or loading thread).
*/
class MidiProcessorChainFactoryType : public FactoryType
{
public:
    explicit MidiProcessorChainFactoryType (Processor* ownerProcessor);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

private:
    juce::Array<ProcessorEntry> types;
};

} // namespace quor
