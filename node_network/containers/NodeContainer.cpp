/*
 * Mirrors the container's tree into node lists and keeps them fit for processing. A tree edit
 * reaches the listeners set up by initListeners, which rebuild the lists, set the parent links and
 * then prepare the container again. Script writes only edit the tree and leave the rest to that
 * path. Three parallel lists describe the children: one owns them, two serve the loops, and they
 * are swapped together under the network's write lock. The sizes kept by storeSpecs make a later
 * preparation possible without the caller's specs.
 */
#include "node_network/containers/NodeContainer.h"

#include "node_network/containers/MacroParameter.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace nodeflow
{

namespace container_detail
{
namespace ids = PropertyIds;

struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
};

/** The listed nodes by id, so that a container finds the nodes of its child trees
    without a search per child. */
class NodeIndex
{
public:
    explicit NodeIndex (const juce::ReferenceCountedArray<NodeBase>& list)
    {
        // An id may occur more than once, so each one maps to a list and find settles the match by
        // tree.
        for (auto* n : list)
            byId[n->getId()].push_back (n);
    }

    NodeBase* find (const juce::ValueTree& tree) const
    {
        const auto it = byId.find (tree[ids::ID].toString());

        // ValueTree's == asks whether both refer to the same underlying tree, not whether their
        // contents are equal, so a copy with the same ID does not match.
        if (it != byId.end())
            for (auto* n : it->second)
                if (n->getValueTree() == tree)
                    return n;

        return nullptr;
    }

private:
    std::unordered_map<juce::String, std::vector<NodeBase*>, StringHash> byId;
};
} // namespace container_detail

using namespace container_detail;

NodeContainer::NodeContainer (NodeBase& ownerNode) : owner (ownerNode) {}

NodeContainer::~NodeContainer()
{
    // Turns weak references to this container null before its members are destroyed.
    masterReference.clear();
}

void NodeContainer::clearChildren()
{
    // The two lists of plain entries go first: children holds the counted references, and clearing
    // it may delete the nodes they point to.
    processList.clear();
    callList.clear();
    children.clear();
}

juce::ValueTree NodeContainer::getNodeTree()
{
    return owner.getValueTree().getOrCreateChildWithName (ids::Nodes, owner.getUndoManager());
}

bool NodeContainer::isLocked() const
{
    static const juce::Identifier locked ("Locked");
    return (bool) owner.getValueTree().getProperty (locked, false);
}

juce::Array<NodeBase*> NodeContainer::getChildNodesRecursive() const
{
    juce::Array<NodeBase*> result;

    // With children A and D, where A contains B and C, the result is A, B, C, D.
    for (auto* c : processList)
    {
        result.add (c);

        if (auto* inner = dynamic_cast<const NodeContainer*> (c))
            result.addArray (inner->getChildNodesRecursive());
    }

    return result;
}

//==============================================================================
void NodeContainer::assign (int index, juce::var newValue)
{
    auto* network = owner.getRootNetwork();

    if (network == nullptr || ! owner.checkParentNetwork())
        return;

    if (auto* node = dynamic_cast<NodeBase*> (newValue.getObject()))
    {
        // setParent refuses a move into the node itself or below it (and one nesting too
        // deep) before anything is removed: the tree stays as it was.
        const auto r = node->setParent (juce::var (&owner), index);

        if (r.failed())
            owner.raiseScriptError (r.getErrorMessage());

        return;
    }

    auto nodeTree = getNodeTree();

    // Only the tree is edited here; the node listener then takes the child out of the lists. An
    // index outside the tree changes nothing.
    if (juce::isPositiveAndBelow (index, nodeTree.getNumChildren()))
        nodeTree.removeChild (index, owner.getUndoManager());
}

juce::var NodeContainer::getAssignedValue (int index) const
{
    if (juce::isPositiveAndBelow (index, processList.size()))
        return juce::var (processList.getUnchecked (index));

    return juce::var::undefined();
}

