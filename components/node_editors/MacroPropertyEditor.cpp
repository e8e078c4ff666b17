/*
 * Edits the connections of one parameter, or those stored in a node's own target list, below a
 * general property editor. The constructor picks the mode and gathers the connection trees;
 * rebuildRows() turns those passing the search text into rows. The add button opens a menu whose
 * ids index into collectSources(), which is run again when the answer arrives. Row clicks that
 * delete, convert or jump are posted to the message loop and run after the click has returned. The
 * two free functions at the end do the deleting and the jumping.
 */
#include "MacroPropertyEditor.h"

#include "components/floating_tiles/ZoomableViewport.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/NodeComponent.h"
#include "node_network/containers/NodeContainer.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/ModulationSourceNode.h"
#include "node_network/routing/LocalCable.h"

namespace nodeflow
{
namespace
{
namespace ids = PropertyIds;

// Menu ids: 9000 + i is the i-th macro parameter and 12000 + i the i-th modulation source, so the
// two ranges stay apart for up to 3000 macros. A dismissed menu answers 0, below both.
constexpr int macroBase = 9000;
constexpr int modulationBase = 12000;

// Matches by tree identity, which ValueTree's == compares, not by name or content; null when the
// node is null or none of its parameters has this tree.
Parameter* findParameter (NodeBase* node, const juce::ValueTree& tree)
{
    if (node == nullptr)
        return nullptr;

    for (int i = 0; i < node->getNumParameters(); ++i)
        if (auto* p = node->getParameterFromIndex (i); p != nullptr && p->getTreeWithValue() == tree)
            return p;

    return nullptr;
}
} // namespace

//==============================================================================
juce::String MacroPropertyEditor::getRowText (const juce::ValueTree& connection, bool fromSource)
{
    if (fromSource)
    {
        // Two levels up from the connection is the parameter holding its list, and two further up
        // the node holding the parameter. An invalid parent just yields empty strings.
        auto parameter = connection.getParent().getParent();
        auto sourceNode = parameter.getParent().getParent();
        return sourceNode[ids::ID].toString() + "." + parameter[ids::ID].toString();
    }

    return connection[ids::NodeId].toString() + "." + connection[ids::ParameterId].toString();
}

MacroPropertyEditor::ConnectionEditor::ConnectionEditor (NodeBase* n, const juce::ValueTree& connectionTree, bool incoming)
    : node (n), data (connectionTree), isIncoming (incoming)
{
    deleteButton.setTooltip ("Delete connection");
    gotoButton.setTooltip ("Show target");
    localButton.setTooltip ("Replace connection with local cable node");

    for (auto* b : { &deleteButton, &gotoButton, &localButton })
        addAndMakeVisible (b);

    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    // NodeId names the receiving node for incoming rows too, so the colour and the local-cable
    // check follow the receiver, while the goto button of an incoming row leads to the source.
    if (auto* target = network != nullptr ? network->getNodeWithId (data[ids::NodeId].toString()) : nullptr)
    {
        localButton.setVisible (! target->getPathWithNamespaceSeparator().contains ("local_cable"));
        colour = NodeBase::parseNodeColour (target->getValueTree()[ids::NodeColour]);
    }

    gotoButton.setVisible (getTargetNode() != nullptr);
    setSize (400, 24);
}

MacroPropertyEditor::ConnectionEditor::~ConnectionEditor() = default;

NodeBase* MacroPropertyEditor::ConnectionEditor::getTargetNode() const
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    if (network == nullptr)
        return nullptr;

    if (isIncoming)
    {
        // An incoming connection is stored in its source's tree, so the nearest Node above it is
        // the source.
        for (auto t = data.getParent(); t.isValid(); t = t.getParent())
            if (t.hasType (ids::Node))
                return network->getNodeForTree (t);

        return nullptr;
    }

    return network->getNodeWithId (data[ids::NodeId].toString());
}

