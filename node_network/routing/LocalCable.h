#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "node_network/connections/DynamicChain.h"
#include "node_network/properties/NodeProperty.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/threading/ReadWriteSpinLock.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <array>
#include <functional>

namespace nodeflow
{
class DspNetwork;

namespace routing
{

/** A named value channel inside one network: every "local_cable" or
    "local_cable_unscaled" node whose property "LocalId" holds the same name belongs to
    one cable. A value set on the "Value" parameter of any member reaches the "Value"
    of every other member once, and each member's own output (its modulation targets).

    The network's Manager numbers the distinct names (slots, in the order the cables
    registered), keeps the last value of the first 64 slots, colours the members of one
    name alike and keeps the range of their "Value" parameters in step.

    Thread contract: forwardValue runs on whichever thread sets the parameter (the audio
    thread under a modulation source, the editing thread for edits); the target list is
    read under the read side of the target lock and replaced under its write side on the
    editing thread, which may read it again while it writes. Registration, naming and
    slot assignment run on the editing thread.
*/
class local_cable_base : public mothernode
{
public:
    class Manager;

    /** The number of slots whose last value is kept; later names get slots too. */
    static constexpr int numStoredSlots = 64;

    /** "LocalId" colour of an unnamed cable: the graph's marker for "no colour of its own". */
    static constexpr juce::uint32 noColour = 0x000ED604;

    local_cable_base();
    ~local_cable_base() override;

    /** The node's initialise step: makes the "Value" tree when missing, binds "LocalId"
        and registers with the network's manager. */
    void attachToNode (NodeBase* n);
    void initialise (NodeBase* n) { attachToNode (n); }

    /** The callback of "Value": passes x to the other members, stores it in the slot,
        tells the slot listeners and drives the own output. Returns at once while this
        cable forwards already (each member handles a change once). */
    void forwardValue (double x);

    /** Calls each target's first parameter with x (setValueNow). */
    void sendToConnectedCables (double x);

    /** Slot assignment from the manager: drops dead targets, stores the slot, colours the
        node, collects the new targets and sends them the slot's stored value (0 for slots
        past the stored ones); the own output is not driven here. */
    void assignSlot (int index);

    void createParameters (ParameterDataList& list);

    /** The name as the tree holds it now (the property's cache may follow later within
        the same tree change). */
    juce::String getName() const;
    int getSlotIndex() const noexcept { return slotIndex; }
    NodeBase* getNode() const { return node.get(); }
    juce::Array<juce::WeakReference<NodeBase>> getTargets();
    parameter::dynamic_base_holder& getOutput() noexcept { return output; }

    /** The holder locator of the cable hosts. */
    static parameter::dynamic_base_holder* locateOutput (void* object);

    //==============================================================================
    // Walks of the network tree (also used by the connection conversion)

    /** Every listed node whose "LocalId" is the name, in tree order, without the excluded
        tree and without duplicates. */
    static juce::Array<juce::WeakReference<NodeBase>> collectConnectedNodes (DspNetwork* network, const juce::ValueTree& excluded,
                                                                               const juce::String& name);

    /** The node trees under the tree whose "LocalId" is the name (none for ""). */
    static juce::Array<juce::ValueTree> findCableTrees (const juce::ValueTree& tree, const juce::String& name);

    /** The distinct non-blank names of all "LocalId" properties under the tree, sorted. */
    static juce::StringArray collectAllIds (const juce::ValueTree& tree);

    /** Selects every node of the name (after unfolding their folded ancestors). */
    static void selectConnectedNodes (DspNetwork* network, const juce::String& name);

    /** Replaces one parameter connection by a pair of cable nodes of one name (see
        ConnectionToLocalCable.cpp). Editing thread. */
    static void convertConnectionToLocalCable (DspNetwork* network, juce::ValueTree connectionTree);

    /** Asks for a name (the proposal, the message); empty cancels. Interface code and
        tests replace it; by default it asks with a modal text dialog. */
    using NamePrompt = std::function<juce::String (const juce::String& proposal, const juce::String& message)>;
    static void setNamePrompt (NamePrompt prompt);
    static juce::String askForName (const juce::String& proposal, const juce::String& message);

protected:
    NodePropertyT<juce::String> localId { "LocalId", juce::String() };

private:
    Manager* findManager() const;

    parameter::dynamic_base_holder output;
    int slotIndex = -1;
    juce::WeakReference<NodeBase> node;
    juce::WeakReference<DspNetwork> network;
    quor::ReadWriteSpinLock targetLock;
    juce::Array<juce::WeakReference<NodeBase>> targets;
    bool forwarding = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (local_cable_base)
    JUCE_DECLARE_NON_COPYABLE (local_cable_base)
};

/** The per-network registry of local cables (see local_cable_base). The network owns it
    in a var; cables reach it through the network and hold it weakly, so a cable that
    outlives it skips unregistering.

    Thread contract: items are added and removed on the editing thread; refreshSlots runs
    under the manager's lock; slot values are plain doubles written by the forwarding
    thread; the slot broadcaster only marks itself pending there, its listeners run later
    on the message thread.
*/
class local_cable_base::Manager : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Manager>;

    explicit Manager (DspNetwork& network);
    ~Manager() override;

    /** The manager of the network (null when it has none). */
    static Manager* of (const DspNetwork* network);

    void registerCable (local_cable_base* cable);
    void unregisterCable (local_cable_base* cable);

    /** Rebuilds the slot names, then assigns slots to the cables of the name (all cables
        when the name is empty). */
    void refreshSlots (const juce::String& name);

    juce::StringArray getSlotIds() const;

    /** The node of a registered cable whose node tree is this one (a node under
        construction is not yet listed by its network). */
    NodeBase* findCableNode (const juce::ValueTree& nodeTree) const;
    double getSlotValue (int slot) const noexcept;
    void setSlotValue (int slot, double v) noexcept;
    int getNumItems() const noexcept { return items.size(); }

    /** The index of the slot that changed last; delivered later on the message thread. */
    quor::LambdaBroadcaster<int> slotBroadcaster;

private:
    struct Item
    {
        Item (Manager& m, local_cable_base& c);

        juce::String getName() const { return propertyTree[juce::Identifier ("Value")].toString(); }
        void onLocalIdChange (const juce::var& newName);
        void onRangeChange (const juce::Identifier& id, const juce::var& value);

        Manager& manager;
        juce::WeakReference<local_cable_base> cable;
        juce::ValueTree propertyTree, parameterTree;
        quor::valuetree::PropertyListener nameListener, rangeListener;
        int slotIndex = -1;
        bool listening = false;
    };

    juce::WeakReference<DspNetwork> network;
    juce::StringArray slotIds;
    std::array<double, numStoredSlots> slotValues {};
    juce::CriticalSection lock;
    juce::OwnedArray<Item> items;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Manager)
};

/** "local_cable": the members take and send values through the usual range conversion
    of their "Value" parameter. */
class local_cable : public local_cable_base
{
public:
    static juce::String getDescription() { return {}; }
    static constexpr bool isNormalisedModulation() { return true; }
};

/** "local_cable_unscaled": the same, without normalisation: its id is listed under
    "UseUnnormalisedModulation" and its "Value" takes raw values. */
class local_cable_unscaled : public local_cable_base
{
public:
    local_cable_unscaled();

    static juce::String getDescription() { return {}; }
    static constexpr bool isNormalisedModulation() { return false; }
};

} // namespace routing
} // namespace nodeflow
