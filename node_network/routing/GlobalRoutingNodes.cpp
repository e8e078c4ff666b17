/*
 * Connects nodes to named slots of a shared routing manager: signal slots carry audio blocks from
 * a send node to receive nodes, cables carry single values. Writing a node's connection property
 * lets go of the old slot, looks up or creates the new one and attaches to it, all under the write
 * side of the node lock; unused slots are swept afterwards. Audio processing tries the read side
 * once and skips its work if that fails. Preparing a signal node attaches it again, because the
 * slot judges the node by its specs.
 */
#include "node_network/routing/GlobalRoutingNodes.h"

#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "tools/events/QuorEvent.h"

namespace nodeflow::routing
{

namespace
{
namespace ids = PropertyIds;

using SlotType = GlobalRoutingManager::SlotType;

static constexpr const char* unconnectedText = "Unconnected";

/** The one parameter every global routing node has: "Value", 0..1, default 1. */
template <typename NodeType>
void addValueParameter (NodeType& node, ParameterDescription::Callback::Function function)
{
    ParameterDescription description ("Value", InvertibleParameterRange (0.0, 1.0));
    description.defaultValue = 1.0f;
    // The node travels as a void pointer, so the function must cast back to exactly NodeType.
    // Casting to another base could give a wrong address.
    description.callback.set (&node, function);

    auto parameterTree = node.getParameterTree();
    auto tree = parameterTree.getChildWithProperty (ids::ID, description.getName());

    // A loaded node already has its "Value" tree, which is used with its saved content; a tree is
    // created just for a node without one.
    if (! tree.isValid())
    {
        tree = description.createValueTree();
        parameterTree.appendChild (tree, node.getUndoManager());
    }

    auto* p = new Parameter (&node, tree);
    p->setDefaultValue ((double) description.defaultValue);
    node.addParameter (p);
    p->setDynamicParameter (new parameter::dynamic_base (description.callback));
}

/** "NodeColour" follows the slot's id (0 for none). */
void setColourFromId (NodeBase& node, const juce::String& id)
{
    // An opaque colour such as 0xff000000 is 4278190080 unsigned, too large for a 32-bit int,
    // hence the 64-bit value.
    node.setNodeProperty (ids::NodeColour, (juce::int64) GlobalRoutingManager::getIdColour (id).getARGB());
}

// Network "synth" and node "send1" give "synth.send1 (Node)"; without a network the part before
// the dot is empty.
juce::String getNodeTargetId (const NodeBase& node)
{
    auto* network = node.getRootNetwork();
    return (network != nullptr ? network->getNetworkId() : juce::String()) + "." + node.getId() + " (Node)";
}
} // namespace

//==============================================================================
GlobalRoutingNodeBase::GlobalRoutingNodeBase (DspNetwork* network, juce::ValueTree tree)
    : NodeBase (network, tree),
      manager (GlobalRoutingManager::getOrCreate (network != nullptr ? network->getMainController() : nullptr)),
      connection (ids::Connection, juce::String())
{
}

GlobalRoutingNodeBase::~GlobalRoutingNodeBase()
{
    // Dropped first, so that a late property change cannot call into a node being destroyed. The
    // claim and the reference then go before the sweep, so that neither keeps the slot in use.
    connection.setAdditionalCallback (nullptr);

    detach();
    slot = nullptr;

    if (manager != nullptr)
        manager->removeUnusedSlots (SlotType::Signal);
}

// Leaves the slot pointer set; the caller clears or replaces it. Does nothing while no slot is
// attached.
void GlobalRoutingNodeBase::detach()
{
    if (slot == nullptr)
        return;

    // Only the slot's own send node may release it: a refused second send node leaves
    // the first one's claim alone.
    if (slot->isSendNode (this))
        slot->setSendNode (nullptr, {});

    slot->removeReceiveNode (this);
}

void GlobalRoutingNodeBase::initialise()
{
    connection.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { connectionChanged (v); });
    // Binding can run connectionChanged at once, and attach then calls the virtual isSendNode. In
    // the base constructor the derived override would not be in place yet, so the derived
    // constructors call this method.
    connection.initialise (this);
    addValueParameter (*this, [] (void* o, double v) { static_cast<GlobalRoutingNodeBase*> (o)->setValue (v); });
}

juce::String GlobalRoutingNodeBase::getTargetId() const
{
    return getNodeTargetId (*this);
}

