/*
 * Feeds audio to a container's children either as whole blocks or as single frames. prepare
 * records the mode before it prepares the children, and process branches on that record instead of
 * the bypass flag, so a flag flipped in between has no effect on the running path. One class
 * leaves the channel count to a shared helper, the other copies samples through a local frame of N
 * values. Both clear their children in their own destructors.
 */
#include "node_network/containers/FrameContainers.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NodeProfiler.h"
#include "node_network/instances/ContainerInstances.h"

namespace nodeflow
{

FrameContainerBase::FrameContainerBase (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree) {}

void FrameContainerBase::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    perSample.store (! isBypassed());
    prepareContainer (specs);
}

void FrameContainerBase::setBypassed (bool shouldBeBypassed)
{
    // Compared before the base class takes the new value: afterwards the two would match and the
    // children would keep their old block size.
    const bool changed = shouldBeBypassed != isBypassed();
    SerialNode::setBypassed (shouldBeBypassed);

    // The children move between block size 1 and the container's own block size.
    if (changed)
        prepareAgainWithStoredSpecs();
}

//==============================================================================
SingleSampleBlockX::SingleSampleBlockX (DspNetwork* network, juce::ValueTree nodeTree) : FrameContainerBase (network, nodeTree)
{
    initListeners (true);
}

SingleSampleBlockX::~SingleSampleBlockX() { clearChildren(); }

void SingleSampleBlockX::process (ProcessBlockData& d)
{
    const bool blocks = ! isRunningPerSample();
    const NodeProfiler profiler (this, blocks ? d.numSamples : 1);

    if (blocks)
        obj.process (d);
    else
        instances::processPerSampleForChannels (obj, d);
}

//==============================================================================
template <int N>
SingleSampleBlock<N>::SingleSampleBlock (DspNetwork* network, juce::ValueTree nodeTree) : FrameContainerBase (network, nodeTree)
{
    initListeners (true);
}

template <int N>
SingleSampleBlock<N>::~SingleSampleBlock() { clearChildren(); }

template <int N>
void SingleSampleBlock<N>::process (ProcessBlockData& d)
{
    const bool blocks = ! isRunningPerSample();
    const NodeProfiler profiler (this, blocks ? d.numSamples : 1);

    if (blocks)
    {
        obj.process (d);
        return;
    }

    // With N = 2, a mono block gives present = 1: frame[1] starts at 0 and its result is dropped.
    // A block of four channels gives present = 2, and channels 2 and 3 are not touched.
    const int present = juce::jlimit (0, N, d.numChannels);
    const instances::ChildSpan children (obj);
    float* channels[N] = {};
    float frame[N];

    for (int c = 0; c < present; ++c)
        channels[c] = d.data[c];

    for (int i = 0; i < d.numSamples; ++i)
    {
        // A missing channel starts every frame silent: nothing is kept between samples, so
        // no block length can outgrow a buffer.
        for (int c = 0; c < N; ++c)
            frame[c] = c < present ? channels[c][i] : 0.0f;

        // The children work in place on the frame, so the write-back below reads their result from
        // the same array.
        instances::forwardFrame<N> (children, frame);

        for (int c = 0; c < present; ++c)
            channels[c][i] = frame[c];
    }
}

template <int N>
void SingleSampleBlock<N>::processFrame (FrameView& f)
{
    const int present = juce::jlimit (0, N, f.numChannels);
    float frame[N] = {};

    for (int c = 0; c < present; ++c)
        frame[c] = f[c];

    instances::forwardFrame<N> (obj, frame);

    for (int c = 0; c < present; ++c)
        f[c] = frame[c];
}

// The member bodies live in this source file, and the header declares these two instantiations
// extern. Another N needs a line in both places and a wider static_assert.
template class SingleSampleBlock<1>;
template class SingleSampleBlock<2>;

} // namespace nodeflow
