/*
 * Links nodes of one network that carry the same name, so that a value set on one member reaches
 * the others and their modulation outputs. Attaching a cable registers it with the network's
 * manager, which numbers the distinct names and calls back into the cable to collect its targets
 * from the value tree. Later values travel through that stored target list without another tree
 * walk, and a flag in each cable ends the echo between members. Listeners held by the manager turn
 * edits of a name or range in the tree into new slot assignments or matching ranges. Nodes,
 * networks and cables refer to each other weakly, so each use checks for null first.
 */
#include "node_network/routing/LocalCable.h"

#include "core/main_controller/MainController.h"
#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/ValueTreeHelpers.h"

#include <set>

namespace nodeflow::routing
{

namespace ids = PropertyIds;

namespace
{
const juce::Identifier localIdId ("LocalId");

local_cable_base::NamePrompt& namePrompt()
{
    static local_cable_base::NamePrompt prompt;
    return prompt;
}

/** The "LocalId" of a node tree ("" when it has none). */
juce::String getLocalId (const juce::ValueTree& nodeTree)
{
    // A missing child yields an invalid tree and a missing property a void value, so the chain
    // needs no checks and ends in an empty string.
    return nodeTree.getChildWithName (ids::Properties).getChildWithProperty (ids::ID, localIdId.toString())[ids::Value].toString();
}

template <typename Function>
void forEachNodeTree (const juce::ValueTree& tree, Function&& f)
{
    // An explicit stack: a deep tree must not exhaust the thread's stack.
    juce::Array<juce::ValueTree> pending { tree };

    while (! pending.isEmpty())
    {
        auto t = pending.removeAndReturn (pending.size() - 1);

        if (t.hasType (ids::Node))
            f (t);

        // Children are pushed last to first because the stack pops from its end: for children A
        // and B, B goes in first and A comes out first. This keeps the walk in tree order, parents
        // before children.
        for (int i = t.getNumChildren(); --i >= 0;)
            pending.add (t.getChild (i));
    }
}

juce::uint32 colourOf (const juce::String& name)
{
    return name.isEmpty() ? local_cable_base::noColour : GlobalRoutingManager::getIdColour (name).getARGB();
}
} // namespace

//==============================================================================
local_cable_base::local_cable_base() = default;

local_cable_base::~local_cable_base()
{
    // Must come before the weak references are cleared: unregisterCable finds the item by
    // comparing its weak reference with this pointer, and a cleared reference would no longer
    // match.
    if (auto* m = findManager())
        m->unregisterCable (this);

    masterReference.clear();
}

juce::String local_cable_base::getName() const
{
    const auto tree = localId.getPropertyTree();
    return tree.isValid() ? tree[ids::Value].toString() : localId.getValue();
}

local_cable_base::Manager* local_cable_base::findManager() const
{
    return Manager::of (network.get());
}

void local_cable_base::attachToNode (NodeBase* n)
{
    node = n;
    network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (n == nullptr)
        return;

    auto parameterTree = n->getParameterTree();

    // A node whose parameter tree already has a child keeps it, with its stored range. The child
    // must exist before registration, because the manager's item attaches its range listener to
    // child 0.
    if (parameterTree.getNumChildren() == 0)
    {
        ParameterDataList list;
        createParameters (list);
        parameterTree.appendChild (list.getReference (0).createValueTree(), n->getUndoManager());
    }

    localId.initialise (n);

    if (auto* m = findManager())
        m->registerCable (this);
}

void local_cable_base::createParameters (ParameterDataList& list)
{
    ParameterDescription p ("Value", InvertibleParameterRange (0.0, 1.0));
    p.index = 0;
    p.defaultValue = 0.0f;
    p.callback.bind<&local_cable_base::forwardValue> (*this);
    list.add (p);
}

parameter::dynamic_base_holder* local_cable_base::locateOutput (void* object)
{
    // The pointer must have been a mothernode pointer when it became void; casting back through
    // that same type lets the second cast apply any base class offset.
    return &static_cast<local_cable_base*> (static_cast<mothernode*> (object))->output;
}

void local_cable_base::forwardValue (double x)
{
    // Ends the echo. With members A and B, setting A to 0.5 calls B, B calls A again, and A
    // returns here; B then stores the value and drives its output before A does the same. An
    // unnamed cable has no targets, so of the modulation outputs it drives just its own.
    if (forwarding)
        return;

    const juce::ScopedValueSetter<bool> svs (forwarding, true);

    sendToConnectedCables (x);

    if (auto* m = findManager())
    {
        m->setSlotValue (slotIndex, x);
        m->slotBroadcaster.sendMessage (juce::sendNotificationAsync, slotIndex);
    }

    output.call (x);
}

void local_cable_base::sendToConnectedCables (double x)
{
    // assignSlot calls this while its thread holds the write side, so the read side is taken only
    // when that is not the case.
    const bool ownWrite = targetLock.writeAccessIsLockedByCurrentThread();
    std::optional<quor::ReadWriteSpinLock::ScopedReadLock> sl;

    if (! ownWrite)
        sl.emplace (targetLock);

    for (auto& t : targets)
        if (auto* n = t.get())
            if (n->getNumParameters() > 0)
                n->getParameterFromIndex (0)->setValueNow (x);
}

juce::Array<juce::WeakReference<NodeBase>> local_cable_base::getTargets()
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (targetLock);
    return targets;
}

