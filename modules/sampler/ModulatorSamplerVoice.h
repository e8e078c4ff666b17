#pragma once

#include "core/processors/ModulatorSynthVoice.h"
#include "modules/sampler/ModulatorSamplerSound.h"
#include "streaming/voice/StreamingSamplerVoice.h"
#include "tools/sampler_options/TimestretchOptions.h"

#include <atomic>
#include <memory>

namespace quor
{

class ModulatorSampler;

/** A sampler voice: plays the first microphone position of a ModulatorSamplerSound through
    one streaming voice, with the sound's pitch, gain, balance, velocity crossfade and
    envelope tables, the sample-start modulation and deferred starts of lazily loaded
    samples ("Play from purge").

    Thread contract: startNote, calculateBlock and clearVoiceState run on the audio thread
    (no allocation, no lock). The purge job runs on the loading thread and only loads; the
    voice waits (waitingForPurgeLoad, read and written on the audio thread) until the job
    reports its request served, then starts itself. prepareToPlay and the buffer setters run
    while the voice is silent.
*/
class ModulatorSamplerVoice : public ModulatorSynthVoice
{
public:
    /** Loads the preload buffers of a sound the voice is asked to play; the voice starts in
        its first block after the load (on the audio thread, so the loading thread never
        touches the voice's playing state).

        Thread contract: request runs on the audio thread (the sound, then a new request
        number); runJob on the loading thread reads the number, then the sound, and stores
        the number it served once the load is done; the voice compares the two. A request
        made while the job runs queues it again, and the voice waits for that run. */
    class PlayFromPurger : public SampleThreadPool::Job
    {
    public:
        explicit PlayFromPurger (ModulatorSamplerVoice& v) : Job ("Play from purge"), voice (v) {}

        void request (ModulatorSamplerSound* s) noexcept;
        bool hasLoaded() const noexcept { return loaded.load() == requested.load(); }

        JobStatus runJob() override;

    private:
        ModulatorSamplerVoice& voice;
        std::atomic<ModulatorSamplerSound*> sound { nullptr };
        std::atomic<int> requested { 0 }, loaded { 0 };
    };

    explicit ModulatorSamplerVoice (ModulatorSynth* ownerSynth);
    ~ModulatorSamplerVoice() override;

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int currentPitchWheelPosition) override;
    void calculateBlock (int startSample, int numSamples) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void clearVoiceState() override;

    virtual void triggerReleaseStart();
    virtual void setNonRealtime (bool isNonRealtime);
    virtual void setLoaderBufferSize (int newBufferSize);

    /** The samples each loader buffer holds (every position's loader has the same size). */
    virtual int getLoaderBufferSize() const;
    virtual double getDiskUsage();
    virtual int getStreamingBufferSize() const;
    virtual void setStreamingBufferDataType (bool shouldUseFloat);

    /** Hands the sampler's time-stretch options to the streaming voice(s): stretching is on
        unless the mode is "Disabled" (the engine is made the first time, the preferred one or
        the default), mode 2 with "SkipLatency", else 3, tonality clamped to 0..1. Loading
        thread, voice silent (allocates the first time). Returns "SkipLatency". */
    virtual bool setTimestretchOptions (const TimestretchOptions& options);

    /** Clamps to 0.0625..2 and stores it in the streaming voice(s); the clamped ratio. */
    virtual double setTimestretchRatio (double ratio) noexcept;

    virtual void startVoiceInternal (int midiNote, float velocity);

    /** Waits until no loader of this voice is filling (before sounds are deleted). */
    virtual void waitForLoaders() const;

    void setSampleStartModValue (float v) noexcept { sampleStartModValue = v; }
    int getSampleStartOffset() const noexcept { return sampleStartOffset; }

    void createPurgeJob();
    void deletePurgeJob();
    bool hasPurgeJob() const noexcept { return purgeJob != nullptr; }
    bool isWaitingForPurgeLoad() const noexcept { return waitingForPurgeLoad.load(); }

    ModulatorSamplerSound* getCurrentSamplerSound() const noexcept { return currentSound; }
    virtual bool isMultiMicVoice() const noexcept { return false; }
    StreamingSamplerVoice& getWrappedVoice() noexcept { return wrappedVoice; }
    float getVelocityXFadeValue() const noexcept { return velocityXFadeValue; }

protected:
    /** Starts a purge-deferred voice once its sample is loaded; false while it still waits. */
    bool startWhenPurgeLoadIsDone();

    int computeSampleStartOffset (const StreamingSamplerSound* first) const noexcept;
    void applyConstantGains (int startSample, int numSamples, float tableGain, int numChannelPairs);
    float applyGainTable (StreamingSamplerVoice& v, double uptimeBefore, int startSample, int numSamples, int numChannels);
    void updateDisplayPosition (const StreamingSamplerVoice& v);

    ModulatorSamplerSound* currentSound = nullptr;
    ModulatorSampler* sampler = nullptr;
    float velocityXFadeValue = 1.0f;
    float sampleStartModValue = 0.0f;
    int sampleStartOffset = 0;
    juce::ReferenceCountedObjectPtr<PlayFromPurger> purgeJob;
    std::atomic<bool> waitingForPurgeLoad { false };
    int pendingNote = 0;
    float pendingVelocity = 0.0f;
    bool nonRealtime = false;
    StreamingSamplerVoice wrappedVoice;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerVoice)
};

/** One streaming voice per microphone position, each rendering into its own channel pair. */
class MultiMicModulatorSamplerVoice : public ModulatorSamplerVoice
{
public:
    MultiMicModulatorSamplerVoice (ModulatorSynth* ownerSynth, int numMicPositions);
    ~MultiMicModulatorSamplerVoice() override;

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int currentPitchWheelPosition) override;
    void calculateBlock (int startSample, int numSamples) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void clearVoiceState() override;

    void triggerReleaseStart() override;
    void setNonRealtime (bool isNonRealtime) override;
    void setLoaderBufferSize (int newBufferSize) override;
    int getLoaderBufferSize() const override;
    double getDiskUsage() override;
    int getStreamingBufferSize() const override;
    void setStreamingBufferDataType (bool shouldUseFloat) override;
    bool setTimestretchOptions (const TimestretchOptions& options) override;
    double setTimestretchRatio (double ratio) noexcept override;
    void startVoiceInternal (int midiNote, float velocity) override;
    void waitForLoaders() const override;

    int getNumMicPositions() const noexcept { return wrappedVoices.size(); }
    bool isMultiMicVoice() const noexcept override { return true; }
    StreamingSamplerVoice* getWrappedVoice (int index) const noexcept { return wrappedVoices[index]; }

private:
    juce::OwnedArray<StreamingSamplerVoice> wrappedVoices;
};

} // namespace quor
