/*
 * Runs the children of serial containers in blocks of a different length than the container itself
 * receives. Preparation records the length the children were given, and processing follows that
 * record rather than the wish: the compile-time sizes chunk only when it equals N, the adjustable
 * ones cap their chunks at it. Changes of size or bypass store the new state first and then ask
 * for another preparation, which happens at once or, from a thread that is processing, later on
 * the message thread.
 */
#include "node_network/containers/BlockSizeContainers.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NodeProfiler.h"
#include "node_network/instances/ContainerInstances.h"
#include "node_network/instances/FixedBlockInstances.h"

#include <cmath>
#include <limits>

namespace nodeflow
{

BlockSizeContainerBase::BlockSizeContainerBase (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree) {}

BlockSizeContainerBase::~BlockSizeContainerBase()
{
    // An update still pending would otherwise call back into a container that is being destroyed.
    cancelPendingUpdate();
}

void BlockSizeContainerBase::prepare (PlaybackSpecs specs)
{
    // Checked before any preparation work, so a layout that is too wide leaves the recorded child
    // size as it was.
    if (specs.numChannels > instances::maxChunkChannels)
        Error::throwError (Error::ChannelMismatch, instances::maxChunkChannels, specs.numChannels);

    NodeBase::prepare (specs);
    prepareContainer (specs);
    // Recorded last: if preparing the children throws, the previous size stays in force for
    // processing.
    childBlockSize.store (blockSizeForChildren(), std::memory_order_relaxed);
}

int BlockSizeContainerBase::blockSizeForChildren() const
{
    const int own = getStoredBlockSize();
    // An own size of 1 is the frame context and is passed on unchanged. With an own size of 512
    // and a chosen size of 64 the children get 64, or 512 while bypassed.
    return (isBypassed() || own == 1) ? own : getChosenBlockSize();
}

void BlockSizeContainerBase::prepareAgainNowOrLater()
{
    if (getStoredBlockSize() == 0)
        return; // not prepared yet: the first preparation takes the new state

    // Several triggers before the message thread runs collapse into one update, which then uses
    // the state current at that time.
    if (DspNetwork::isProcessingOnThisThread())
        triggerAsyncUpdate();
    else
        prepareAgainWithStoredSpecs();
}

void BlockSizeContainerBase::processInPreparedChunks (ProcessBlockData& d) noexcept
{
    int size = getChosenBlockSize();
    const int prepared = getPreparedChildBlockSize();

    // A larger size waits for its preparation: with 256 chosen but 64 prepared, the chunks stay at
    // 64. A smaller size applies at once, since shorter blocks fit what the children know. Before
    // the first preparation the record is 0 and sets no cap.
    if (prepared > 0)
        size = juce::jmin (size, prepared);

    if (size == 1)
    {
        instances::processPerSampleForChannels (obj, d);
        return;
    }

    if (! instances::processFixedBlockForSize (obj, d, size))
        instances::processInChunks (obj, d, size); // a size outside the table (never longer than prepared)
}

//==============================================================================
template <int N>
FixedBlockNode<N>::FixedBlockNode (DspNetwork* network, juce::ValueTree nodeTree) : BlockSizeContainerBase (network, nodeTree)
{
    initListeners (true);
}

// The children go while this class's overrides are still in force; in the base destructor
// getChosenBlockSize would already be pure virtual.
template <int N>
FixedBlockNode<N>::~FixedBlockNode() { clearChildren(); }

template <int N>
void FixedBlockNode<N>::process (ProcessBlockData& d)
{
    // Chunks only when the children were prepared for them (not bypassed, no frame context).
    const bool chunks = getPreparedChildBlockSize() == N;
    const NodeProfiler profiler (this, chunks ? N : d.numSamples);

    // Without chunks the children get the whole block in one call, and a block with too many
    // channels is left as it came.
    if (chunks)
        instances::processFixedBlock<N> (obj, d);
    else if (d.numChannels <= instances::maxChunkChannels)
        obj.process (d);
}

template <int N>
void FixedBlockNode<N>::processFrame (FrameView& frame)
{
    // Frames of other channel counts pass unchanged.
    if (frame.numChannels == 1 || frame.numChannels == 2)
        obj.processFrame (frame);
}

template <int N>
void FixedBlockNode<N>::setBypassed (bool shouldBeBypassed)
{
    // Compared before the base call, after which isBypassed may already give the new state. An
    // unchanged switch costs no preparation.
    const bool changed = shouldBeBypassed != isBypassed();
    SerialNode::setBypassed (shouldBeBypassed);

    if (changed)
        prepareAgainNowOrLater();
}

// The header declares these instantiations extern, so each size needs its line in both places to
// link.
template class FixedBlockNode<8>;
template class FixedBlockNode<16>;
template class FixedBlockNode<32>;
template class FixedBlockNode<64>;
template class FixedBlockNode<128>;
template class FixedBlockNode<256>;

//==============================================================================
FixedBlockXNode::FixedBlockXNode (DspNetwork* network, juce::ValueTree nodeTree) : BlockSizeContainerBase (network, nodeTree)
{
    initListeners (true);

    // Called once at binding with the stored text, so a loaded network starts with its size.
    blockSizeProperty.setAdditionalCallback ([this] (juce::Identifier, juce::var value) { setBlockSize (value); });
    // Must follow the callback's registration, or the stored text would not reach setBlockSize.
    blockSizeProperty.initialise (this);
}

FixedBlockXNode::~FixedBlockXNode() { clearChildren(); }

int FixedBlockXNode::parseBlockSize (const juce::String& text)
{
    // Leading decimal digits only, read without overflow: "0x40" is 0, "-8" has none.
    juce::int64 value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
    {
        // The limit is tested after each digit, so the value before this step is at most
        // 2147483647 and the result always fits 64 bits.
        value = value * 10 + (juce::int64) (*p - '0');

        if (value > (juce::int64) std::numeric_limits<int>::max())
            return 64;
    }

    // "128 samples" gives 128, while "100", "4" and a text without leading digits all give 64.
    if (value < 8 || ! juce::isPowerOfTwo (value))
        return 64;

    return (int) value;
}

void FixedBlockXNode::setBlockSize (const juce::var& text)
{
    const int newSize = parseBlockSize (text.toString());

    // Stores and compares in one atomic step; a text that yields the same size triggers no
    // preparation.
    if (newSize == chosenSize.exchange (newSize))
        return;

    prepareAgainNowOrLater();
}

void FixedBlockXNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, blockSizeForChildren());

    // Sizes above 512 are stored but run nothing: the audio passes.
    if (getBlockSize() <= 512)
        processInPreparedChunks (d);
}

