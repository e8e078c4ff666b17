/*
 * Turns an index into a chain's list of MIDI processor types into a new processor. Creators and
 * the maker of the built-in factory are held in process-wide state, which the constructor copies
 * into the instance, so later registrations do not reach a factory that already exists. The order
 * in which the constructor fills the list is what createProcessor relies on when it picks the
 * creator by index range.
 */
#include "core/processors/MidiProcessorChainFactoryType.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"

#include <atomic>

namespace quor
{

namespace
{
ModuleTypeRegistry& getMidiProcessorRegistry()
{
    // Constructed on first use, so a registration made while another source file initialises its
    // statics still finds a live registry.
    static ModuleTypeRegistry registry;
    return registry;
}

std::atomic<MidiProcessorChainFactoryType::BuiltInFactoryMaker>& builtInFactoryMaker()
{
    static std::atomic<MidiProcessorChainFactoryType::BuiltInFactoryMaker> maker { nullptr };
    return maker;
}
} // namespace

void MidiProcessorChainFactoryType::registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create)
{
    getMidiProcessorRegistry().add (typeId, displayName, create);
}

void MidiProcessorChainFactoryType::unregisterType (const juce::Identifier& typeId)
{
    getMidiProcessorRegistry().remove (typeId);
}

bool MidiProcessorChainFactoryType::isTypeRegistered (const juce::Identifier& typeId)
{
    return getMidiProcessorRegistry().contains (typeId);
}

void MidiProcessorChainFactoryType::setBuiltInFactoryMaker (BuiltInFactoryMaker maker) noexcept
{
    builtInFactoryMaker().store (maker);
}

const juce::Array<FactoryType::ProcessorEntry>& MidiProcessorChainFactoryType::getOwnTypes()
{
    static const juce::Array<ProcessorEntry> own = []
    {
        // An entry's position here is its type index. The length must equal numOwnTypes, which
        // bounds the ranges below; an extra entry without raising that constant would be taken for
        // a built-in or a further type.
        juce::Array<ProcessorEntry> list;
        list.add ({ "ScriptProcessor", "Script Processor" });
        list.add ({ "Transposer", "Transposer" });
        list.add ({ "MidiPlayer", "MIDI Player" });
        list.add ({ "ChokeGroupProcessor", "Choke Group Processor" });
        return list;
    }();

    return own;
}

MidiProcessorChainFactoryType::MidiProcessorChainFactoryType (Processor* ownerProcessor)
    : FactoryType (ownerProcessor)
{
    for (const auto& own : getOwnTypes())
    {
        types.add (own);
        ownCreators.add (nullptr);
    }

    if (auto* maker = builtInFactoryMaker().load())
    {
        builtIn = maker (ownerProcessor);

        if (builtIn != nullptr)
            for (const auto& e : builtIn->getTypeNames())
                types.add ({ e.type, e.name });

        // Stays 0 when the maker returns null, so createProcessor can use builtIn in that range
        // without a null check.
        numBuiltIn = types.size() - numOwnTypes;
    }

    getMidiProcessorRegistry().forEach ([this] (const ModuleTypeRegistry::Entry& e)
    {
        // A registered own type only fills its creator slot: it keeps its listed index and display
        // name and does not appear twice.
        for (int i = 0; i < numOwnTypes; ++i)
        {
            if (types.getReference (i).type == e.type)
            {
                ownCreators.set (i, e.create);
                return;
            }
        }

        types.add ({ e.type, e.name });
        extraCreators.add (e.create);
    });
}

MidiProcessorChainFactoryType::~MidiProcessorChainFactoryType() = default;

Processor* MidiProcessorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* owner = getOwnerProcessor();

    if (owner == nullptr || ! juce::isPositiveAndBelow (typeIndex, types.size()))
        return nullptr;

    if (typeIndex < numOwnTypes)
        return createOwnType (typeIndex, id);

    if (typeIndex < numOwnTypes + numBuiltIn)
        return builtIn->createProcessor (typeIndex, id);

    // extraCreators grows in step with the tail of types. With 3 built-in entries, type index 7
    // gives 7 - 4 - 3 = 0, the first further type.
    return extraCreators[typeIndex - numOwnTypes - numBuiltIn] (owner->getMainController(), id, 1);
}

Processor* MidiProcessorChainFactoryType::createOwnType (int typeIndex, const juce::String& id)
{
    // createProcessor has already checked the owner and the index, which this method relies on.
    auto* mc = getOwnerProcessor()->getMainController();

    if (auto create = ownCreators[typeIndex])
        return create (mc, id, 1);

    if (mc != nullptr)
        mc->getConsoleHandler().writeToConsole (types.getReference (typeIndex).type.toString() + " is not available in this build", 1);

    return nullptr;
}

} // namespace quor