void MacroPropertyEditor::ConnectionEditor::buttonClicked (juce::Button* b)
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (b == &deleteButton)
        deleteConnectionLater (data, network != nullptr ? network->getUndoManager() : nullptr);
    else if (b == &gotoButton)
        showConnectionTarget (*this, getTargetNode());
    else if (b == &localButton && network != nullptr)
    {
        // Posted so the click finishes before the tree changes. The row may be gone by then, so
        // nothing refers to it: the node is held weakly and the tree is a counted handle to the
        // same data.
        juce::WeakReference<NodeBase> weakNode (node);
        auto tree = data;
        juce::MessageManager::callAsync ([weakNode, tree] {
            if (weakNode != nullptr)
                routing::local_cable_base::convertConnectionToLocalCable (weakNode->getRootNetwork(), tree);
        });
    }
}

void MacroPropertyEditor::ConnectionEditor::resized()
{
    const int w = getWidth();
    const int s = juce::jmin (w, 24);
    const int t = juce::jmin (getHeight(), 24);
    deleteButton.setBounds (w - s + 2, 2, juce::jmax (s - 4, 0), juce::jmax (t - 4, 0));

    auto side = juce::jmin (w - s, t) - 4;
    if (side < 1)
        side = 0;

    gotoButton.setBounds (2, 2, side, side);
    localButton.setBounds (gotoButton.getRight() + 2, 2, side, side);
}

void MacroPropertyEditor::ConnectionEditor::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
    g.fillRoundedRectangle (b, 3.0f);

    const auto text = getText();
    const juce::Font f (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
    g.setFont (f);

    const float h = (float) juce::jmin (getHeight(), 24);

    if (colour.getAlpha() != 0)
    {
        const float textW = (float) f.getStringWidth (text) + 15.0f;
        const float boxX = (b.getWidth() - textW) * 0.5f;
        // The bars fill the room between the buttons and the centred text. At width 400 with a
        // textW of 200 and the local and delete buttons 20 wide, the left bar runs from 43 to 100
        // and the right one from 300 to 377; text too long for a bar leaves it out.
        const float leftStart = 3.0f + juce::jmin (boxX, 20.0f) + (localButton.isVisible() ? (float) localButton.getWidth() : 0.0f);
        const float rightEnd = b.getWidth() - 3.0f - (float) deleteButton.getWidth();

        g.setColour (colour);
        if (boxX > leftStart)
            g.fillRoundedRectangle (leftStart, 4.0f, boxX - leftStart, h - 8.0f, 3.0f);
        if (rightEnd > boxX + textW)
            g.fillRoundedRectangle (boxX + textW, 4.0f, rightEnd - (boxX + textW), h - 8.0f, 3.0f);
    }

    g.setColour (juce::Colours::white);
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, b.getWidth(), h), juce::Justification::centred, true);
}

//==============================================================================
MacroPropertyEditor::Content::Content (MacroPropertyEditor& p)
    : parent (p)
{
    addAndMakeVisible (searchField);
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF90FFB1));
    searchField.setFont (juce::Font (13.0f));
    searchField.addListener (&parent);

    ConnectionIcons icons;
    searchIcon = icons.createPath ("search");
    searchIcon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    // Fixed place in the 24 pixel strip that resized() leaves free to the left of the search
    // field, centred on the field's height from 40 to 64.
    quor::PathFactory::fitPathInto (searchIcon, { 4.0f, 44.0f, 16.0f, 16.0f });
}

void MacroPropertyEditor::Content::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (15.0f));
    g.drawText ("Connections", juce::Rectangle<int> (16, 5, getWidth() - 16, juce::jmin (getHeight() - 5, 30)),
                juce::Justification::centred, true);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillPath (searchIcon);
}

void MacroPropertyEditor::Content::resized()
{
    const int w = getWidth(), h = getHeight();
    const int left = juce::jmin (w, 24);
    searchField.setBounds (left, juce::jmin (h, 40), w - left, juce::jmax (juce::jmin (h - 40, 24), 0));
}

