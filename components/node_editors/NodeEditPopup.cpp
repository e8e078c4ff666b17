/*
 * Builds a popup that stacks a node's property editor above its network's and offers export, wrap
 * and surround menus by button or key. A click posts the building of the menu, and the chosen id
 * goes to handleResult, which runs the action through the node component or the graph and then
 * clears the viewport's modal window. createMenu also decides, at construction, which buttons
 * appear. editNodeProperties opens the popup for the first selected node, or else an editor for
 * the network alone.
 */
#include "NodeEditPopup.h"

#include "components/floating_tiles/ZoomableViewport.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{
namespace
{
namespace ids = PropertyIds;

NodeBase* nodeOf (NodeComponent* c) { return c != nullptr ? c->getNode() : nullptr; }

// Falls back to a fresh "Empty" tree, so the property editor is given a valid tree even when there
// is no node.
juce::ValueTree treeOf (NodeComponent* c)
{
    auto* n = nodeOf (c);
    return n != nullptr ? n->getValueTree() : juce::ValueTree ("Empty");
}

NodeBase* rootOf (NodeComponent* c)
{
    auto* n = nodeOf (c);
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    return network != nullptr ? network->getRootNode() : nullptr;
}

juce::ValueTree networkTreeOf (NodeComponent* c)
{
    auto* n = nodeOf (c);
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    return network != nullptr ? network->getValueTree() : juce::ValueTree ("Empty");
}

const juce::Array<juce::Identifier> hiddenIds { ids::ID, ids::FactoryPath };
} // namespace

NodeEditPopup::NodeEditPopup (NodeComponent* nc)
    : nodeComponent (nc),
      nodeEditor (nodeOf (nc), false, treeOf (nc), hiddenIds, true),
      networkEditor (rootOf (nc), false, networkTreeOf (nc), hiddenIds, false),
      exportButton ("export", this, factory),
      wrapButton ("wrap", this, factory),
      surroundButton ("surround", this, factory)
{
    for (auto* b : { &wrapButton, &surroundButton, &exportButton })
        addChildComponent (b);

    // Visibility is settled once, from the menus as they are now. For the root node the wrap and
    // surround menus are empty, so only the export button can appear.
    exportButton.setVisible (createMenu (Export).getNumItems() > 0);
    wrapButton.setVisible (createMenu (Wrap).getNumItems() > 0);
    surroundButton.setVisible (createMenu (Surround).getNumItems() > 0);

    addAndMakeVisible (nodeEditor);
    addAndMakeVisible (networkEditor);
    setWantsKeyboardFocus (true);

    // Held in a function object so the way a menu is shown can be replaced. This default returns
    // at once and delivers the result later, 0 when the menu is dismissed.
    showMenu = [] (juce::PopupMenu& m, juce::Button& b, std::function<void (int)> done) {
        m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&b), std::move (done));
    };

    // The sum mirrors the slices resized() cuts: editors 120 and 80 high give 50 + 120 + 28 + 80 =
    // 278. Both editors must have their height by now.
    setSize (400, 50 + nodeEditor.getHeight() + 28 + networkEditor.getHeight());
}

NodeEditPopup::~NodeEditPopup() = default;

