/*
 * Connects local cables, global signal slots and global cables to their nodes through small
 * editors, and lists the global slots in a viewer. A shared template ties a combo box to the
 * node's Connection property and to the manager's slot list: a choice or a new name is written to
 * the property, and connectionChanged() brings the box back in line with it. Changes of the slot
 * list are picked up through a broadcaster, while levels, names and connection states are polled
 * in timer callbacks. The editors for cables and signals accept a null node and then stay inert.
 * registerRoutingEditors() makes the editors available under their node paths.
 */
#include "RoutingEditors.h"

#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeBase.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "tools/markdown/MarkdownRenderer.h"

#include <mutex>
#include <set>

namespace nodeflow::routing
{

// Returns the icon as an outline to be filled, or an empty path for an unknown name. The lines lie
// between 1 and 23, so with the 2 unit stroke each icon stays within a square of 24 units.
juce::Path RoutingIcons::createPath (const juce::String& name)
{
    const auto id = sanitiseId (name);
    juce::Path p;
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Open lines have no area to fill, so they are turned into the outline of their stroke before
    // they join the result.
    auto addStroked = [&] (const juce::Path& lines) {
        juce::Path s;
        stroke.createStrokedPath (s, lines);
        p.addPath (s);
    };

    ids.add ("goto");
    if (id == "goto")
    {
        juce::Path lines;
        lines.addRoundedRectangle (2.0f, 6.0f, 16.0f, 16.0f, 3.0f);
        lines.startNewSubPath (9.0f, 15.0f);
        lines.lineTo (22.0f, 2.0f);
        lines.startNewSubPath (14.0f, 2.0f);
        lines.lineTo (22.0f, 2.0f);
        lines.lineTo (22.0f, 10.0f);
        addStroked (lines);
        return p;
    }

    ids.add ("new");
    if (id == "new")
    {
        juce::Path lines;
        lines.addEllipse (1.0f, 1.0f, 22.0f, 22.0f);
        lines.startNewSubPath (12.0f, 6.0f);
        lines.lineTo (12.0f, 18.0f);
        lines.startNewSubPath (6.0f, 12.0f);
        lines.lineTo (18.0f, 12.0f);
        addStroked (lines);
        return p;
    }

    ids.add ("debug");
    if (id == "debug")
    {
        juce::Path lines;
        lines.addEllipse (2.0f, 2.0f, 14.0f, 14.0f);
        lines.startNewSubPath (14.0f, 14.0f);
        lines.lineTo (22.0f, 22.0f);
        addStroked (lines);
        return p;
    }

    return p;
}

//==============================================================================

local_cable_base_editor::local_cable_base_editor (local_cable_base* cable, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<local_cable_base> (cable, updater),
      dragger (updater)
{
    idBox.setLookAndFeel (&laf);
    newButton.setTooltip ("Create new local variable slot");
    debugButton.setTooltip ("Show all connected local_cable nodes");
    addAndMakeVisible (dragger);
    addAndMakeVisible (idBox);
    // Both buttons start hidden; the setSize() call below runs resized(), which shows the one that
    // fits the cable's state.
    addChildComponent (newButton);
    addChildComponent (debugButton);
    setSize (128, 66);
}

local_cable_base_editor::~local_cable_base_editor()
{
    idBox.setLookAndFeel (nullptr);
}

// The object arrives as void*, so it has to be cast back to the type it was passed as before the
// step to the cable class, which may need to adjust the address. A null object gives an editor
// without a cable.
juce::Component* local_cable_base_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    // The cable host reports its object by the address of its mothernode part.
    return new local_cable_base_editor (object != nullptr ? static_cast<local_cable_base*> (static_cast<mothernode*> (object)) : nullptr,
                                        updater);
}

bool local_cable_base_editor::hasName() const
{
    auto* c = getObject();
    return c != nullptr && c->getName().isNotEmpty();
}

// Cable, node and network may each be missing; the result is then empty. Otherwise the ids come
// from the whole network's tree, not just from this node.
juce::StringArray local_cable_base_editor::collectNames() const
{
    if (auto* c = getObject())
        if (auto* n = c->getNode())
            if (auto* network = n->getRootNetwork())
                return local_cable_base::collectAllIds (network->getValueTree());

    return {};
}

// Fills the id box once a node is available, then checks the name list on every eleventh tick,
// because collecting the names walks the network's tree. The check of the buttons at the end runs
// on every tick that finds a node.
void local_cable_base_editor::timerCallback()
{
    auto* c = getObject();
    auto* n = c != nullptr ? c->getNode() : nullptr;

    if (n == nullptr)
        return;

    if (! idBox.isInitialised())
    {
        idBox.initModes (collectNames(), n);
        tickCounter = 0;
    }
    else if (++tickCounter >= 11)
    {
        tickCounter = 0;
        const auto names = collectNames();

        // The list is refilled when the number of names differs from the number of items in the
        // box.
        if (names.size() != idBox.getNumItems())
        {
            // clear() drops the shown text as well, so it is kept and put back. Nothing is
            // notified, so the refill does not pass for a choice by the user.
            const auto text = idBox.getText();
            idBox.clear (juce::dontSendNotification);
            idBox.addItemList (names, 1);
            idBox.setText (text, juce::dontSendNotification);
        }
    }

    // The new button should be visible exactly while the cable has no name, so equal flags mean
    // the layout is out of date: a cable just named gives true while the button is still visible.
    if (hasName() == newButton.isVisible())
        resized();
}

// At the initial 128 x 66 the top row takes 28, with a 28 pixel square for the button and 100 for
// the box; a gap of 10 then leaves 28 for the dragger. The limits keep each part within the space
// that is left.
void local_cable_base_editor::resized()
{
    auto b = getLocalBounds();
    auto row = b.removeFromTop (juce::jmin (b.getHeight(), 28));
    auto square = row.removeFromLeft (juce::jmin (row.getWidth(), 28)).withHeight (juce::jmin (row.getHeight(), 28));
    const auto buttonArea = square.reduced (4);

    newButton.setBounds (buttonArea);
    debugButton.setBounds (buttonArea);

    // Both buttons share one square, so their visibility is switched together and one of them
    // shows at a time.
    const bool named = hasName();
    newButton.setVisible (! named);
    debugButton.setVisible (named);

    idBox.setBounds (row);
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    dragger.setBounds (b);
}

void local_cable_base_editor::buttonClicked (juce::Button* b)
{
    auto* c = getObject();
    auto* n = c != nullptr ? c->getNode() : nullptr;

    if (n == nullptr)
        return;

    if (b == &newButton)
    {
        const auto name = quor::PresetHandler::getCustomName ("localVariableId", "Please enter the name of the local variable");

        // An empty name leaves the property and the layout untouched.
        if (name.isNotEmpty())
        {
            n->setNodePropertyValue ("LocalId", name);
            // Swaps the buttons at once if the cable already reports its new name; otherwise a
            // later timer tick does it.
            resized();
        }
    }
    else if (b == &debugButton)
    {
        // The search uses the text shown in the box, not the name read from the cable.
        local_cable_base::selectConnectedNodes (n->getRootNetwork(), idBox.getText());
    }
}

// Can be called repeatedly: the once flag lets the registration run a single time, and concurrent
// callers wait for it to finish. A path that already has an editor keeps it.
void registerRoutingEditors()
{
    static std::once_flag once;

    std::call_once (once, [] {
        for (const auto* path : { "routing.local_cable", "routing.local_cable_unscaled" })
            if (! NodeEditorRegistry::hasExtraEditor (path))
                NodeEditorRegistry::registerExtraEditor (path, &local_cable_base_editor::createExtraComponent);

        for (const auto* path : { "routing.global_send", "routing.global_receive" })
            if (! NodeEditorRegistry::hasExtraEditor (path))
                NodeEditorRegistry::registerExtraEditor (path, &GlobalRoutingNodeEditor::createExtraComponent);

        GlobalRoutingManager::setDebugComponentFactory (&GlobalRoutingManager::DebugComponent::create);

        if (! NodeEditorRegistry::hasExtraEditor ("routing.global_cable"))
            NodeEditorRegistry::registerExtraEditor ("routing.global_cable", &GlobalCableNodeEditor::createExtraComponent);
    });
}

} // namespace nodeflow::routing

