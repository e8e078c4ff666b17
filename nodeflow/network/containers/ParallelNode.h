#pragma once

#include "nodeflow/network/containers/NodeContainer.h"

#include <array>
#include <vector>

namespace nodeflow
{

/** The base of the parallel containers: each child gets its own view of the incoming
    audio instead of the chain's output. No processing of its own; always laid out
    horizontally in the graph. */
class ParallelNode : public NodeBase,
                     public NodeContainer
{
public:
    ParallelNode (DspNetwork* network, juce::ValueTree nodeTree);

    juce::Rectangle<int> getGraphBox (juce::Point<int> topLeft) const override { return computeContainerBounds (false, topLeft); }
    bool visitNodes (const std::function<bool (NodeBase&)>& predicate) override { return visitContainer (predicate); }
    void reset() override { resetChildren(); }
};

/** "container.split": every child that is not bypassed processes the same input; the
    outputs are summed (the first active child works in place). With no active child, or
    before the first prepare, the audio passes. A block longer or wider than prepared is
    run in pieces that fit the buffers; the events go with the first piece. */
class SplitNode : public ParallelNode
{
public:
    SplitNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~SplitNode() override;

    static juce::Identifier getStaticId() { return "split"; }

    void prepare (PlaybackSpecs specs) override;
    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void handleEvent (quor::QuorEvent& e) override;
    juce::String getKindDescription() const override { return "Processes every child with the same input and sums their outputs"; }

private:
    void processPiece (ProcessBlockData& d, int start, int numSamples, int numChannels) noexcept;

    std::vector<float> inputCopy, workBuffer;
};

/** "container.multi": the channels are divided among the children (the count divided by
    the number of children, at least 1); channels no child takes pass. Fewer channels than
    children, or more than 16 children, is refused with kind 9; a child gets at most 16
    channels. */
class MultiChannelNode : public ParallelNode
{
public:
    static constexpr int maxEntries = 16;

    MultiChannelNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~MultiChannelNode() override;

    static juce::Identifier getStaticId() { return "multi"; }

    void prepare (PlaybackSpecs specs) override;
    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void handleEvent (quor::QuorEvent& e) override;
    juce::String getKindDescription() const override { return "Divides the channels among its children"; }

private:
    std::array<std::pair<int, int>, maxEntries> channelRanges {};
};

} // namespace nodeflow
