#pragma once

#include "node_network/containers/SerialNode.h"

namespace nodeflow::instances
{

/** The largest frame the per-sample paths build (on the stack). */
static constexpr int maxFrameChannels = 8;

/** Hands the children of the serial processor one N-channel frame, in place. */
template <int N>
inline void forwardFrame (const SerialNode::DynamicSerialProcessor& children, float* frameData) noexcept
{
    for (const auto& c : children.getChildCalls())
        c.template processFrame<N> (frameData);
}

/** The children of a container read once for a whole block: the holder's read lock keeps
    the list from changing while the block is processed, so the per-sample loops need not
    fetch it again for every sample. */
struct ChildSpan
{
    explicit ChildSpan (const SerialNode::DynamicSerialProcessor& p) noexcept
        : calls (p.getChildCalls().begin()), size (p.getChildCalls().size()), profiling (p.isProfiling()) {}

    /** Runs every child on the block, in order. */
    void process (ProcessBlockData& d) const noexcept
    {
        for (int k = 0; k < size; ++k)
            calls[k].process (d, profiling);
    }

    const ChildCall* calls;
    int size;
    bool profiling; // the network's switch, read once for the block
};

/** Hands every child of the span one N-channel frame, in place. */
template <int N>
inline void forwardFrame (const ChildSpan& children, float* frameData) noexcept
{
    for (int k = 0; k < children.size; ++k)
        children.calls[k].template processFrame<N> (frameData);
}

/** Runs the block sample by sample: for every sample index the N channel values form a
    frame, every child processes it in order, and the frame is written back. The block's
    events are not passed on. */
template <int N>
inline void processPerSample (const SerialNode::DynamicSerialProcessor& processor, ProcessBlockData& d) noexcept
{
    const ChildSpan children (processor);
    float* channels[N];
    float frame[N];

    for (int c = 0; c < N; ++c)
        channels[c] = d.data[c];

    for (int i = 0; i < d.numSamples; ++i)
    {
        for (int c = 0; c < N; ++c)
            frame[c] = channels[c][i];

        forwardFrame<N> (children, frame);

        for (int c = 0; c < N; ++c)
            channels[c][i] = frame[c];
    }
}

/** The per-sample path for the block's own channel count (1 to maxFrameChannels); false,
    with the block untouched, for any other count. */
inline bool processPerSampleForChannels (const SerialNode::DynamicSerialProcessor& children, ProcessBlockData& d) noexcept
{
    switch (d.numChannels)
    {
        case 1: processPerSample<1> (children, d); return true;
        case 2: processPerSample<2> (children, d); return true;
        case 3: processPerSample<3> (children, d); return true;
        case 4: processPerSample<4> (children, d); return true;
        case 5: processPerSample<5> (children, d); return true;
        case 6: processPerSample<6> (children, d); return true;
        case 7: processPerSample<7> (children, d); return true;
        case 8: processPerSample<8> (children, d); return true;
        default: return false;
    }
}

} // namespace nodeflow::instances
