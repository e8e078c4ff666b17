/*
 * Turns a type index into a finished processor: the constructor lists the types from the shared
 * type table, createProcessor checks the index, construct picks the class and initialise()
 * completes the object before the caller gets it. The table, the enum and the switch in construct
 * have to agree, because the list and the range check both count from firstTypeIndex.
 */
#include "scripting/native_midi/HardcodedScriptFactoryType.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynth.h"
#include "scripting/native_midi/Arpeggiator.h"
#include "scripting/native_midi/CCSwapper.h"
#include "scripting/native_midi/CCToNoteProcessor.h"
#include "scripting/native_midi/ChannelFilterScriptProcessor.h"
#include "scripting/native_midi/ChannelSetterScriptProcessor.h"
#include "scripting/native_midi/LegatoProcessor.h"
#include "scripting/native_midi/MuteAllScriptProcessor.h"
#include "scripting/native_midi/NativeMidiTypes.h"
#include "scripting/native_midi/ReleaseTriggerScriptProcessor.h"

namespace quor
{

namespace
{
using native_midi::TypeIndex;

// Returns a new object that the caller must own and still has to initialise, or null for a value
// that no case names.
HardcodedScriptProcessor* construct (TypeIndex type, MainController* mc, const juce::String& id, Processor* ownerSynth)
{
    switch (type)
    {
        case TypeIndex::legato: return new LegatoProcessor (mc, id, ownerSynth);
        case TypeIndex::ccSwapper: return new CCSwapper (mc, id, ownerSynth);
        case TypeIndex::releaseTrigger: return new ReleaseTriggerScriptProcessor (mc, id, ownerSynth);
        case TypeIndex::ccToNote: return new CCToNoteProcessor (mc, id, ownerSynth);
        case TypeIndex::channelFilter: return new ChannelFilterScriptProcessor (mc, id, ownerSynth);
        case TypeIndex::channelSetter: return new ChannelSetterScriptProcessor (mc, id, ownerSynth);
        case TypeIndex::midiMuter: return new MuteAllScriptProcessor (mc, id, ownerSynth);
        case TypeIndex::arpeggiator: return new Arpeggiator (mc, id, ownerSynth);
    }

    return nullptr;
}
} // namespace

HardcodedScriptFactoryType::HardcodedScriptFactoryType (Processor* ownerProcessor)
    : FactoryType (ownerProcessor)
{
    // Table order is kept, so the entry at position p describes type index p + 4; the console text
    // in createProcessor relies on that.
    for (const auto& info : native_midi::getTypeInfos())
        types.add ({ info.typeId, info.displayName });
}

std::unique_ptr<FactoryType> HardcodedScriptFactoryType::make (Processor* ownerProcessor)
{
    return std::make_unique<HardcodedScriptFactoryType> (ownerProcessor);
}

Processor* HardcodedScriptFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* owner = getOwnerProcessor();
    // Index 4 gives position 0 and 11 gives 7, while 3 gives -1 and 12 gives 8, which the check
    // below refuses.
    const int position = typeIndex - native_midi::firstTypeIndex;

    if (owner == nullptr || ! juce::isPositiveAndBelow (position, native_midi::numTypes))
        return nullptr;

    auto* mc = owner->getMainController();
    // An owner that is not a synth still supplies the controller but is passed on as null.
    auto* ownerSynth = dynamic_cast<ModulatorSynth*> (owner) != nullptr ? owner : nullptr;
    std::unique_ptr<HardcodedScriptProcessor> p (construct ((TypeIndex) typeIndex, mc, id, ownerSynth));

    if (p == nullptr)
    {
        if (mc != nullptr)
            mc->getConsoleHandler().writeToConsole (types.getReference (position).type.toString() + " is not available in this build", 1);

        return nullptr;
    }

    // Has to wait until construction is complete: a virtual onInit called from the base
    // constructor would not reach the subclass's version.
    p->initialise();
    return p.release();
}

} // namespace quor
