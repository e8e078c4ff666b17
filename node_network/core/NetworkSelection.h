#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

class DspNetwork;
class NodeBase;

/** The selected nodes of a network, as weak references in selection order. */
using NodeSelection = juce::SelectedItemSet<juce::WeakReference<NodeBase>>;

/** Told when the selection of a network changes (DspNetwork::SelectionListener). Held
    weakly by the network's updater. Message thread. */
class NetworkSelectionListener
{
public:
    virtual ~NetworkSelectionListener() = default;

    virtual void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selection) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (NetworkSelectionListener)
};

/** Passes every change of a network's selection to its listeners
    (DspNetwork::SelectionUpdater). Owned by the network from the end of its construction
    to the start of its destruction.

    Thread contract: it registers with the selection later on the message thread (a
    function holding a weak reference to the network, so nothing happens when the network
    went first); selection changes and their deliveries run on the message thread.
    Selection changes come only from editors on the message thread, so the destructor
    may run on another thread: it then removes its registration without the message
    manager's lock (waiting for that lock from a thread the message thread may be waiting
    for would deadlock).
*/
class NetworkSelectionUpdater : private juce::ChangeListener
{
public:
    explicit NetworkSelectionUpdater (DspNetwork& n);
    ~NetworkSelectionUpdater() override;

    /** Adds a weak reference unless listed. */
    void addListener (NetworkSelectionListener* l);

    /** Removes every entry of the listener. */
    void removeListener (NetworkSelectionListener* l);

    int getNumListeners() const noexcept { return listeners.size(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    DspNetwork& network;
    juce::Array<juce::WeakReference<NetworkSelectionListener>> listeners;
    bool registered = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NetworkSelectionUpdater)
};

} // namespace nodeflow