namespace nodeflow::routing
{

// Sets up the controls and listeners common to both node types. Without a node there is no
// manager, no property and no tree to listen to, and the box stays empty.
template <typename NodeType>
SlotBaseEditor<NodeType>::SlotBaseEditor (NodeType* node, quor::PooledUIUpdater* updater, SlotType kind)
    : NodeflowExtraComponent<NodeBase> (node, updater),
      GlobalRoutingManager::EditorBase (node != nullptr ? node->getManager() : nullptr),
      slotKind (kind)
{
    slotBox.setLookAndFeel (&laf);
    slotBox.setTextWhenNoChoicesAvailable ("No Slots available");
    slotBox.setTextWhenNothingSelected ("No slot selected");
    slotBox.addListener (this);
    this->addAndMakeVisible (slotBox);
    this->addAndMakeVisible (newButton);
    this->addChildComponent (debugButton);
    this->addChildComponent (meter);
    meter.setColour (quor::VuMeter::backgroundColour, juce::Colour (0xFF383838));
    meter.setColour (quor::VuMeter::ledColour, juce::Colour (0xFFAAAAAA));

    if (node != nullptr)
    {
        connectionValue = node->getNodePropertyAsValue ("Connection");
        connectionValue.addListener (this);
        // JUCE ties a listener to the particular ValueTree object it was added to, so the tree is
        // kept as a member; a temporary would take the registration with it.
        nodeTree = node->getValueTree();
        nodeTree.addListener (this);
    }

    if (manager != nullptr)
    {
        // Remembered so that the destructor can remove the listener from the same broadcaster.
        broadcaster = &manager->slotListBroadcaster;
        // Registered as a component: the editor has more than one weak-reference base.
        const auto kindToHear = slotKind;
        broadcaster->addListener (static_cast<juce::Component&> (*this), [kindToHear] (juce::Component& c, SlotType t, const juce::StringArray&) {
            // News about the other slot kind is ignored. The async update moves the work to the
            // message thread and merges several messages into one.
            if (t == kindToHear)
                if (auto* e = dynamic_cast<juce::AsyncUpdater*> (&c))
                    e->triggerAsyncUpdate();
        }, false);
    }

    // Deferred, so the first update runs after the derived editor's constructor has finished.
    triggerAsyncUpdate();
}

template <typename NodeType>
SlotBaseEditor<NodeType>::~SlotBaseEditor()
{
    if (broadcaster != nullptr)
        broadcaster->removeListener (static_cast<juce::Component&> (*this));

    nodeTree.removeListener (this);
    connectionValue.removeListener (this);
    slotBox.setLookAndFeel (nullptr);
    // Comes after the listeners are removed, since one of them could otherwise trigger a new
    // update once this one is cancelled.
    cancelPendingUpdate();
}

template <typename NodeType>
juce::String SlotBaseEditor<NodeType>::getConnection() const
{
    return connectionValue.toString();
}

// Refills the box from the manager's current ids, leaving out empty, repeated and unselectable
// ones. Item ids count up from 1 without gaps, and the connected slot is selected again if it is
// listed.
template <typename NodeType>
void SlotBaseEditor<NodeType>::rebuildSlotList()
{
    slotBox.clear (juce::dontSendNotification);

    if (manager == nullptr)
        return;

    const auto current = getConnection();
    std::set<juce::String> seen;
    int itemId = 1, numLeftOut = 0;

    for (const auto& id : manager->getIdList (slotKind))
    {
        // insert().second is false for an id seen before, so a repeated id gets one entry at the
        // most.
        if (id.isEmpty() || ! seen.insert (id).second || ! isSelectable (id))
            continue;

        // The connected slot is listed even past the cap. With a cap of 3, the ids a to e and e
        // connected, the box lists a, b and c, counts d as left out and adds e as item 4.
        if (itemId > maxListedSlots && id != current)
        {
            ++numLeftOut;
            continue;
        }

        slotBox.addItem (id, itemId);

        // No notification, so restoring the selection does not write the property again.
        if (id == current)
            slotBox.setSelectedId (itemId, juce::dontSendNotification);

        ++itemId;
    }

    if (numLeftOut > 0)
    {
        // The id -1 cannot clash with the slots' ids, which start at 1. The entry is disabled
        // because it is a count and not a slot.
        slotBox.addItem (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6 ")) + juce::String (numLeftOut) + " more", -1);
        slotBox.setItemEnabled (-1, false);
    }
}

// Returns the reason a name is refused, or an empty string if it is accepted. A name of exactly
// the maximum length passes, and so does an empty one, which the caller has to handle.
template <typename NodeType>
juce::String SlotBaseEditor<NodeType>::getNameRefusal (const juce::String& name)
{
    if (name.length() > maxSlotNameLength)
        return "A slot name has at most " + juce::String (maxSlotNameLength) + " characters";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return "A slot name cannot hold control characters";

    return {};
}

template <typename NodeType>
void SlotBaseEditor<NodeType>::comboBoxChanged (juce::ComboBox*)
{
    // Choosing the connected slot again is no change, so the property is written for a different,
    // non-empty text alone.
    const auto text = slotBox.getText();

    if (auto* n = getNode(); n != nullptr && text.isNotEmpty() && text != getConnection())
        n->setNodePropertyValue ("Connection", text);
}

// Asks for a name and connects the node to it. A refused name shows the reason and leaves the
// connection as it was.
template <typename NodeType>
void SlotBaseEditor<NodeType>::buttonClicked (juce::Button* b)
{
    if (b != &newButton)
        return;

    const auto name = quor::PresetHandler::getCustomName ("Slot");

    if (const auto refusal = getNameRefusal (name); refusal.isNotEmpty())
    {
        quor::PresetHandler::showMessageWindow ("Invalid slot name", refusal, 3);
        return;
    }

    // getNameRefusal() lets an empty name through, so it is stopped here; it would otherwise
    // replace the connection with an empty one.
    if (auto* n = getNode(); n != nullptr && name.isNotEmpty())
        n->setNodePropertyValue ("Connection", name);
}

// Brings the box in line with the node's connection without notifying, so that following the
// property never writes it.
template <typename NodeType>
void SlotBaseEditor<NodeType>::connectionChanged()
{
    const auto text = getConnection();

    for (int i = 0; i < slotBox.getNumItems(); ++i)
        if (slotBox.getItemText (i) == text)
        {
            slotBox.setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }

    // A slot the box left out (past the cap, or made since the last rebuild) joins it.
    slotBox.setText (text, juce::dontSendNotification);

    // An empty connection has no entry to add, so it needs no update.
    if (text.isNotEmpty())
        triggerAsyncUpdate();
}

// The template's members are defined in a source file, so both variants are instantiated
// explicitly here for other source files to link against.
template class SlotBaseEditor<GlobalRoutingNodeBase>;
template class SlotBaseEditor<GlobalCableNode>;

//==============================================================================

GlobalRoutingNodeEditor::GlobalRoutingNodeEditor (GlobalRoutingNodeBase* node, quor::PooledUIUpdater* updater)
    : SlotBaseEditor<GlobalRoutingNodeBase> (node, updater, SlotType::Signal)
{
    // A receive node gets no button for making slots. This comes before setSize(), because
    // resized() gives the button a place only if it is visible.
    newButton.setVisible (node != nullptr && node->isSendNode());
    setSize (256, 130);
    connectionChanged();
}

// The dynamic_cast gives null for a node of another type, and the editor then works as one without
// a node.
juce::Component* GlobalRoutingNodeEditor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    // The box hands over nodes without a wrapped object by their own address.
    return new GlobalRoutingNodeEditor (dynamic_cast<GlobalRoutingNodeBase*> (static_cast<NodeBase*> (object)), updater);
}

// A send node may choose any listed slot. A receive node is offered a slot only if a send node
// feeds it and its specs can be read with the node's own.
bool GlobalRoutingNodeEditor::isSelectable (const juce::String& id) const
{
    auto* n = getNode();

    if (n == nullptr || manager == nullptr)
        return false;

    if (n->isSendNode())
        return true;

    if (auto* s = dynamic_cast<GlobalRoutingManager::Signal*> (manager->getSlot (id, SlotType::Signal).get()))
        return s->hasSendNode() && s->canBeReadWith (n->getSpecs());

    return false;
}

// Both ends are required: a slot with two receivers but no send node does not count as connected,
// nor does a send node without receivers.
bool GlobalRoutingNodeEditor::isSlotConnected() const
{
    auto* n = getNode();
    auto* s = n != nullptr ? n->getSlot() : nullptr;
    return s != nullptr && s->hasSendNode() && s->getNumReceiveNodes() > 0;
}

// Chooses the text in order of urgency: a connection problem first, then nothing for an
// unconnected slot, then the other end. Ids stand in backticks because paint() renders the text as
// Markdown.
juce::String GlobalRoutingNodeEditor::getStatusText() const
{
    auto* n = getNode();

    if (n == nullptr)
        return {};

    if (n->getConnectionResult().isNotEmpty())
        return n->getConnectionResult();

    if (! isSlotConnected())
        return {};

    // The slot cannot be null here, since isSlotConnected() has just tested it.
    auto* s = n->getSlot();
    auto targets = s->getTargetList();

    // A target that is a node is named by its node id, another kind by its own target id.
    auto idOf = [] (GlobalRoutingManager::SelectableTargetBase* t) {
        if (auto* node = dynamic_cast<NodeBase*> (t))
            return node->getId();
        return t != nullptr ? t->getTargetId() : juce::String();
    };

    if (! n->isSendNode())
    {
        // The send node is the one target that is not this receive node and is the send.
        for (auto& t : targets)
            if (s->isSendNode (t.get()))
                return "Connected to `" + idOf (t.get()) + "`";

        return {};
    }

    // Null entries and the send node are left out, so the count covers receivers alone: a single
    // one is named, three give "Connected to 3 targets".
    juce::Array<GlobalRoutingManager::SelectableTargetBase*> receivers;
    for (auto& t : targets)
        if (t.get() != nullptr && ! s->isSendNode (t.get()))
            receivers.add (t.get());

    if (receivers.size() == 1)
        return "Connected to `" + idOf (receivers[0]) + "`";

    return "Connected to " + juce::String (receivers.size()) + " targets";
}

// Extends the base version, which updates the box, with the meter's type and visibility, both of
// which depend on the slot.
void GlobalRoutingNodeEditor::connectionChanged()
{
    SlotBaseEditor<GlobalRoutingNodeBase>::connectionChanged();

    auto* n = getNode();
    auto* s = n != nullptr ? n->getSlot() : nullptr;

    // One channel gives a mono meter; other counts, and a missing slot, give a stereo one. Its
    // level is reset too: decibelsToGain() returns 0 at -100 dB, so no level from an earlier slot
    // stays on display.
    if (s != nullptr && s->getSpecs().numChannels == 1)
        meter.setType (quor::VuMeter::MonoHorizontal);
    else
    {
        meter.setType (quor::VuMeter::StereoHorizontal);
        meter.setPeak (juce::Decibels::decibelsToGain (-100.0f), juce::Decibels::decibelsToGain (-100.0f));
    }

    meter.setVisible (isSlotConnected());
    repaint();
}

void GlobalRoutingNodeEditor::timerCallback()
{
    if (auto* n = getNode())
    {
        // The read lock keeps writers of the node's lock out while the slot, the gain and the
        // peaks are read.
        quor::ReadWriteSpinLock::ScopedReadLock sl (n->getNodeLock());

        if (auto* s = n->getSlot())
        {
            // The gain scales both channels for display: a peak of 0.8 with a gain of 0.5 shows as
            // 0.4.
            const auto gain = n->getDisplayGain();
            meter.setPeak (s->getPeak (0) * gain, s->getPeak (1) * gain);
        }

        // Polled because another node can join or leave the slot without this node's own
        // connection changing.
        if (meter.isVisible() != isSlotConnected())
            meter.setVisible (isSlotConnected());
    }

    repaint();
}

void GlobalRoutingNodeEditor::resized()
{
    auto b = getLocalBounds();
    auto row = b.removeFromTop (rowHeight());

    if (newButton.isVisible())
        newButton.setBounds (row.removeFromLeft (row.getHeight()).reduced (4));

    // The space at the right is set aside even while the button is hidden, so the box keeps its
    // width.
    debugButton.setBounds (row.removeFromRight (row.getHeight()).reduced (4));
    slotBox.setBounds (row);

    // The meter is 14 high when at least 30 pixels remain below the row. With less it shrinks to
    // what is left minus 16, so 20 pixels give 4, and it ends at 0 instead of going negative.
    const int left = getHeight() - rowHeight();
    meter.setBounds (8, rowHeight() + 8, juce::jmax (0, getWidth() - 16), juce::jmax (0, left < 30 ? left - 16 : 14));
}

void GlobalRoutingNodeEditor::paint (juce::Graphics& g)
{
    auto panel = getLocalBounds().withTrimmedTop (rowHeight()).toFloat().reduced (1.0f);

    if (panel.isEmpty())
        return;

    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (panel, 5.0f);
    g.setColour (juce::Colour (0xff060609));
    g.drawRoundedRectangle (panel.reduced (0.5f), 5.0f, 1.0f);

    if (const auto text = getStatusText(); text.isNotEmpty())
    {
        quor::MarkdownRenderer r (text);
        r.setFontSize (13.0f);
        r.parse();
        auto textArea = panel.reduced (8.0f);
        // The text area already starts 8 below the panel's top, so removing the whole distance to
        // the meter's bottom leaves a gap of 8 under the meter.
        if (meter.isVisible())
            textArea.removeFromTop ((float) meter.getBottom() - panel.getY());
        r.draw (g, textArea);
    }
}

//==============================================================================

GlobalCableNodeEditor::GlobalCableNodeEditor (GlobalCableNode* node, quor::PooledUIUpdater* updater)
    : SlotBaseEditor<GlobalCableNode> (node, updater, SlotType::Cable),
      dragger (updater)
{
    // Unlike the signal editor, this one shows the button and the meter in every state.
    newButton.setVisible (true);
    meter.setType (quor::VuMeter::MonoHorizontal);
    meter.setVisible (true);
    addAndMakeVisible (dragger);
    setSize (256, 114);
    connectionChanged();
}

// The static_cast checks nothing at run time, so the caller has to pass a pointer that was a
// GlobalCableNode* before it became void*.
juce::Component* GlobalCableNodeEditor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    // The cable node stands for its own object.
    return new GlobalCableNodeEditor (static_cast<GlobalCableNode*> (object), updater);
}