//==============================================================================
MacroPropertyEditor::MacroPropertyEditor (NodeBase* n, const juce::ValueTree& tree, const juce::Identifier& childType)
    : node (n), parameterTree (tree)
{
    // In list mode the rows are the connections stored below this tree; otherwise they are the
    // ones arriving at a single parameter, which are stored in the trees of their sources.
    listMode = dynamic_cast<NodeContainer*> (n) != nullptr || childType == ids::ModulationTargets;

    if (listMode)
    {
        listTree = tree.getChildWithName (childType);

        for (const auto& c : listTree)
            connectionTrees.add (c);

        listListener.setCallback (listTree, quor::valuetree::AsyncMode::Asynchronously,
                                  [this] (juce::ValueTree child, bool wasAdded) {
                                      // An added child does not join the list, so only a removal
                                      // of a listed one changes the rows (rebuilding on the first
                                      // add messages would delete a row whose click is queued).
                                      if (! wasAdded && connectionTrees.contains (child))
                                      {
                                          connectionTrees.removeAllInstancesOf (child);
                                          rebuildRows();
                                      }
                                  });
    }
    else if (auto* p = findParameter (n, tree))
    {
        targetParameter = p;

        // A macro can feed several parameters, so only its connections that match this one are
        // taken.
        for (auto* macro : p->getConnectedMacroParameters())
            for (const auto& c : macro->getTreeWithValue().getChildWithName (ids::Connections))
                if (p->matchesConnection (c))
                    connectionTrees.addIfNotAlreadyThere (c);
    }

    propertyEditor = std::make_unique<PropertyEditor> (n, false, tree, juce::Array<juce::Identifier>(), false);
    addAndMakeVisible (*propertyEditor);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    if (auto* p = targetParameter.get())
    {
        if ((bool) tree[ids::Automated])
        {
            auto source = p->getConnectionSourceTree (false);
            if (! source.isValid())
                source = p->getConnectionSourceTree (true);
            // A source that the macro scan above already found must not show twice.
            if (source.isValid())
                connectionTrees.addIfNotAlreadyThere (source);
        }
        else
        {
            addButton = std::make_unique<juce::TextButton> ("Add connection");
            addButton->setLookAndFeel (&buttonLookAndFeel);
            addButton->addListener (this);
            addAndMakeVisible (*addButton);
        }
    }

    showMenu = [] (juce::PopupMenu& m, std::function<void (int)> done) { m.showMenuAsync (juce::PopupMenu::Options(), std::move (done)); };

    const int numRows = connectionTrees.size();
    const int width = propertyEditor->getWidth() + viewport.getScrollBarThickness();
    // Without rows 10 pixels are added, with one row 210, and from six rows on the cap of 700
    // holds (6 * 110 + 100 = 760).
    const int height = propertyEditor->getHeight() + (numRows == 0 ? 10 : juce::jmin (110 * numRows + 100, 700)) + (addButton != nullptr ? 32 : 0);

    // Equal limits fix the width, leaving the height as the only size the constrainer lets vary.
    constrainer.setMinimumWidth (width);
    constrainer.setMaximumWidth (width);
    addChildComponent (resizer);
    setSize (width, height);
    rebuildRows();
}

MacroPropertyEditor::~MacroPropertyEditor()
{
    // The button must let go of buttonLookAndFeel before that is destroyed.
    if (addButton != nullptr)
        addButton->setLookAndFeel (nullptr);
}

void MacroPropertyEditor::rebuildRows()
{
    // Detached in one pass first (a row leaving on its own searches the child list).
    content.removeAllChildren();
    // The call above took the search field off as well, so it goes back before the rows.
    content.addAndMakeVisible (content.searchField);
    connections.clear();
    int y = rowStart;

    for (const auto& c : connectionTrees)
    {
        // A connection outside the parameter's own tree comes from a source, and the row is then
        // named after that source. In list mode there is no target parameter and rows name their
        // receiver.
        const bool fromSource = targetParameter != nullptr && ! c.isAChildOf (targetParameter->getTreeWithValue());

        if (searchText.isNotEmpty() && ! getRowText (c, fromSource).toLowerCase().contains (searchText))
            continue;

        auto* row = connections.add (new ConnectionEditor (node.get(), c, fromSource));
        row->setTopLeftPosition (0, y);
        content.addAndMakeVisible (row);
        y += row->getHeight() + rowGap;
    }

    content.setSize (propertyEditor->getWidth(), y);
    resized();
}

