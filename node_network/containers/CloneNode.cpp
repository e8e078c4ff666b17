/*
 * Runs a container's child sub-networks, the clones, over each audio block and keeps them equal
 * while one of them is edited. The constructor attaches synchronous tree listeners; an edit inside
 * one clone is repeated in the others by taking its child-index path and exchanging the first
 * index. The parameter callbacks drive the wrapper, which holds the active count, the split mode
 * and the work buffers. Buffer rebuilds swap under the write side of a lock that the audio calls
 * merely try to read. Because the listeners react to the node's own edits too, guard members stop
 * mirrored changes from being mirrored again.
 */
#include "node_network/containers/CloneNode.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/ValueTreeHelpers.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeProfiler.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace nodeflow
{

namespace ids = PropertyIds;

namespace clone_detail
{
const juce::Identifier showClones ("ShowClones");
const juce::Identifier displayedClonesId ("DisplayedClones");
const juce::Identifier isVerticalId ("IsVertical");
const juce::Identifier embeddedData ("EmbeddedData");
const juce::Identifier modulationTarget ("ModulationTarget");

/** The clone container's colour, also given to the first clone it makes. */
constexpr juce::uint32 cloneColour = 0xff949494;

// The largest count accepted here, 16, is also the size of the work array in processSplit: a
// larger case needs a larger array there. Zero and negative counts fall to the default and are
// refused.
bool isSupportedSplitChannelCount (int numChannels) noexcept
{
    switch (numChannels)
    {
        case 1: case 2: case 3: case 4: case 6: case 8: case 16: return true;
        default: return false;
    }
}

/** A clone number of a "DisplayedClones" entry: its leading digits (after spaces), limited
    to the clone count so that no text makes a long loop or an overflow. */
int parseCloneNumber (const juce::String& text, int limit)
{
    // The value is at most the limit before each further digit, so ten times it plus a digit fits
    // in 64 bits. With limit 4, "12" goes 1, then 12, and returns 4; "3x" gives 3; text without a
    // leading digit gives 0, which callers take as no clone.
    juce::int64 value = 0;
    const auto trimmed = text.trimStart(); // the walk reads its characters: keep it alive

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
    {
        value = value * 10 + (juce::int64) (*p - '0');

        if (value > (juce::int64) limit)
            return limit;
    }

    return (int) value;
}

// Adds a node's id before those of the nodes nested in it, at any depth, because removing a clone
// takes its whole sub-network along.
void collectNodeIds (const juce::ValueTree& tree, juce::StringArray& result)
{
    if (tree.hasType (ids::Node))
        result.add (tree[ids::ID].toString());

    for (const auto& c : tree)
        collectNodeIds (c, result);
}
} // namespace clone_detail

using namespace clone_detail;

namespace wrap
{

clone_manager::Listener::~Listener()
{
    // Makes the weak references to this listener read null from here on, so setActiveCount skips a
    // listener that was destroyed without being removed.
    masterReference.clear();
}

clone_manager::~clone_manager() = default;

void clone_manager::addNumClonesListener (Listener* l)
{
    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void clone_manager::removeNumClonesListener (Listener* l)
{
    listeners.removeAllInstancesOf (l);
}

void clone_manager::setActiveCount (int newCount)
{
    // The exchange stores the new count and yields the old one in a single step, so setting the
    // same count again tells nobody.
    if (activeCount.exchange (newCount) == newCount)
        return;

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->numClonesChanged (newCount);
}

//==============================================================================
template <typename CloneData, int NumModes>
void clone_base<CloneData, NumModes>::prepare (const PlaybackSpecs& newSpecs)
{
    // Stored before the rebuild, which reads them, and kept because a later setMode builds its
    // buffers for the same size.
    specs = newSpecs;
    rebuildBuffers();
}

template <typename CloneData, int NumModes>
void clone_base<CloneData, NumModes>::setMode (int newMode)
{
    newMode = juce::jlimit (0, NumModes - 1, newMode);

    // The mode is stored first because rebuildBuffers reads it. Until the swap, a block can meet
    // the new mode with the old buffers: going from 0 to 2, scratch is still empty, so the size
    // test in processSplit refuses the block.
    if (mode.exchange (newMode) != newMode)
        rebuildBuffers();
}

template <typename CloneData, int NumModes>
void clone_base<CloneData, NumModes>::rebuildBuffers()
{
    // Negative specs become 0 before the cast, which would otherwise turn them into a huge size.
    // Two channels of 512 samples give 1024 floats per buffer.
    const auto size = (size_t) juce::jmax (0, specs.numChannels) * (size_t) juce::jmax (0, specs.blockSize);
    // Mode 0 works in place and needs no buffer, mode 1 needs scratch, and mode 2 also needs copy
    // to keep the input.
    const int m = getMode();

    // Built outside the lock, swapped under it, the old ones freed after it.
    std::vector<float> newScratch (m > 0 ? size : 0, 0.0f);
    std::vector<float> newCopy (m == 2 ? size : 0, 0.0f);

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        scratch.swap (newScratch);
        copy.swap (newCopy);
    }
}

template <typename CloneData, int NumModes>
void clone_base<CloneData, NumModes>::process (ProcessBlockData& d) noexcept
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return; // the buffers are being rebuilt: the block passes

    const auto& clones = cloneData.getClones();
    // The stored count can exceed the list: it starts at 1 even without children, and it keeps its
    // value while clones are removed. The smaller number keeps the unchecked access below in
    // range.
    const int numActive = juce::jmin (getNumActiveClones(), clones.size());

    if (getMode() == 0)
    {
        // Every clone gets the same block, so the output of one is the input of the next.
        for (int i = 0; i < numActive; ++i)
            clones.getUnchecked (i)->process (d);

        return;
    }

    processSplit (d, numActive);
}

template <typename CloneData, int NumModes>
bool clone_base<CloneData, NumModes>::processSplit (ProcessBlockData& d, int numActive) noexcept
{
    const int numChannels = d.numChannels;
    const int n = d.numSamples;
    const bool copyMode = getMode() == 2;
    const auto needed = (size_t) numChannels * (size_t) juce::jmax (0, n);

    // All refusals come before d is written, so a refused block keeps its input as output. The
    // sizes are tested against the buffers as they are now, not against the specs.
    if (! isSupportedSplitChannelCount (numChannels) || needed > scratch.size() || (copyMode && needed > copy.size()))
        return false;

    const auto& clones = cloneData.getClones();

    if (copyMode)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            // Channels are packed at a distance of n, the length of this block, not of the
            // prepared block size: with 64 samples, channel 1 starts at 64 even in buffers built
            // for 512. The input must be saved before the next line clears it, since the output
            // becomes a sum that starts at zero.
            std::memcpy (copy.data() + (size_t) c * (size_t) n, d.data[c], sizeof (float) * (size_t) n);
            juce::FloatVectorOperations::clear (d.data[c], n);
        }
    }

    float* work[16];

    for (int c = 0; c < numChannels; ++c)
        work[c] = scratch.data() + (size_t) c * (size_t) n;

    // Takes over the other fields of the block and exchanges just the channel pointers, so the
    // clones write to scratch and not to the output being summed.
    ProcessBlockData w = d;
    w.data = work;

    for (int i = 0; i < numActive; ++i)
    {
        // Refilled for every clone, because the one before left its result in scratch. The
        // channels lie back to back, so one copy or fill covers them all.
        if (copyMode)
            std::memcpy (scratch.data(), copy.data(), sizeof (float) * needed);
        else
            std::fill (scratch.begin(), scratch.begin() + (std::ptrdiff_t) needed, 0.0f);

        clones.getUnchecked (i)->process (w);

        // In copy mode, two clones that halve an input of 1.0 add up to 1.0. In parallel mode d
        // still holds the input, so the clones' results come on top of it.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::add (d.data[c], work[c], n);
    }

    return true;
}

