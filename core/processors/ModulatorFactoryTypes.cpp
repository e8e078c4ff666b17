/*
 * Lists the modulator types of three families and creates modulators from them. Creators arrive
 * through registerType in one registry per family, and a family factory merges its fixed list with
 * that registry when it is constructed. Registration therefore has to come before the factories
 * that should offer the type. The chain factory joins the three families into one list and passes
 * each creation on to the family that knows the type.
 */
#include "core/processors/ModulatorFactoryTypes.h"

#include "core/processors/Processor.h"

namespace quor
{

namespace modulator_factory_detail
{
ModuleTypeRegistry& getFamilyRegistry (ModulatorFamilyFactoryType::Family family)
{
    // Built on the first call, so types can be registered during static initialisation whatever
    // order the source files are initialised in.
    static ModuleTypeRegistry registries[3];
    // A family value outside the enum is clamped to a valid slot: 5 gives the last registry.
    return registries[juce::jlimit (0, 2, (int) family)];
}

juce::Array<FactoryType::ProcessorEntry> makeList (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::Array<FactoryType::ProcessorEntry> list;

    for (const auto& e : entries)
        list.add ({ e.first, e.second });

    return list;
}
} // namespace modulator_factory_detail

// Returns a reference to a list that lives until the program ends. Positions matter: they become
// the type indices of the family factory, which appends other registered types behind them.
const juce::Array<FactoryType::ProcessorEntry>& ModulatorFamilyFactoryType::getListedTypes (Family family)
{
    using modulator_factory_detail::makeList;

    static const juce::Array<ProcessorEntry> voiceStart = makeList ({
        { "Constant", "Constant" },
        { "Velocity", "Velocity Modulator" },
        { "KeyNumber", "Notenumber Modulator" },
        { "Random", "Random Modulator" },
        { "GlobalVoiceStartModulator", "Global Voice Start Modulator" },
        { "GlobalStaticTimeVariantModulator", "Global Static Time Variant Modulator" },
        { "ArrayModulator", "Array Modulator" },
        { "ScriptVoiceStartModulator", "Script Voice Start Modulator" },
        { "EventDataModulator", "Event Data Modulator" },
    });

    static const juce::Array<ProcessorEntry> timeVariant = makeList ({
        { "LFO", "LFO Modulator" },
        { "MidiController", "Midi Controller" },
        { "PitchWheel", "Pitch Wheel Modulator" },
        { "MacroModulator", "Macro Control Modulator" },
        { "GlobalTimeVariantModulator", "Global Time Variant Modulator" },
        { "ScriptTimeVariantModulator", "Script Time Variant Modulator" },
        { "Hardcoded Timevariant Modulator", "HardcodedTimeVariantModulator" },
    });

    static const juce::Array<ProcessorEntry> envelopes = makeList ({
        { "SimpleEnvelope", "Simple Envelope" },
        { "AHDSR", "AHDSR Envelope" },
        { "TableEnvelope", "Table Envelope" },
        { "ScriptEnvelopeModulator", "Script Envelope Modulator" },
        { "MPEModulator", "MPE Modulator" },
        { "NodeflowVoiceKiller", "Nodeflow Voice Killer" },
        { "GlobalEnvelopeModulator", "Global Envelope Modulator" },
        { "EventDataEnvelope", "EventData Envelope" },
    });

    // The envelope case leaves the switch, so the final return also serves a value outside the
    // enum.
    switch (family)
    {
        case Family::VoiceStart:  return voiceStart;
        case Family::TimeVariant: return timeVariant;
        case Family::Envelope:    break;
    }

    return envelopes;
}

void ModulatorFamilyFactoryType::registerType (Family family, const juce::Identifier& typeId, const juce::String& displayName, Creator create)
{
    modulator_factory_detail::getFamilyRegistry (family).addModulator (typeId, displayName, create);
}

// Factories that already exist keep their copy of the creator; only those constructed later lack
// it.
void ModulatorFamilyFactoryType::unregisterType (Family family, const juce::Identifier& typeId)
{
    modulator_factory_detail::getFamilyRegistry (family).remove (typeId);
}

bool ModulatorFamilyFactoryType::isTypeRegistered (Family f, const juce::Identifier& typeId)
{
    return modulator_factory_detail::getFamilyRegistry (f).contains (typeId);
}

ModulatorFamilyFactoryType::ModulatorFamilyFactoryType (Family f, int voices, int m, Processor* ownerProcessor)
    : FactoryType (ownerProcessor), family (f), numVoices (voices), mode (m)
{
    types = getListedTypes (family);
    // creators runs parallel to types, index by index, and a listed type has a null creator until
    // the registry supplies one.
    creators.insertMultiple (0, nullptr, types.size());

    modulator_factory_detail::getFamilyRegistry (family).forEach ([this] (const ModuleTypeRegistry::Entry& e)
    {
        // An entry without a modulator creator cannot be made here and is skipped.
        if (e.createModulator == nullptr)
            return;

        const int listed = getProcessorTypeIndex (e.type);

        if (listed >= 0)
        {
            // A listed type keeps its position and its listed name; just the creator comes from
            // the registry.
            creators.set (listed, e.createModulator);
            return;
        }

        // Both arrays grow together to stay parallel. The first unlisted voice-start type gets
        // index 9, behind the nine listed ones.
        types.add ({ e.type, e.name });
        creators.add (e.createModulator);
    });
}

// Returns null for an index out of range, a missing owner or a type without a creator, so check
// the result before using it.
Processor* ModulatorFamilyFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* ownerProcessor = getOwnerProcessor();

