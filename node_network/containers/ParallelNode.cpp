/*
 * Feeds children side by side in three ways: the same input for all with the outputs summed, a
 * separate group of channels for each, or the whole block for one chosen child. prepare has to
 * come first, as it sizes the copies and assigns the channel ranges that processing then works
 * within. Children write into the audio they are handed, so summing needs a saved copy of the
 * input, while the other two ways work directly on the block's own channels.
 */
#include "node_network/containers/ParallelNode.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NodeProfiler.h"

#include "node_network/core/NetworkIds.h"
#include "tools/text/ParserTextCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nodeflow
{

// NodeBase is the first base and already constructed when NodeContainer receives a reference to
// it.
ParallelNode::ParallelNode (DspNetwork* network, juce::ValueTree nodeTree)
    : NodeBase (network, nodeTree),
      NodeContainer (static_cast<NodeBase&> (*this))
{
}

//==============================================================================
SplitNode::SplitNode (DspNetwork* network, juce::ValueTree nodeTree) : ParallelNode (network, nodeTree)
{
    initListeners (true);
}

SplitNode::~SplitNode() { clearChildren(); }

void SplitNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);

    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // unsigned numbers.
    const auto needed = (size_t) juce::jmax (0, specs.blockSize) * (size_t) juce::jmax (0, specs.numChannels);

    // The buffers grow but never shrink, and both always get the same size, so process needs to
    // check just inputCopy.
    if (specs.blockSize > 0 && inputCopy.size() < needed)
    {
        inputCopy.assign (needed, 0.0f);
        workBuffer.assign (needed, 0.0f);
    }
}

void SplitNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);
    // 64 is the size of the pointer arrays in processPiece; channels beyond it pass untouched.
    const int numChannels = juce::jmin (d.numChannels, 64);

    if (isBypassed() || inputCopy.empty() || numChannels <= 0)
        return;

    // The samples per channel that fit the buffers. Prepared for 512 samples and 2 channels they
    // hold 1024 floats, so a block with 4 channels runs in pieces of 256. The limit is applied in
    // size_t, before the conversion to int.
    const int pieceLength = (int) juce::jmin ((size_t) std::numeric_limits<int>::max(), inputCopy.size() / (size_t) numChannels);

    if (pieceLength <= 0)
        return; // more channels than the buffers hold one sample of

    // The last piece takes the remainder: 600 samples in pieces of 256 run as 256, 256 and 88.
    for (int start = 0; start < d.numSamples; start += pieceLength)
        processPiece (d, start, juce::jmin (pieceLength, d.numSamples - start), numChannels);
}

// Expects n times numChannels to fit the buffers and numChannels to be at most 64; process ensures
// both.
void SplitNode::processPiece (ProcessBlockData& d, int start, int n, int numChannels) noexcept
{
    float* in[64];
    float* work[64];

    for (int c = 0; c < numChannels; ++c)
    {
        in[c] = d.data[c] + start;
        // Channels are packed at a distance of n, the length of this piece, not of the prepared
        // block. Both buffers share this layout, which lets one copy below restore all channels.
        work[c] = workBuffer.data() + (size_t) c * (size_t) n;
        // The input is saved before any child runs, because the first active child overwrites it
        // in place.
        std::copy (in[c], in[c] + n, inputCopy.data() + (size_t) c * (size_t) n);
    }

    ProcessBlockData piece;
    piece.numChannels = numChannels;
    piece.numSamples = n;
    piece.events = start == 0 ? d.events : nullptr;
    piece.numEvents = start == 0 ? d.numEvents : 0;

    bool first = true;

    for (auto* child : getChildNodeList())
    {
        if (child->isBypassed())
            continue;

        if (first)
        {
            piece.data = in;
            child->process (piece);
            first = false;
            continue;
        }

        // Restored for each further child, since the one before left its output in the work
        // buffer.
        std::copy (inputCopy.data(), inputCopy.data() + (size_t) numChannels * (size_t) n, workBuffer.data());
        piece.data = work;
        child->process (piece);

        // The block already holds the first child's output, so adding here builds the sum without
        // a separate mix buffer.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::add (in[c], work[c], n);
    }
}

