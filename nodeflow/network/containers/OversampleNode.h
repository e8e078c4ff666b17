#pragma once

#include "nodeflow/network/containers/SerialNode.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace nodeflow
{

namespace wrap
{

/** The oversampling part of the oversampling containers: a juce::dsp::Oversampling<float>
    of log2 (factor) half-band polyphase IIR stages (normal quality, no integer latency) that
    turns a block into factor times as many samples, the children process those, and the
    result is turned back into the block. Its latency is neither compensated nor reported.

    Thread contract: the oversampler is built on the preparing thread outside the lock,
    swapped in under the write side of the lock and the old one is freed after the lock is
    released. The audio thread only tries the read side: a block that meets a swap passes
    unchanged, as does every block before the first oversampler exists and a block longer
    or wider than the oversampler was built for. */
class oversample_base
{
public:
    oversample_base() { lock.setEnabled (true); }

    /** Builds the oversampler for the factor (1: JUCE's pass-through stage), the channel
        count and block size, and swaps it in. Allocates: never on the audio thread. */
    void prepare (int factor, int numChannels, int blockSize);

    /** Upsamples, runs the children on the longer block (the event list with its
        timestamps unchanged) and downsamples back into the block. */
    void process (const SerialNode::DynamicSerialProcessor& children, ProcessBlockData& d) noexcept;

    /** Clears the filter states (waits for the read side). */
    void reset() noexcept;

    bool hasOversampler() const noexcept { return oversampler != nullptr; }
    int getOversamplerFactor() const noexcept { return oversampler != nullptr ? (int) oversampler->getOversamplingFactor() : 0; }

private:
    quor::ReadWriteSpinLock lock;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int numChannels = 0, maxBlockSize = 0;
};

} // namespace wrap

/** "container.oversampleNx" (N = 2, 4, 8, 16) and "container.oversample" (N = -1, factor
    from the built-in parameter "Oversampling": "None", "2x", "4x", "8x", "16x"): the
    children run at N times the network's rate on N times the block size.

    Preparation refuses a frame context (kind 5), a rate other than the network's (kind 7:
    another container already changed it) and a polyphonic network (kind 15). Bypassed,
    the children are prepared at the base rate and size and process the block as it is; a
    change of the bypass switch prepares again. Until it is prepared the container passes
    the audio without running its children.

    A factor change (N = -1) builds the new oversampler and prepares the children again,
    under the network holder's write lock; made on a thread that is processing a network it
    is handed to the message thread, and until then the old factor stays in force. */
template <int N>
class OversampleNode : public SerialNode,
                       private juce::AsyncUpdater
{
public:
    static_assert (N == -1 || N == 2 || N == 4 || N == 8 || N == 16);

    OversampleNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~OversampleNode() override;

    static juce::Identifier getStaticId() { return N == -1 ? juce::String ("oversample") : "oversample" + juce::String (N) + "x"; }

    void prepare (PlaybackSpecs specs) override;
    void process (ProcessBlockData& data) override;
    void processFrame (FrameView&) override {}
    void reset() override;
    void handleEvent (quor::QuorEvent& e) override { obj.handleEvent (e); }
    void setBypassed (bool shouldBeBypassed) override;

    double sampleRateForChildren() const override { return getStoredSampleRate() * getChildFactor(); }
    int blockSizeForChildren() const override { return getStoredBlockSize() * getChildFactor(); }

    bool hasFixedParameters() const override { return N == -1; }
    ParameterDataList listOwnParameters() const override;
    juce::String getKindDescription() const override { return "Processes the child nodes with a higher samplerate"; }

    /** The factor in force (N, or what "Oversampling" chose). */
    int getFactor() const noexcept { return factor.load (std::memory_order_relaxed); }

    /** The callback of "Oversampling": 2 to the power of the value truncated and limited to
        0..4. NaN keeps the factor. */
    void setOversampling (double value) noexcept;

private:
    int getChildFactor() const noexcept { return isBypassed() ? 1 : getFactor(); }
    void handleAsyncUpdate() override;
    void applyFactor();

    wrap::oversample_base oversampler;
    std::atomic<int> factor { N == -1 ? 1 : N };
    std::atomic<int> requestedFactor { N == -1 ? 1 : N };
    std::atomic<bool> preparedBypassed { false };
};

extern template class OversampleNode<-1>;
extern template class OversampleNode<2>;
extern template class OversampleNode<4>;
extern template class OversampleNode<8>;
extern template class OversampleNode<16>;

} // namespace nodeflow
