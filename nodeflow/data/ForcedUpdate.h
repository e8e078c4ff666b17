#pragma once

#include "nodeflow/data/ExternalData.h"

namespace sigex
{

/** A data holder that can tell the consumers of its complex data to rebuild (a node
    whose data object was swapped, for example). Watchers are kept weakly and once each;
    a forced update is never sent back to the watcher that caused it.

    Thread contract: watchers are added and removed, and updates sent, on the thread that
    edits the network; forceRebuild runs on the calling thread.
*/
class ExternalDataHolderWithForcedUpdate : public ExternalDataHolder
{
public:
    struct ForcedUpdateListener
    {
        virtual ~ForcedUpdateListener() { masterReference.clear(); }
        virtual void forceRebuild (int dataType, int index) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ForcedUpdateListener)
    };

    ~ExternalDataHolderWithForcedUpdate() override { masterReference.clear(); }

    void addForcedUpdateWatcher (ForcedUpdateListener* l)
    {
        for (const auto& w : watchers)
            if (w.get() == l)
                return;

        watchers.add (l);
    }

    void removeForcedUpdateWatcher (ForcedUpdateListener* l) { watchers.removeAllInstancesOf (l); }

    void broadcastForcedUpdate (ForcedUpdateListener* source, int dataType, int index)
    {
        for (const auto& w : watchers)
            if (auto* l = w.get(); l != nullptr && l != source)
                l->forceRebuild (dataType, index);
    }

    int getNumWatchers() const noexcept { return watchers.size(); }

private:
    juce::Array<juce::WeakReference<ForcedUpdateListener>> watchers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolderWithForcedUpdate)
};

} // namespace sigex
