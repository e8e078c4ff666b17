#pragma once

#include "tools/events/QuorEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace quor
{

class ModulatorSynth;

/** A linear ramp towards a target over a number of samples (the event fades of voices).
    Moving to the same target with the same step count again changes nothing; a step count
    of 0 or less jumps to the target. */
template <class T>
struct LinearRamp
{
    void setCurrentAndTarget (T v) noexcept
    {
        current = target = v;
        countdown = 0;
    }

    void moveTo (T newTarget, int numSteps) noexcept
    {
        if (newTarget == target && numSteps == lastSteps)
            return;

        target = newTarget;
        lastSteps = numSteps;

        if (numSteps <= 0)
        {
            setCurrentAndTarget (newTarget);
            return;
        }

        countdown = numSteps;
        step = (target - current) / (T) numSteps;
    }

    T getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        current = (--countdown == 0) ? target : current + step;
        return current;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }

    T current = (T) 1;
    T target = (T) 1;
    T step = (T) 0;
    int countdown = 0;
    int lastSteps = 0;
};

/** The base of every voice of a ModulatorSynth.

    A voice renders into its own two-channel voice buffer (calculateBlock, written by the
    concrete voice), then applies the gain of its starting event (with volume fades) and
    the kill fade when the synth steals it, and adds the voice buffer into the synth's
    internal buffer. It keeps the event that started it (note-offs and fades find voices
    by that event's id), the pitch step per sample, and decides when it is finished
    (checkRelease clears it and queues it on the owner's pending-remove stack).

    Concrete voices implement calculateBlock: write the samples of the range, advancing
    voiceUptime by uptimeDelta (or by the owner's per-sample pitch values when it gives
    them), call applyGainModulation, then let the owner's effect chain process the voice.

    Thread contract: every operation runs on the audio thread inside the owner's render
    or event handling, except prepareToPlay and clearVoiceState through the owner's reset,
    which run under the main controller's audio lock, and allocateVoiceBuffer, which runs
    under the owner's voice lock while the owner is bypassed. The voice has no lock of its own.
*/
class ModulatorSynthVoice : public juce::SynthesiserVoice
{
public:
    explicit ModulatorSynthVoice (ModulatorSynth* ownerSynth);
    ~ModulatorSynthVoice() override;

    //==============================================================================
    // JUCE's voice interface

    bool canPlaySound (juce::SynthesiserSound* s) override { return s != nullptr; }

    /** Resets the playback state and marks the voice active; subclasses that override it
        call the base first and set uptimeDelta to their playback increment. */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;

    /** Releases the voice: its modulation stops, then checkRelease. An idle voice ignores
        the call (JUCE's allNotesOff reaches every voice). */
    void stopNote (float velocity, bool allowTailOff) override;

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    /** Renders the range into the voice buffer and adds it into the output buffer. */
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    //==============================================================================
    // The voice's own interface

    /** Renders the voice's samples for the range into voiceBuffer. */
    virtual void calculateBlock (int startSample, int numSamples) = 0;

    /** Takes the rate, and sizes the voice buffer for blocks of up to samplesPerBlock unless
        the owner is bypassed (then the buffer waits for allocateVoiceBuffer). */
    virtual void prepareToPlay (double sampleRate, int samplesPerBlock);

    /** Sizes the voice buffer for the largest block prepared so far (never shrinks it). Runs
        with the voice not rendering: under the owner's voice lock, off the audio thread. */
    void allocateVoiceBuffer();

    virtual void resetVoice();

    /** Returns the voice to idle and queues it on the owner's pending-remove stack. */
    virtual void clearVoiceState();

    /** Clears the voice when its kill fade went silent, or when nothing keeps it ringing
        (no playing envelope, no tailing voice effect). */
    virtual void checkRelease();

    /** Takes the event's transpose, gain (dB) and detune (coarse and fine) before a start. */
    void setStartEvent (const QuorEvent& e);

    void setPitchFade (double fadeSeconds, double targetFactor);
    void setVolumeFade (double fadeSeconds, float targetGain);

