#pragma once

#include "components/look_and_feel/NodeflowComboBoxLookAndFeel.h"
#include "components/look_and_feel/PathFactory.h"
#include "core/main_controller/ControlledObject.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/properties/NodeProperty.h"
#include "node_network/routing/GlobalRoutingNodes.h"
#include "node_network/routing/LocalCable.h"
#include "tools/complex_data/VuMeter.h"

namespace nodeflow::routing
{

/** The icons of the routing editors: "goto" (an arrow into a frame), "new" (a plus in a
    ring) and "debug" (a magnifier); an empty path for any other id. Drawn from own lines
    and circles. It lives beside the editors (the routing manager's header belongs to a
    lower area than the icon sets). */
class RoutingIcons : public quor::PathFactory
{
public:
    juce::String getId() const override { return "Routing Icons"; }
    juce::Path createPath (const juce::String& id) override;
};

/** What the global routing viewer and the slot editors share: each is the routing icon
    factory of its own buttons and holds the manager whose slots it shows (null when there
    is none). Message thread. */
class GlobalRoutingManager::EditorBase : public RoutingIcons
{
public:
    explicit EditorBase (GlobalRoutingManager::Ptr m) : manager (std::move (m)) {}

    GlobalRoutingManager* getRoutingManager() const noexcept { return manager.get(); }