juce::PopupMenu NodeEditPopup::createMenu (MenuKind kind) const
{
    juce::PopupMenu m;
    auto* n = nodeOf (nodeComponent.getComponent());
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr)
        return m;

    if (kind == Export)
    {
        // The exports with an action here (the node component runs them); the C++ class
        // exports and the screenshot have none in this build.
        m.addSectionHeader ("Export Node");
        m.addItem (3, "Export as Base64 snippet");
        m.addItem (4, "Export as template");
    }
    else if (kind == Wrap && n != network->getRootNode())
    {
        struct Item { int id; const char* text; };
        const auto paths = network->getAllNodePaths();
        juce::PopupMenu items;

        // Each id is both the menu result and the key for getWrapPath, so the two must stay in
        // step. An item whose container path the network does not list is dropped. The order here
        // is the order shown, which is why 18 stands before 17.
        for (const auto& item : { Item { 11, "Wrap into chain" }, Item { 12, "Wrap into split" }, Item { 13, "Wrap into multi" },
                                  Item { 14, "Wrap into frame" }, Item { 15, "Wrap into fix32" }, Item { 16, "Wrap into midichain" },
                                  Item { 18, "Wrap into clone" }, Item { 17, "Wrap into nomidi" }, Item { softBypassId, "Wrap into soft bypass" },
                                  Item { 20, "Wrap into oversample4" } })
            if (paths.contains (DspNetworkGraph::getWrapPath (item.id)))
                items.addItem (item.id, item.text);

        // The items are gathered in a separate menu first because a section header counts in
        // getNumItems(): a header alone would make the constructor show a button with nothing to
        // choose.
        if (items.getNumItems() > 0)
        {
            m.addSectionHeader ("Move into container");
            for (juce::PopupMenu::MenuItemIterator it (items); it.next();)
                m.addItem (it.getItem());
        }
    }

    else if (kind == Surround && n != network->getRootNode())
    {
        const auto paths = network->getAllNodePaths();
        juce::PopupMenu items;

        // Both nodes of the pair must be available; if either path is missing, the item is left
        // out.
        for (const auto& [id, text] : { std::pair<int, const char*> (21, "Surround with feedback"), std::pair<int, const char*> (22, "Surround with M/S") })
            if (const auto pair = DspNetworkGraph::getSurroundPaths (id); paths.contains (pair[0]) && paths.contains (pair[1]))
                items.addItem (id, text);

        if (items.getNumItems() > 0)
        {
            m.addSectionHeader ("Surround with Node pair");
            for (juce::PopupMenu::MenuItemIterator it (items); it.next();)
                m.addItem (it.getItem());
        }
    }

    return m;
}

// Returns whether the action was done. A dismissed menu (0) returns early and leaves the popup
// open, while any other result clears the modal window even if the action failed.
bool NodeEditPopup::handleResult (int menuId)
{
    if (menuId == 0 || nodeComponent == nullptr)
        return false;

    bool done = false;

    if (menuId == 3 || menuId == 4)
        done = nodeComponent->handlePopupMenuResult (menuId);
    else if (auto* g = nodeComponent->findParentComponentOfClass<DspNetworkGraph>())
    {
        if (auto* n = nodeOf (nodeComponent.getComponent()); n != nullptr && g->getNetwork() != nullptr)
        {
            // The graph's actions work on the selection, so it is first reduced to this node;
            // other selected nodes are not wrapped along with it.
            g->getNetwork()->deselectAll();
            g->getNetwork()->addToSelection (n, 0);
        }

        done = menuId == 21 || menuId == 22 ? DspNetworkGraph::surroundSelection (*g, menuId) : DspNetworkGraph::wrapSelection (*g, menuId);
    }

    // The viewport was given ownership of the popup in editNodeProperties, so no member is read
    // after this call; the result waits in a local.
    if (auto* vp = findParentComponentOfClass<quor::ZoomableViewport>())
        vp->setCurrentModalWindow (nullptr);

    return done;
}

void NodeEditPopup::buttonClicked (juce::Button* b)
{
    const auto kind = b == &exportButton ? Export : b == &wrapButton ? Wrap : Surround;
    juce::Component::SafePointer<NodeEditPopup> safe (this);

    // The popup may be gone before the posted call runs, hence the safe pointer. It covers the raw
    // button pointer too, since the buttons are members of the popup.
    juce::MessageManager::callAsync ([safe, kind, b] {
        if (safe == nullptr)
            return;

        auto m = safe->createMenu (kind);
        // Static because the menu is shown asynchronously and still needs its look and feel after
        // this lambda has returned.
        static quor::PopupLookAndFeel plaf;
        m.setLookAndFeel (&plaf);
        // Checked a second time, as the popup can also disappear while the menu is open.
        safe->showMenu (m, *b, [safe] (int result) {
            if (safe != nullptr)
                safe->handleResult (result);
        });
    });
}

bool NodeEditPopup::keyPressed (const juce::KeyPress& k)
{
    // Lower-cased so that the shortcuts also work with shift or caps lock. They trigger the
    // buttons and so take the same path as a mouse click.
    const auto c = juce::CharacterFunctions::toLowerCase (k.getTextCharacter());

    if (c == 'w') { wrapButton.triggerClick(); return true; }
    if (c == 's') { surroundButton.triggerClick(); return true; }
    if (c == 'e') { exportButton.triggerClick(); return true; }

    if (k.getKeyCode() == juce::KeyPress::tabKey && ! k.getModifiers().isAnyModifierKeyDown())
    {
        // Plain tab moves the focus into the node editor's first child and is consumed even if
        // there is none; tab with a modifier is passed on.
        if (auto* first = nodeEditor.getChildComponent (0))
            first->grabKeyboardFocus();
        return true;
    }

    return false;
}