    void applyEventVolume (int startSample, int numSamples);
    void applyEventVolumeRamp (int startSample, int numSamples);
    void applyKillFade (int startSample, int numSamples);
    void applyEventPitchRamp (float* pitchValues, int numValues);
    void applyGainModulation (int startSample, int numSamples);

    void multiplyUptimeDelta (double factor) noexcept { uptimeDelta *= factor; }
    double resetUptimeDelta() noexcept;
    void saveStartUptimeDelta() noexcept { startUptimeDelta = uptimeDelta; }
    void killVoice() noexcept { killThisVoice = true; }

    /** How many notes the voice started so far: one that holds the voice for a note (a group
        voice its child voices) tells by it whether the voice still plays that note, as the
        voice may have ended elsewhere and started another since. */
    juce::uint32 getNumStarts() const noexcept { return numStarts; }

    int getTransposeAmount() const noexcept { return transposeAmount; }
    void setVoicePitchValue (double v) noexcept { voicePitchValue = (double) (float) v; }
    void setVoiceGainValue (float v) noexcept { voiceGainValue = v; }
    float getVoiceGainValue() const noexcept { return voiceGainValue; }
    double getVoicePitchValue() const noexcept { return voicePitchValue; }
    void setStartUptime (double t) noexcept { startUptime = t; }
    double getStartUptime() const noexcept { return startUptime; }
    void setKillFadeFactor (float f) noexcept { killFadeFactor = f; }
    float getKillFadeFactor() const noexcept { return killFadeFactor; }
    float getKillFadeLevel() const noexcept { return killFadeLevel; }
    bool isBeingKilled() const noexcept { return killThisVoice; }
    bool isInactive() const noexcept { return ! isActive; }
    bool isVoiceActiveFlag() const noexcept { return isActive; }
    bool isReleased() const noexcept { return released; }
    bool isPitchFadeActive() const noexcept { return pitchRamp.isSmoothing(); }
    bool isVolumeFadeActive() const noexcept { return gainRamp.isSmoothing(); }
    float getEventGain() const noexcept { return eventGain; }
    double getEventPitchFactor() const noexcept { return eventPitchFactor; }
    double getUptimeDelta() const noexcept { return uptimeDelta; }
    void setUptimeDelta (double d) noexcept { uptimeDelta = d; }
    double getStartUptimeDelta() const noexcept { return startUptimeDelta; }

    void addToStartOffset (int delta) noexcept;

    float* getVoiceBufferWritePointer (int channel, int sample) { return voiceBuffer.getWritePointer (channel, sample); }
    const juce::AudioBuffer<float>& getVoiceBuffer() const noexcept { return voiceBuffer; }
    ModulatorSynth* getOwnerSynth() const noexcept { return ownerSynth; }
    int getVoiceIndex() const noexcept { return voiceIndex; }
    const QuorEvent& getCurrentEvent() const noexcept { return currentEvent; }

protected:
    double uptimeDelta = 0.0;
    double startUptimeDelta = 0.0;
    double voiceUptime = 0.0;
    juce::AudioBuffer<float> voiceBuffer { 2, 0 };

private:
    int voiceBufferSamples = 0; // the largest block prepared, which allocateVoiceBuffer sizes to

    friend class ModulatorSynth;

    const int voiceIndex;
    int transposeAmount = 0;
    float voiceGainValue = 1.0f;
    double voicePitchValue = 1.0;
    double eventPitchFactor = 1.0;
    float eventGain = 1.0f;
    bool isActive = false;
    juce::uint32 numStarts = 0;
    float killFadeLevel = 1.0f;
    float killFadeFactor = 0.5f;
    bool killThisVoice = false;
    QuorEvent currentEvent;
    LinearRamp<double> pitchRamp;
    LinearRamp<float> gainRamp;
    bool released = false;
    double startUptime = std::numeric_limits<double>::max();
    ModulatorSynth* const ownerSynth;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSynthVoice)
};

} // namespace quor