template <typename CloneData, int NumModes>
void clone_base<CloneData, NumModes>::reset() noexcept
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return;

    const auto& clones = cloneData.getClones();

    // Clones beyond the active count are not reset here.
    for (int i = 0; i < juce::jmin (getNumActiveClones(), clones.size()); ++i)
        clones.getUnchecked (i)->reset();
}

template <typename CloneData, int NumModes>
void clone_base<CloneData, NumModes>::handleEvent (quor::QuorEvent& e) noexcept
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return;

    const auto& clones = cloneData.getClones();

    // The clones share one event object, so a change one of them makes to it is seen by the next.
    for (int i = 0; i < juce::jmin (getNumActiveClones(), clones.size()); ++i)
        clones.getUnchecked (i)->handleEvent (e);
}

} // namespace wrap

// The member bodies above are visible in this file alone, and the header declares this
// instantiation extern. Another data type or number of modes needs its own line here.
template class wrap::clone_base<CloneNode::DynamicCloneData, 3>;

//==============================================================================
CloneNode::CloneNode (DspNetwork* network, juce::ValueTree nodeTree)
    : SerialNode (network, nodeTree),
      cloneWrapper (DynamicCloneData { static_cast<NodeContainer*> (this) })
{
    using Mode = quor::valuetree::AsyncMode;

    setDefaultValue (showClones, true);
    initListeners (false);
    initFixedParameters();

    auto nodes = getNodeTree();

    cloneCountListener.setCallback (nodes, Mode::Synchronously, [this] (juce::ValueTree, bool) { updateMaxClones(); });

    // These listeners name the types of the children they report: clones and nodes are
    // "Node" trees (added to "Nodes" lists), connections "Connection" or "ModulationTarget".
    cloneListListener.setTypesToWatch ({ ids::Node });
    cloneListListener.setCallback (data, Mode::Synchronously, [this] (juce::ValueTree, bool wasAdded) {
        updateClones (cloneListListener.getLastParent(), wasAdded);
    });

    propertyMirror.setCallback (nodes, { ids::Automated, ids::Bypassed, ids::NodeColour, ids::Folded, ids::ShowParameters, isVerticalId,
                                         ids::Comment, ids::Frozen, ids::Index, embeddedData },
                                Mode::Synchronously, [this] (juce::ValueTree t, juce::Identifier id) { syncCloneProperty (t, id); });

    connectionListener.setTypesToWatch ({ ids::Connection, modulationTarget });
    connectionListener.setCallback (nodes, Mode::Synchronously, [this] (juce::ValueTree child, bool wasAdded) { syncConnections (child, wasAdded); });

    displayedClonesListener.setCallback (data, { displayedClonesId }, Mode::Synchronously,
                                         [this] (juce::Identifier, juce::var) { updateDisplayedClones(); });

    // While attaching was true, updateClones and syncConnections returned at once, so setting up
    // the listeners could not edit the tree. The first clone is created last, when the listeners
    // already treat it like any later addition.
    attaching = false;
    updateMaxClones();
    checkCloneStructure();
    createFirstCloneIfMissing();
}

