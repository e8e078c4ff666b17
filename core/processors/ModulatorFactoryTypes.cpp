#include "core/processors/ModulatorFactoryTypes.h"

#include "core/processors/Processor.h"

namespace quor
{

namespace
{
ModuleTypeRegistry& getFamilyRegistry (ModulatorFamilyFactoryType::Family family)
{
    static ModuleTypeRegistry registries[3];
    return registries[juce::jlimit (0, 2, (int) family)];
}
} // namespace

void ModulatorFamilyFactoryType::registerType (Family family, const juce::Identifier& typeId, const juce::String& displayName, Creator create)
{
    getFamilyRegistry (family).addModulator (typeId, displayName, create);
}

bool ModulatorFamilyFactoryType::isTypeRegistered (Family f, const juce::Identifier& typeId)
{
    return getFamilyRegistry (f).contains (typeId);
}

ModulatorFamilyFactoryType::ModulatorFamilyFactoryType (Family f, int voices, int m, Processor* ownerProcessor)
    : FactoryType (ownerProcessor), family (f), numVoices (voices), mode (m)
{
    getFamilyRegistry (family).forEach ([this] (const ModuleTypeRegistry::Entry& e)
    {
        if (e.createModulator != nullptr)
        {
            types.add ({ e.type, e.name });
            creators.add (e.createModulator);
        }
    });
}

Processor* ModulatorFamilyFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* ownerProcessor = getOwnerProcessor();

    if (! juce::isPositiveAndBelow (typeIndex, creators.size()) || ownerProcessor == nullptr)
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

    const auto type = types.getReference (typeIndex).type;

    for (FactoryType* f : { (FactoryType*) &voiceStartFactory, (FactoryType*) &timeVariantFactory, (FactoryType*) &envelopeFactory })
    {
        const int index = f->getProcessorTypeIndex (type);

        if (index >= 0)
            return f->createProcessor (index, id);
    }

    return nullptr;
}

void ModulatorChainFactoryType::setConstrainer (Constrainer* newConstrainer, bool ownConstrainer)
{
    FactoryType::setConstrainer (newConstrainer, ownConstrainer);

    voiceStartFactory.setConstrainer (newConstrainer, false);
    envelopeFactory.setConstrainer (newConstrainer, false);
    timeVariantFactory.setConstrainer (newConstrainer, false);
}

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