void GlobalCableNodeEditor::timerCallback()
{
    if (auto* n = getNode())
    {
        // Held while the value is read and the first knob is shown or hidden.
        quor::ReadWriteSpinLock::ScopedReadLock sl (n->getNodeLock());
        meter.setPeak ((float) n->getValue());

        // The box's first knob sets the value only while nothing takes the cable's value
        // through the modulation output.
        if (auto* box = findParentComponentOfClass<DefaultParameterNodeComponent>())
            if (auto* first = box->getSliders()[0])
                first->setVisible (! hasModulationTarget());
    }

    repaint();
}

// A node without the child tree needs no check of its own, because an invalid ValueTree reports 0
// children.
bool GlobalCableNodeEditor::hasModulationTarget() const
{
    auto* n = getNode();
    return n != nullptr && n->getValueTree().getChildWithName (PropertyIds::ModulationTargets).getNumChildren() > 0;
}

// At 256 x 114 the row takes 32, the meter strip 24 and the dragger 28, with gaps of 10 between
// them, which leaves 10 free at the bottom.
void GlobalCableNodeEditor::resized()
{
    auto b = getLocalBounds();
    auto row = b.removeFromTop (juce::jmin (b.getHeight(), 32));
    newButton.setBounds (row.removeFromLeft (row.getHeight()).reduced (4));
    debugButton.setBounds (row.removeFromRight (row.getHeight()).reduced (4));
    slotBox.setBounds (row);

    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    meter.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)).reduced (8, 5));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    dragger.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 28)));
}