CloneNode::~CloneNode()
{
    // A split mode handed over from the audio thread may still be waiting. It is dropped before
    // the children and the wrapper go away.
    cancelPendingUpdate();
    clearChildren();
}

ParameterDataList CloneNode::listOwnParameters() const
{
    auto* self = const_cast<CloneNode*> (this);

    // The upper end of 16 is a starting value: updateMaxClones writes the actual clone count into
    // the parameter's "MaxValue".
    ParameterDescription numClones ("NumClones", InvertibleParameterRange (1.0, 16.0, 1.0));
    numClones.defaultValue = 1.0f;
    numClones.callback.bind<&CloneNode::setNumClones> (*self);

    // The position of a name is the mode number the wrapper uses, so the order must stay. The
    // default 2, "Copy", equals the wrapper's initial mode.
    ParameterDescription split ("SplitSignal");
    split.setValueNames ({ "Serial", "Parallel", "Copy" });
    split.defaultValue = 2.0f;
    split.callback.bind<&CloneNode::setSplitSignal> (*self);

    ParameterDataList list;
    list.add (numClones);
    list.add (split);
    return list;
}

void CloneNode::createFirstCloneIfMissing()
{
    auto* network = getRootNetwork();
    auto nodes = getNodeTree();

    // Clones already in the tree, for example from a loaded network, are left as they are.
    if (network == nullptr || nodes.getNumChildren() > 0)
        return;

    if (auto* first = dynamic_cast<NodeBase*> (network->createNodeFromPath ("container.chain", getId() + "_child").getObject()))
    {
        auto firstTree = first->getValueTree();
        // Set without the undo manager because the tree is not attached yet: the append below is
        // the step that can be undone.
        firstTree.setProperty (ids::NodeColour, (juce::int64) cloneColour, nullptr);
        nodes.appendChild (firstTree, getUndoManager());
    }
}

