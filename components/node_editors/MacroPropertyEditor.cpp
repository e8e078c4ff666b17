#include "MacroPropertyEditor.h"

#include "components/floating_tiles/ZoomableViewport.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/NodeComponent.h"
#include "nodeflow/network/containers/NodeContainer.h"
#include "nodeflow/network/core/DspNetwork.h"
#include "nodeflow/network/core/NetworkIds.h"
#include "nodeflow/network/nodes/ModulationSourceNode.h"

namespace nodeflow
{
namespace
{
namespace ids = PropertyIds;

constexpr int macroBase = 9000;
constexpr int modulationBase = 12000;
constexpr int rowHeight = 34;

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
MacroPropertyEditor::ConnectionEditor::ConnectionEditor (NodeBase* n, const juce::ValueTree& connectionTree, bool incoming)
    : node (n), data (connectionTree), isIncoming (incoming)
{
    deleteButton.setTooltip ("Delete connection");
    gotoButton.setTooltip ("Show target");
    for (auto* b : { &deleteButton, &gotoButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    text.setText (data[ids::NodeId].toString() + "." + data[ids::ParameterId].toString(), juce::dontSendNotification);
    addAndMakeVisible (text);
    gotoButton.setVisible (getTargetNode() != nullptr);
}

MacroPropertyEditor::ConnectionEditor::~ConnectionEditor() = default;

NodeBase* MacroPropertyEditor::ConnectionEditor::getTargetNode() const
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    if (network == nullptr)
        return nullptr;

    if (isIncoming)
    {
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
}

void MacroPropertyEditor::ConnectionEditor::resized()
{
    auto b = getLocalBounds().reduced (2);
    deleteButton.setBounds (b.removeFromRight (b.getHeight() * 2));
    gotoButton.setBounds (b.removeFromRight (b.getHeight() * 2));
    text.setBounds (b);
}

//==============================================================================
MacroPropertyEditor::MacroPropertyEditor (NodeBase* n, const juce::ValueTree& tree)
    : node (n), parameterTree (tree)
{
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    const bool isContainer = dynamic_cast<NodeContainer*> (n) != nullptr;
    const bool isModulation = dynamic_cast<ModulationSourceNode*> (n) != nullptr && ! tree.hasType (ids::Parameter);

    if (isModulation)
    {
        for (const auto& c : n->getValueTree().getChildWithName (ids::ModulationTargets))
            connections.add (new ConnectionEditor (n, c, false));
    }
    else if (isContainer)
    {
        for (const auto& c : tree.getChildWithName (ids::Connections))
            connections.add (new ConnectionEditor (n, c, false));
    }
    else if (auto* p = findParameter (n, tree))
    {
        targetParameter = p;

        if (! (bool) tree[ids::Automated])
        {
            addButton = std::make_unique<juce::TextButton> ("Add connection");
            addButton->addListener (this);
            addAndMakeVisible (*addButton);
        }
        else if (network != nullptr)
        {
            // The incoming connection is kept by its source: find the tree that names this.
            const auto nodeId = n->getId();
            const auto parameterId = tree[ids::ID].toString();
            std::function<void (const juce::ValueTree&)> search = [&] (const juce::ValueTree& t) {
                if (t.hasType (ids::Connection) && t[ids::NodeId].toString() == nodeId && t[ids::ParameterId].toString() == parameterId)
                    connections.add (new ConnectionEditor (n, t, true));
                for (const auto& c : t)
                    search (c);
            };
            search (network->getValueTree());
        }
    }

    for (auto* c : connections)
        addAndMakeVisible (c);

    showMenu = [] (juce::PopupMenu& m, std::function<void (int)> done) { m.showMenuAsync (juce::PopupMenu::Options(), std::move (done)); };
    setSize (400, (addButton != nullptr ? 32 : 0) + juce::jmax (10, connections.size() * rowHeight));
}

MacroPropertyEditor::~MacroPropertyEditor() = default;

juce::Array<MacroPropertyEditor::MenuRecord> MacroPropertyEditor::collectSources (NodeBase* n)
{
    juce::Array<MenuRecord> macros, modulations;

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

    const auto records = collectSources (node.get());
    juce::Array<MenuRecord> macros, modulations;
    for (const auto& r : records)
        (r.isModulation ? modulations : macros).add (r);

    auto* d = new juce::DynamicObject();
    juce::var description (d);

    if (result >= modulationBase)
    {
        const int i = result - modulationBase;
        if (! juce::isPositiveAndBelow (i, modulations.size()))
            return false;
        d->setProperty (ids::Automated, true);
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
    static quor::PopupLookAndFeel plaf;
    m.setLookAndFeel (&plaf);
    juce::Component::SafePointer<MacroPropertyEditor> safe (this);
    showMenu (m, [safe] (int result) {
        if (safe != nullptr)
            safe->handleConnectionMenuResult (result);
    });
}

void MacroPropertyEditor::resized()
{
    auto b = getLocalBounds();
    if (addButton != nullptr)
        addButton->setBounds (b.removeFromTop (32).reduced (4));

    for (auto* c : connections)
        c->setBounds (b.removeFromTop (rowHeight));
}

//==============================================================================
void deleteConnectionLater (const juce::ValueTree& connection, juce::UndoManager* um)
{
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

    juce::Component::SafePointer<quor::ZoomableViewport> vp (inViewport.findParentComponentOfClass<quor::ZoomableViewport>());
    juce::WeakReference<NodeBase> node (target);

    juce::MessageManager::callAsync ([vp, node] {
        if (vp == nullptr || node == nullptr)
            return;

        auto* network = node->getRootNetwork();
        auto* um = network != nullptr ? network->getUndoManager() : nullptr;
        juce::ValueTree locked;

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

        if (! tree.isValid() && shownRoot != nullptr && ! node->getValueTree().isAChildOf (shownRoot->getValueTree()))
        {
            tree = node->getValueTree();
            if (tree.getParent().hasType (ids::Nodes))
                tree = tree.getParent().getParent();
        }

        if (tree.isValid())
            if (auto* newRoot = network->getNodeForTree (tree))
                g->setCurrentRootNode (newRoot, false, false);

        if (auto* box = g->findNodeComponent (node.get()))
            box->grabKeyboardFocus();

        network->deselectAll();
        network->addToSelection (node.get(), 0);
    });
}

} // namespace nodeflow