int NodeContainer::getCachedIndex (const juce::var& indexExpression) const
{
    // Scripts may pass any number: NaN, infinities and values beyond int give -1 (no element).
    const double v = quor::parser_text::toDouble (indexExpression);

    // The range is tested before the cast because converting a double that int cannot hold is
    // undefined. Fractions are cut toward zero: 2.9 gives 2 and -0.5 gives 0. A value such as -3
    // passes through as it is, and the users of the index reject it with isPositiveAndBelow.
    if (! std::isfinite (v) || v < (double) std::numeric_limits<int>::min() || v > (double) std::numeric_limits<int>::max())
        return -1;

    return (int) v;
}

//==============================================================================
void NodeContainer::initListeners (bool withParameterListener)
{
    using Mode = quor::valuetree::AsyncMode;
    auto nodeTree = getNodeTree();

    {
        // The existing children are reported at once: their nodes exist already, and the
        // list is built once afterwards.
        const juce::ScopedValueSetter<bool> initial (initialising, true);
        // While initialising is set, nodeAddedOrRemoved returns at once, so a container with 50
        // children builds its list once and not 50 times.
        nodeListener.setCallback (nodeTree, Mode::Synchronously,
                                  [this] (juce::ValueTree child, bool wasAdded) { nodeAddedOrRemoved (child, wasAdded); });
    }

    rebuildChildList();

    for (auto* c : processList)
        c->setParentNode (&owner);

    if (withParameterListener)
    {
        auto parameterTree = owner.getValueTree().getOrCreateChildWithName (ids::Parameters, owner.getUndoManager());
        parameterListener.setCallback (parameterTree, Mode::Synchronously,
                                       [this] (juce::ValueTree child, bool wasAdded) { parameterAddedOrRemoved (child, wasAdded); });
    }
}

void NodeContainer::nodeAddedOrRemoved (juce::ValueTree child, bool wasAdded)
{
    auto* network = owner.getRootNetwork();

    if (network == nullptr || initialising)
        return;

    NodeBase* node = nullptr;

    if (wasAdded)
    {
        // Children are made before their container; a tree whose node was dropped (an undo
        // after the node was deleted) gets a new one.
        node = network->getNodeForTree (child);

        if (node == nullptr)
            node = network->createFromValueTree (network->isPolyphonic(), child, true);

        if (node != nullptr && processList.contains (node))
            return; // already listed: nothing changes

        if (node != nullptr)
            node->setParentNode (&owner);
    }

    // On a removal node is still null here, and the child drops out because its tree is no longer
    // under "Nodes".
    rebuildChildList (node);

    if (! wasAdded)
    {
        node = network->getNodeForTree (child);

        // The parent link is cleared only if it still names this container; a node that already
        // has another parent keeps it.
        if (node != nullptr && node->getParentNode() == &owner)
            node->setParentNode (nullptr);
    }

    if (node != nullptr)
        refreshAfterChange (wasAdded ? node : nullptr);
}

void NodeContainer::refreshAfterChange (NodeBase* changedChild)
{
    auto* network = owner.getRootNetwork();

    // The stored rate is 0 until the first preparation, so earlier edits stop here. The refreshing
    // flag stops a nested call when the hook or the preparation below edits the structure again.
    if (network == nullptr || refreshing || storedSampleRate <= 0.0 || ! network->isPrepared())
        return;

    const juce::ScopedValueSetter<bool> guard (refreshing, true);
    // Runs before the channel count is read, so a layout changed by the hook already counts in the
    // specs.
    channelLayoutChanged (changedChild);

    PlaybackSpecs specs;
    specs.sampleRate = storedSampleRate;
    specs.blockSize = storedBlockSize;
    specs.numChannels = owner.getCurrentChannelCount();
    specs.voiceIndex = voiceIndex;

    if (specs.numChannels <= 0)
        return;

    try
    {
        // The lock ends with the try block: when prepare throws, it is released before the handler
        // registers the error. The old entry is removed first, so a preparation that succeeds
        // leaves none from an earlier attempt.
        const DspNetwork::ScopedLiveWrite sl (*network, owner.isActive (true));
        network->getErrorRegistry().removeError (&owner);
        owner.prepare (specs);
        owner.reset();
    }
    catch (const Error& e)
    {
        network->getErrorRegistry().addError (&owner, e);
    }
}

