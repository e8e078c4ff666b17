/*
 * Builds a processor's node networks, keeps them in a counted list, saves and restores them, and
 * feeds audio blocks to the active one. getOrCreate and restoreNetworks both construct a network
 * outside networkLock and pass it to activate, which adds it to the list and makes it active. The
 * list owns the networks, while the active and debug pointers are weak. Changes of the list or the
 * active pointer take the write side of the lock; the audio path only tries the read side.
 */
#include "node_network/core/NetworkHolder.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{

namespace holder_detail
{
namespace ids = PropertyIds;

// The root node gets the network's own id, because a root whose id differs is registered as error
// code 2 (see NetworkErrorRegistry::checkRootId).
juce::ValueTree makeEmptyNetworkTree (const juce::String& id)
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, id, nullptr);

    juce::ValueTree rootNode (ids::Node);
    rootNode.setProperty (ids::FactoryPath, "container.chain", nullptr);
    rootNode.setProperty (ids::ID, id, nullptr);
    network.appendChild (rootNode, nullptr);
    return network;
}
} // namespace holder_detail

using namespace holder_detail;

NetworkHolder::NetworkHolder()
{
    // A disabled lock takes nothing, so the scoped locks below exclude each other only once this
    // is set.
    networkLock.setEnabled (true);
}

NetworkHolder::~NetworkHolder()
{
    // Cleared first, so weak references to this holder already read null while the networks below
    // are being released.
    masterReference.clear();
    activeNetwork = nullptr;
    debugNetwork = nullptr;
    voiceResetter = nullptr;
    networks.clear();
    embeddedNetworks.clear();
}

quor::MainController* NetworkHolder::getMainControllerForNetworks() const
{
    if (auto* p = getNetworkProcessor())
        return p->getMainController();

    return nullptr;
}

void NetworkHolder::addExtraFactories (DspNetwork&, juce::OwnedArray<NodeFactory>&)
{
}

void NetworkHolder::writeToConsole (const juce::String& message) const
{
    if (auto* mc = getMainControllerForNetworks())
        mc->getConsoleHandler().writeToConsole (message, 1);
    else
        juce::Logger::writeToLog (message);
}

//==============================================================================
DspNetwork* NetworkHolder::getOrCreate (const juce::String& id)
{
    // The id is read from each network's tree at every call, so the tree stays the one source of a
    // network's id.
    for (auto* n : networks)
    {
        if (n->getValueTree()[ids::ID].toString() == id)
        {
            setActiveNetwork (n);
            return n;
        }
    }

    DspNetwork::Ptr n = new DspNetwork (*this, makeEmptyNetworkTree (id), isPolyphonic());

    // Set before the network becomes active, so the audio thread can't process it without its
    // resetter. Holders that aren't polyphonic have none, as setVoiceResetter returns early for
    // them.
    if (voiceResetter != nullptr)
        n->setVoiceResetter (voiceResetter.get());

    activate (n.get());
    return n.get();
}

// The list must hold its counted reference before the network is made active, since activeNetwork
// is weak. The lock is given back in between, and setActiveNetwork takes it again itself.
void NetworkHolder::activate (DspNetwork* n)
{
    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (networkLock);
        networks.add (n);
    }

    setActiveNetwork (n);
}

juce::StringArray NetworkHolder::getNetworkIds() const
{
    juce::StringArray result;

    for (auto* n : networks)
        result.add (n->getValueTree()[ids::ID].toString());

    return result;
}

void NetworkHolder::setActiveNetwork (DspNetwork* n)
{
    const quor::ReadWriteSpinLock::ScopedWriteLock sl (networkLock);
    activeNetwork = n;

    // Clamped before the cast, which would wrap otherwise: 70000 attributes would become 4464
    // instead of 65535.
    if (auto* p = getNetworkProcessor())
        p->getDispatcher().ensureSlotBlocks ((uint16_t) juce::jlimit (0, 65535, p->getNumAttributes()));

    networkLock.setWritePending (false);
}

void NetworkHolder::clearAllNetworks()
{
    juce::ReferenceCountedArray<DspNetwork> removed;

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (networkLock);
        // The swap only exchanges the arrays' contents, so the write side is held briefly and the
        // last references move to the local array.
        removed.swapWith (networks);
        activeNetwork = nullptr;
        networkLock.setWritePending (false);
    }

    // Released here, after the lock: a network's destruction never runs under it.
    removed.clear();
}

DspNetwork* NetworkHolder::getActiveOrDebugNetwork() const
{
    if (auto* n = activeNetwork.get())
        return n;

    return debugNetwork.get();
}

quor::ScriptParameterHandler* NetworkHolder::getCurrentNetworkParameterHandler (quor::ScriptParameterHandler* contentHandler)
{
    auto* n = getActiveOrDebugNetwork();

    if (n != nullptr && n->shouldForwardControlsToParameters())
        return &n->getActiveParameterHandler();

    return contentHandler;
}