void local_cable_base::assignSlot (int index)
{
    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (targetLock);
        // Runs before the early return below, so dead targets are dropped even when this cable's
        // own node or network is gone.
        targets.removeIf ([] (const juce::WeakReference<NodeBase>& t) { return t.get() == nullptr; });
    }

    slotIndex = index;

    auto* n = node.get();
    auto* nw = network.get();

    if (n == nullptr || nw == nullptr)
        return;

    const auto name = getName();
    // The cast to a 64-bit integer keeps an opaque colour positive: 0xFF000000 is stored as
    // 4278190080, where a signed 32-bit value would be negative.
    n->getValueTree().setProperty (ids::NodeColour, (juce::int64) colourOf (name), nw->getUndoManager());

    // Collected before the write lock is taken, so the tree walk does not hold up a thread that is
    // forwarding a value.
    auto newTargets = collectConnectedNodes (nw, n->getValueTree(), name);
    auto* m = findManager();
    const double value = m != nullptr ? m->getSlotValue (index) : 0.0;

    const quor::ReadWriteSpinLock::ScopedWriteLock sl (targetLock);
    // The previous array ends up in newTargets, which is declared before the lock and therefore
    // destroyed after the lock is released.
    targets.swapWith (newTargets);

    // Marked as forwarding: the targets pass the value on, and back here it must not
    // drive this cable's own output.
    const juce::ScopedValueSetter<bool> svs (forwarding, true);
    sendToConnectedCables (value);
}

//==============================================================================
juce::Array<juce::WeakReference<NodeBase>> local_cable_base::collectConnectedNodes (DspNetwork* network, const juce::ValueTree& excluded,
                                                                                      const juce::String& name)
{
    juce::Array<juce::WeakReference<NodeBase>> result;

    if (network == nullptr || name.isEmpty())
        return result;

    for (const auto& t : findCableTrees (network->getValueTree(), name))
    {
        // Tree comparison is by identity, not content, so a second node with equal properties is
        // still collected.
        if (t == excluded)
            continue;

        auto* n = network->getNodeForTree (t);
        auto* m = Manager::of (network);

        // A cable registers while its node may still be under construction and unlisted; the
        // manager's items can already supply that node.
        if (n == nullptr && m != nullptr)
            n = m->findCableNode (t);

        if (n != nullptr)
            result.addIfNotAlreadyThere (n);
    }

    return result;
}