void SplitNode::processFrame (FrameView& frame)
{
    if (isBypassed() || (frame.numChannels != 1 && frame.numChannels != 2))
        return;

    // Bypassed children take no part, as in block processing: both give the same sum.
    float original[2] = { frame[0], frame.numChannels == 2 ? frame[1] : 0.0f };
    bool first = true;

    for (auto* child : getChildNodeList())
    {
        if (child->isBypassed())
            continue;

        if (first)
        {
            child->processFrame (frame);
            first = false;
            continue;
        }

        // Each further child gets a fresh copy of the input, as frame holds the running sum by
        // now.
        float copy[2] = { original[0], original[1] };
        FrameView view { frame.numChannels, copy };
        child->processFrame (view);

        for (int c = 0; c < frame.numChannels; ++c)
            frame[c] += copy[c];
    }
}

void SplitNode::handleEvent (quor::QuorEvent& e)
{
    if (isBypassed())
        return;

    // The children receive the same event object one after another, so a change made by one is
    // seen by the next.
    for (auto* child : getChildNodeList())
        child->handleEvent (e);
}

//==============================================================================
MultiChannelNode::MultiChannelNode (DspNetwork* network, juce::ValueTree nodeTree) : ParallelNode (network, nodeTree)
{
    initListeners (true);
}

MultiChannelNode::~MultiChannelNode() { clearChildren(); }

void MultiChannelNode::prepare (PlaybackSpecs specs)
{
    // Drops this node's earlier entry; the checks below throw anew if the children still do not
    // fit.
    if (auto* network = getRootNetwork())
        network->getErrorRegistry().removeError (this);

    const auto& list = getChildNodeList();
    const int numChildren = list.size();

    if (specs.numChannels < numChildren)
        Error::throwError (Error::TooManyChildNodes, specs.numChannels, numChildren);

    // The channel tables hold 16 entries: more children are refused instead of overrun.
    if (numChildren > maxEntries)
        Error::throwError (Error::TooManyChildNodes, maxEntries, numChildren);

    // Integer division: 5 channels for 2 children give 2 each, with the ranges 0 to 2 and 2 to 4,
    // and channel 4 passes. Without children the result is 1, which the loop below never uses.
    const int perChild = juce::jlimit (1, maxEntries, numChildren > 0 ? specs.numChannels / numChildren : 0);

    NodeBase::prepare (specs);
    // The specs are stored and the children prepared one by one here, because they get a smaller
    // channel count than the container.
    storeSpecs (specs);

    auto childSpecs = specs;
    childSpecs.sampleRate = sampleRateForChildren();
    childSpecs.blockSize = blockSizeForChildren();
    childSpecs.numChannels = perChild;

    // An empty range makes processFrame skip its child, so a child added after this preparation
    // stays silent there until the next one.
    channelRanges.fill ({ 0, 0 });

    for (int i = 0; i < numChildren; ++i)
    {
        list[i]->prepare (childSpecs);
        channelRanges[(size_t) i] = { i * perChild, i * perChild + perChild };
    }
}

void MultiChannelNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);
    float* scratch[maxEntries];
    int index = 0;

    for (auto* child : getChildNodeList())
    {
        // Uses the child's own channel count, limited to what scratch can hold.
        const int c = juce::jlimit (0, maxEntries, child->getCurrentChannelCount());

        // A child whose channels reach past the block is skipped. The index still moves on below,
        // so those after it find no room either.
        if (c > 0 && index + c <= d.numChannels)
        {
            for (int k = 0; k < c; ++k)
                scratch[k] = d.data[index + k];

            ProcessBlockData part;
            part.data = scratch;
            part.numChannels = c;
            part.numSamples = d.numSamples;
            // Every child gets the full event list, though it sees just its own channels.
            part.events = d.events;
            part.numEvents = d.numEvents;
            child->process (part);
        }

        index += c;
    }
}