void MacroPropertyEditor::textEditorTextChanged (juce::TextEditor& e)
{
    searchText = e.getText().toLowerCase();
    rebuildRows();
}

juce::Array<MacroPropertyEditor::MenuRecord> MacroPropertyEditor::collectSources (NodeBase* n)
{
    juce::Array<MenuRecord> macros, modulations;

    // Walks outwards from the direct parent, so nearer containers come first within each kind.
    // Macros precede modulations in the result; createConnectionMenu() and
    // handleConnectionMenuResult() both number the records in this order.
    for (auto* c = n != nullptr ? n->getParentNode() : nullptr; c != nullptr; c = c->getParentNode())
    {
        auto* container = dynamic_cast<NodeContainer*> (c);
        if (container == nullptr)
            continue;

        for (auto* child : container->getChildNodeList())
            if (dynamic_cast<ModulationSourceNode*> (child) != nullptr)
                modulations.add ({ c->getId(), child->getId(), true });

        for (int i = 0; i < c->getNumParameters(); ++i)
            if (auto* p = c->getParameterFromIndex (i))
                macros.add ({ c->getId(), p->getId(), false });
    }

    macros.addArray (modulations);
    return macros;
}

juce::PopupMenu MacroPropertyEditor::createConnectionMenu() const
{
    juce::PopupMenu m;
    const auto records = collectSources (node.get());
    int macroIndex = 0, modulationIndex = 0;

    for (const auto& r : records)
        if (! r.isModulation)
        {
            // The header goes in with the first item, so a kind without records shows no header.
            if (macroIndex == 0)
                m.addSectionHeader ("Connect to Macro Parameter");
            m.addItem (macroBase + macroIndex++, r.containerId + "." + r.sourceId);
        }

    for (const auto& r : records)
        if (r.isModulation)
        {
            if (modulationIndex == 0)
                m.addSectionHeader ("Connect to Modulation");
            m.addItem (modulationBase + modulationIndex++, r.containerId + "." + r.sourceId);
        }

    return m;
}

bool MacroPropertyEditor::handleConnectionMenuResult (int result)
{
    if (targetParameter == nullptr || result < macroBase)
        return false;

    // Collected again, as the menu hands back only an id. The network may have changed while it
    // was open, so the index is checked against the fresh lists. Result 12001 stands for
    // modulations[1], the second one.
    const auto records = collectSources (node.get());
    juce::Array<MenuRecord> macros, modulations;
    for (const auto& r : records)
        (r.isModulation ? modulations : macros).add (r);

    auto* d = new juce::DynamicObject();
    // The var holds a counted reference to the object, so the early returns below release it.
    juce::var description (d);

    if (result >= modulationBase)
    {
        const int i = result - modulationBase;
        if (! juce::isPositiveAndBelow (i, modulations.size()))
            return false;
        d->setProperty (ids::Automated, true);
        // A modulation is described by its source node alone; a macro needs the container and the
        // parameter within it.
        d->setProperty (ids::ID, modulations[i].sourceId);
        d->setProperty (ids::ParameterId, "");
    }
    else
    {
        const int i = result - macroBase;
        if (! juce::isPositiveAndBelow (i, macros.size()))
            return false;
        d->setProperty (ids::Automated, false);
        d->setProperty (ids::ID, macros[i].containerId);
        d->setProperty (ids::ParameterId, macros[i].sourceId);
    }

    targetParameter->addConnectionFrom (description);
    return true;
}

