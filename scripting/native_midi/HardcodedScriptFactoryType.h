#pragma once

#include "core/processors/FactoryType.h"

#include <memory>

namespace quor
{

/** The factory of the built-in MIDI processors (legato, CC swapper, release trigger, CC to
    note, channel filter, channel setter, MIDI muter, arpeggiator), in that order. It is used
    through the MIDI-processor factory, which lists these eight after its own four types and
    hands every type index from 4 on to it unchanged: createProcessor takes the indexes 4 to
    11. Any other index creates nothing.

    A created processor has run onInit, names one parameter per component and follows the
    controller's MPE mode where its type does; its owner synth is this factory's owner when
    that is a synth. A listed type without a constructor would make nothing and write
    "<type> is not available in this build" to the console.

    Threads: the thread that builds the module tree (message or loading thread).
*/
class HardcodedScriptFactoryType : public FactoryType
{
public:
    explicit HardcodedScriptFactoryType (Processor* ownerProcessor);

    /** The maker that the MIDI-processor factory calls for its chains (registered by
        quor::registerScriptingTypes). */
    static std::unique_ptr<FactoryType> make (Processor* ownerProcessor);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

private:
    juce::Array<ProcessorEntry> types;
};

} // namespace quor
