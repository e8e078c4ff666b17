/*
 * Turns the full type list that a concrete factory supplies into the allowed subset, a popup menu
 * and type positions, and holds the constrainers that trim the list. The menu and the count both
 * go through getAllowedTypes, which puts each entry to allowType; that asks the current
 * constrainer first and the full list second. Menu ids count positions among the allowed types
 * while getProcessorTypeIndex counts positions in the full list, so the two can differ once a type
 * is refused.
 */
#include "core/processors/FactoryType.h"

#include "core/processors/Processor.h"

#include <algorithm>

namespace quor
{

FactoryType::FactoryType (Processor* ownerProcessor) : owner (ownerProcessor) {}

FactoryType::~FactoryType()
{
    // The raw pointer may refer to the owned constrainer, so it is cleared before that object is
    // deleted.
    constrainer = nullptr;
    ownedConstrainer.reset();
}

Processor* FactoryType::getOwnerProcessor() const noexcept
{
    return owner.get();
}

int FactoryType::fillPopupMenu (juce::PopupMenu& m, int firstIndex)
{
    auto types = getAllowedTypes();

    // Positions are recorded before sorting so that ids keep the list order: for the list B, A and
    // a first id of 1, the menu shows A (id 2) above B (id 1).
    for (int i = 0; i < types.size(); ++i)
        types.getReference (i).index = i;

    std::stable_sort (types.begin(), types.end(), [] (const ProcessorEntry& a, const ProcessorEntry& b) {
        return a.name.compareNatural (b.name) < 0;
    });

    for (const auto& e : types)
        m.addItem (firstIndex + e.index, e.name, true, false);

    return firstIndex + types.size();
}

int FactoryType::getProcessorTypeIndex (const juce::Identifier& typeName) const
{
    const auto& types = getTypeNames();

    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).type == typeName)
            return i;

    return -1;
}

int FactoryType::getNumProcessors()
{
    return getAllowedTypes().size();
}

bool FactoryType::allowType (const juce::Identifier& typeName)
{
    if (constrainer != nullptr && ! constrainer->allowType (typeName))
        return false;

    return getProcessorTypeIndex (typeName) != -1;
}

juce::Array<FactoryType::ProcessorEntry> FactoryType::getAllowedTypes()
{
    juce::Array<ProcessorEntry> allowed;

    for (const auto& e : getTypeNames())
        if (allowType (e.type))
            allowed.add (e);

    return allowed;
}

void FactoryType::setConstrainer (Constrainer* newConstrainer, bool ownConstrainer)
{
    constrainer = newConstrainer;

    // Setting the already owned constrainer again skips the reset, which would delete the object
    // that constrainer now points to.
    if (ownConstrainer && newConstrainer != ownedConstrainer.get())
        ownedConstrainer.reset (newConstrainer);
}

bool ListConstrainer::allowType (const juce::Identifier& typeName)
{
    for (const auto& e : forbiddenModules)
        if (e.type == typeName)
            return false;

    return true;
}

SynthGroupConstrainer::SynthGroupConstrainer()
{
    forbiddenModules.add ({ "SynthChain", "Container" });
    forbiddenModules.add ({ "GlobalModulatorContainer", "Global Modulator Container" });
    forbiddenModules.add ({ "SynthGroup", "Synthesiser Group" });
}

bool SynthGroupFXConstrainer::allowType (const juce::Identifier& typeName)
{
    const auto text = typeName.toString();
    return text.toLowerCase().contains ("poly") || text == "StereoFX";
}

NoMidiInputConstrainer::NoMidiInputConstrainer (const juce::Array<FactoryType::ProcessorEntry>& voiceStartTypes,
                                                const juce::Array<FactoryType::ProcessorEntry>& envelopeTypes)
{
    forbiddenModules.add ({ "HarmonicFilter", "Harmonic Filter" });
    forbiddenModules.add ({ "StereoFX", "Stereo FX" });
    forbiddenModules.add ({ "PolyshapeFX", "Polyshape FX" });
    forbiddenModules.addArray (envelopeTypes);
    forbiddenModules.addArray (voiceStartTypes);
}

} // namespace quor
