#pragma once

#include "core/processors/EffectProcessor.h"

#include <vector>

namespace quor
{

/** A polyphonic effect: each voice of the parent synth is processed separately, with
    per-voice modulation and per-voice suspension on silence. Concrete effects call
    checkVoiceSuspension before and updateVoiceSilence after processing a voice block.

    Voice indices outside 0...getVoiceAmount()-1 are ignored at every entry point.

    Thread contract: every call runs on the audio thread under the main controller's audio
    lock held by the caller; the voice states are sized at construction.
*/
class VoiceEffectProcessor : public EffectProcessor
{
public:
    static constexpr int pieceSize = 64;

    VoiceEffectProcessor (MainController* mc, const juce::String& id, int numVoices);
    ~VoiceEffectProcessor() override;

    /** The voices' block modulation (before the voices render). */
    virtual void preRenderCallback (int startSample, int numSamples);

    virtual void applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) = 0;

    /** The voice's modulation, then applyEffect over 64-sample pieces and the remainder. */
    virtual void renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    virtual void startVoice (int voiceIndex, const QuorEvent& event);
    virtual void stopVoice (int voiceIndex);
    virtual void resetVoice (int voiceIndex);

    /** The modulation part of renderVoice (no modulation chains are attached yet). */
    void calculateVoiceModulation (int /*voiceIndex*/, int /*startSample*/, int /*numSamples*/) noexcept {}

    /** True when the voice block is to be skipped: the voice has been silent for longer
        than the limit and this block is silent too. */
    bool checkVoiceSuspension (int voiceIndex, const juce::AudioBuffer<float>& block);

    /** Counts a silent processed block or clears the count. */
    void updateVoiceSilence (int voiceIndex, const juce::AudioBuffer<float>& block);

    /** True when no voice is both active and unsuspended (effects that allow suspension). */
    bool isCurrentlySuspended() const override;

    void setMonophonicRendering (bool shouldRenderMonophonic) noexcept { monophonicRendering = shouldRenderMonophonic; }
    bool isMonophonicRendering() const noexcept { return monophonicRendering; }

    struct VoiceState
    {
        int silentBlocks = 0;
        bool suspended = false;
        bool active = false;
    };

    /** A copy of the voice's state (a default state outside the voice range). */
    VoiceState getVoiceState (int voiceIndex) const;

private:
    bool isValidVoice (int voiceIndex) const noexcept { return juce::isPositiveAndBelow (voiceIndex, (int) voiceStates.size()); }
    static bool isBlockSilent (const juce::AudioBuffer<float>& block) noexcept;

    std::vector<VoiceState> voiceStates;
    bool monophonicRendering = false;
};

} // namespace quor