void NodeContainer::rebuildChildList (NodeBase* added)
{
    auto* network = owner.getRootNetwork();

    if (network == nullptr)
        return;

    juce::ReferenceCountedArray<NodeBase> newChildren;
    juce::Array<NodeBase*> newList;
    juce::Array<ChildCall> newCalls;

    // An edit adds, removes or moves one child: the current children are matched first, in
    // their order (a removed one is skipped), then the added node. Only a tree that neither
    // holds (a move, the first build) is looked up in an index of the network's whole list,
    // made on first need: one index per edit made the removal of 2,000 selected nodes, and
    // its undo, take seconds.
    std::unique_ptr<NodeIndex> index;
    // The position in the current children from which the next match is tried. With A, B, C and B
    // removed, A matches at 0 and next becomes 1; C is compared with B, then found at 2. With X
    // inserted after A, X matches neither B nor C and is taken from added, while next stays 1 for
    // B.
    int next = 0;

    const auto findNode = [&] (const juce::ValueTree& childTree) -> NodeBase* {
        for (int i = next; i < juce::jmin (next + 2, children.size()); ++i)
        {
            if (children.getUnchecked (i)->getValueTree() == childTree)
            {
                next = i + 1;
                return children.getUnchecked (i).get();
            }
        }

        if (added != nullptr && added->getValueTree() == childTree)
            return added;

        if (index == nullptr)
            index = std::make_unique<NodeIndex> (network->getCurrentNodeHolder()->getNodeList());

        return index->find (childTree);
    };

    for (const auto& childTree : getNodeTree())
    {
        // A tree without a node is skipped in all three lists alike, so entry i means the same
        // child in each of them.
        if (auto* node = findNode (childTree))
        {
            newChildren.add (node);
            newList.add (node);
            newCalls.add (ChildCall (node));
        }
    }

    {
        // The new lists are complete by now, so the lock covers three swaps and no allocation or
        // search. Swapping them in one scope keeps a reader under the lock from seeing lists that
        // disagree.
        const DspNetwork::ScopedLiveWrite sl (*network, owner.isActive (true));
        children.swapWith (newChildren);
        processList.swapWith (newList);
        callList.swapWith (newCalls);
    }

    // newChildren now holds the children that left: released here, after the lock.
}

juce::var NodeContainer::connectMacroParameter (const juce::var& source, Parameter* target)
{
    // The cast gives null both for an unknown name and for a parameter that is no macro, so one
    // test covers both.
    if (auto* macro = dynamic_cast<MacroParameter*> (owner.getParameterFromName (source.toString())))
        return macro->addTarget (target);

    return {};
}

void NodeContainer::parameterAddedOrRemoved (juce::ValueTree child, bool wasAdded)
{
    if (wasAdded)
    {
        // The clones' values come from the clone nodes: a container directly inside a clone
        // container gets the parameter all the same, but reports it.
        static const juce::Identifier clonePath ("container.clone");
        // Two steps up: the first parent is the enclosing "Nodes" tree, the second the container
        // that holds it. Without such a parent the tree is invalid, its property reads as empty
        // and the comparison fails.
        const auto parentNodeTree = owner.getValueTree().getParent().getParent();

        if (auto* network = owner.getRootNetwork(); network != nullptr && parentNodeTree[ids::FactoryPath].toString() == clonePath.toString())
            network->getErrorRegistry().addError (&owner, Error { Error::CloneMismatch, 0, 0 },
                                                  "A cloned container must not have any parameters of its own");

        owner.addParameter (new MacroParameter (&owner, child));
        return;
    }

    for (int i = 0; i < owner.getNumParameters(); ++i)
    {
        // Matched by tree and not by name, so a parameter with an equal ID is not removed in its
        // place. The loop ends right after the removal, which shifts the later indices.
        if (owner.getParameterFromIndex (i)->getTreeWithValue() == child)
        {
            owner.removeParameter (i);
            return;
        }
    }
}

