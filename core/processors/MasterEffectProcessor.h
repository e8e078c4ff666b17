#pragma once

#include "core/processors/EffectProcessor.h"
#include "core/processors/RoutableProcessor.h"

#include <atomic>

namespace quor
{

class QuorEventBuffer;

/** An effect that processes the whole buffer of its parent synth once per block, on the
    channel pair its routing matrix names (stereo-pair mode: two allowed connections).

    It owns the soft bypass, a linear crossfade between processed and dry signal over the
    whole blocks of 100 ms, and the suspension on silence: on this two-channel path
    processWholeBuffer is the only place that counts silent blocks, so concrete effects
    (the compiled-network effect among them) read getNumSilentBlocks() and
    isCurrentlySuspended() instead of keeping a count of their own.

    Thread contract: processWholeBuffer, renderNextBlock and the voice calls run on the
    audio thread under the main controller's audio lock. setSoftBypass (and so setBypassed
    and updateSoftBypass) may come from any thread: it takes that audio lock, so a block
    never sees half a change. The state is readable from any thread.
*/
class MasterEffectProcessor : public EffectProcessor,
                              public RoutableProcessor
{
public:
    enum class SoftBypassState
    {
        Active = 0,
        Ramping,
        Bypassed
    };

    MasterEffectProcessor (MainController* mc, const juce::String& id);
    ~MasterEffectProcessor() override;

    /** The effect's signal processing on the channel pair (one or two channels). */
    virtual void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) = 0;

    /** Once per block from the effect chain, after the voices rendered. */
    virtual void processWholeBuffer (juce::AudioBuffer<float>& buffer);

    /** Computes the block modulation only. */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** Without ramp the state switches at once; with ramp the processed signal fades over
        the ramp length (in blocks) toward the new target. Takes the audio lock. */
    virtual void setSoftBypass (bool shouldBeBypassed, bool useRamp);

    /** A bypassed effect stops at once, an enabled one fades in. */
    virtual void updateSoftBypass();

    virtual bool isFadingOut() const;

    /** Moves a running soft-bypass ramp on by one block without a crossfade and ends it
        as the crossfade path does (reset and bypassed, or active). For effects that
        process channel sets other than the pair themselves: without it a bypass they
        receive would never take effect. Audio thread. */
    void advanceSoftBypassRamp() noexcept;

    virtual void startMonophonicVoice() {}
    virtual void stopMonophonicVoice() {}
    virtual void resetMonophonicVoice() {}

    /** Stores the flag (notifying only on change), then soft-bypasses with a ramp when the
        main controller allows ramps. */
    void setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify) override;

    /** Derives the soft-bypass ramp length (whole blocks in 100 ms) and clears the silence state. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool isCurrentlySuspended() const override { return suspended.load(); }

    SoftBypassState getSoftBypassState() const noexcept { return softBypassState.load(); }
    bool isSoftBypassed() const noexcept { return getSoftBypassState() == SoftBypassState::Bypassed; }
    int getSoftBypassRampLength() const noexcept { return rampLengthInBlocks; }

    /** Silent blocks counted by processWholeBuffer since the last sounding block. */
    int getNumSilentBlocks() const noexcept { return numSilentBlocks; }

    /** The silence test on the first two channels (a one-channel buffer: its only channel). */
    static bool isStereoBlockSilent (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** The effect chain's two-channel scratch buffer (set before the first block). */
    void setCrossfadeBuffer (juce::AudioBuffer<float>* b) noexcept { crossfadeBuffer = b; }

    /** The parent synth's event buffer of the current block. */
    void setEventBuffer (QuorEventBuffer* b) noexcept { eventBuffer = b; }

    /** The processor tree followed by the "RoutingMatrix" child. */
    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    void numSourceChannelsChanged() override {}
    void numDestinationChannelsChanged() override {}

protected:
    QuorEventBuffer* eventBuffer = nullptr;

private:
    void setSoftBypassUnlocked (bool shouldBeBypassed, bool useRamp);
    void processRamp (juce::AudioBuffer<float>& view, int numSamples);
    bool processActive (juce::AudioBuffer<float>& view, int numSamples);
    void writeMatrixPeaks (const juce::AudioBuffer<float>& buffer);

    std::atomic<SoftBypassState> softBypassState { SoftBypassState::Active };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> softBypassGain { 1.0f };
    int rampLengthInBlocks = 0;
    int numSilentBlocks = 0;
    std::atomic<bool> suspended { false };
    juce::AudioBuffer<float>* crossfadeBuffer = nullptr;
};

} // namespace quor
