/*
 * Shows the outputs of a dynamic parameter list as drag handles and lets the user inspect, remove
 * or convert the connections behind them. The value tree is the shared state: clicks change the
 * tree or a node property, and child listeners then bring handles and rows back in line with it. A
 * drag from a handle carries the node's id and the output's index, while a right click opens a
 * popup with that output's connection rows. Nodes and lists are held weakly, so a handle or row
 * can outlive them. registerParameterListEditors enters the list editor in the registry under two
 * node paths.
 */
#include "ParameterListEditors.h"

#include "components/floating_tiles/ZoomableViewport.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/control/ValueNodes.h"
#include "node_network/routing/LocalCable.h"

#include <map>
#include <mutex>

namespace nodeflow::parameter::ui
{
namespace
{
namespace ids = PropertyIds;

juce::UndoManager* undoManagerOf (NodeBase* n)
{
    // A missing node or network gives a null undo manager. The tree calls accept that and then
    // make the change without an undo step.
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    return network != nullptr ? network->getUndoManager() : nullptr;
}

void repaintGraph (juce::Component& c)
{
    if (auto* g = c.findParentComponentOfClass<DspNetworkGraph>())
        g->repaint();
}
} // namespace

juce::Colour getOutputColour (int index, int numOutputs, float alpha)
{
    // Returns before the division below, which has no meaning for an empty list.
    if (numOutputs == 0)
        return juce::Colours::transparentBlack;

    // For an index below the count the hue stays from 0.2 up to, but not including, 0.8. Output 1
    // of 4 gets 0.25 * 0.6 + 0.2 = 0.35.
    return juce::Colour::fromHSV ((float) index / (float) numOutputs * 0.6f + 0.2f, 0.3f, 1.0f, alpha);
}

//==============================================================================
ConnectionEditor::ConnectionEditor (NodeBase* owner, const juce::ValueTree& connection, int index, int count, NodeBase* target)
    : outputIndex (index), numOutputs (count), node (owner), data (connection)
{
    deleteButton.setTooltip ("Remove connection");
    localButton.setTooltip ("Replace connection with local cable node");
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (localButton);

    // Has to follow addAndMakeVisible, which would show the button again. Without a target the
    // button stays visible.
    if (target != nullptr)
        localButton.setVisible (! target->getPathWithNamespaceSeparator().contains ("local_cable"));

    setSize (400, 24);
}

ConnectionEditor::~ConnectionEditor() = default;

juce::String ConnectionEditor::getText() const
{
    return data[ids::NodeId].toString() + "." + data[ids::ParameterId].toString();
}

void ConnectionEditor::resized()
{
    // The row splits into a square mark (s), a middle part (m) and a column for the delete button
    // (s2). At 400 x 24 that is 24, 352 and 24, so "delete" starts at 378 and "local" at 26, both
    // 20 x 20. The jmax calls keep sizes from going negative: at a width of 30, s2 is 6 and m is
    // 0, so "delete" is 2 wide and "local" 0.
    const int w = getWidth();
    const int hh = juce::jmin (getHeight(), 24);
    const int s = juce::jmin (w, hh);
    const int s2 = juce::jmin (w - s, 24);
    const int m = w - s - s2;
    const int bh = juce::jmax (hh - 4, 0);

    deleteButton.setBounds (s + m + 2, 2, juce::jmax (s2 - 4, 0), bh);
    localButton.setBounds (s + 2, 2, m < 24 ? juce::jmax (m - 4, 0) : 20, bh);
}

void ConnectionEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int hh = juce::jmin (getHeight(), 24);
    // Same square as in resized(), so that the mark and the text line up with the buttons.
    const int s = juce::jmin (w, hh);

    g.setColour (getColour());
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (s - 2, 0), (float) juce::jmax (hh - 2, 0), 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (quor::FrameworkFonts::getLatoBold (14.0f));
    g.drawText (getText(), juce::Rectangle<int> (s, 0, w - s, hh), juce::Justification::centred, true);
}

