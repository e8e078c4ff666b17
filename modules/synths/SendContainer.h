#pragma once

#include "core/processors/FactoryType.h"
#include "core/processors/ModulatorSynth.h"

#include <memory>

namespace quor
{

/** "SendContainer": a return bus. It makes no sound of its own and plays no notes; the send
    effects ("SendFX") connected to it add their signal into it during the block, and its
    render turns that sum into its own output: its effect chain (voice-free effects only, a
    NoMidiInputConstrainer it owns) processes it, then the synth's gain, balance and routing
    matrix add it to the parent's buffer. A send that renders after the container in a block
    is heard in the next block.

    Always one voice's worth of state (the factory's voice amount is not used), gain 1 when
    made. An effect in this container fades to silence when bypassed instead of to the dry
    signal (EffectProcessor::isInSendContainer).

    Thread contract: the send buffer is sized in prepareToPlay (message thread, audio lock);
    addToSend and the render run on the audio thread inside the same engine block, so the
    sends and the container's read never overlap. A container leaves the tree under the audio
    lock but is deleted after it: its destructor clears the sends' weak references under the
    audio lock first, so a send never reaches a container being deleted.
*/
class SendContainer : public ModulatorSynth
{
public:
    static inline const juce::Identifier typeId { "SendContainer" };

    SendContainer (MainController* mc, const juce::String& id);

    /** Drops the sends' references under the audio lock, so no send is inside addToSend. */
    ~SendContainer() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Send Container"; }
    juce::String getDescription() const override { return "A container that plays the signal the send effects give it through its effects."; }

    bool synthNeedsEnvelope() const override { return false; }
    float getDefaultValue (int index) const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Adds numSamples of the source from startSample (times a gain ramp from startGain to
        endGain over the range) into the same samples of
        the container's channels from channelOffset on; channels past the container's are
        dropped, and samples past its block size too. Audio thread; no allocation. */
    void addToSend (const juce::AudioBuffer<float>& source, int startSample, int numSamples, int channelOffset, float startGain, float endGain) noexcept;

    /** The block's input is the sum of the sends, taken (and cleared) here. */
    void clearInternalBuffer() override;

    int getNumSendChannels() const noexcept { return sendBuffer.getNumChannels(); }

private:
    juce::AudioBuffer<float> sendBuffer { 2, 0 };
    std::unique_ptr<NoMidiInputConstrainer> constrainer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SendContainer) // the sends' references, cleared first
};

} // namespace quor
