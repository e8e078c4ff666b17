/*
 * Renders a cleared buffer through the effect chain for each voice and ends voices by the effects'
 * tails rather than by an envelope. Buffer sizes follow the routing matrix: when its source
 * channel count changes, the synth prepares its voices again, and each compares the new count with
 * its own buffer.
 */
#include "modules/synths/SilentSynth.h"

#include "core/main_controller/MainController.h"

#include <cmath>

namespace quor
{

namespace
{
struct SilentSound : public ModulatorSynthSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

struct SilentVoice : public ModulatorSynthVoice
{
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void calculateBlock (int startSample, int numSamples) override
    {
        // The effects work in place, so without the clear they would process their own output of
        // the last block again.
        voiceBuffer.clear (startSample, numSamples);
        getOwnerSynth()->getEffectChain()->processVoiceEffects (getVoiceIndex(), voiceBuffer, startSample, numSamples);
    }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        const int numChannels = getOwnerSynth()->getMatrix().getNumSourceChannels();

        if (numChannels != voiceBuffer.getNumChannels())
        {
            // 4 source channels and a block of 441 samples give 4 channels of 444.
            voiceBuffer.setSize (numChannels, SilentSynth::getPaddedLength (samplesPerBlock));
            voiceBuffer.clear();
        }

        ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);
    }

    // Only a kill fade or a polyphonic effect's tail keeps the voice: the gain chain (which
    // a script may switch on) does not.
    void checkRelease() override
    {
        // A level of 0.001 is -60 dB. A killed voice still above it falls through to the second
        // test, so it ends early if no effect has a tail.
        if (isBeingKilled() && std::abs (getKillFadeLevel()) < 0.001f)
            clearVoiceState();
        else if (! getOwnerSynth()->getEffectChain()->hasTailingPolyEffects())
            clearVoiceState();
    }
};
} // namespace

SilentSynth::SilentSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    wireGainAndPitchChains();
    getGainChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);
    getPitchChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);

    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new SilentVoice (this));

    addSound (new SilentSound());
    updateParameterSlots();
}

void SilentSynth::preRenderModulation (int startSample, int numSamples)
{
    getEffectChain()->preRenderVoiceEffects (startSample, numSamples);
}

void SilentSynth::numSourceChannelsChanged()
{
    {
        const juce::ScopedLock sl (getMainController()->getAudioLockSection());
        const int numChannels = getMatrix().getNumSourceChannels();
        const double rate = getSampleRate();
        const int blockSize = getLargestBlockSize();

        // Without a rate the voices cannot be prepared yet, but the internal buffer below still
        // gets its channels.
        if (rate > 0.0)
            for (int i = 0; i < getNumVoices(); ++i)
                if (auto* v = getVoice (i))
                    v->prepareToPlay (rate, blockSize);

        if (internalBuffer.getNumChannels() != numChannels)
        {
            // The length never shrinks: the larger of block size and present length is kept.
            internalBuffer.setSize (numChannels, getPaddedLength (juce::jmax (blockSize, internalBuffer.getNumSamples())));
            internalBuffer.clear();
        }
    }

    // Runs after the scope above has released its lock, with the buffers already at the new count.
    numDestinationChannelsChanged();
}

} // namespace quor