void MacroPropertyEditor::buttonClicked (juce::Button* b)
{
    if (b != addButton.get() || targetParameter == nullptr)
        return;

    auto m = createConnectionMenu();
    // Static, because the menu runs asynchronously and its look-and-feel has to outlive this call.
    static quor::PopupLookAndFeel plaf;
    m.setLookAndFeel (&plaf);
    // The editor may be closed before the menu answers; the callback then does nothing.
    juce::Component::SafePointer<MacroPropertyEditor> safe (this);
    showMenu (m, [safe] (int result) {
        if (safe != nullptr)
            safe->handleConnectionMenuResult (result);
    });
}

void MacroPropertyEditor::resized()
{
    // Counts all connections, not the filtered rows, so a search without hits keeps the viewport
    // and with it the search field.
    viewport.setVisible (! connectionTrees.isEmpty());
    resizer.setVisible (connectionTrees.size() > 2);

    auto b = getLocalBounds();
    propertyEditor->setBounds (b.removeFromTop (propertyEditor->getHeight()).withWidth (propertyEditor->getWidth()));

    if (addButton != nullptr)
        addButton->setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 32)));

    viewport.setBounds (b);
    const int t = viewport.getScrollBarThickness();
    resizer.setBounds (getWidth() - t, getHeight() - t, t, t);
}

//==============================================================================
void deleteConnectionLater (const juce::ValueTree& connection, juce::UndoManager* um)
{
    // The captured tree keeps the connection's data alive until the message runs. A connection
    // that was removed in the meantime has no parent, so a second request does nothing.
    juce::MessageManager::callAsync ([connection, um] {
        auto parent = connection.getParent();
        if (parent.isValid())
            parent.removeChild (connection, um);
    });
}

void showConnectionTarget (juce::Component& inViewport, NodeBase* target)
{
    if (target == nullptr)
        return;

    // Both are weak, as the viewport or the node may go before the message runs.
    juce::Component::SafePointer<quor::ZoomableViewport> vp (inViewport.findParentComponentOfClass<quor::ZoomableViewport>());
    juce::WeakReference<NodeBase> node (target);

    juce::MessageManager::callAsync ([vp, node] {
        if (vp == nullptr || node == nullptr)
            return;

        auto* network = node->getRootNetwork();
        auto* um = network != nullptr ? network->getUndoManager() : nullptr;
        juce::ValueTree locked;

        // Unfolds the target and its ancestors up to and including the innermost locked one; nodes
        // above that stay as they are, since the locked node is the one made the shown root below.
        for (auto t = node->getValueTree(); t.isValid(); t = t.getParent())
        {
            if (! t.hasType (ids::Node))
                continue;

            t.setProperty (ids::Folded, false, um);
            if ((bool) t["Locked"])
            {
                locked = t;
                break;
            }
        }

        vp->setCurrentModalWindow (nullptr);

        auto* g = dynamic_cast<DspNetworkGraph*> (vp->getContentComponent());
        if (g == nullptr || network == nullptr)
            return;

        auto* shownRoot = g->getCurrentRootNode() != nullptr ? g->getCurrentRootNode() : network->getRootNode();
        auto tree = locked;

        // With no locked node, the root changes only when the target does not lie below the shown
        // one: then the container holding it is shown, or the target itself when it has no Nodes
        // parent.
        if (! tree.isValid() && shownRoot != nullptr && ! node->getValueTree().isAChildOf (shownRoot->getValueTree()))
        {
            tree = node->getValueTree();
            if (tree.getParent().hasType (ids::Nodes))
                tree = tree.getParent().getParent();
        }

        if (tree.isValid())
            if (auto* newRoot = network->getNodeForTree (tree))
                g->setCurrentRootNode (newRoot, false, false);

        // Looked up after the root change, because that decides which nodes the graph shows.
        if (auto* box = g->findNodeComponent (node.get()))
            box->grabKeyboardFocus();

        network->deselectAll();
        network->addToSelection (node.get(), 0);
    });
}

} // namespace nodeflow
