#pragma once

#include "core/processors/ModulatorChain.h"

#include <array>
#include <functional>
#include <memory>

namespace quor
{

/** A modulator chain together with the per-block value buffers, the per-voice constant
    values and the monophonic values that its owner (a synth or an effect) multiplies, or
    in pan mode adds, into its audio. A block whose values are constant is handed out as
    one value (getReadPointer returns null) instead of a buffer.

    Records are built once by their owner and never move. The three value buffers live in
    one zeroed heap block that only grows, in prepareToPlay.

    Thread contract: prepareToPlay runs on the message thread while the owner prepares
    (audio stopped or under the audio lock); every other call runs on the audio thread
    under the audio lock held by the owner and never allocates. Voice indices outside the
    chain's voices are ignored.
*/
class BufferedModulatorChain
{
public:
    enum Type
    {
        Normal = 0,        // owns value buffers
        VoiceStartOnly,    // no buffers; the chain is a voice-start chain
        NoBuffers
    };

    static constexpr int maxVoices = 256;

    BufferedModulatorChain (Processor* owner, const juce::String& id, int numVoices, int type, Modulation::Mode mode);

    ModulatorChain* getChain() const noexcept { return chain.get(); }
    int getType() const noexcept { return type; }

    void prepareToPlay (double sampleRate, int samplesPerBlock);

    float startVoice (int voiceIndex);
    void stopVoice (int voiceIndex);
    void resetVoice (int voiceIndex);
    void handleQuorEvent (const QuorEvent& e);

    /** Once per block, before the voices: time-variant modulators and monophonic envelopes. */
    void calculateMonophonicModulationValues (int startSample, int numSamples);

    /** Per voice (voice 0 for monophonic owners): sets the values the read pointer gives. */
    void calculateModulationValuesForCurrentVoice (int voiceIndex, int startSample, int numSamples);

    /** The whole block of an owner that renders one voice (effects, modulators with chains):
        the monophonic values, then voice 0's values, turned into a constant when
        checkForConstantValues is set; the neutral constant when the chain is bypassed or
        holds no active modulator. */
    void calculateSingleVoiceBlock (int startSample, int numSamples);

    /** Null when the chain is bypassed or has no monophonic modulation. */
    const float* getMonophonicModulationValues (int startSample) const noexcept;

    /** Null when the block is the constant getConstantOrVoiceValue gives. */
    const float* getReadPointer (int startSample) const noexcept { return currentVoiceValues != nullptr ? currentVoiceValues + startSample : nullptr; }
    float* getWritePointer (int startSample) noexcept { return currentVoiceValues != nullptr ? currentVoiceValues + startSample : nullptr; }
    float getConstantOrVoiceValue (int sampleIndex) const noexcept { return currentVoiceValues != nullptr ? currentVoiceValues[sampleIndex] : currentConstantValue; }

    void resetToNeutral() noexcept;
    void setDisplayValue (float v) noexcept { chain->getDisplayValues().outL = v; }
    void setVoiceStartReferenceValue (int voiceIndex, float value) noexcept;
    void setConstantVoiceValue (int voiceIndex, float value) noexcept;

    /** Turns a voice block that stays within 0.001 of its start reference into a constant. */
    void checkVoiceValuesForConstant (int voiceIndex, int startSample, int numSamples) noexcept;

    /** Fills a monophonic block that stays within 0.001 with its constant. */
    void flattenConstantMonophonicValues (int startSample, int numSamples) noexcept;

    using EnvelopeCallback = std::function<void (int voiceIndex, Modulator* envelope, float* envelopeValues, int startSample, int numSamples)>;
    void setEnvelopeCallback (EnvelopeCallback f) { envelopeCallback = std::move (f); }
    float* getScratchBuffer() noexcept { return scratchBuffer; }
    void setReferMonophonicBuffer (bool shouldRefer) noexcept { referMonophonicBuffer = shouldRefer; }

    float getNeutralValue() const noexcept { return Modulation::getNeutralValue (chain->getMode()); }
    float getCurrentConstantValue() const noexcept { return currentConstantValue; }
    float getCurrentMonophonicValue() const noexcept { return currentMonophonicValue; }
    float getConstantVoiceValue (int voiceIndex) const noexcept { return isValid (voiceIndex) ? constantVoiceValues[(size_t) voiceIndex] : getNeutralValue(); }
    int getBlockSize() const noexcept { return blockSize; }

    bool checkForConstantValues = false;
    bool includeMonophonicValues = true;

private:
    bool isValid (int voiceIndex) const noexcept { return chain->isValidVoice (voiceIndex) && voiceIndex < maxVoices; }
    bool hasMonophonicValues() const noexcept;
    bool usesMonophonicValues() const noexcept { return includeMonophonicValues && hasMonophonicValues(); }
    bool hasAnyVoiceModulation() const noexcept;
    void applyMonophonicValues (int startSample, int numSamples) noexcept;

    /** True when values stay within 0.001 and the reference lies in their range; then the
        reference becomes the first value. */
    static bool isConstant (const float* values, int numSamples, float& reference) noexcept;

    std::unique_ptr<ModulatorChain> chain;
    int type;

    juce::HeapBlock<float> block;
    size_t allocatedFloats = 0;
    int blockSize = 0;
    float* voiceValues = nullptr;
    float* monophonicValues = nullptr;
    float* scratchBuffer = nullptr;

    bool referMonophonicBuffer = true;
    float currentConstantValue = 1.0f;
    float currentMonophonicValue = 1.0f;
    float currentConstantVoiceValue = 1.0f;
    std::array<float, maxVoices> constantVoiceValues;
    std::array<float, maxVoices> voiceStartReferenceValues;
    float lastMonophonicConstant = 1.0f;
    float* currentVoiceValues = nullptr;
    EnvelopeCallback envelopeCallback;

    JUCE_DECLARE_NON_COPYABLE (BufferedModulatorChain)
};

} // namespace quor
