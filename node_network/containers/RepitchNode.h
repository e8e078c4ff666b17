#pragma once

#include "node_network/containers/SerialNode.h"
#include "node_network/instances/RepitchInterpolators.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <array>
#include <atomic>
#include <vector>

namespace nodeflow
{

namespace wrap
{

/** The resampling part of the repitch container: a block of n samples is stretched to
    c = round (n / factor) samples (factor 0.5 to 2), the children process those, and the
    result is stretched back to n samples. One interpolator per channel and direction (two
    channels at most) keeps its state between blocks.

    Thread contract: the factor, the mode and the interpolator states change only under the
    write side of the spin lock (parameter callbacks, any thread but the audio thread's
    own processing); the audio thread only tries the read side and lets a block that meets
    a writer pass unchanged. The work buffer is sized by prepare, never while processing. */
class resampler
{
public:
    resampler();

    /** Sizes the work buffer for blocks up to blockSize samples (released for block size 1). */
    void prepare (int blockSize, int numChannels);

    /** Stretches, runs the children (without the block's events) and stretches back, for
        one or two channels; other counts, a block the buffer cannot hold, a mode outside
        0..2 and a block that meets a writer pass unchanged. */
    void process (const SerialNode::DynamicSerialProcessor& children, ProcessBlockData& d) noexcept;

    /** Resets the four interpolators (waits for the read side). */
    void reset() noexcept;

    /** "RepitchFactor": limited to 0.5..2 (NaN keeps the factor). */
    void setRepitchFactor (double value) noexcept;

    /** "Interpolation": truncated (NaN keeps the mode); resets the interpolators. */
    void setInterpolation (double value) noexcept;

    double getFactor() const noexcept { return factor.load(); }
    int getMode() const noexcept { return slots[0].mode; }

    /** The stretched length of a block of n samples at the current factor. */
    int getStretchedLength (int numSamples) const noexcept;

private:
    /** Channel 0 and 1 towards the children, then channel 0 and 1 back. */
    std::array<instances::RepitchInterpolator, 4> slots;
    quor::ReadWriteSpinLock lock;
    std::atomic<double> factor { 1.0 };
    double reciprocal = 1.0;
    std::vector<float> buffer;
};

} // namespace wrap

/** "container.repitch": the children process each block stretched by the built-in
    parameter "RepitchFactor" (0.5 to 2, 1 in the middle): factor 2 gives them half as many
    samples, 0.5 twice as many. "Interpolation" chooses "Cubic", "Linear" or "None" (hold).
    The children are prepared with the container's rate and twice its block size, the
    longest block they can get; they never see the block's events (those delivered by the
    parent through handleEvent do reach them). Ignores the bypass switch; frames do nothing. */
class RepitchNode : public SerialNode
{
public:
    RepitchNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~RepitchNode() override;

    static juce::Identifier getStaticId() { return "repitch"; }

    void prepare (PlaybackSpecs specs) override;
    void process (ProcessBlockData& data) override;
    void processFrame (FrameView&) override {}
    void reset() override;
    void handleEvent (quor::QuorEvent& e) override { obj.handleEvent (e); }
    void setBypassed (bool) override {}

    int blockSizeForChildren() const override { return 2 * getStoredBlockSize(); }
    bool hasFixedParameters() const override { return true; }
    ParameterDataList listOwnParameters() const override;
    juce::String getKindDescription() const override
    {
        return "Resamples the audio signal and processes its child nodes with a different sample rate";
    }

    wrap::resampler& getResampler() noexcept { return resampler; }

private:
    wrap::resampler resampler;
};

} // namespace nodeflow