//==============================================================================
void CloneNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs); // every clone, active or not
    cloneWrapper.prepare (specs);

    // A preparation clears the container's errors: a structure problem is listed again.
    checkCloneStructure();
}

void CloneNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);
    const auto& clones = getChildNodeList();

    if (isBypassed())
    {
        // Goes straight to the first clone, past the wrapper's lock and split mode, so the clone
        // works in place on the block.
        if (! clones.isEmpty())
            clones.getUnchecked (0)->process (d);

        return;
    }

    cloneWrapper.process (d);
}

void CloneNode::setNumClones (double value)
{
    // Every comparison with NaN is false, so the loop below would switch all clones on, and
    // converting NaN to int is undefined.
    if (std::isnan (value))
        return;

    const auto& clones = getChildNodeList();

    // Run-time bypass only: the clones' "Bypassed" properties stay as they are.
    for (int i = 0; i < clones.size(); ++i)
        clones.getUnchecked (i)->setBypassed ((double) i >= value);

    if (clones.isEmpty())
        return;

    // Limited before the cast, since converting a double outside the int range is undefined. The
    // result is then fitted to the list: 9 with four clones gives 4, while 0 or less gives 1.
    const int n = (int) juce::jlimit (-1.0, (double) std::numeric_limits<int>::max(), value);
    cloneWrapper.setNumActiveClones (n > 0 ? juce::jmin (clones.size(), n) : 1);
}

void CloneNode::setSplitSignal (double value)
{
    if (std::isnan (value))
        return;

    // The fraction is cut off after limiting: 1.9 selects mode 1, and 7 selects mode 2.
    const int newMode = (int) juce::jlimit (0.0, 2.0, value);

    if (DspNetwork::isProcessingOnThisThread())
    {
        // Stored before the trigger so that the handler finds it. Several changes before the
        // handler runs leave just the latest one.
        requestedSplitMode.store (newMode);
        triggerAsyncUpdate(); // the tree and the buffers change on the message thread
        return;
    }

    applySplitMode (newMode);
}

void CloneNode::handleAsyncUpdate()
{
    // Takes the request and puts back -1, the mark for none, so a request is applied once.
    const int mode = requestedSplitMode.exchange (-1);

    if (mode >= 0)
        applySplitMode (mode);
}

void CloneNode::applySplitMode (int newMode)
{
    // True for mode 0, where the clones form a chain, and false for the two modes that run them
    // side by side.
    data.setProperty (isVerticalId, newMode < 1, getUndoManager());
    cloneWrapper.setMode (newMode);
}

//==============================================================================
juce::Array<int> CloneNode::getIndexPath (const juce::ValueTree& tree) const
{
    // Climbs from the tree to "Nodes", putting each index in front of the ones found before. A
    // path {2, 0, 1} means the third clone, its first child tree, and that one's second child.
    // "Nodes" itself and trees above or beside it reach the root without a match and give an empty
    // path.
    const auto nodes = data.getChildWithName (ids::Nodes);
    juce::Array<int> path;

    for (auto t = tree; t.isValid(); t = t.getParent())
    {
        auto parent = t.getParent();

        if (! parent.isValid())
            return {};

        path.insert (0, parent.indexOf (t));

        if (parent == nodes)
            return path;
    }

    return {};
}

juce::ValueTree CloneNode::resolveIndexPath (const juce::ValueTree& start, const juce::Array<int>& path)
{
    auto t = start;

    // An index with no child gives an invalid tree, whose children are invalid too, so a missing
    // place ends as an invalid result that callers must test.
    for (auto index : path)
        t = t.getChild (index);

    return t;
}

