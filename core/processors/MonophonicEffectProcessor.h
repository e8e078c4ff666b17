#pragma once

#include "core/processors/EffectProcessor.h"

namespace quor
{

/** An effect that processes the whole buffer once per block, in pieces of at most 64
    samples, with modulation that follows the most recently started voice.

    Thread contract: every call runs on the audio thread under the main controller's audio
    lock held by the caller.
*/
class MonophonicEffectProcessor : public EffectProcessor
{
public:
    static constexpr int pieceSize = 64;

    MonophonicEffectProcessor (MainController* mc, const juce::String& id);
    ~MonophonicEffectProcessor() override;

    /** A voice of the parent synth started with this note-on. */
    virtual void startMonophonicVoice (const QuorEvent& /*noteOn*/) {}
    virtual void stopMonophonicVoice() {}
    virtual void resetMonophonicVoice() {}

    /** The effect's signal processing over one piece of the buffer. */
    virtual void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) = 0;

    /** Block modulation, then applyEffect over 64-sample pieces and the remainder. */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
};

} // namespace quor
