/*
 * Keeps a locked list of node errors, at most one per node, with one custom text shared by all
 * entries. addError and removeError edit the list and recount it in the same locked section; a
 * newly listed error or a removal is broadcast once the lock is released. The two static checks
 * look at the network itself: one files or clears an error for the root, the other throws when a
 * node lacks a suitable parent.
 */
#include "node_network/core/NetworkErrorRegistry.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{

juce::String NetworkErrorRegistry::Item::toString (const juce::String& custom) const
{
    // An entry does not keep its node alive; once the node is deleted, the entry has no text.
    auto* n = node.get();

    if (n == nullptr || error.code == Error::OK)
        return {};

    return n->getCachedId() + " - " + (custom.isNotEmpty() ? custom : Error::getErrorMessage (error));
}

NetworkErrorRegistry::NetworkErrorRegistry (DspNetwork&) {}

NetworkErrorRegistry::~NetworkErrorRegistry()
{
    errorBroadcaster.removeAllListeners();
}

void NetworkErrorRegistry::send (juce::WeakReference<NodeBase> node, Error error)
{
    // Stores the value as the last one; sends only when somebody listens.
    errorBroadcaster.sendMessage (juce::sendNotificationAsync, node, error);
}

bool NetworkErrorRegistry::stopsProcessing (const Error& e) noexcept
{
    // A connection warning is exempt only when its actual value is the cycle sub-kind; with
    // another value it stops processing like the remaining codes.
    return e.code != Error::OK && ! (e.code == Error::ConnectionWarning && e.actual == Error::connectionCycleSubKind);
}

// Expects the caller to hold the lock, since it walks the list.
void NetworkErrorRegistry::updateCounts()
{
    int blocking = 0;

    for (const auto& item : items)
        if (stopsProcessing (item.error))
            ++blocking;

    numItems.store (items.size());
    numBlockingItems.store (blocking);
}

void NetworkErrorRegistry::addError (NodeBase* node, Error error, const juce::String& custom)
{
    {
        const juce::ScopedLock sl (lock);
        // Replaces the text for all entries, not just this node's. An empty one makes toString
        // fall back to the standard message.
        customMessage = custom;

        for (auto& item : items)
        {
            if (item.node.get() == node)
            {
                // Overwriting in place keeps one entry per node and its position; only a newly
                // added entry goes on to send.
                item.error = error;
                updateCounts();
                return;
            }
        }

        items.add ({ node, error });
        updateCounts();
    }

    send (node, error);
}

void NetworkErrorRegistry::removeError (NodeBase* node, uint32_t code)
{
    juce::WeakReference<NodeBase> lastNode;
    Error lastError;
    bool removedAny = false;

    {
        const juce::ScopedLock sl (lock);

        for (int i = items.size(); --i >= 0;)
        {
            const auto& item = items.getReference (i);
            auto* itemNode = item.node.get();
            const auto c = item.error.code;

            // The wildcard spares connection warnings and soft-bypass entries, which leave only
            // when their own code is passed or their node is gone.
            const bool codeMatches = code == anyRemovableCode ? (c != Error::ConnectionWarning && c != Error::UseSoftBypass)
                                                              : c == code;
            const bool nodeMatches = node == nullptr || itemNode == node;

            // Entries of deleted nodes are swept out here whatever code and node were asked for.
            if (itemNode == nullptr || (codeMatches && nodeMatches))
            {
                items.remove (i);
                removedAny = true;
            }
        }

        updateCounts();

        // A removal that found nothing keeps the text of the errors still listed.
        if (! removedAny)
            return;

        customMessage = {};

        if (! items.isEmpty())
        {
            // The last remaining entry becomes the one reported. With A holding RootIdMismatch and
            // B holding UseSoftBypass, a wildcard removal for A leaves B, and B's error is sent.
            // An emptied list sends a null node and a default Error.
            lastNode = items.getLast().node;
            lastError = items.getLast().error;
        }
    }

    send (lastNode, lastError);
}

juce::String NetworkErrorRegistry::getErrorMessage (NodeBase* node) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& item : items)
        if (node == nullptr || item.node.get() == node)
            return item.toString (customMessage);

    return {};
}

Error NetworkErrorRegistry::getError (NodeBase* node) const
{
    const juce::ScopedLock sl (lock);

    // Null is no wildcard here, unlike in getErrorMessage: it matches only an entry whose node is
    // gone.
    for (const auto& item : items)
        if (item.node.get() == node)
            return item.error;

    return {};
}

juce::String NetworkErrorRegistry::getCustomMessage() const
{
    const juce::ScopedLock sl (lock);
    return customMessage;
}

juce::String NetworkErrorRegistry::getRootIdMismatchText (const juce::String& networkId)
{
    return "ID mismatch between DSP network file and root container.  \n> Rename the root container back to `"
           + networkId + "` in order to clear this error.";
}

void NetworkErrorRegistry::checkRootId (DspNetwork& network)
{
    auto* root = network.getRootNode();

    if (root == nullptr)
        return;

    auto& registry = network.getErrorRegistry();
    const auto networkId = network.getNetworkId();

    // Adding and removing use the same code, so restoring the name clears this error and leaves a
    // different one on the root alone.
    if (root->getId() != networkId)
        registry.addError (root, { Error::RootIdMismatch, 0, 0 }, getRootIdMismatchText (networkId));
    else
        registry.removeError (root, Error::RootIdMismatch);
}

void NetworkErrorRegistry::checkMidiContainer (NodeBase* node)
{
    bool served = false;

    // Starts at the parent, so the node's own path is not tested, and goes on to the root even
    // after a match: a midichain inside a no_midi container still throws.
    for (auto* p = node != nullptr ? node->getParentNode() : nullptr; p != nullptr; p = p->getParentNode())
    {
        const auto path = p->getValueTree()[PropertyIds::FactoryPath].toString();

        if (path.contains ("no_midi"))
            Error::throwError (Error::NoMatchingParent);

        if (path.contains ("midichain"))
            served = true;
    }

    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    // A polyphonic network needs no midichain, but a no_midi parent has already thrown by now. A
    // null node has neither and ends in the throw below.
    if (served || (network != nullptr && network->isPolyphonic()))
        return;

    Error::throwError (Error::NoMatchingParent);
}

} // namespace nodeflow