void ConnectionEditor::buttonClicked (juce::Button* b)
{
    if (b == &deleteButton)
    {
        // The parent is invalid once the connection has left the tree, for example through an
        // undo, and then there is nothing to remove. The output editor listens asynchronously, so
        // this row is not deleted while its own click is still being handled.
        auto parent = data.getParent();
        if (parent.isValid())
            parent.removeChild (data, undoManagerOf (node.get()));
    }
    else if (b == &localButton && node != nullptr)
    {
        // The conversion runs after the click has returned. The lambda holds a weak node and a
        // tree handle instead of this, because the row may be deleted before the message arrives.
        // The tree handle refers to the same connection data.
        juce::WeakReference<NodeBase> weakNode (node);
        auto tree = data;
        juce::MessageManager::callAsync ([weakNode, tree] {
            if (weakNode != nullptr)
                routing::local_cable_base::convertConnectionToLocalCable (weakNode->getRootNetwork(), tree);
        });
    }
}

//==============================================================================
OutputEditor::OutputEditor (NodeBase* owner, const juce::ValueTree& switchTarget, int index, int count)
    : node (owner), slot (switchTarget), outputIndex (index), numOutputs (count)
{
    // Comes before the listener is set: rebuild() creates a missing "Connections" child, and the
    // listener needs that child to attach to.
    rebuild();
    listener.setCallback (slot.getChildWithName (ids::Connections), quor::valuetree::AsyncMode::Asynchronously,
                          [this] (juce::ValueTree child, bool wasAdded) {
                              // The first messages report the children already shown: rebuilding
                              // for them would delete a row whose click is still queued.
                              bool shown = false;
                              for (auto* r : rows)
                                  shown = shown || r->data == child;
                              // Rebuilds only if the rows disagree with the message: a child was
                              // added that no row shows, or one was removed that a row still
                              // shows. Trees compare by identity here, so two connections with
                              // equal properties still count as different.
                              if (shown != wasAdded)
                                  rebuild();
                          });
}

void OutputEditor::rebuild()
{
    // Detached in one pass first: each row leaving its parent on its own would search the
    // child list, which makes a long list quadratic.
    removeAllChildren();
    rows.clear();
    // Creating the missing child goes through the undo manager too, so merely showing an output
    // without one changes the tree.
    auto connections = slot.getOrCreateChildWithName (ids::Connections, undoManagerOf (node.get()));
    int y = 0;

    // The network finds a node by id in a list; one map for all rows keeps a long list linear.
    std::map<juce::String, NodeBase*> nodesById;
    // Without a network or a current holder the map stays empty, and each row gets a null target.
    // If two nodes shared an id, emplace would keep the first.
    if (auto* network = node != nullptr ? node->getRootNetwork() : nullptr)
        if (auto* holder = network->getCurrentNodeHolder())
            for (auto* n : holder->getNodeList())
                nodesById.emplace (n->getId(), n);

    for (const auto& c : connections)
    {
        // A connection whose node is not in the current holder still gets its row, so it can be
        // deleted.
        const auto found = nodesById.find (c[ids::NodeId].toString());
        auto* target = found != nodesById.end() ? found->second : nullptr;
        auto* row = rows.add (new ConnectionEditor (node.get(), c, outputIndex, numOutputs, target));
        row->setTopLeftPosition (0, y);
        addAndMakeVisible (row);
        y += row->getHeight();
    }

    // The height is the sum of the rows, so three connections give 72 and none gives 0. The
    // surrounding viewport takes its scroll range from this size.
    setSize (400, y);
}

//==============================================================================
WrappedOutputEditor::WrappedOutputEditor (NodeBase* owner, const juce::ValueTree& switchTarget)
{
    // The output's number comes from its position among its siblings, so the tree has to be inside
    // its list when this is built. The first child becomes "Output 1".
    auto parent = switchTarget.getParent();
    outputIndex = parent.indexOf (switchTarget);
    setName ("Output " + juce::String (outputIndex + 1));

    editor = new OutputEditor (owner, switchTarget, outputIndex, parent.getNumChildren());
    // Passing true hands ownership to the viewport, so the raw editor pointer is valid as long as
    // the viewport keeps this component.
    viewport.setViewedComponent (editor, true);
    addAndMakeVisible (viewport);
    // The editor's constructor has already built its rows, so they can be counted here. Later
    // changes do not update the flag or this component's height.
    hasConnections = ! editor->rows.isEmpty();
    // Leaves 16 pixels beside the 400 wide rows. 20 rows need 480 and fit, while 21 need 504 and
    // scroll within 500.
    setSize (416, juce::jmin (editor->getHeight(), 500));
}

