#pragma once

#include "node_network/containers/SerialNode.h"
#include "node_network/properties/NodeProperty.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <atomic>

namespace nodeflow
{

/** The base of the serial containers that hand their children blocks of another size than
    their own: the children are prepared with the size they will get (blockSizeForChildren;
    the container's own size when bypassed or inside a frame context).

    The size the children were last prepared for is what processing uses: a change (of the
    bypass switch or of the size) made where the children cannot be prepared again at once
    (on a thread that is processing a network) is handed to the message thread, and until
    then the blocks keep the size the children know. So a child never gets a longer block
    than it was prepared for.

    More than 16 channels do not fit the chunk's channel table: preparation refuses them
    (kind 3, expected 16) and such blocks pass unprocessed. */
class BlockSizeContainerBase : public SerialNode,
                               private juce::AsyncUpdater
{
public:
    BlockSizeContainerBase (DspNetwork* network, juce::ValueTree nodeTree);
    ~BlockSizeContainerBase() override;

    void prepare (PlaybackSpecs specs) override;
    int blockSizeForChildren() const override;
    void handleEvent (quor::QuorEvent& e) override { obj.handleEvent (e); }

    /** The block size the children were last prepared with (0 before the first). */
    int getPreparedChildBlockSize() const noexcept { return childBlockSize.load (std::memory_order_relaxed); }

protected:
    /** The size the container wants for its children when it is neither bypassed nor inside
        a frame context. */
    virtual int getChosenBlockSize() const noexcept = 0;

    /** Prepares again with the stored specs, or hands that to the message thread when the
        calling thread is processing a network. */
    void prepareAgainNowOrLater();

    /** Runs the block in chunks of the children's prepared size (see the class comment). */
    void processInPreparedChunks (ProcessBlockData& d) noexcept;

private:
    void handleAsyncUpdate() override { prepareAgainWithStoredSpecs(); }

    std::atomic<int> childBlockSize { 0 };
};

/** "container.fixN_block" (N = 8, 16, 32, 64, 128, 256): the children process the block in
    chunks of N samples (the last one shorter; a block shorter than N in one piece), each
    chunk with the events that fall into it, moved to the chunk's start. Bypassed, the
    children are prepared with the container's own block size and process whole blocks. */
template <int N>
class FixedBlockNode : public BlockSizeContainerBase
{
public:
    FixedBlockNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~FixedBlockNode() override;

    static juce::Identifier getStaticId() { return "fix" + juce::String (N) + "_block"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void setBypassed (bool shouldBeBypassed) override;
    juce::String getKindDescription() const override
    {
        return "Split the audio signal into fixed length chunks of " + juce::String (N) + " samples.";
    }

protected:
    int getChosenBlockSize() const noexcept override { return N; }
};

extern template class FixedBlockNode<8>;
extern template class FixedBlockNode<16>;
extern template class FixedBlockNode<32>;
extern template class FixedBlockNode<64>;
extern template class FixedBlockNode<128>;
extern template class FixedBlockNode<256>;

/** "container.fix_blockx": fixed-size chunks whose size is the node property "BlockSize"
    (a text, default "64"). The text's leading decimal digits are read; a value below 8,
    not a power of two or beyond int gives 64 (the text itself stays). Sizes above 512 are
    kept but run nothing: the children stay idle and the audio passes. A new size prepares
    the container again. Bypassed, the children are prepared with the container's own
    block size while the chunks keep the chosen size. */
class FixedBlockXNode : public BlockSizeContainerBase
{
public:
    FixedBlockXNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~FixedBlockXNode() override;

    static juce::Identifier getStaticId() { return "fix_blockx"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override { obj.processFrame (frame); }
    void setBypassed (bool shouldBeBypassed) override;
    juce::String getKindDescription() const override { return "Split the audio signal into adjustable fixed length chunks"; }

    /** The size the text asks for (see the class comment). */
    static int parseBlockSize (const juce::String& text);

    /** The chosen size (64 until a valid text says otherwise). */
    int getBlockSize() const noexcept { return chosenSize.load (std::memory_order_relaxed); }

protected:
    int getChosenBlockSize() const noexcept override { return getBlockSize(); }

private:
    void setBlockSize (const juce::var& text);

    NodePropertyT<juce::String> blockSizeProperty { "BlockSize", "64" };
    std::atomic<int> chosenSize { 64 };
};

/** "container.dynamic_blocksize": the block size of the children is the built-in parameter
    "BlockSize" (index 0 to 7 for 1, 8, 16, 32, 64, 128, 256, 512; default 4, 64 samples).
    Size 1 runs the children sample by sample (1 to 8 channels; the block's events are not
    passed on); the others in fixed-size chunks. The bypass switch changes nothing.

    The chosen size is guarded by the container's own spin lock: a size change takes the
    write side and prepares the container again; a block that meets it passes unchanged. */
class DynamicBlockSizeNode : public BlockSizeContainerBase
{
public:
    DynamicBlockSizeNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~DynamicBlockSizeNode() override;

    static juce::Identifier getStaticId() { return "dynamic_blocksize"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override { obj.processFrame (frame); }
    void setBypassed (bool shouldBeBypassed) override { SerialNode::setBypassed (shouldBeBypassed); }
    bool hasFixedParameters() const override { return true; }
    ParameterDataList listOwnParameters() const override;
    juce::String getKindDescription() const override { return "A container that processes its childnode with a dynamic buffer size"; }

    /** The parameter callback: the index rounded (halves to even); NaN and indices outside
        0 to 7 keep the size. */
    void setBlockSize (double index) noexcept;

    int getBlockSize() const noexcept { return chosenSize.load (std::memory_order_relaxed); }

protected:
    int getChosenBlockSize() const noexcept override { return getBlockSize(); }

private:
    std::atomic<int> chosenSize { 64 };
    quor::ReadWriteSpinLock sizeLock;
};

} // namespace nodeflow