// Only a weak reference is kept, so a deleted resetter reads as null and networks made later are
// built without one.
void NetworkHolder::setVoiceResetter (sigex::Types::VoiceResetter* resetter)
{
    if (! isPolyphonic())
        return;

    voiceResetter = resetter;

    if (auto* n = getActiveNetwork())
        n->setVoiceResetter (resetter);
}

// The result goes into embeddedNetworks, not networks, so it is neither saved, counted, found by
// id nor made active by this call.
DspNetwork* NetworkHolder::addEmbeddedNetwork (DspNetwork* parent, const juce::ValueTree& networkTree, sigex::ExternalDataHolder* dataHolder)
{
    if (parent == nullptr)
        return nullptr;

    DspNetwork::Ptr n = new DspNetwork (*this, networkTree, parent->isPolyphonic(), dataHolder);
    n->setParentNetwork (parent);
    embeddedNetworks.add (n.get());
    return n.get();
}

void NetworkHolder::connectRuntimeTargets (quor::MainController*)
{
    if (auto* n = getActiveNetwork())
        for (auto* node : n->getNodeList())
            node->linkRuntimeTargets (true);
}

void NetworkHolder::disconnectRuntimeTargets (quor::MainController*)
{
    if (auto* n = getActiveNetwork())
        for (auto* node : n->getNodeList())
            node->linkRuntimeTargets (false);
}

//==============================================================================
void NetworkHolder::saveNetworks (juce::ValueTree& processorTree) const
{
    if (networks.isEmpty())
        return;

    juce::ValueTree saved (ids::Networks);

    // A ValueTree can have only one parent, so a copy is appended; it also keeps later edits of
    // the network out of the saved state.
    for (auto* n : networks)
        saved.appendChild (n->getValueTree().createCopy(), nullptr);

    processorTree.appendChild (saved, nullptr);
}

juce::ValueTree NetworkHolder::resolveNetworkReference (quor::MainController* mc, const juce::String& id)
{
    if (mc != nullptr)
        if (auto embedded = mc->getFrontendHandler().getEmbeddedNetwork (id); embedded.isValid())
            return embedded;

    if (auto creator = quor::FrontendHostFactory::getProjectFactoryCreator())
    {
        std::unique_ptr<dll::FactoryBase> factory (creator());

        // The returned network has a root node, which lets it pass the check for children in
        // restoreNetworks.
        if (factory != nullptr)
            for (int i = 0; i < factory->getNumNodes(); ++i)
                if (factory->getId (i) == id)
                    return makeEmptyNetworkTree (id);
    }

    return {};
}

void NetworkHolder::restoreNetworks (const juce::ValueTree& processorTree)
{
    const auto saved = processorTree.getChildWithName (ids::Networks);

    if (! saved.isValid())
        return;

    clearAllNetworks();

    int index = 0;

    for (const auto& child : saved)
    {
        ++index;

        // Only restored networks count towards the limit. With 70 valid entries except for the
        // first 3, entries 4 to 67 are restored and the loop stops at entry 68.
        if (networks.size() >= maxNumNetworks)
        {
            writeToConsole ("Networks: only the first " + juce::String (maxNumNetworks) + " networks are restored");
            break;
        }

        if (! child.hasType (ids::Network))
        {
            writeToConsole ("Networks: entry " + juce::String (index) + " is a " + child.getType().toString()
                            + ", not a network; skipped");
            continue;
        }

        auto tree = child;

        if (child.getNumChildren() == 0)
        {
            const auto id = child[ids::ID].toString();
            tree = resolveNetworkReference (getMainControllerForNetworks(), id);

            // An invalid tree has no type, so this catches a failed lookup as well as a found
            // network that is itself without a root node.
            if (! tree.hasType (ids::Network) || tree.getNumChildren() == 0)
            {
                writeToConsole ("Networks: the network " + id.quoted() + " wasn't found; skipped");
                continue;
            }
        }

        // The copy keeps edits of the running network out of the processor's state and of the tree
        // the lookup returned.
        DspNetwork::Ptr n = new DspNetwork (*this, tree.createCopy(), isPolyphonic());

        if (voiceResetter != nullptr && n->isPolyphonic())
            n->setVoiceResetter (voiceResetter.get());

        activate (n.get());
    }
}

//==============================================================================
bool NetworkHolder::processActiveNetwork (ProcessBlockData& d) noexcept
{
    // Held until the block is done: clearAllNetworks needs the write side before it can take the
    // network away, so the raw pointer below stays valid.
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (networkLock);

    if (! sl.ok())
        return false;

    auto* n = activeNetwork.get();

    if (n == nullptr || ! n->isInitialised())
        return false;

    n->process (d);
    return true;
}

} // namespace nodeflow
