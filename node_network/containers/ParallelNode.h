#pragma once

#include "node_network/containers/NodeContainer.h"

#include <array>
#include <atomic>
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
    juce::String getKindDescription() const override { return "Processes each node independently and sums up the output."; }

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
    juce::String getKindDescription() const override { return "Process every channel with a different child node"; }

private:
    std::array<std::pair<int, int>, maxEntries> channelRanges {};
};

/** "container.branch": only the child chosen by the built-in parameter "Index" (0..10,
    step 1) processes; an index outside the children lets the audio pass and delivers no
    events. Bypassed, the audio passes but the chosen child still gets events and frames.
    With more than one child, "Index" ranges up to the last child, and a value above it is
    set down to it. */
class BranchNode : public ParallelNode
{
public:
    BranchNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~BranchNode() override;

    static juce::Identifier getStaticId() { return "branch"; }

    void prepare (PlaybackSpecs specs) override;
    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void handleEvent (quor::QuorEvent& e) override;
    bool hasFixedParameters() const override { return true; }
    ParameterDataList listOwnParameters() const override;
    juce::String getKindDescription() const override { return "Processes a single child based on the branch index"; }

    /** The parameter callback: the value rounded to the nearest integer (halves to even);
        NaN keeps the index, values beyond the int range are clamped. */
    void setIndex (double newIndex) noexcept;
    int getCurrentIndex() const noexcept { return currentIndex.load (std::memory_order_relaxed); }

private:
    NodeBase* getCurrentChild() const noexcept;
    void updateIndexRange();

    quor::valuetree::ChildListener branchListener;
    std::atomic<int> currentIndex { 0 };
};

} // namespace nodeflow
