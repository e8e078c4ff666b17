#include "scripting_base/debug/ComponentForDebugInformation.h"

namespace quor
{

ComponentForDebugInformation::ComponentForDebugInformation (DebugableObjectBase* objectToShow, ApiProviderBase::Holder* h)
    : searchTerm (objectToShow->currentExpression), holder (h), object (objectToShow)
{
}

void ComponentForDebugInformation::search()
{
    auto* h = holder.get();

    if (object.get() != nullptr || h == nullptr)
        return;

    // A compile holds the lock for writing: give up without waiting and search again later.
    const juce::ScopedTryReadLock sl (h->getDebugLock());

    if (! sl.isLocked() || h->isRebuilding())
        return;

    if (auto* provider = h->getProvider())
        for (int i = 0; i < provider->getEntryCount(); ++i)
            if (searchRecursive (provider->getEntry (i).get()))
                break;
}

bool ComponentForDebugInformation::searchRecursive (DebugInformationBase* entry, int depth)
{
    if (entry == nullptr || depth > maxSearchDepth)
        return false;

    // Entries being rebuilt are not compared: the search ends and is tried again later.
    if (auto* h = holder.get(); h != nullptr && h->isRebuilding())
        return true;

    if (entry->getCodeToInsert() == searchTerm)
    {
        object = entry->getActionObject();
        refresh();
        return true;
    }

    for (int i = 0; i < entry->getNumChildElements(); ++i)
        if (searchRecursive (entry->getChildElement (i).get(), depth + 1))
            return true;

    return false;
}

} // namespace quor
