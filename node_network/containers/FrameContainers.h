#pragma once

#include "node_network/containers/SerialNode.h"

#include <atomic>

namespace nodeflow
{

/** The base of the containers that run their children one sample at a time: the children
    are prepared with block size 1 (bypassed: with the container's block size). Bypassed,
    the children run on whole blocks as in a chain.

    A change of the bypass flag after the first preparation re-prepares the children at
    once for the other block size (under the network holder's write lock while the
    network is live). A change made on a thread that is processing a network (a
    connection driving the bypass from the audio path) cannot wait for that lock: it takes
    effect with the next preparation. Processing always follows the mode the children
    were last prepared for, so a child never gets blocks of another size. */
class FrameContainerBase : public SerialNode
{
public:
    FrameContainerBase (DspNetwork* network, juce::ValueTree nodeTree);

    int blockSizeForChildren() const override { return isBypassed() ? getStoredBlockSize() : 1; }
    void prepare (PlaybackSpecs specs) override;
    void handleEvent (quor::QuorEvent& e) override { obj.handleEvent (e); }
    void setBypassed (bool shouldBeBypassed) override;

    /** True when the children were last prepared for single samples. */
    bool isRunningPerSample() const noexcept { return perSample.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> perSample { false };
};

/** "container.framex_block": per-sample processing for the block's own channel count (1 to
    8 channels; other counts pass unprocessed). The block's events do not reach the
    children on this path. */
class SingleSampleBlockX : public FrameContainerBase
{
public:
    SingleSampleBlockX (DspNetwork* network, juce::ValueTree nodeTree);
    ~SingleSampleBlockX() override;

    static juce::Identifier getStaticId() { return "framex_block"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override { obj.processFrame (frame); }
    juce::String getKindDescription() const override { return "Enables per sample processing for the child nodes."; }
};

/** "container.frame1_block" and "container.frame2_block": per-sample processing on frames
    of exactly N channels. Channels the block lacks are silent in every frame (and never
    leave the container); channels beyond N pass unchanged. A frame handed to the
    container with fewer than N values is completed with zeros for the children and only
    its own values are written back. */
template <int N>
class SingleSampleBlock : public FrameContainerBase
{
public:
    static_assert (N == 1 || N == 2);

    SingleSampleBlock (DspNetwork* network, juce::ValueTree nodeTree);
    ~SingleSampleBlock() override;

    static juce::Identifier getStaticId() { return "frame" + juce::String (N) + "_block"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    juce::String getKindDescription() const override { return "Per sample processing for " + juce::String (N) + " audio channels"; }
};

extern template class SingleSampleBlock<1>;
extern template class SingleSampleBlock<2>;

} // namespace nodeflow
