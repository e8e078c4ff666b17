#pragma once

#include "scripting_base/debug/ApiProviderBase.h"

namespace quor
{

/** Base of the popups that show one debuggable object (value popups, viewers).

    It keeps the object weakly; after a recompilation replaced the object, search() finds
    the new one among the provider's fresh entries by the code text the popup was opened
    for (the object's currentExpression at construction).

    Threads: message thread. search() holds the holder's debug lock for reading while it
    walks the entries; the script thread rebuilds them under the write lock.
*/
class ComponentForDebugInformation
{
public:
    /** The object must not be null. */
    ComponentForDebugInformation (DebugableObjectBase* objectToShow, ApiProviderBase::Holder* holder);
    virtual ~ComponentForDebugInformation() = default;

    /** Called when search() found a replacement object. */
    virtual void refresh() {}

    /** Looks for the object again when it is gone. */
    void search();

    DebugableObjectBase* getObject() const { return object.get(); }

protected:
    /** Entries deeper than this are not searched: a script object may hold itself, and the
        walk through its children would never end. */
    static constexpr int maxSearchDepth = 10;

    bool searchRecursive (DebugInformationBase* entry, int depth = 0);

    juce::ReadWriteLock objectLock;
    juce::String searchTerm;
    juce::WeakReference<ApiProviderBase::Holder> holder;
    juce::WeakReference<DebugableObjectBase> object;
};

} // namespace quor