void WrappedOutputEditor::resized()
{
    viewport.setBounds (getLocalBounds());
}

//==============================================================================
dynamic_list_editor::DragComponent::DragComponent (dynamic_list* l, int index)
    : list (l), sourceNode (l != nullptr ? l->getParentNode() : nullptr), outputIndex (index)
{
    // Default label, counted from 1. The list editor's timerCallback replaces it where a text
    // function was set for this index.
    textFunction = [] (int i) { return juce::String (i + 1); };
    icon = Factory().createPath ("drag");
    setMouseCursor (ModulationSourceBaseComponent::createMouseCursor());
    // paint() reads the hover and button state, so the handle must be redrawn when either changes.
    setRepaintsOnMouseActivity (true);
}

NodeBase* dynamic_list_editor::DragComponent::getNode() const
{
    return sourceNode.get();
}

int dynamic_list_editor::DragComponent::getNumOutputs() const
{
    // Reports 0 once the list is gone, which makes paint() use its grey colour.
    return list != nullptr ? list->getNumSlots() : 0;
}

bool dynamic_list_editor::DragComponent::isConnectedTo (const Parameter* p) const
{
    if (p == nullptr)
        return false;

    // An invalid tree has no children, so a missing list or slot simply means not connected.
    for (const auto& c : getConnectionsTree())
        if (p->matchesConnection (c))
            return true;

    return false;
}

juce::ValueTree dynamic_list_editor::DragComponent::getConnectionsTree() const
{
    auto* slot = list != nullptr ? list->getSlot (outputIndex) : nullptr;
    return slot != nullptr ? slot->getSwitchTargetTree().getChildWithName (ids::Connections) : juce::ValueTree();
}

juce::var dynamic_list_editor::DragComponent::createDragDescription() const
{
    // A void description says there is no source to drag from once the node is gone.
    if (sourceNode == nullptr)
        return {};

    // The returned var takes shared ownership of the object, so it needs no delete. "ParameterId"
    // holds the output's index as a number, and "SwitchTarget" tells readers to look it up by
    // index and not by name.
    auto* d = new juce::DynamicObject();
    d->setProperty (ids::ID, sourceNode->getId());
    d->setProperty (ids::ParameterId, outputIndex);
    d->setProperty (ids::SwitchTarget, true);
    return juce::var (d);
}

void dynamic_list_editor::DragComponent::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Above a width of 40 the icon sits 10 from the left, otherwise it is centred. A 128 x 32
    // handle gets its icon at (10, 6) and its text from x = 35 with a width of 93.
    const float x = getWidth() > 40 ? 10.0f : (w - 20.0f) * 0.5f;
    iconArea = { x, (h - 20.0f) * 0.5f, 20.0f, 20.0f };
    quor::PathFactory::fitPathInto (icon, iconArea);

    if (h > w)
        textArea = { 0.0f, iconArea.getBottom(), w, h - iconArea.getBottom() };
    else
        textArea = { iconArea.getRight() + 5.0f, 0.0f, w - iconArea.getRight() - 5.0f, h };

    // Stores the icon's centre relative to the middle of the handle horizontally and to 3 pixels
    // below its bottom edge vertically. For 128 x 32 the centre (20, 16) becomes (-44, -19). Both
    // values depend on the size, so they are set again on each resize.
    getProperties().set ("circleOffsetX", iconArea.getX() + 10.0f - w / 2.0f);
    getProperties().set ("circleOffsetY", iconArea.getY() + 10.0f - h - 3.0f);
}