// Callers hold the node lock. Before the first prepare the specs are still the default ones, so
// prepare repeats the attachment with the real ones.
void GlobalRoutingNodeBase::attach()
{
    if (slot == nullptr)
    {
        connectionResult = unconnectedText;
        return;
    }

    // A refused node keeps its slot pointer and the error text; an accepted one gets an empty
    // text. A non-null slot therefore does not prove that a send node owns it.
    const auto r = isSendNode() ? slot->setSendNode (this, specs) : slot->addReceiveNode (this, specs);
    connectionResult = r.getErrorMessage();
}

void GlobalRoutingNodeBase::prepare (PlaybackSpecs newSpecs)
{
    // Thrown before anything is stored, so the previous specs and attachment stay in force.
    if (newSpecs.blockSize == 1)
        Error::throwError (Error::IllegalFrameCall);

    NodeBase::prepare (newSpecs);
    specs = newSpecs;

    // Waits for a connection change to finish, unlike process, which gives up. The specs are
    // stored beforehand because attach hands them to the slot.
    const quor::ReadWriteSpinLock::ScopedReadLock sl (nodeLock);
    attach();
}

void GlobalRoutingNodeBase::connectionChanged (const juce::var& newId)
{
    const auto id = newId.toString();

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (nodeLock);
        setColourFromId (*this, id);

        detach();
        slot = nullptr;

        // An empty id leaves the slot null, and attach then records the unconnected text.
        if (id.isNotEmpty() && manager != nullptr)
            slot = static_cast<GlobalRoutingManager::Signal*> (manager->getOrCreateSlot (id, SlotType::Signal).get());

        attach();
    }

    // Swept after the new attachment, so writing the current id again does not discard its slot in
    // between, and outside the lock, so the audio thread is not shut out for longer than needed.
    if (manager != nullptr)
        manager->removeUnusedSlots (SlotType::Signal);
}

//==============================================================================
GlobalSendNode::GlobalSendNode (DspNetwork* network, juce::ValueTree tree) : GlobalRoutingNodeBase (network, tree)
{
    NodePropertyRegistry::get()->addNodeIdToProperty ("global_send", "UncompileableNode");
    initialise();
}

void GlobalSendNode::process (ProcessBlockData& data)
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (nodeLock);

    // The lock result is tested first because the slot may be read only while the lock is held.
    // The ownership test keeps a refused second send node from overwriting the owner's block.
    if (! sl.ok() || slot == nullptr || ! slot->isSendNode (this) || isBypassed() || ! checkParentNetwork())
        return;

    slot->push (data, gain.load());
}

void GlobalSendNode::reset()
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (nodeLock);

    // A refused send node must not clear the block that the owner wrote.
    if (sl.ok() && slot != nullptr && slot->isSendNode (this))
        slot->clear();
}

//==============================================================================
template <int NV>
GlobalReceiveNode<NV>::GlobalReceiveNode (DspNetwork* network, juce::ValueTree tree) : GlobalRoutingNodeBase (network, tree)
{
    NodePropertyRegistry::get()->addNodeIdToProperty ("global_receive", "UncompileableNode");
    initialise();
}

template <int NV>
void GlobalReceiveNode<NV>::prepare (PlaybackSpecs newSpecs)
{
    // The base goes first: it throws for block size 1 before any voice data is touched.
    GlobalRoutingNodeBase::prepare (newSpecs);
    gain.prepare (newSpecs);
    offset.prepare (newSpecs);
    reset();
}

template <int NV>
void GlobalReceiveNode<NV>::process (ProcessBlockData& data)
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (nodeLock);

    if (! sl.ok() || slot == nullptr || isBypassed())
        return;

    if (! slot->canBeReadWith (specs) || ! checkParentNetwork())
        return;

    auto& position = offset.get();
    // The position returned by pull is where this voice starts its next call. A block skipped
    // above leaves it unchanged.
    position = slot->pull (data, gain.get(), position);
}

template <int NV>
void GlobalReceiveNode<NV>::reset()
{
    offset.forEachCurrent ([] (int& p) { p = 0; });
}