juce::Array<juce::ValueTree> local_cable_base::findCableTrees (const juce::ValueTree& tree, const juce::String& name)
{
    juce::Array<juce::ValueTree> result;

    if (name.isEmpty())
        return result;

    forEachNodeTree (tree, [&] (const juce::ValueTree& t)
    {
        if (getLocalId (t) == name)
            result.add (t);
    });

    return result;
}

juce::StringArray local_cable_base::collectAllIds (const juce::ValueTree& tree)
{
    std::set<juce::String> names;

    forEachNodeTree (tree, [&] (const juce::ValueTree& t)
    {
        const auto name = getLocalId (t);

        // Blank names are skipped, but the others are kept untrimmed, so "a" and " a" count as two
        // names, just as the exact comparison in findCableTrees treats them.
        if (name.trim().isNotEmpty())
            names.insert (name);
    });

    juce::StringArray result;

    for (const auto& n : names)
        result.add (n);

    return result;
}

void local_cable_base::selectConnectedNodes (DspNetwork* network, const juce::String& name)
{
    if (network == nullptr)
        return;

    // Happens before the name is looked at, so an empty or unknown name leaves nothing selected.
    network->deselectAll();

    for (const auto& t : findCableTrees (network->getValueTree(), name))
    {
        for (auto p = t.getParent(); p.isValid(); p = p.getParent())
            if (p.hasType (ids::Node) && (bool) p[ids::Folded])
                p.setProperty (ids::Folded, false, network->getUndoManager());

        if (auto* n = network->getNodeForTree (t))
            network->addToSelection (n, 1);
    }
}

void local_cable_base::setNamePrompt (NamePrompt prompt)
{
    // Storing an empty function brings back the fallback in askForName, which returns the
    // proposal.
    namePrompt() = std::move (prompt);
}

juce::String local_cable_base::askForName (const juce::String& proposal, const juce::String& message)
{
    if (auto& prompt = namePrompt())
        return prompt (proposal, message);

    // Without interface code there is nobody to ask: the proposal stands.
    return proposal;
}

//==============================================================================
local_cable_unscaled::local_cable_unscaled()
{
    auto registry = NodePropertyRegistry::get();
    registry->addNodeIdToProperty ("local_cable_unscaled", "UseUnnormalisedModulation");
    registry->addUnscaledParameter ("local_cable_unscaled", "Value");
}

//==============================================================================
local_cable_base::Manager::Manager (DspNetwork& n) : network (&n)
{
    if (auto* mc = n.getMainController())
        slotBroadcaster.enableLockFreeUpdate (mc->getGlobalUIUpdater());
}

local_cable_base::Manager::~Manager()
{
    masterReference.clear();
}

local_cable_base::Manager* local_cable_base::Manager::of (const DspNetwork* n)
{
    // A value that holds no object, or an object of another type, gives null here.
    return n != nullptr ? dynamic_cast<Manager*> (n->getLocalCableManager().getObject()) : nullptr;
}

// The cable must have a node, which registerCable checks. The callbacks stay silent until the end
// of the constructor because the item is not yet in the manager's list; registerCable refreshes
// the slots once it is.
local_cable_base::Manager::Item::Item (Manager& m, local_cable_base& c) : manager (m), cable (&c)
{
    auto* n = c.getNode();
    propertyTree = n->getPropertyTree().getChildWithProperty (ids::ID, localIdId.toString());
    parameterTree = n->getParameterTree().getChild (0);

    nameListener.setCallback (propertyTree, { ids::Value }, quor::valuetree::AsyncMode::Synchronously,
                              [this] (juce::Identifier, juce::var v) { onLocalIdChange (v); });
    rangeListener.setCallback (parameterTree, { ids::MinValue, ids::MaxValue, ids::StepSize, ids::SkewFactor },
                               quor::valuetree::AsyncMode::Synchronously,
                               [this] (juce::Identifier id, juce::var v) { onRangeChange (id, v); });
    listening = true; // the listeners report the current values once when set: not a change
}

