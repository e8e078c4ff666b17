#include "core/processors/ModuleCreation.h"

#include "core/processors/Chain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/ProcessorTree.h"

namespace quor
{

namespace
{
/** The module and every module in its chains get ids unique in the tree; the chains
    themselves keep their names ("GainModulation" is the same in every synth). */
void makeModuleIdsUnique (Processor* p)
{
    const bool isInternalChain = dynamic_cast<Chain*> (p) != nullptr && dynamic_cast<ModulatorSynth*> (p) == nullptr;

    if (! isInternalChain)
        p->setId (makeUniqueProcessorId (p));

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (auto* child = p->getChildProcessor (i))
            makeModuleIdsUnique (child);
}
} // namespace

Processor* createModuleInChain (Processor* parent, const juce::String& typeId, int chainIndex)
{
    if (parent == nullptr || typeId.isEmpty())
        return nullptr;

    auto* target = chainIndex == -1 ? parent : parent->getChildProcessor (chainIndex);
    auto* chain = dynamic_cast<Chain*> (target);
    auto* factory = chain != nullptr ? chain->getFactoryType() : nullptr;

    if (factory == nullptr)
        return nullptr;

    const juce::Identifier type (typeId);
    const int typeIndex = factory->getProcessorTypeIndex (type);

    // A type the chain's rule refuses counts as not offered: it would not work there.
    if (typeIndex == -1 || ! factory->allowType (type))
        return nullptr;

    auto* created = factory->createProcessor (typeIndex, typeId);

    if (created == nullptr)
        return nullptr;

    if (auto* synth = dynamic_cast<ModulatorSynth*> (created); synth != nullptr && dynamic_cast<ModulatorSynthGroup*> (chain) == nullptr)
        synth->addDefaultEnvelope();

    chain->getHandler()->add (created, nullptr);
    makeModuleIdsUnique (created);
    return created;
}

} // namespace quor