void GlobalCableNodeEditor::paint (juce::Graphics& g)
{
    // Growing by 5 undoes the meter's vertical inset, so the panel fills the 24 pixel strip and
    // keeps 3 of the 8 pixels free at each side.
    const auto panel = meter.getBounds().toFloat().expanded (5.0f);
    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (panel, 5.0f);
    g.setColour (juce::Colour (0xff060609));
    g.drawRoundedRectangle (panel, 5.0f, 1.0f);
}

} // namespace nodeflow::routing

namespace nodeflow::routing
{

// The row holds a counted pointer, so the slot stays valid for painting even if the manager drops
// it before the next rebuild.
GlobalRoutingManager::DebugComponent::Item::Item (GlobalRoutingManager::SlotBase::Ptr s) : slot (std::move (s))
{
    addAndMakeVisible (gotoButton);
}

juce::String GlobalRoutingManager::DebugComponent::Item::getText() const
{
    const int n = slot != nullptr ? slot->getTargetList().size() : 0;
    const auto id = slot != nullptr ? slot->id.toString() : juce::String();

    if (n == 0)
        return id + " (no connection)";
    if (n == 1)
        return id + " (1 connection)";
    return id + " (" + juce::String (n) + " connections)";
}

// The button sits in a square at the right end, inset by 5: a row of 500 x 28 puts it at x = 477
// with a side of 18.
void GlobalRoutingManager::DebugComponent::Item::resized()
{
    const int side = juce::jmin (getWidth(), getHeight());
    gotoButton.setBounds (getWidth() - side + 5, 5, juce::jmax (0, side - 10), juce::jmax (0, side - 10));
}

void GlobalRoutingManager::DebugComponent::Item::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto inner = b.reduced (1.0f);
    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (inner, inner.getHeight() * 0.5f);
    const auto outline = b.reduced (1.5f);
    g.setColour (juce::Colour (0xff060609));
    g.drawRoundedRectangle (outline, inner.getHeight() * 0.5f, 1.0f);