void MultiChannelNode::processFrame (FrameView& frame)
{
    const auto& list = getChildNodeList();

    for (int i = 0; i < juce::jmin (list.size(), maxEntries); ++i)
    {
        const auto [first, end] = channelRanges[(size_t) i];

        if (first != end && end <= frame.numChannels)
        {
            // The view points into the frame itself, so the child's output lands in place.
            FrameView part { end - first, frame.data + first };
            list[i]->processFrame (part);
        }
    }
}

void MultiChannelNode::handleEvent (quor::QuorEvent& e)
{
    for (auto* child : getChildNodeList())
        child->handleEvent (e);
}

//==============================================================================
BranchNode::BranchNode (DspNetwork* network, juce::ValueTree nodeTree) : ParallelNode (network, nodeTree)
{
    initListeners (false);
    initFixedParameters();

    // The listener runs within the change to the tree, so the range of "Index" follows at once.
    // The parameters are set up first because updateIndexRange looks that one up.
    branchListener.setCallback (getNodeTree(), quor::valuetree::AsyncMode::Synchronously,
                                [this] (juce::ValueTree, bool) { updateIndexRange(); });
}

BranchNode::~BranchNode() { clearChildren(); }

ParameterDataList BranchNode::listOwnParameters() const
{
    ParameterDescription p ("Index", InvertibleParameterRange (0.0, 10.0, 1.0));
    p.defaultValue = 0.0f;
    p.callback.bind<&BranchNode::setIndex> (*const_cast<BranchNode*> (this));

    ParameterDataList list;
    list.add (p);
    return list;
}

void BranchNode::setIndex (double newIndex) noexcept
{
    if (std::isnan (newIndex))
        return;

    // Clamped first: a value beyond int (or infinite) never reaches the conversion.
    const double limited = juce::jlimit (-1.0, (double) std::numeric_limits<int>::max(), newIndex);
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Values below -0.5 end at -1,
    // which matches no child.
    currentIndex.store ((int) std::nearbyint (limited), std::memory_order_relaxed);
}

void BranchNode::updateIndexRange()
{
    const int numChildren = getNodeTree().getNumChildren();

    // With a single child the maximum would be 0 and equal the minimum, so the range is left as it
    // was.
    if (numChildren <= 1)
        return;

    auto* index = getParameterFromName ("Index");

    if (index == nullptr)
        return;

    auto tree = index->getTreeWithValue();
    const double maxIndex = (double) (numChildren - 1);
    // With 4 children the maximum becomes 3, and a stored value of 5 is then lowered to 3. Both
    // edits are given the same undo manager.
    tree.setProperty (PropertyIds::MaxValue, maxIndex, getUndoManager());

    if (quor::parser_text::toDouble (tree[PropertyIds::Value]) > maxIndex)
        tree.setProperty (PropertyIds::Value, maxIndex, getUndoManager());
}

NodeBase* BranchNode::getCurrentChild() const noexcept
{
    const auto& list = getChildNodeList();
    // Read once into a local, so the bounds check and the access use the same index even if the
    // parameter moves in between.
    const int index = getCurrentIndex();
    return juce::isPositiveAndBelow (index, list.size()) ? list.getUnchecked (index) : nullptr;
}

void BranchNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    // The whole container is prepared, not just the chosen child, so the index can change between
    // blocks without a new preparation.
    prepareContainer (specs);
}

void BranchNode::process (ProcessBlockData& d)
{
    if (isBypassed())
        return;

    // The child is looked up on each call, so a new index takes effect with the next block, frame
    // or event.
    if (auto* child = getCurrentChild())
        child->process (d);
}

void BranchNode::processFrame (FrameView& frame)
{
    if (auto* child = getCurrentChild())
        child->processFrame (frame);
}

void BranchNode::handleEvent (quor::QuorEvent& e)
{
    if (auto* child = getCurrentChild())
        child->handleEvent (e);
}

} // namespace nodeflow