void NodeEditPopup::paint (juce::Graphics& g)
{
    // The cast picks the 0..255 overload: 0xcc is 204 / 255 = 0.8.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("DSP Network Properties", titleArea, juce::Justification::centred);
}

void NodeEditPopup::resized()
{
    auto b = getLocalBounds();
    const int t = juce::jmin (b.getHeight(), 50);
    auto top = b.removeFromTop (t);
    const int third = top.getWidth() / 3;

    // At a width of 400 each slice is 133 wide with a 32 x 32 button in its centre. A hidden
    // button keeps its slice, so the others do not move.
    for (auto* btn : { &wrapButton, &surroundButton, &exportButton })
        btn->setBounds (top.removeFromLeft (third).withSizeKeepingCentre (32, 32));

    nodeEditor.setBounds (b.removeFromTop (juce::jmin (nodeEditor.getHeight(), b.getHeight())));
    titleArea = b.removeFromTop (juce::jmin (28, b.getHeight())).toFloat();
    // Takes whatever is left, so a popup that is too low cuts the network editor first.
    networkEditor.setBounds (b);
}

// The ids are the names the constructor gives the three buttons; any other id yields an empty
// path.
juce::Path NodeEditPopup::Factory::createPath (const juce::String& id)
{
    juce::Path p;

    if (id == "export")
    {
        // An arrow leaving a box.
        p.addRectangle (0.0f, 6.0f, 2.0f, 10.0f);
        p.addRectangle (0.0f, 14.0f, 14.0f, 2.0f);
        p.addRectangle (12.0f, 6.0f, 2.0f, 10.0f);
        p.addRectangle (6.0f, 2.0f, 2.0f, 9.0f);
        p.addTriangle (3.0f, 3.0f, 11.0f, 3.0f, 7.0f, -1.0f);
    }
    else if (id == "wrap")
    {
        // A box around a smaller one.
        p.addRectangle (0.0f, 0.0f, 16.0f, 2.0f);
        p.addRectangle (0.0f, 14.0f, 16.0f, 2.0f);
        p.addRectangle (0.0f, 0.0f, 2.0f, 16.0f);
        p.addRectangle (14.0f, 0.0f, 2.0f, 16.0f);
        p.addRectangle (5.0f, 5.0f, 6.0f, 6.0f);
    }
    else if (id == "surround")
    {
        // Two brackets around a dot.
        p.addRectangle (0.0f, 0.0f, 2.0f, 16.0f);
        p.addRectangle (0.0f, 0.0f, 4.0f, 2.0f);
        p.addRectangle (0.0f, 14.0f, 4.0f, 2.0f);
        p.addRectangle (14.0f, 0.0f, 2.0f, 16.0f);
        p.addRectangle (12.0f, 0.0f, 4.0f, 2.0f);
        p.addRectangle (12.0f, 14.0f, 4.0f, 2.0f);
        p.addEllipse (5.0f, 5.0f, 6.0f, 6.0f);
    }

    return p;
}

//==============================================================================
bool editNodeProperties (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();
    auto* vp = g.findParentComponentOfClass<quor::ZoomableViewport>();

    if (network == nullptr || vp == nullptr)
        return false;

    auto& selection = network->getSelection();
    NodeBase* first = selection.getNumSelected() > 0 ? selection.getSelectedItem (0).get() : nullptr;

    if (first != nullptr)
    {
        // A selected node that has no component in this graph falls through to the network's
        // properties below.
        if (auto* box = g.findNodeComponent (first))
        {
            auto popup = std::make_unique<NodeEditPopup> (box);
            // The viewport takes over the popup. The box's bounds are converted to the viewport's
            // coordinates, as the two components have different origins.
            vp->setCurrentModalWindow (popup.release(), vp->getLocalArea (box, box->getLocalBounds()));
            return true;
        }
    }

    // Without a selected node: the network's own properties (the result says no node was
    // edited).
    auto editor = std::make_unique<PropertyEditor> (network->getRootNode(), false, network->getValueTree(), hiddenIds, false);
    editor->setName ("Edit Network Properties");
    vp->setCurrentModalWindow (editor.release(), vp->getLocalArea (&g, g.getLocalBounds()));
    return false;
}

} // namespace nodeflow