juce::Array<juce::ValueTree> CloneNode::collectEquivalentTrees (const juce::ValueTree& tree, bool leaveOutTree) const
{
    auto path = getIndexPath (tree);
    juce::Array<juce::ValueTree> result;

    // Needed before the loop: setting element 0 of an empty array adds one, and a tree outside the
    // clones would then seem to match every clone.
    if (path.isEmpty())
        return result;

    const auto nodes = data.getChildWithName (ids::Nodes);

    for (int i = 0; i < nodes.getNumChildren(); ++i)
    {
        // With three clones, {2, 0, 1} is looked up as {0, 0, 1}, {1, 0, 1} and {2, 0, 1}. Clones
        // without that place are left out, so the result can be shorter than the clone list.
        path.set (0, i);
        auto t = resolveIndexPath (nodes, path);

        if (t.isValid() && ! (leaveOutTree && t == tree))
            result.add (t);
    }

    return result;
}

Parameter* CloneNode::findParameterForTree (NodeBase* node, const juce::ValueTree& parameterTree)
{
    if (node == nullptr)
        return nullptr;

    // Comparing value trees asks whether both refer to the same shared data, so an identical
    // parameter in another clone doesn't match.
    for (int i = 0; i < node->getNumParameters(); ++i)
        if (auto* p = node->getParameterFromIndex (i); p != nullptr && p->getTreeWithValue() == parameterTree)
            return p;

    for (auto* child : node->getChildNodes (false))
        if (auto* p = findParameterForTree (child, parameterTree))
            return p;

    return nullptr;
}

bool CloneNode::isSameStructure (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a[ids::FactoryPath].toString() != b[ids::FactoryPath].toString())
        return false;

    // A missing "Nodes" list is an invalid tree with no children and so equals an empty one. The
    // order of the children counts; ids and parameter values don't.
    const auto na = a.getChildWithName (ids::Nodes);
    const auto nb = b.getChildWithName (ids::Nodes);

    if (na.getNumChildren() != nb.getNumChildren())
        return false;

    for (int i = 0; i < na.getNumChildren(); ++i)
        if (! isSameStructure (na.getChild (i), nb.getChild (i)))
            return false;

    return true;
}

bool CloneNode::shouldShowClone (int index) const
{
    if ((bool) data.getProperty (showClones, true))
        return true;

    if (displayedClones.isZero())
        return index == 0;

    // A bit beyond the highest one set reads as false, so an index past the parsed list is hidden.
    return displayedClones[index];
}

juce::BigInteger CloneNode::parseDisplayedClones (const juce::String& text, int numClones)
{
    juce::BigInteger result;
    auto entries = juce::StringArray::fromTokens (text.replaceCharacter (';', ','), ",", "");
    entries.removeEmptyStrings();

    // Clone numbers beyond the clone count name nothing: a range like "1-2000000000"
    // stops at the last clone instead of looping for minutes.
    const int limit = juce::jmax (0, numClones);

    for (const auto& entry : entries)
    {
        if (entry.containsChar ('-'))
        {
            // A range without a start begins at 1, so "-3" means 1 to 3. One without an end, such
            // as "3-", ends at 0 and adds nothing, as does a reversed one. With four clones,
            // "1;3-4" sets bits 0, 2 and 3.
            const int from = juce::jmax (1, parseCloneNumber (entry.upToFirstOccurrenceOf ("-", false, false), limit));
            const int to = parseCloneNumber (entry.fromFirstOccurrenceOf ("-", false, false), limit);

            for (int i = from; i <= to; ++i)
                result.setBit (i - 1);
        }
        else if (const int number = parseCloneNumber (entry, limit); number > 0)
        {
            result.setBit (number - 1);
        }
    }

    if (result.isZero())
        result.setBit (0);

    return result;
}

//==============================================================================
void CloneNode::updateMaxClones()
{
    // An empty container keeps a maximum of 1, so the range never ends below its minimum.
    if (auto* p = getNumClonesParameter())
        p->getTreeWithValue().setProperty (ids::MaxValue, juce::jmax (1, getNodeTree().getNumChildren()), getUndoManager());
}

