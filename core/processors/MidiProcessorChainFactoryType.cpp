#include "core/processors/MidiProcessorChainFactoryType.h"

#include "core/processors/Processor.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace quor
{

MidiProcessorChainFactoryType::MidiProcessorChainFactoryType (Processor* ownerProcessor)
    : FactoryType (ownerProcessor)
{
    types.add ({ JavascriptMidiProcessor::getClassType(), "Script Processor" });
}

Processor* MidiProcessorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* owner = getOwnerProcessor();

    if (typeIndex != 0 || owner == nullptr)
        return nullptr;

    return new JavascriptMidiProcessor (owner->getMainController(), id);
}

} // namespace quor