    // The square at the left end holds the slot's mark. In a row 28 high that is a ring 14 wide
    // around a dot of 8, in a colour taken from the id.
    const float s = (float) juce::jmin (getWidth(), getHeight());
    const auto square = b.withWidth (s).withHeight (s);
    const auto colour = GlobalRoutingManager::getIdColour (slot != nullptr ? slot->id.toString() : juce::String());
    g.setColour (colour);
    g.drawEllipse (square.reduced (7.0f), 1.0f);
    g.fillEllipse (square.reduced (10.0f));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (getText(), b.withTrimmedLeft (s), juce::Justification::centredLeft);
}

// Places the bar directly left of the goto button's square, at most 100 wide before its margins of
// 9. A row of 500 x 28 gives x = 381, y = 9, width 82 and height 10.
juce::Rectangle<float> GlobalRoutingManager::DebugComponent::CableItem::getBarArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float t = juce::jmax (0.0f, juce::jmin (w - 2.0f * h, 100.0f));

    // Without room for the margins the area is empty, which paint() takes as a sign to draw no
    // bar.
    if (t - 18.0f <= 0.0f || h - 18.0f <= 0.0f)
        return {};

    return { h + (w - 2.0f * h) - t + 9.0f, 9.0f, t - 18.0f, h - 18.0f };
}