void CloneNode::updateClones (const juce::ValueTree& changedParent, bool wasAdded)
{
    auto* network = getRootNetwork();

    if (attaching || network == nullptr)
        return;

    checkCloneStructure();
    // Sent before the value of "NumClones" is adjusted below, so receivers may still read the old
    // one.
    cloneChangeBroadcaster.sendMessage (juce::sendNotificationSync, this);

    const auto nodes = getNodeTree();

    // The listener also reports nodes added or removed deeper inside a clone; those leave the
    // number of clones as it was.
    if (changedParent == nodes)
    {
        if (auto* p = getNumClonesParameter())
        {
            // A count that showed every clone keeps showing every clone.
            const int count = nodes.getNumChildren();
            const double value = quor::parser_text::toDouble (p->getTreeWithValue()[ids::Value]);
            // The list has already changed, so this is the count before the edit. With three
            // clones and a value of 3, adding one gives count 4 and showedAll 3, and the value
            // becomes 4; a value of 2 stays.
            const double showedAll = (double) (wasAdded ? count - 1 : count + 1);

            if (value == showedAll)
                p->getTreeWithValue().setProperty (ids::Value, (double) count, getUndoManager());
            else
                setNumClones (value); // a new clone beyond the count starts bypassed
        }
    }

    updateDisplayedClones();
}

void CloneNode::checkCloneStructure()
{
    auto* network = getRootNetwork();

    if (network == nullptr)
        return;

    auto& errors = network->getErrorRegistry();

    // Takes back this node's earlier mismatch before testing again, so a repaired structure loses
    // its error while one of another kind stays.
    if (errors.getError (this).code == Error::CloneMismatch)
        errors.removeError (this, Error::CloneMismatch);

    const auto nodes = data.getChildWithName (ids::Nodes);
    const auto first = nodes.getChild (0);

    if (first.isValid() && ! first[ids::FactoryPath].toString().startsWith ("container."))
    {
        errors.addError (this, Error { Error::CloneMismatch, 0, 0 }, "clone root element must be a container");
        return;
    }

    // Comparing each clone with the first is enough to prove them all equal; the check stops at
    // the first mismatch.
    for (int i = 1; i < nodes.getNumChildren(); ++i)
    {
        if (! isSameStructure (first, nodes.getChild (i)))
        {
            errors.addError (this, Error { Error::CloneMismatch, 0, 0 }, "clone doesn't match");
            return;
        }
    }
}

void CloneNode::updateDisplayedClones()
{
    displayedClones = parseDisplayedClones (data[displayedClonesId].toString(), getNodeTree().getNumChildren());
}

void CloneNode::syncCloneProperty (juce::ValueTree tree, const juce::Identifier& id)
{
    const auto nodes = data.getChildWithName (ids::Nodes);

    // A clone's own bypass state is its own; an id being mirrored already is not mirrored again.
    if ((id == ids::Bypassed && tree.getParent() == nodes) || mirroring.contains (id))
        return;

    // Each write below calls this listener again before it returns, and the listed id ends that
    // nested call. Listing ids instead of using one flag lets a different property that changes
    // meanwhile still be mirrored.
    mirroring.add (id);
    const auto value = tree[id];

    // The clones' trees need not hold the same kinds (one read from XML, one written since).
    for (auto other : collectEquivalentTrees (tree, true))
        quor::valuetree::Helpers::setProperty (other, id, value, getUndoManager());

    // Must follow the writes: an id left in the list would never be mirrored again.
    mirroring.removeAllInstancesOf (id);
}

