/*
 * Carries one voice from its start event to its end. setStartEvent turns the event's gain and
 * detune into factors and startNote marks the voice active. Each renderNextBlock then lets
 * calculateBlock produce the audio in voiceBuffer, applies event gain and kill fade there, adds
 * the result to the output and asks checkRelease whether the note is over. The end goes through
 * clearVoiceState, which resets the ramps, envelopes and effects of this voiceIndex and reports
 * the voice to its owner synth. A clear after setStartEvent would discard the new event.
 */
#include "core/processors/ModulatorSynthVoice.h"

#include "core/processors/ModulatorSynth.h"
#include "core/processors/UniformVoiceHandler.h"

#include <cmath>

namespace quor
{

namespace
{
/** A fade of 0 s sets the event value and the ramp at once; otherwise the ramp moves over
    floor (seconds x rate) samples. */
template <class T>
void startFade (LinearRamp<T>& ramp, T& eventValue, double seconds, T target, double sampleRate)
{
    // The event value is written here too, because rendering reads it directly whenever the ramp
    // is not moving.
    if (seconds == 0.0)
    {
        eventValue = target;
        ramp.setCurrentAndTarget (target);
        return;
    }

    // For example, 0.5 s at 44100 Hz gives 22050 samples.
    ramp.moveTo (target, (int) std::floor (seconds * sampleRate));
}
} // namespace

// The index is the owner's voice count at construction, so a voice must be added to the synth
// before the next one is constructed, or both would share modulation and effect state.
ModulatorSynthVoice::ModulatorSynthVoice (ModulatorSynth* owner)
    : voiceIndex (owner != nullptr ? owner->getNumVoices() : 0), ownerSynth (owner)
{
    setCurrentPlaybackSampleRate (44100.0);
}

ModulatorSynthVoice::~ModulatorSynthVoice() = default;

void ModulatorSynthVoice::setStartEvent (const QuorEvent& e)
{
    currentEvent = e;
    transposeAmount = e.getTransposeAmount();
    // Decibels to linear: -6 gives 10 ^ -0.3, about 0.501. At -100 or below the gain is exactly 0,
    // which applyEventVolume takes as a request to kill the voice.
    eventGain = e.getGain() > -100 ? std::pow (10.0f, (float) e.getGain() * 0.05f) : 0.0f;

    const int coarse = e.getCoarseDetune();
    const int fine = e.getFineDetune();
    // Coarse 1 and fine 50 make 1.5 semitones, so 2 ^ (1.5 / 12), about 1.0905.
    eventPitchFactor = (coarse == 0 && fine == 0) ? 1.0 : std::pow (2.0, ((double) coarse + (double) fine / 100.0) / 12.0);

    gainRamp.setCurrentAndTarget (eventGain);
    pitchRamp.setCurrentAndTarget (eventPitchFactor);
}

void ModulatorSynthVoice::startNote (int, float, juce::SynthesiserSound*, int)
{
    killThisVoice = false;
    voiceUptime = 0.0;
    uptimeDelta = 0.0;
    // A startUptimeDelta set before this call is lost, and resetUptimeDelta returns 0 until a new
    // one is set.
    startUptimeDelta = 0.0;
    released = false;
    isActive = true;
    // Lets a holder of this voice notice that it has been restarted for another note.
    ++numStarts;
}

void ModulatorSynthVoice::stopNote (float, bool)
{
    // A voice that has already ended must not reach checkRelease, which could clear it and report
    // its end a second time.
    if (! isActive)
        return;

    released = true;
    ownerSynth->stopVoiceModulation (voiceIndex);
    checkRelease();
}

void ModulatorSynthVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // A voice of a synth rendered while still bypassed has no buffer yet: it stays silent
    // rather than write past one.
    if (! isActive || voiceBuffer.getNumSamples() < startSample + numSamples)
        return;

    calculateBlock (startSample, numSamples);

    if (gainRamp.isSmoothing())
        applyEventVolumeRamp (startSample, numSamples);
    else if (eventGain != 1.0f)
        applyEventVolume (startSample, numSamples);

    // Tested after the event gain, since applyEventVolume may have just set the flag; the fade
    // then begins in the same block.
    if (killThisVoice)
        applyKillFade (startSample, numSamples);

    const int numChannels = juce::jmin (outputBuffer.getNumChannels(), voiceBuffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        outputBuffer.addFrom (c, startSample, voiceBuffer, c, startSample, numSamples);

    // Comes after the mix because it may clear the voice's state.
    checkRelease();
}

void ModulatorSynthVoice::applyEventVolume (int startSample, int numSamples)
{
    // A volume fade that has settled on exactly 0 arrives here in a later block, so fading out
    // also ends the voice.
    if (eventGain == 0.0f)
        killThisVoice = true;

    for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), eventGain, numSamples);
}

void ModulatorSynthVoice::applyEventVolumeRamp (int startSample, int numSamples)
{
    const int numChannels = voiceBuffer.getNumChannels();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // Stored back so that the constant-gain branch continues from the ramp's last value.
        eventGain = gainRamp.getNextValue();

        for (int c = 0; c < numChannels; ++c)
            voiceBuffer.getWritePointer (c)[i] *= eventGain;
    }
}

void ModulatorSynthVoice::applyKillFade (int startSample, int numSamples)
{
    const int numChannels = voiceBuffer.getNumChannels();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // The level carries over between blocks and falls geometrically: a factor of 0.5 would
        // bring it below checkRelease's 0.001 limit after 10 samples.
        killFadeLevel *= killFadeFactor;

        for (int c = 0; c < numChannels; ++c)
            voiceBuffer.getWritePointer (c)[i] *= killFadeLevel;
    }
}