void GlobalRoutingManager::DebugComponent::CableItem::paint (juce::Graphics& g)
{
    Item::paint (g);

    const auto bar = getBarArea();
    auto* cable = dynamic_cast<GlobalRoutingManager::Cable*> (slot.get());

    if (bar.isEmpty() || cable == nullptr)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (bar, bar.getHeight() * 0.5f, 1.0f);

    const auto inner = bar.reduced (3.0f);
    // The value is limited to 0..1, and the fill is at least as wide as it is high so that its
    // round ends keep their shape. For an inner area of 76 x 4, a value of 0.5 fills 38 and 0
    // still shows 4.
    const float width = juce::jlimit (juce::jmin (inner.getHeight(), inner.getWidth()), inner.getWidth(),
                                      (float) juce::jlimit (0.0, 1.0, cable->getValue()) * inner.getWidth());
    const auto fill = inner.withWidth (width);
    g.fillRoundedRectangle (fill, fill.getHeight() * 0.5f);
}

GlobalRoutingManager::DebugComponent::DebugComponent (quor::MainController* mc)
    : EditorBase (GlobalRoutingManager::getOrCreate (mc)),
      SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr, false),
      ControlledObject (mc)
{
    setName ("Global Routing Viewer");
    setSize (500, 300);
    rebuild();

    if (manager != nullptr)
    {
        manager->slotListBroadcaster.addListener (static_cast<juce::Component&> (*this), [] (juce::Component& c, SlotType, const juce::StringArray&) {
            // A queued call may run after the viewer is deleted, so it holds a SafePointer, which
            // then reads null, instead of the reference.
            juce::Component::SafePointer<juce::Component> safe (&c);

            auto apply = [safe] {
                if (auto* viewer = dynamic_cast<DebugComponent*> (safe.getComponent()))
                    viewer->rebuild();
            };

            // Rows are components and have to be rebuilt on the message thread; a message from
            // another thread is therefore posted.
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                apply();
            else
                juce::MessageManager::callAsync (apply);
        }, false);
    }

    // The timer runs on the controller's updater, so without a controller it is not started.
    if (mc != nullptr)
        start();
}