void local_cable_base::Manager::Item::onLocalIdChange (const juce::var& newName)
{
    // Clearing the name passes an empty string, which makes refreshSlots reassign all cables, with
    // this one at slot -1.
    if (listening)
        manager.refreshSlots (newName.toString());
}

void local_cable_base::Manager::Item::onRangeChange (const juce::Identifier& id, const juce::var& value)
{
    const auto name = getName();

    if (! listening || name.isEmpty())
        return;

    auto* um = manager.network != nullptr ? manager.network->getUndoManager() : nullptr;

    // Another cable's range may be a double where this one's is a text (read from XML).
    for (auto* other : manager.items)
        if (other != this && other->getName() == name && other->parameterTree.isValid() && ! quor::parser_text::equals (other->parameterTree[id], value))
            quor::valuetree::Helpers::setProperty (other->parameterTree, id, value, um);
}

void local_cable_base::Manager::registerCable (local_cable_base* c)
{
    // Registering the same cable twice has no effect.
    for (auto* item : items)
        if (item->cable == c)
            return;

    if (c == nullptr || c->getNode() == nullptr)
        return;

    items.add (new Item (*this, *c));
    // Needs the new item in the list, so that its name gets a slot. Members already using the name
    // are reassigned too, which is how they pick up the new node as a target.
    refreshSlots (c->getName());
}

void local_cable_base::Manager::unregisterCable (local_cable_base* c)
{
    juce::String name;

    for (int i = items.size(); --i >= 0;)
    {
        if (items[i]->cable == c)
        {
            // The name is read before the item is deleted, since the refresh below needs it to
            // reach the remaining members.
            name = items[i]->getName();
            items.remove (i);
        }
    }

    items.minimiseStorageOverheads();

    refreshSlots (name);
}

void local_cable_base::Manager::refreshSlots (const juce::String& name)
{
    const juce::ScopedLock sl (lock);

    // Slots follow the first appearance of a name: items named "a", "b", "a" and "" give the list
    // a, b and the slots 0, 1, 0 and -1. Refreshing "a" rebuilds the whole list but reassigns only
    // the first and third item.
    slotIds.clearQuick();

    for (auto* item : items)
    {
        const auto itemName = item->getName();

        if (itemName.isNotEmpty())
            slotIds.addIfNotAlreadyThere (itemName);
    }

    // A copy: assigning a slot may make or drop nothing here, but the walk must not
    // depend on it.
    juce::Array<Item*> toAssign;

    for (auto* item : items)
        if (name.isEmpty() || item->getName() == name)
            toAssign.add (item);

    for (auto* item : toAssign)
    {
        const auto itemName = item->getName();
        item->slotIndex = itemName.isEmpty() ? -1 : slotIds.indexOf (itemName);

        if (auto* c = item->cable.get())
            c->assignSlot (item->slotIndex);
    }
}

NodeBase* local_cable_base::Manager::findCableNode (const juce::ValueTree& nodeTree) const
{
    for (auto* item : items)
        if (auto* c = item->cable.get())
            if (auto* n = c->getNode(); n != nullptr && n->getValueTree() == nodeTree)
                return n;

    return nullptr;
}

juce::StringArray local_cable_base::Manager::getSlotIds() const
{
    const juce::ScopedLock sl (lock);
    return slotIds;
}

double local_cable_base::Manager::getSlotValue (int slot) const noexcept
{
    // Slot -1 of an unnamed cable and slots from 64 upwards read as 0.
    return juce::isPositiveAndBelow (slot, numStoredSlots) ? slotValues[(size_t) slot] : 0.0;
}

void local_cable_base::Manager::setSlotValue (int slot, double v) noexcept
{
    // A value for a slot outside the stored range is dropped; forwarding to targets does not
    // depend on it.
    if (juce::isPositiveAndBelow (slot, numStoredSlots))
        slotValues[(size_t) slot] = v;
}

} // namespace nodeflow::routing