// Each call advances the ramp by numValues, so it must run only once for a given stretch of
// samples.
void ModulatorSynthVoice::applyEventPitchRamp (float* pitchValues, int numValues)
{
    for (int i = 0; i < numValues; ++i)
    {
        eventPitchFactor = pitchRamp.getNextValue();
        pitchValues[i] *= (float) eventPitchFactor;
    }
}

void ModulatorSynthVoice::applyGainModulation (int startSample, int numSamples)
{
    const int numChannels = juce::jmin (2, voiceBuffer.getNumChannels());

    // Per-sample values take precedence and are indexed from the start of the block, hence the
    // startSample offset; the constant applies only when there are none.
    if (const auto* values = ownerSynth->getVoiceGainValues())
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), values + startSample, numSamples);

        return;
    }

    const float constant = ownerSynth->getConstantGainModValue();

    if (constant != 1.0f)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), constant, numSamples);
}

double ModulatorSynthVoice::resetUptimeDelta() noexcept
{
    // While the pitch ramp moves, its factor reaches the pitch through applyEventPitchRamp;
    // including it here as well would apply it twice.
    uptimeDelta = (pitchRamp.isSmoothing() ? 1.0 : eventPitchFactor) * startUptimeDelta;
    return uptimeDelta;
}

void ModulatorSynthVoice::addToStartOffset (int delta) noexcept
{
    currentEvent.setStartOffset (currentEvent.getStartOffset() + delta);
}

void ModulatorSynthVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setCurrentPlaybackSampleRate (sampleRate);
    // The size only grows: 512 followed by 256 stays 512. It is remembered for a bypassed synth
    // too, so that a later allocateVoiceBuffer knows what to allocate.
    voiceBufferSamples = juce::jmax (voiceBufferSamples, samplesPerBlock);

    // A bypassed synth renders no voice: its voices get their buffers when it is switched
    // on (ModulatorSynth::setSoftBypassFlag), so a module that a product never plays holds
    // no audio memory.
    if (ownerSynth == nullptr || ! ownerSynth->isSoftBypassed())
        allocateVoiceBuffer();
}

void ModulatorSynthVoice::allocateVoiceBuffer()
{
    if (voiceBufferSamples > 0 && voiceBuffer.getNumSamples() < voiceBufferSamples)
    {
        voiceBuffer.setSize (voiceBuffer.getNumChannels(), voiceBufferSamples, true, true, false);
        voiceBuffer.clear();
    }
}

// Only silences the voice: envelopes, effects, the current note and the owner's bookkeeping are
// left as they are, unlike in clearVoiceState.
void ModulatorSynthVoice::resetVoice()
{
    uptimeDelta = 0.0;
    isActive = false;
}

void ModulatorSynthVoice::checkRelease()
{
    // Tested first, so a finished kill fade ends the voice even while envelopes or effect tails
    // would hold it.
    if (killThisVoice && std::abs (killFadeLevel) < 0.001f)
    {
        clearVoiceState();
        return;
    }

    auto* gain = ownerSynth->getGainChain();

    // The released flag plays no part: a gain envelope still playing for this voice keeps it
    // alive, before and after note-off.
    if (gain != nullptr && ! gain->isBypassed() && gain->hasPolyphonicEnvelopes() && gain->isPlaying (voiceIndex))
        return;

    if (ownerSynth->getEffectChain()->hasTailingPolyEffects())
        return;

    clearVoiceState();
}

void ModulatorSynthVoice::clearVoiceState()
{
    clearCurrentNote();

    // getModulationChain takes an index one below the enum value.
    for (int i : { (int) ModulatorSynth::GainModulation, (int) ModulatorSynth::PitchModulation })
    {
        if (auto* c = ownerSynth->getModulationChain (i - 1))
        {
            auto* chain = c->getChain();
            const auto* h = chain->getHandler();

            if (! chain->isBypassed() && (h->hasActiveEnvelopes || h->hasActiveMonophonicEnvelopes))
                chain->reset (voiceIndex);
        }
    }

    ownerSynth->getEffectChain()->resetVoice (voiceIndex);

    uptimeDelta = 0.0;
    // The largest double makes an idle voice compare as started later than any running one.
    startUptime = std::numeric_limits<double>::max();
    voiceUptime = 0.0;
    pitchRamp.setCurrentAndTarget (1.0);
    released = false;
    isActive = false;
    killThisVoice = false;
    killFadeLevel = 1.0f;
    gainRamp.setCurrentAndTarget (1.0f);

    // The owner is told while currentEvent still holds the ended note's event; it is emptied only
    // afterwards.
    ownerSynth->addPendingRemoveVoice (this);
    currentEvent = QuorEvent();

    if (auto* h = ownerSynth->getUniformVoiceHandler())
        h->decrementVoiceCount (ownerSynth, voiceIndex);
}

void ModulatorSynthVoice::setPitchFade (double fadeSeconds, double targetFactor)
{
    startFade (pitchRamp, eventPitchFactor, fadeSeconds, targetFactor, getSampleRate());
}

// A fade of 0 s to gain 0 makes the next rendered block silent and starts the kill there.
void ModulatorSynthVoice::setVolumeFade (double fadeSeconds, float targetGain)
{
    startFade (gainRamp, eventGain, fadeSeconds, targetGain, getSampleRate());
}

} // namespace quor