GlobalRoutingManager::DebugComponent::~DebugComponent()
{
    if (manager != nullptr)
        manager->slotListBroadcaster.removeListener (static_cast<juce::Component&> (*this));
}

std::unique_ptr<juce::Component> GlobalRoutingManager::DebugComponent::create (quor::MainController* mc)
{
    return std::make_unique<DebugComponent> (mc);
}

// Makes all rows anew instead of comparing lists. resized() is called by hand because the viewer's
// own size has not changed but the new rows have no bounds yet.
void GlobalRoutingManager::DebugComponent::rebuild()
{
    ++numRebuilds;
    rebuildKind (SlotType::Cable);
    rebuildKind (SlotType::Signal);
    resized();
    repaint();
}

void GlobalRoutingManager::DebugComponent::rebuildKind (SlotType kind)
{
    auto& rows = kind == SlotType::Cable ? cableRows : signalRows;
    // Clearing comes before the manager check, so a viewer without a manager ends up with no rows.
    // The array owns its rows and deletes them here.
    rows.clear();

    if (manager == nullptr)
        return;

    // The manager's slots as they are: making one here would send another list message.
    for (auto* slot : manager->getSlots (kind))
    {
        if (slot->id.toString().isEmpty())
            continue;

        // The cast gives both branches the common type Item*, which two pointers to sibling
        // classes lack by themselves.
        Item* row = kind == SlotType::Cable ? static_cast<Item*> (new CableItem (slot)) : new SignalItem (slot);
        addAndMakeVisible (rows.add (row));
    }
}

// Stacks the cables above the signals. Three cables take 24 + 3 * 28 = 108 pixels, so the signal
// header starts at y = 108; rows that no longer fit get a height of 0.
void GlobalRoutingManager::DebugComponent::resized()
{
    auto b = getLocalBounds();
    // The headers are reset first, so a kind without rows keeps an empty one and paint() leaves
    // out its title.
    cableHeader = {};
    signalHeader = {};

    auto layOut = [&b] (juce::OwnedArray<Item>& rows, juce::Rectangle<int>& header) {
        if (rows.isEmpty())
            return;

        header = b.removeFromTop (juce::jmin (24, b.getHeight()));

        for (auto* r : rows)
            r->setBounds (b.removeFromTop (juce::jmin (28, b.getHeight())));
    };

    layOut (cableRows, cableHeader);
    layOut (signalRows, signalHeader);
}

void GlobalRoutingManager::DebugComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.setFont (juce::Font (14.0f));

    if (! cableHeader.isEmpty())
        g.drawText ("Global Cables", cableHeader, juce::Justification::centred);
    if (! signalHeader.isEmpty())
        g.drawText ("Global Signal Slots", signalHeader, juce::Justification::centred);
}


} // namespace nodeflow::routing