void dynamic_list_editor::DragComponent::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (ModulationSourceBaseComponent::baseColour).withAlpha ((juce::uint8) 26));
    g.fillRoundedRectangle (b, juce::jmin (b.getWidth(), b.getHeight()) * 0.5f);

    // 0.5 at rest and 0.6 under the mouse, plus 0.2 while pressed, so at most 0.8.
    float alpha = isMouseOver() ? 0.6f : 0.5f;
    if (isMouseButtonDown())
        alpha += 0.2f;

    const int n = getNumOutputs();
    // getOutputColour would return a transparent colour for 0 outputs, so grey keeps the handle
    // visible.
    g.setColour (n == 0 ? juce::Colour (0xFF888888).withAlpha (alpha) : getOutputColour (outputIndex, n, alpha));
    g.fillPath (icon);

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (quor::FrameworkFonts::getLatoBold (14.0f));
    // Uses the same height and width test as resized(), so the text is aligned for the area chosen
    // there.
    g.drawText (getOutputName(), textArea, getHeight() > getWidth() ? juce::Justification::centredTop : juce::Justification::centredLeft, true);
}

void dynamic_list_editor::DragComponent::mouseDown (const juce::MouseEvent&)
{
    repaintGraph (*this);
}

void dynamic_list_editor::DragComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Once a drag runs, further mouse moves must not start another. mouseUp() clears the flag for
    // the next gesture.
    if (dragging || ! e.mods.isLeftButtonDown())
        return;

    if (ModulationSourceBaseComponent::startDrag (*this, createDragDescription(), dragging))
        repaintGraph (*this);
}

void dynamic_list_editor::DragComponent::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    repaint();

    if (e.mods.isPopupMenu() && list != nullptr)
        if (auto* slot = list->getSlot (outputIndex))
            showInGraphPopup (*this, std::make_unique<WrappedOutputEditor> (sourceNode.get(), slot->getSwitchTargetTree()));
}

//==============================================================================
dynamic_list_editor::MultiConnectionEditor::MultiConnectionEditor (dynamic_list* list)
{
    setName ("Edit Connections");
    int x = 0, h = 0;

    if (list != nullptr)
        for (const auto& t : list->getOutputsTree())
        {
            // An editor is built even for an output that is then skipped, because only the built
            // editor knows whether it has connections. The unique_ptr deletes the skipped ones.
            auto e = std::make_unique<WrappedOutputEditor> (list->getParentNode(), t);
            if (! e->hasConnections)
                continue;

            e->setTopLeftPosition (x, 0);
            // Advances by the width that WrappedOutputEditor gives itself, so two connected
            // outputs take 832. The two numbers must change together.
            x += 416;
            h = juce::jmax (h, e->getHeight());
            addAndMakeVisible (*e);
            editors.add (e.release());
        }

    setSize (x, juce::jmin (h, 500));
}