    // A listed type that this build does not make has no creator.
    if (! juce::isPositiveAndBelow (typeIndex, creators.size()) || ownerProcessor == nullptr || creators[typeIndex] == nullptr)
        return nullptr;

    return creators[typeIndex] (ownerProcessor->getMainController(), id, numVoices, mode);
}

//==============================================================================

ModulatorChainFactoryType::ModulatorChainFactoryType (int numVoices, int mode, Processor* ownerProcessor)
    : FactoryType (ownerProcessor),
      voiceStartFactory (numVoices, mode, ownerProcessor),
      timeVariantFactory (mode, ownerProcessor),
      envelopeFactory (numVoices, mode, ownerProcessor)
{
    // This order fixes the combined indices: with only the listed types, 0 to 8 are voice-start
    // types and 9 is the LFO.
    types.addArray (voiceStartFactory.getAllowedTypes());
    types.addArray (timeVariantFactory.getAllowedTypes());
    types.addArray (envelopeFactory.getAllowedTypes());
}

ModulatorChainFactoryType::~ModulatorChainFactoryType()
{
    // The families hold the constrainer without owning it.
    for (FactoryType* f : { (FactoryType*) &voiceStartFactory, (FactoryType*) &timeVariantFactory, (FactoryType*) &envelopeFactory })
        f->setConstrainer (nullptr, false);
}

Processor* ModulatorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    if (! juce::isPositiveAndBelow (typeIndex, types.size()))
        return nullptr;

    // A combined index means nothing inside a family, so the type id carries the choice over and
    // each family is asked for its own index.
    const auto type = types.getReference (typeIndex).type;

    for (FactoryType* f : { (FactoryType*) &voiceStartFactory, (FactoryType*) &timeVariantFactory, (FactoryType*) &envelopeFactory })
    {
        const int index = f->getProcessorTypeIndex (type);

        // The first family that knows the type decides: if it returns null, the others are not
        // tried.
        if (index >= 0)
            return f->createProcessor (index, id);
    }

    return nullptr;
}

// Only the base class may take ownership. The families get the same pointer as a loan, otherwise
// it would be deleted more than once.
void ModulatorChainFactoryType::setConstrainer (Constrainer* newConstrainer, bool ownConstrainer)
{
    FactoryType::setConstrainer (newConstrainer, ownConstrainer);

    voiceStartFactory.setConstrainer (newConstrainer, false);
    envelopeFactory.setConstrainer (newConstrainer, false);
    timeVariantFactory.setConstrainer (newConstrainer, false);
}

// Each family continues at the index the previous one returned, so the ids run on through the
// submenus. Starting at 1 with 9, 7 and 8 types they are 1 to 9, 10 to 16 and 17 to 24, and 25 is
// returned. Keep the family order equal to the constructor's, so that ids and combined indices
// agree.
int ModulatorChainFactoryType::fillPopupMenu (juce::PopupMenu& m, int firstIndex)
{
    juce::PopupMenu voiceStart, timeVariant, envelopes;
    int next = voiceStartFactory.fillPopupMenu (voiceStart, firstIndex);
    next = timeVariantFactory.fillPopupMenu (timeVariant, next);
    next = envelopeFactory.fillPopupMenu (envelopes, next);

    m.addSubMenu ("VoiceStart", voiceStart);
    m.addSubMenu ("TimeVariant", timeVariant);
    m.addSubMenu ("Envelopes", envelopes);
    return next;
}

} // namespace quor
