/*
 * Relays changes of a network's selection to weakly held listeners: the constructor posts the
 * registration to the message thread, and the change callback then passes the current items on to
 * the listeners that still exist.
 */
#include "node_network/core/NetworkSelection.h"

#include "node_network/core/DspNetwork.h"

namespace nodeflow
{

NetworkSelectionUpdater::NetworkSelectionUpdater (DspNetwork& n) : network (n)
{
    juce::WeakReference<DspNetwork> weakNetwork (&n);
    juce::WeakReference<NetworkSelectionUpdater> weakThis (this);

    juce::MessageManager::callAsync ([weakNetwork, weakThis]() {
        if (weakNetwork.get() == nullptr || weakThis.get() == nullptr)
            return;

        weakNetwork->getSelection().addChangeListener (weakThis.get());
        weakThis->registered = true;
    });
}

NetworkSelectionUpdater::~NetworkSelectionUpdater()
{
    masterReference.clear();

    // The posted registration may not have run yet; the flag tells whether there is one to undo.
    if (registered)
        network.getSelection().removeChangeListener (this);

    listeners.clear();
}

void NetworkSelectionUpdater::addListener (NetworkSelectionListener* l)
{
    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void NetworkSelectionUpdater::removeListener (NetworkSelectionListener* l)
{
    // Walks backwards, so that removing an entry leaves the indices still to be visited unchanged.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void NetworkSelectionUpdater::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto selected = network.getSelection().getItemArray();

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->selectionChanged (selected);
}

} // namespace nodeflow