void CloneNode::syncConnections (const juce::ValueTree& child, bool wasAdded)
{
    auto* network = getRootNetwork();

    if (attaching || syncingConnections || network == nullptr)
        return;

    const juce::ScopedValueSetter<bool> guard (syncingConnections, true);
    // Taken from the listener because a removed child no longer has a parent to ask.
    const auto list = connectionListener.getLastParent();
    const auto nodes = getNodeTree();

    if (! wasAdded)
    {
        // Connections are matched by position, not by content, so the lists must have the same
        // order in every clone.
        const int index = connectionListener.getLastIndex();

        for (auto other : collectEquivalentTrees (list, true))
            if (juce::isPositiveAndBelow (index, other.getNumChildren()))
                other.removeChild (index, getUndoManager());

        return;
    }

    juce::Array<int> targetPath;

    // The path stays empty for an unknown target or one outside the clones, and the copies then
    // keep the original target id.
    if (auto* target = network->getNodeWithId (child[ids::NodeId].toString()))
        targetPath = getIndexPath (target->getValueTree());

    for (auto other : collectEquivalentTrees (list, true))
    {
        // A tree can have just one parent, so each list needs its own copy.
        auto copy = child.createCopy();

        // A target inside the clones moves to the same place in the clone of this list.
        if (! targetPath.isEmpty())
        {
            auto path = targetPath;
            // A target at {0, 0, 1} becomes {2, 0, 1} for a list in the third clone. If that clone
            // has nothing there, the copy keeps its old id.
            path.set (0, getIndexPath (other)[0]);
            const auto targetTree = resolveIndexPath (nodes, path);
            const auto newId = targetTree[ids::ID].toString();

            if (targetTree.isValid() && newId != copy[ids::NodeId].toString())
                copy.setProperty (ids::NodeId, newId, nullptr);
        }

        other.appendChild (copy, getUndoManager());
    }
}

//==============================================================================
int CloneNode::parseCloneCount (const juce::String& text)
{
    const double value = quor::parser_text::readNumber (text.trim());

    if (std::isnan (value))
        return 1;

    // Limited before the cast, so huge numbers are harmless to convert: "500" gives 128, "0" gives
    // 1 and "2.7" gives 2.
    return (int) juce::jlimit (1.0, (double) maxNumClones, value);
}

void CloneNode::duplicateClones (int count)
{
    rebuildClonesFromFirst (count, false);
}

void CloneNode::replaceClones (int count)
{
    rebuildClonesFromFirst (count, true);
}

void CloneNode::rebuildClonesFromFirst (int count, bool removeOthers)
{
    auto* network = getRootNetwork();
    auto nodes = getNodeTree();
    const auto first = nodes.getChild (0);

    if (network == nullptr || ! first.isValid())
        return;

    count = juce::jlimit (1, maxNumClones, count);
    auto* um = getUndoManager();

    // Opens a new undo step so that the edits below are undone together and not along with an
    // earlier one.
    if (um != nullptr)
        um->beginNewTransaction();

    if (removeOthers)
        data.removeProperty (displayedClonesId, um);

    const DspNetwork::ScopedLiveWrite sl (*network, isActive (true));

    // The removed clones' nodes stay in the network's list, so an undo finds them again.
    while (removeOthers && nodes.getNumChildren() > 1)
        nodes.removeChild (nodes.getNumChildren() - 1, um);

    // Starts at 1 because the first clone counts as one of them. Without removal the copies join
    // the clones already there: two clones and a count of 4 make five.
    for (int i = 1; i < count; ++i)
    {
        juce::Array<DspNetwork::IdChange> changes;
        nodes.appendChild (network->copyTreeWithUniqueIds (first, changes, true), um);
    }
}

void CloneNode::deleteClones()
{
    auto* network = getRootNetwork();
    auto nodes = getNodeTree();

    if (network == nullptr)
        return;

    data.removeProperty (displayedClonesId, getUndoManager());

    juce::StringArray removedIds;

    {
        const DspNetwork::ScopedLiveWrite sl (*network, isActive (true));

        while (nodes.getNumChildren() > 1)
        {
            const auto last = nodes.getChild (nodes.getNumChildren() - 1);
            // The ids are read while the clone is at hand, since the node objects are looked up by
            // id after the trees are gone.
            collectNodeIds (last, removedIds);
            nodes.removeChild (last, nullptr);
        }
    }

    // The network may be destroyed before the message arrives. The callback holds this weak
    // reference and its own copy of the ids, so it doesn't need this node either.
    juce::WeakReference<DspNetwork> weakNetwork (network);

    juce::MessageManager::callAsync ([weakNetwork, removedIds] {
        if (auto* n = weakNetwork.get())
            for (const auto& id : removedIds)
                n->deleteIfUnused (id);
    });
}

} // namespace nodeflow
