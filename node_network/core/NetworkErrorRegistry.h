#pragma once

#include "nodeflow/core/Error.h"
#include "tools/events/LambdaBroadcaster.h"

#include <atomic>

namespace nodeflow
{

class DspNetwork;
class NodeBase;

/** The errors of one network's nodes (DspNetwork::ErrorRegistry): at most one item per
    node, in insertion order, and a custom text that replaces the code's text.

    While any item that stops processing is registered the network passes its blocks
    through unprocessed: every error does, except a refused connection (a loop of
    connections): that connection is left out and the rest of the network runs. The graph
    editor and node components listen to the changes.

    Thread contract:
    - addError, removeError and the queries run on the threads that prepare, insert or
      edit nodes (message, scripting or loading thread); they share the item list under
      a critical section.
    - The audio thread reads only the counts (getNumErrors, getNumErrorsThatStopProcessing),
      atomics kept with the list.
    - Changes reach listeners later on the message thread through the broadcaster, as
      (weak node reference, error); (null, code 0) when the last item went. A listener
      must check the reference: the node may be gone by then.
*/
class NetworkErrorRegistry
{
public:
    struct Item
    {
        juce::WeakReference<NodeBase> node;
        Error error;

        /** The node's id, " - ", then the custom text or the code's text; empty when the
            node is gone or the code is 0. */
        juce::String toString (const juce::String& customMessage) const;
    };

    /** Removing with this code removes every code except 14 and 17. */
    static constexpr uint32_t anyRemovableCode = 27;

    explicit NetworkErrorRegistry (DspNetwork& owner);
    ~NetworkErrorRegistry();

    /** Registers the error for the node (one item per node: a node's second error
        overwrites its item without notifying). The custom text replaces the registry's. */
    void addError (NodeBase* node, Error error, const juce::String& customMessage = {});

    /** Removes the items of the node (any node when null) with that code
        (anyRemovableCode: all but 14 and 17) and every item whose node is gone. When
        something was removed, clears the custom text and notifies. */
    void removeError (NodeBase* node, uint32_t code = anyRemovableCode);

    /** The text of the node's first item (of the first item when node is null); empty
        when there is none. */
    juce::String getErrorMessage (NodeBase* node = nullptr) const;

    /** The error registered for the node; code 0 when none. */
    Error getError (NodeBase* node) const;

    /** Any thread, the audio thread included. */
    int getNumErrors() const noexcept { return numItems.load(); }

    /** The items whose error stops the network's processing (all but refused connections);
        any thread, the audio thread included. */
    int getNumErrorsThatStopProcessing() const noexcept { return numBlockingItems.load(); }

    /** Whether the error stops processing: every code except a refused connection cycle. */
    static bool stopsProcessing (const Error& e) noexcept;

    juce::String getCustomMessage() const;

    /** Listeners get (node, error) on the message thread; see the thread contract. */
    quor::LambdaBroadcaster<juce::WeakReference<NodeBase>, Error> errorBroadcaster;

    /** The text of code 2: the root container's id differs from the network's. */
    static juce::String getRootIdMismatchText (const juce::String& networkId);

    /** Registers or clears code 2 for the root node of the network. */
    static void checkRootId (DspNetwork& network);

    /** The check of event-driven nodes: an ancestor whose factory path contains "no_midi"
        throws code 1 at once; one containing "midichain" (or a polyphonic network) lets
        the node pass; otherwise code 1 is thrown. */
    static void checkMidiContainer (NodeBase* node);

private:
    void send (juce::WeakReference<NodeBase> node, Error error);
    void updateCounts();

    mutable juce::CriticalSection lock;
    juce::Array<Item> items;
    std::atomic<int> numItems { 0 }, numBlockingItems { 0 };
    juce::String customMessage;

    JUCE_DECLARE_NON_COPYABLE (NetworkErrorRegistry)
};

} // namespace nodeflow