template <int NV>
void GlobalReceiveNode<NV>::handleEvent (quor::QuorEvent& e)
{
    if constexpr (NV > 1)
    {
        if (! e.isNoteOn())
            return;

        // A voice starts reading the slot at its note's sample; without a known host rate
        // (network not prepared) it starts at 0.
        auto* network = getRootNetwork();
        const auto hostRate = network != nullptr ? network->getPreparedSampleRate() : 0.0;
        // Timestamps are scaled from the host rate to this node's rate: at 96000 inside a 48000
        // host the ratio is 2, so a note at sample 100 starts reading at 200.
        const auto ratio = hostRate > 0.0 ? specs.sampleRate / hostRate : 0.0;

        offset.get() = juce::roundToInt ((double) e.getTimestamp() * ratio);
    }
    else
    {
        // With a single voice, notes do not move the read position; process and reset do.
        juce::ignoreUnused (e);
    }
}

template <int NV>
void GlobalReceiveNode<NV>::setValue (double v)
{
    gain.forEachCurrent ([v] (float& g) { g = (float) v; });
}

template class GlobalReceiveNode<1>;
// The members are defined in this file, so another voice count needs an instantiation here and an
// extern declaration in the header.
template class GlobalReceiveNode<256>;

//==============================================================================
GlobalCableNode::GlobalCableNode (DspNetwork* network, juce::ValueTree tree)
    : ModulationSourceNode (network, tree),
      manager (GlobalRoutingManager::getOrCreate (network != nullptr ? network->getMainController() : nullptr)),
      connection (ids::Connection, juce::String()),
      holder (new parameter::dynamic_base_holder())
{
    auto* registry = NodePropertyRegistry::get().get();
    registry->addNodeIdToProperty ("global_cable", "IsControlNode");
    registry->addNodeIdToProperty ("global_cable", "IsFixRuntimeTarget");

    // Made before the connection is bound, so a value the parameter has delivered by then can seed
    // a new cable.
    addValueParameter (*this, [] (void* o, double v) { static_cast<GlobalCableNode*> (o)->setValue (v); });

    connection.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { connectionChanged (v); });
    connection.initialise (this);
}

GlobalCableNode::~GlobalCableNode()
{
    // Same order as for the signal nodes: callback, then target, then reference, then sweep.
    // Leaving the target list keeps the cable from calling a destroyed node.
    connection.setAdditionalCallback (nullptr);

    if (cable != nullptr)
        cable->removeTarget (this);

    cable = nullptr;

    if (manager != nullptr)
        manager->removeUnusedSlots (SlotType::Cable);
}

void GlobalCableNode::setValue (double v)
{
    // Stored before the lock is tried, so the value is kept even without a cable or while the
    // connection is changing. In those cases nothing is sent.
    value.store (v);

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (nodeLock);

    if (sl.ok() && cable != nullptr)
        cable->sendValue (this, v);
}

void GlobalCableNode::sendValue (double v)
{
    // Goes to the modulation output and leaves the stored value alone, so getValue still returns
    // what the parameter last set.
    holder->call (v);
}

juce::String GlobalCableNode::getTargetId() const
{
    return getNodeTargetId (*this);
}

juce::Path GlobalCableNode::getTargetIcon() const
{
    // A plug: a round head with two prongs.
    juce::Path p;
    // The head spans y 3 to 9; the prongs at 4 to 5 and 7 to 8 lie evenly about its centre at 6.
    p.addEllipse (0.0f, 3.0f, 6.0f, 6.0f);
    p.addRectangle (6.0f, 4.0f, 4.0f, 1.0f);
    p.addRectangle (6.0f, 7.0f, 4.0f, 1.0f);
    return p;
}

void GlobalCableNode::connectionChanged (const juce::var& newId)
{
    const auto id = newId.toString();

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (nodeLock);
        setColourFromId (*this, id);

        if (cable != nullptr)
            cable->removeTarget (this);

        cable = nullptr;

        if (id.isNotEmpty() && manager != nullptr)
        {
            cable = static_cast<GlobalRoutingManager::Cable*> (manager->getOrCreateSlot (id, SlotType::Cable).get());

            // A new cable starts from the node's value.
            if (cable->getNumTargets() == 0)
                cable->setValueSilently (value.load());

            // Added after the count was tested, since the node itself would otherwise make it
            // non-zero. A node at 0.7 seeds an empty cable with 0.7; a second one at 0.2 joins
            // without changing it.
            cable->addTarget (this);
        }
    }

    if (manager != nullptr)
        manager->removeUnusedSlots (SlotType::Cable);
}

} // namespace nodeflow::routing