//==============================================================================
dynamic_list_editor::dynamic_list_editor (dynamic_list* list, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<dynamic_list> (list, updater)
{
    addButton.setTooltip ("Add a connection output");
    deleteButton.setTooltip ("Remove the last connection output");
    editButton.setTooltip ("Edit connections");

    for (auto* b : { &addButton, &deleteButton, &editButton })
        addAndMakeVisible (b);

    setSize (256, 74);
    // Creates the handles at once, without waiting for the first timer call.
    timerCallback();

    if (list != nullptr)
        outputsListener.setCallback (list->getOutputsTree(), quor::valuetree::AsyncMode::Coallescated,
                                     [this] (juce::ValueTree, bool) { timerCallback(); });
}

dynamic_list_editor::~dynamic_list_editor() = default;

juce::Component* dynamic_list_editor::createExtraComponent (void* list, quor::PooledUIUpdater* updater)
{
    // The pointer must really be a dynamic_list, since the cast cannot check it.
    return new dynamic_list_editor (static_cast<dynamic_list*> (list), updater);
}

void dynamic_list_editor::setTextFunction (int index, std::function<juce::String (int)> f)
{
    if (index < 0)
        return;

    // Gaps are filled with empty functions, which timerCallback() skips: setting index 2 first
    // gives a vector of 3 with two empty entries. The new text reaches its handle on the next
    // timerCallback().
    if ((int) textFunctions.size() <= index)
        textFunctions.resize ((size_t) index + 1);

    textFunctions[(size_t) index] = std::move (f);
}

void dynamic_list_editor::timerCallback()
{
    auto* list = getObject();
    const int n = list != nullptr ? list->getNumSlots() : 0;

    // Handles are recreated only when the count differs, so the regular calls leave a handle alone
    // while it is being dragged.
    if (dragComponents.size() != n)
    {
        dragComponents.clear();

        for (int i = 0; i < n; ++i)
            addAndMakeVisible (dragComponents.add (new DragComponent (list, i)));

        // The editor's own size has not changed, so JUCE would not lay out the new handles by
        // itself.
        resized();
    }

    // Runs on each call, so a function set after the handles were made is picked up too. Either
    // list may be the longer one.
    for (int i = 0; i < juce::jmin ((int) textFunctions.size(), dragComponents.size()); ++i)
        if (textFunctions[(size_t) i])
            dragComponents[i]->textFunction = textFunctions[(size_t) i];
}

void dynamic_list_editor::buttonClicked (juce::Button* b)
{
    auto* list = getObject();
    auto* n = list != nullptr ? list->getParentNode() : nullptr;

    if (n == nullptr)
        return;

    const int count = list->getNumSlots();

    // Only the node property is written here. The handles change when the list's output tree does,
    // through outputsListener or the timer.
    if (b == &addButton)
        n->setNodePropertyValue ("NumParameters", juce::jmin (count + 1, maxOutputsFromEditor));
    else if (b == &deleteButton)
        n->setNodePropertyValue ("NumParameters", juce::jmax (count - 1, 0));
    else if (b == &editButton)
        showInGraphPopup (*this, std::make_unique<MultiConnectionEditor> (list));
}

void dynamic_list_editor::resized()
{
    auto b = getLocalBounds();
    b.removeFromTop (5);

    // At 256 x 74 the buttons and gaps take 5 + 22 + 5 + 10, which leaves 32 for the handles. Each
    // button is 18 x 18 inside its 22 wide cell.
    if (showButtons)
    {
        auto row = b.removeFromTop (22);
        for (auto* button : { &addButton, &deleteButton, &editButton })
            button->setBounds (row.removeFromLeft (22).reduced (2));
        b.removeFromTop (5);
        b.removeFromBottom (10);
    }

    // showButtons is a plain field, so a change to it shows only after the next resized().
    for (auto* button : { &addButton, &deleteButton, &editButton })
        button->setVisible (showButtons);

    const int n = dragComponents.size();
    // Also protects the division below from a count of 0.
    if (n == 0)
        return;

    // Whole pixels only: three handles in 256 get 85 each and one pixel stays free at the right.
    const int w = b.getWidth() / n;
    for (auto* d : dragComponents)
        d->setBounds (b.removeFromLeft (w));
}

//==============================================================================
bool showInGraphPopup (juce::Component& anchor, std::unique_ptr<juce::Component> content)
{
    auto* vp = anchor.findParentComponentOfClass<quor::ZoomableViewport>();
    if (vp == nullptr)
        return false;

    // Ownership is released only once a viewport has been found. On the early return above, the
    // unique_ptr deletes the content. The anchor's bounds are converted to the viewport's
    // coordinates.
    vp->setCurrentModalWindow (content.release(), vp->getLocalArea (&anchor, anchor.getLocalBounds()));
    return true;
}

void registerParameterListEditors()
{
    static std::once_flag once;

    // Repeated calls register nothing more, and an editor already present for a path is kept.
    std::call_once (once, [] {
        using XY = control::xy<dynamic_list>;
        using Fader = control::xfader<dynamic_list, faders::dynamic>;

        if (! NodeEditorRegistry::hasExtraEditor ("control.xy"))
            NodeEditorRegistry::registerExtraEditor ("control.xy", [] (void* o, quor::PooledUIUpdater* u) -> juce::Component* {
                // The pointer is the node object, not its list, so it must be cast to the exact
                // node type before the list is taken from it. A null object gives an editor
                // without handles.
                return new dynamic_list_editor (o != nullptr ? &static_cast<XY*> (o)->getParameter() : nullptr, u);
            });

        if (! NodeEditorRegistry::hasExtraEditor ("control.xfader"))
            NodeEditorRegistry::registerExtraEditor ("control.xfader", [] (void* o, quor::PooledUIUpdater* u) -> juce::Component* {
                return new dynamic_list_editor (o != nullptr ? &static_cast<Fader*> (o)->getParameter() : nullptr, u);
            });
    });
}

} // namespace nodeflow::parameter::ui