void FixedBlockXNode::setBypassed (bool shouldBeBypassed)
{
    const bool changed = shouldBeBypassed != isBypassed();
    SerialNode::setBypassed (shouldBeBypassed);

    if (changed)
        prepareAgainNowOrLater();
}

//==============================================================================
namespace
{
// Indexed by the rounded parameter value: order and count have to agree with the value names in
// listOwnParameters and the upper bound of 7 in setBlockSize.
constexpr int dynamicBlockSizes[] = { 1, 8, 16, 32, 64, 128, 256, 512 };
}

DynamicBlockSizeNode::DynamicBlockSizeNode (DspNetwork* network, juce::ValueTree nodeTree) : BlockSizeContainerBase (network, nodeTree)
{
    sizeLock.setEnabled (true);
    initListeners (false);
    initFixedParameters();
}

DynamicBlockSizeNode::~DynamicBlockSizeNode() { clearChildren(); }

ParameterDataList DynamicBlockSizeNode::listOwnParameters() const
{
    ParameterDescription p ("BlockSize");
    p.setValueNames ({ "1", "8", "16", "32", "64", "128", "256", "512" });
    // Index 4 is 64 samples, the value chosenSize starts with.
    p.defaultValue = 4.0f;
    p.callback.bind<&DynamicBlockSizeNode::setBlockSize> (*const_cast<DynamicBlockSizeNode*> (this));

    ParameterDataList list;
    list.add (p);
    return list;
}

void DynamicBlockSizeNode::setBlockSize (double index) noexcept
{
    if (! std::isfinite (index))
        return;

    const double rounded = std::nearbyint (index); // halves to the even neighbour

    // Tested after rounding, so 7.4 still selects 512 while 7.6 is ignored.
    if (rounded < 0.0 || rounded > 7.0)
        return;

    const int newSize = dynamicBlockSizes[(int) rounded];

    if (newSize != getBlockSize())
    {
        // A thread that is processing may hold the read side itself: it only stores (the
        // blocks never outgrow what the children were prepared for, see the base).
        if (DspNetwork::isProcessingOnThisThread())
        {
            chosenSize.store (newSize);
        }
        else
        {
            // The lock covers only the store and is released before the preparation below.
            const quor::ReadWriteSpinLock::ScopedWriteLock sl (sizeLock);
            chosenSize.store (newSize);
        }
    }

    // Also reached when the size did not change, so a preparation that is still due is requested
    // again. While bypassed the children keep the container's own size, and a new choice prepares
    // nothing.
    if (getStoredBlockSize() != 0 && blockSizeForChildren() != getPreparedChildBlockSize())
        prepareAgainNowOrLater();
}

void DynamicBlockSizeNode::process (ProcessBlockData& d)
{
    // Only tries the lock, so the processing thread never waits for a size change.
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (sizeLock);

    if (! sl.ok())
        return; // a size change is being written: the block passes

    const NodeProfiler profiler (this, blockSizeForChildren());
    processInPreparedChunks (d);
}

} // namespace nodeflow
