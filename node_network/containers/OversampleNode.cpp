/*
 * Runs a serial chain of children at a multiple of the network's rate, or at the base rate while
 * bypassed. prepare sets up the children and the oversampler, then records which of the two modes
 * they were set up for, and process follows that record instead of the live switch. Changes of
 * factor or bypass prepare everything again: at once on an ordinary thread, through
 * handleAsyncUpdate when the call comes from a thread that is processing.
 */
#include "node_network/containers/OversampleNode.h"

#include "nodeflow/core/VoiceIndexHandler.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NodeProfiler.h"

#include <cmath>

namespace nodeflow
{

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
    // Drops a queued handleAsyncUpdate first, so it cannot prepare a container that is being taken
    // down.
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
        // The value is an index into the names and also the exponent of the factor: 1 selects
        // "2x", since 1 << 1 is 2.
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

    // Either sign of polyphony is enough to refuse: an enabled voice index in the specs or a
    // polyphonic network.
    if ((specs.voiceIndex != nullptr && specs.voiceIndex->isEnabled()) || (network != nullptr && network->isPolyphonic()))
        Error::throwError (Error::IllegalPolyphonyNetwork);

    NodeBase::prepare (specs);
    prepareContainer (specs);

    // Read once, so that the branch below and the flag stored at the end agree.
    const bool bypassed = isBypassed();

    if (! bypassed)
    {
        oversampler.setFactor (getFactor());
        oversampler.prepare (specs);
    }

    // Stored last, when children and oversampler are ready, because process picks its path by this
    // flag.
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

        // Reached without bypass when no oversampler exists yet; the children are then left out
        // and the audio stays as it is.
        if (preparedBypassed.load (std::memory_order_relaxed))
            obj.process (d);

        return;
    }

    // The profiler gets the number of samples the children run: 512 at factor 4 count as 2048.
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
    // Compared before the base class call, which changes what isBypassed returns.
    const bool changed = shouldBeBypassed != isBypassed();
    SerialNode::setBypassed (shouldBeBypassed);

    // A stored block size of 0 means no prepare has happened yet; the first one will read the
    // switch itself.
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
    if (std::isnan (value))
        return;

    const int exponent = (int) juce::jlimit (0.0, 4.0, value); // limited first: no undefined conversion
    // A value of 3.7 truncates to 3 and requests factor 8. The request is stored before the update
    // is triggered, so several changes made before the message thread runs end in one step to the
    // latest.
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

    // exchange installs the new factor and returns the old one, so an unchanged request ends here
    // without a costly preparation. The factor must be in place before the next call, because
    // prepare and the children's rate and block size read it.
    if (newFactor == factor.exchange (newFactor))
        return;

    prepareAgainWithStoredSpecs();
}

template <int N>
void OversampleNode<N>::handleAsyncUpdate()
{
    // Comes first because a factor change also prepares for the current bypass state; the check
    // below then finds nothing left to do.
    applyFactor();

    // A bypass switch made while processing: the children follow it now.
    if (preparedBypassed.load() != isBypassed())
        prepareAgainWithStoredSpecs();
}

// The member definitions live in this source file, so each factor in use needs its instantiation
// here, matching the extern declarations in the header.
template class OversampleNode<-1>;
template class OversampleNode<2>;
template class OversampleNode<4>;
template class OversampleNode<8>;
template class OversampleNode<16>;

} // namespace nodeflow