    GlobalRoutingManager::Ptr manager;
};

/** The editor of a "local_cable" / "local_cable_unscaled" node, 128 x 66:
    - a top row (28 high, less when the editor is lower) with a square at the left holding
      "new" (shown while the cable has no name) or "debug" (shown while it has one), and the
      name box bound to "LocalId" filling the rest of the row;
    - below a gap of up to 10 the drag source of the cable's output.
    The first timer tick fills the box with the network's names and binds it; every 11th
    tick after that the names are collected again and the box refilled when their number
    changed. "new" asks for a name and writes it into "LocalId" (one undo step); "debug"
    selects every node of the shown name.
    Thread contract: the message thread; the cable object is held weakly. */
class local_cable_base_editor : public NodeflowExtraComponent<local_cable_base>,
                                public juce::Button::Listener
{
public:
    local_cable_base_editor (local_cable_base* cable, quor::PooledUIUpdater* updater);
    ~local_cable_base_editor() override;

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** The names the box would list now (the network's "LocalId" values, sorted). */
    juce::StringArray collectNames() const;

    void timerCallback() override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    RoutingIcons icons;
    quor::NodeflowComboBoxLookAndFeel laf;
    ModulationSourceBaseComponent dragger;
    ComboBoxWithModeProperty idBox { "", "LocalId" };
    quor::QuorShapeButton newButton { "new", this, icons };
    quor::QuorShapeButton debugButton { "debug", this, icons };

    /** Ticks since the box was filled (the names are collected again at 11). */
    int tickCounter = 0;

private:
    bool hasName() const;
};

/** The part the slot editors of the global routing nodes share: a box that picks the slot
    the node's "Connection" names, a "new" button that asks for a new slot name and writes it
    there, and a meter. The box lists the manager's slots of the editor's kind that the node
    can use; it is rebuilt asynchronously after each slot list message of that kind (which
    may come from any thread), once at construction and when the node's tree gets another
    parent; it shows the slot the "Connection" names.

    The "debug" button reveals nothing yet (the slot ends have no reveal), so it is hidden.
    Thread contract: the message thread; the node is held weakly, the slot list broadcaster
    only triggers the asynchronous rebuild. */
template <typename NodeType>
class SlotBaseEditor : public NodeflowExtraComponent<NodeBase>,
                       public GlobalRoutingManager::EditorBase,
                       public juce::Value::Listener,
                       public juce::AsyncUpdater,
                       public juce::ComboBox::Listener,
                       public juce::Button::Listener,
                       private juce::ValueTree::Listener
{
public:
    using SlotType = GlobalRoutingManager::SlotBase::SlotType;

    SlotBaseEditor (NodeType* node, quor::PooledUIUpdater* updater, SlotType kind);
    ~SlotBaseEditor() override;

    /** Whether the node can use the slot of this id (send: every signal slot; receive: the
        ones whose specs fit; cable: every cable). */
    virtual bool isSelectable (const juce::String& id) const = 0;

    /** Refills the box now (the asynchronous rebuild). At most maxListedSlots slots are
        listed (the current one always); more end in a disabled "…" row. */
    void rebuildSlotList();

    static constexpr int maxListedSlots = 500;

    /** The longest slot name "new" accepts; a longer one is refused with a message. */
    static constexpr int maxSlotNameLength = 1024;

    /** Why "new" refuses the name (empty when it is accepted): too long, or with control
        characters (a name read up to a NUL keeps only what came before it). */
    static juce::String getNameRefusal (const juce::String& name);

    juce::String getConnection() const;

    /** The node (held weakly as a node: the routing nodes have two weak-reference bases). */
    NodeType* getNode() const { return dynamic_cast<NodeType*> (getObject()); }

    void handleAsyncUpdate() override { rebuildSlotList(); }
    void valueChanged (juce::Value&) override { connectionChanged(); }
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button* b) override;

    RoutingIcons& icons = *this;
    quor::NodeflowComboBoxLookAndFeel laf;
    juce::ComboBox slotBox;
    quor::QuorShapeButton newButton { "new", this, icons };
    quor::QuorShapeButton debugButton { "debug", this, icons };
    quor::VuMeter meter { 0.0f, 0.0f, quor::VuMeter::StereoHorizontal };

protected:
    /** The "Connection" changed: the box shows it. */
    virtual void connectionChanged();

    const SlotType slotKind;

private:
    void valueTreeParentChanged (juce::ValueTree&) override { triggerAsyncUpdate(); }

    juce::Value connectionValue;
    juce::ValueTree nodeTree;
    quor::LambdaBroadcaster<SlotType, juce::StringArray>* broadcaster = nullptr;
};

/** The editor of "global_send" and "global_receive", 256 x 130: "new" (send only), the slot
    box and the status panel with the meter of the slot while it is connected, and the
    status text (the node's connection result, else "Connected to `id`" or "Connected to n
    targets"). */
class GlobalRoutingNodeEditor : public SlotBaseEditor<GlobalRoutingNodeBase>
{
public:
    GlobalRoutingNodeEditor (GlobalRoutingNodeBase* node, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    bool isSelectable (const juce::String& id) const override;

    /** The status text, markdown (an id shows as code). */
    juce::String getStatusText() const;

    /** A live send node and at least one receive node. */
    bool isSlotConnected() const;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

protected:
    void connectionChanged() override;

private:
    int rowHeight() const { return juce::jmin (getHeight(), 32); }
};

/** The editor of "global_cable", 256 x 114: the cable box, the cable's value on a meter in
    the dark panel and the output's drag source below. */
class GlobalCableNodeEditor : public SlotBaseEditor<GlobalCableNode>
{
public:
    GlobalCableNodeEditor (GlobalCableNode* node, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    bool isSelectable (const juce::String& id) const override { return id.isNotEmpty(); }

    /** Whether the node's modulation output drives a parameter (then the box's first knob,
        which sets the cable's value, is hidden on the next tick). */
    bool hasModulationTarget() const;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    ModulationSourceBaseComponent dragger;
};

/** The global routing viewer ("Global Routing Viewer", 500 x 300): one row per cable and
    per signal slot of a controller's routing manager, under the headers "Global Cables" and
    "Global Signal Slots" (a header only while its kind has rows). A row shows the slot's
    colour, its id with the number of its connections and, for a cable, its value as a bar.
    After a slot list message both kinds are rebuilt from the manager's lists (the
    broadcaster hands over only the last message of a burst). The rebuild only looks slots
    up, it never makes one, so it causes no further list message. The pooled timer repaints
    the values and counts.
    Thread contract: the message thread; a list message that arrives on another thread is
    moved to the message thread first. */
class GlobalRoutingManager::DebugComponent : public juce::Component,
                                             public GlobalRoutingManager::EditorBase,
                                             public quor::PooledUIUpdater::SimpleTimer,
                                             public quor::ControlledObject
{
public:
    using SlotType = SlotBase::SlotType;

    /** One row: the slot's colour ring and dot, "id (n connections)", a "goto" square. */
    class Item : public juce::Component
    {
    public:
        explicit Item (SlotBase::Ptr s);

        /** The id and "(no connection)", "(1 connection)" or "(n connections)". */
        juce::String getText() const;

        void paint (juce::Graphics& g) override;
        void resized() override;

        SlotBase::Ptr slot;
        RoutingIcons icons;
        quor::QuorShapeButton gotoButton { "goto", nullptr, icons };
    };

    class SignalItem : public Item
    {
    public:
        using Item::Item;
    };

    /** A cable row also draws the cable's value as a bar left of the button. */
    class CableItem : public Item
    {
    public:
        using Item::Item;

        /** The outline of the value bar (empty when there is no room). */
        juce::Rectangle<float> getBarArea() const;
        void paint (juce::Graphics& g) override;
    };

    explicit DebugComponent (quor::MainController* mc);
    ~DebugComponent() override;

    /** The maker handed to the manager (registered with the routing editors). */
    static std::unique_ptr<juce::Component> create (quor::MainController* mc);

    /** Replaces the rows of both kinds by one per listed slot of the manager. */
    void rebuild();

    void timerCallback() override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::OwnedArray<Item> cableRows, signalRows;
    juce::Rectangle<int> cableHeader, signalHeader;

    /** How many times the rows were rebuilt (construction included). */
    int numRebuilds = 0;

private:
    void rebuildKind (SlotType kind);
};

/** Registers the local cable editor for "routing.local_cable" and
    "routing.local_cable_unscaled", and the slot editors for "routing.global_send",
    "routing.global_receive" and "routing.global_cable", where the path has no editor yet. */
void registerRoutingEditors();

} // namespace nodeflow::routing
