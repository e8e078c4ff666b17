#include "nodeflow/dll/StaticLibraryHostFactory.h"

namespace nodeflow
{
namespace dll
{

const StaticLibraryHostFactory::Entry& StaticLibraryHostFactory::getEntry (int index) const
{
    static const Entry empty;
    return juce::isPositiveAndBelow (index, getNumNodes()) ? entries[(size_t) index] : empty;
}

bool StaticLibraryHostFactory::initOpaqueNode (OpaqueNode* node, int index, bool polyphonicIfPossible)
{
    jassert (node != nullptr);
    const auto& entry = getEntry (index);
    const auto usePoly = polyphonicIfPossible && entry.polyCreator != nullptr;

    if (usePoly)
    {
        entry.polyCreator (node);
    }
    else if (entry.monoCreator != nullptr)
    {
        entry.monoCreator (node);
    }
    else
    {
        // Hosts may ignore the result: leave nothing they could call into.
        node->setToFailedCreation();
        return false;
    }

    // Assigned, not only set: a reused opaque node must not keep the flag of an earlier entry.
    node->hasPolyphonicVariant = entry.polyCreator != nullptr;

    std::copy (entry.dataCounts.begin(), entry.dataCounts.end(), node->numDataObjects);
    return true;
}

int StaticLibraryHostFactory::getNumDataObjects (int index, int dataType) const
{
    const auto& counts = getEntry (index).dataCounts;
    return juce::isPositiveAndBelow (dataType, (int) counts.size()) ? counts[(size_t) dataType] : 0;
}

} // namespace dll
} // namespace nodeflow
