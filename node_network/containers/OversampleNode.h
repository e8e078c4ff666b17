#pragma once

#include "node_network/containers/SerialNode.h"
#include "nodeflow/wrap/OversampleBase.h"

#include <atomic>

namespace nodeflow
{

/** "container.oversampleNx" (N = 2, 4, 8, 16) and "container.oversample" (N = -1, factor
    from the built-in parameter "Oversampling": "None", "2x", "4x", "8x", "16x"): the
    children run at N times the network's rate on N times the block size; the block's
    events reach them with their timestamps raised by the factor (wrap::oversample_base).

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

    wrap::oversample_base oversampler { N == -1 ? 1 : N };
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
