/*
 * Runs a chain of child nodes at a multiple of the network's sample rate by upsampling each block,
 * processing it and downsampling it in place. A changed factor or bypass state prepares the node
 * again, directly or, when set on a processing thread, through handleAsyncUpdate. prepare readies
 * the children, then the oversampler, and stores preparedBypassed last, because process picks its
 * path from that flag. A spin lock guards the swap of the oversampler against the audio thread.
 */
#include "nodeflow/network/containers/OversampleNode.h"

#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/network/core/DspNetwork.h"
#include "nodeflow/network/core/NodeProfiler.h"

#include <cmath>

namespace nodeflow
{

namespace wrap
{

namespace
{
/** The oversampled block's channel table lives on the stack. */
constexpr int maxOversampledChannels = 16;
}

void oversample_base::prepare (int factor, int newNumChannels, int blockSize)
{
    if (newNumChannels <= 0 || blockSize <= 0)
        return;

    // log2 turns the factor into a count of doubling stages: 8 gives 3, while 1 and anything below
    // it give 0. The limit of 4 caps the factor at 16.
    const auto stages = (size_t) juce::jlimit (0, 4, (int) std::lround (std::log2 ((double) juce::jmax (1, factor))));

    // Built here, outside the lock; the audio thread only waits for the swap.
    auto next = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) newNumChannels, stages,
                                                                   juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                   false, false);
    next->initProcessing ((size_t) blockSize);

    {
        // The channel count and block size change under the same lock as the oversampler, so
        // process never checks a block against limits that belong to another instance.
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        std::swap (oversampler, next);
        numChannels = newNumChannels;
        maxBlockSize = blockSize;
    }

    // The previous oversampler goes here, after the lock.
}

void oversample_base::process (const SerialNode::DynamicSerialProcessor& children, ProcessBlockData& d) noexcept
{
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok() || oversampler == nullptr)
        return;

    // The channel count must match exactly, so a narrower block passes unchanged too. The
    // 16-channel test keeps the stack table below from overrunning.
    if (d.numChannels != numChannels || d.numChannels > maxOversampledChannels || d.numSamples > maxBlockSize || d.numSamples <= 0)
        return;

    juce::dsp::AudioBlock<float> block (d.data, (size_t) d.numChannels, (size_t) d.numSamples);
    auto up = oversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (block));

    float* channels[maxOversampledChannels];

    // The pointers lead into the oversampler's own buffer, so the children's output lands where
    // processSamplesDown reads it. With factor 4, 512 samples become 2048 here.
    for (int c = 0; c < d.numChannels; ++c)
        channels[c] = up.getChannelPointer ((size_t) c);

    ProcessBlockData inner;
    inner.data = channels;
    inner.numChannels = d.numChannels;
    inner.numSamples = (int) up.getNumSamples();
    inner.events = d.events;
    inner.numEvents = d.numEvents;
    children.process (inner);

    oversampler->processSamplesDown (block);
}

void oversample_base::reset() noexcept
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);

    if (oversampler != nullptr)
        oversampler->reset();
}

} // namespace wrap

//==============================================================================
template <int N>
OversampleNode<N>::OversampleNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    initListeners (false);
    initFixedParameters();
}

template <int N>
OversampleNode<N>::~OversampleNode()
{
    // A queued update must not reach handleAsyncUpdate once the members are being destroyed.
    cancelPendingUpdate();
    clearChildren();
}

template <int N>
ParameterDataList OversampleNode<N>::listOwnParameters() const
{
    ParameterDataList list;

    if constexpr (N == -1)
    {
        ParameterDescription p ("Oversampling");
        p.setValueNames ({ "None", "2x", "4x", "8x", "16x" });
        p.defaultValue = 1.0f;
        p.callback.bind<&OversampleNode::setOversampling> (*const_cast<OversampleNode*> (this));
        list.add (p);
    }

    return list;
}

template <int N>
void OversampleNode<N>::prepare (PlaybackSpecs specs)
{
    if (specs.blockSize == 1)
        Error::throwError (Error::IllegalFrameCall);

    checkRunsAtNetworkRate (*this, specs.sampleRate);

    auto* network = getRootNetwork();

    if ((specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled()) || (network != nullptr && network->isPolyphonic()))
        Error::throwError (Error::IllegalPolyphonyNetwork);

    NodeBase::prepare (specs);
    prepareContainer (specs);

    const bool bypassed = isBypassed();

    // This takes the base block size, not the children's: 512 here at factor 4 is 2048 for them.
    // While bypassed, an earlier oversampler stays in place but process does not use it.
    if (! bypassed)
        oversampler.prepare (getFactor(), specs.numChannels, specs.blockSize);

    preparedBypassed.store (bypassed);
}

template <int N>
void OversampleNode<N>::process (ProcessBlockData& d)
{
    // The mode the children were last prepared for decides, so a bypass switch that could
    // not prepare them again yet never hands them longer blocks than they expect.
    if (preparedBypassed.load (std::memory_order_relaxed) || ! oversampler.hasOversampler())
    {
        const NodeProfiler profiler (this, d.numSamples);

        // Without an oversampler the children are skipped, since they are prepared for the higher
        // rate and not for this block.
        if (preparedBypassed.load (std::memory_order_relaxed))
            obj.process (d);

        return;
    }

    const NodeProfiler profiler (this, d.numSamples * oversampler.getOversamplerFactor());
    oversampler.process (obj, d);
}

template <int N>
void OversampleNode<N>::reset()
{
    oversampler.reset();
    resetChildren();
}

template <int N>
void OversampleNode<N>::setBypassed (bool shouldBeBypassed)
{
    const bool changed = shouldBeBypassed != isBypassed();
    SerialNode::setBypassed (shouldBeBypassed);

    if (! changed || getStoredBlockSize() == 0)
        return;

    if (DspNetwork::isProcessingOnThisThread())
        triggerAsyncUpdate();
    else
        prepareAgainWithStoredSpecs();
}

template <int N>
void OversampleNode<N>::setOversampling (double value) noexcept
{
    // jlimit lets NaN through, as both its comparisons fail, and casting NaN to int is undefined.
    if (std::isnan (value))
        return;

    // The fraction is dropped: 2.9 gives 2 and so factor 4, -1 gives factor 1 and 9 gives 16.
    const int exponent = (int) juce::jlimit (0.0, 4.0, value); // limited first: no undefined conversion
    requestedFactor.store (1 << exponent);

    if (DspNetwork::isProcessingOnThisThread())
        triggerAsyncUpdate(); // the oversampler is built and the children prepared on the message thread
    else
        applyFactor();
}

template <int N>
void OversampleNode<N>::applyFactor()
{
    const int newFactor = requestedFactor.load();

    // exchange stores the request and returns the old factor. Going from 2 to 4 and back to 2
    // before the update runs therefore rebuilds nothing.
    if (newFactor == factor.exchange (newFactor))
        return;

    prepareAgainWithStoredSpecs();
}

template <int N>
void OversampleNode<N>::handleAsyncUpdate()
{
    // This goes first, because a changed factor prepares again with the current bypass state, and
    // the test below then finds nothing left to do.
    applyFactor();

    // A bypass switch made while processing: the children follow it now.
    if (preparedBypassed.load() != isBypassed())
        prepareAgainWithStoredSpecs();
}

// The template bodies are in this file, so a new N needs a line here, its extern twin in the
// header and a place in the static_assert.
template class OversampleNode<-1>;
template class OversampleNode<2>;
template class OversampleNode<4>;
template class OversampleNode<8>;
template class OversampleNode<16>;

} // namespace nodeflow
