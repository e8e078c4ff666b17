#pragma once

#include "nodeflow/data/ExternalData.h"

namespace sigex
{

/** A holder of complex data that can tell the nodes bound to its objects to bind them
    again: when one node's slot changes which object it uses (or its embedded data), the
    data holders of the other nodes that use objects of that type rebind theirs.

    Thread contract: listeners register, unregister and are told on the thread that edits
    the network (the message or scripting thread); dead listeners are skipped.
*/
class ExternalDataHolderWithForcedUpdate : public ExternalDataHolder
{
public:
    struct ForcedUpdateListener
    {
        virtual ~ForcedUpdateListener() { masterReference.clear(); }

        /** An object of the type (and index) was rebound somewhere else. */
        virtual void forceRebuild (int dataType, int index) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ForcedUpdateListener)
    };

    ~ExternalDataHolderWithForcedUpdate() override { masterReference.clear(); }

    void addForcedUpdateListener (ForcedUpdateListener* l) { forcedUpdateListeners.addIfNotAlreadyThere (l); }
    void removeForcedUpdateListener (ForcedUpdateListener* l) { forcedUpdateListeners.removeAllInstancesOf (l); }

    /** Tells every listener but the source (a copy of the list: a listener may register
        or unregister while it is told). */
    void sendForceUpdateMessage (ForcedUpdateListener* source, int dataType, int index)
    {
        const auto copy = forcedUpdateListeners;

        for (auto& l : copy)
            if (auto* listener = l.get(); listener != nullptr && listener != source)
                listener->forceRebuild (dataType, index);
    }

private:
    juce::Array<juce::WeakReference<ForcedUpdateListener>> forcedUpdateListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolderWithForcedUpdate)
};

} // namespace sigex