void NodeContainer::initFixedParameters()
{
    if (! hasFixedParameters())
        return;

    auto parameterTree = owner.getParameterTree();

    for (const auto& description : owner.listOwnParameters())
    {
        auto tree = parameterTree.getChildWithProperty (ids::ID, description.getName());

        if (! tree.isValid())
        {
            tree = description.createValueTree();
            // With a parameter listener running, this append would also create a MacroParameter
            // for the same tree, so such containers must call initListeners without one.
            parameterTree.appendChild (tree, owner.getUndoManager());
        }

        auto* p = new Parameter (&owner, tree);
        p->setDefaultValue ((double) description.defaultValue);
        owner.addParameter (p);
        p->setDynamicParameter (new parameter::dynamic_base (description.callback));
    }
}

void NodeContainer::storeSpecs (const PlaybackSpecs& specs) noexcept
{
    storedSampleRate = specs.sampleRate;
    storedBlockSize = specs.blockSize;
    voiceIndex = specs.voiceIndex;
}

void NodeContainer::prepareContainer (const PlaybackSpecs& specs)
{
    // Must come before the two hooks below, whose default versions return the stored values;
    // otherwise the children would get the sizes of the previous preparation. For a container
    // prepared with 512 samples, the default hook gives its children 512, while one that returns 1
    // gives them single samples.
    storeSpecs (specs);

    auto childSpecs = specs;
    childSpecs.sampleRate = sampleRateForChildren();
    childSpecs.blockSize = blockSizeForChildren();

    auto* network = owner.getRootNetwork();

    for (auto* c : processList)
    {
        if (network != nullptr)
            network->getErrorRegistry().removeError (c);

        try
        {
            c->prepare (childSpecs);
            // Skipped when prepare throws, so a child that failed is not reset on this pass.
            c->reset();
        }
        catch (const Error& e)
        {
            // The child's own problem: listed for it, the siblings still get prepared.
            if (network == nullptr)
                throw;

            network->getErrorRegistry().addError (c, e);
        }
    }
}

void NodeContainer::resetChildren()
{
    for (auto* c : processList)
        c->reset();
}

bool NodeContainer::visitContainer (const std::function<bool (NodeBase&)>& predicate)
{
    // The first true ends the walk: later siblings are not visited, and the result tells the
    // caller to stop as well.
    if (predicate (owner))
        return true;

    for (auto* c : processList)
        if (c->visitNodes (predicate))
            return true;

    return false;
}

juce::Rectangle<int> NodeContainer::computeContainerBounds (bool vertical, juce::Point<int> position, int extraComponentWidth) const
{
    const auto titleWidth = juce::roundToInt (juce::Font (14.0f).getStringWidthFloat (owner.getTitleText()));
    // The largest need wins: three parameters, no extra width and a title 80 wide give max (128,
    // 300, 176) = 300.
    const int minWidth = juce::jmax (128, 100 * owner.getNumParameters() + extraComponentWidth, titleWidth + 96);
    const bool showParameters = (bool) owner.getValueTree().getProperty (ids::ShowParameters, false);
    const int headerHeight = showParameters ? 164 : 58;

    int width = 0, height = 0;

    if (vertical)
    {
        int widest = 0, sum = 0;

        for (auto* c : processList)
        {
            const auto b = c->getGraphBox ({});
            widest = juce::jmax (widest, b.getWidth());
            sum += b.getHeight() + 10;
        }

        // Children of 200 x 100 and 150 x 60 under a header of 58, with a minimum width of 128:
        // the width is 200 + 20 = 220, the sum 110 + 70 = 180 and the height 58 + 180 + 24 = 262.
        width = juce::jmax (minWidth, widest) + 20;
        height = headerHeight + sum + 24;
    }
    else
    {
        int sum = 10, lowest = 0;

        for (auto* c : processList)
        {
            const auto b = c->getGraphBox ({});
            sum += b.getWidth() + 10;
            lowest = juce::jmax (lowest, headerHeight + b.getHeight());
        }

        // The same two children side by side: the sum is 10 + 210 + 160 = 380, lowest is 58 + 100
        // = 158 and the height 158 + 34 = 192. Without children lowest stays 0, and the header
        // height takes over.
        width = juce::jmax (minWidth, sum);
        height = juce::jmax (headerHeight, lowest) + 34;
    }

    return { position.x, position.y, width, height };
}

} // namespace nodeflow
