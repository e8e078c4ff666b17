#pragma once

#include "core/main_controller/SampleManager.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/RoundRobinGroups.h"
#include "modules/sampler/ModulatorSamplerSound.h"
#include "modules/sampler/SampleMap.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <array>
#include <atomic>
#include <functional>

namespace quor
{

class ModulatorSamplerVoice;

/** "StreamingSampler": the sound generator that plays the samples of one sample map through
    voices that stream from disk. Each mapped sample is a ModulatorSamplerSound with one or
    more microphone positions ("channels", at most 8); with more than one the voices are
    multi-microphone voices that render every position into its own channel pair.

    Attributes after the synth's four: 4 PreloadSize (8192), 5 BufferSize (4096), 6
    VoiceAmount (at most 256), 7 RRGroupAmount (1), 8 SamplerRepeatMode (3), 9 PitchTracking
    (on), 10 OneShot, 11 CrossfadeGroups, 12 Purged (0 off, 1 purged, 2 lazy load), 13
    Reversed, 14 UseStaticMatrix, 15 LowPassEnvelopeOrder (stored / 6), 16 Timestretching
    (named only). Chains 4 "Sample Start" (read once per voice) and 5 "Group Fade".

    Thread contract:
    - The render, events, voice start, note-off and retrigger run on the audio thread: plain
      stores and one try of the sound lock; no allocation, no blocking lock.
    - Jobs (voice rebuilds, map loads, preloads, purges) run on the "Sample Loading Thread"
      through callOnLoadingThread, queued through the kill-state handler while the sampler is
      silent; at once when the caller already is that thread (or, without force, a scripting
      thread) holding the sample lock, or before the module runs in the engine.
    - soundLock: map loads and clears write; every walk over the sounds makes one attempt at
      a read hold on the audio thread and visits nothing without it; other threads wait for
      the hold (a walk that could not visit the sounds reports failure).
    - Attribute fields are atomics: setters run on any thread.
*/
class ModulatorSampler : public ModulatorSynth,
                         public LookupTableProcessor,
                         public SampleManager::SamplerHandle,
                         public RoundRobinGroups
{
public:
    static inline const juce::Identifier typeId { "StreamingSampler" };

    static constexpr int maxNumChannels = 8;
    static constexpr int maxVoiceAmount = 256;

    enum Parameters
    {
        PreloadSize = ModulatorSynth::numModulatorSynthParameters,
        BufferSize,
        VoiceAmount,
        RRGroupAmount,
        SamplerRepeatMode,
        PitchTracking,
        OneShot,
        CrossfadeGroups,
        Purged,
        Reversed,
        UseStaticMatrix,
        LowPassEnvelopeOrder,
        Timestretching,
        numModulatorSamplerParameters
    };

    enum RepeatMode
    {
        KillPrevious = 0,
        ReleasePrevious,
        PlayOver,
        KeepLastTwo
    };

    enum InternalChains
    {
        SampleStartModulation = ModulatorSynth::numInternalChains,
        CrossFadeModulation,
        numInternalChains
    };

    struct ChannelData
    {
        bool enabled = true;
        float level = 1.0f;
        juce::String suffix;
    };

    /** The highest round-robin group per key and velocity (0 where no sound covers it). */
    class RRGroupMap
    {
    public:
        void clear() noexcept { cells.fill (0); }
        void addSound (ModulatorSamplerSound* sound);

        /** -1 for a key or velocity outside 0..127. */
        int getMaxGroup (int key, int velocity) const noexcept;

    private:
        std::array<juce::uint8, 128 * 128> cells {};
    };

    ModulatorSampler (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSampler() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getDescription() const override { return "The main sampler class of QUOR."; }

    //==============================================================================
    // Processor

    int getNumParameters() const override { return numModulatorSamplerParameters; }
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float newValue) override;

    Processor* getChildProcessor (int processorIndex) override;
    const Processor* getChildProcessor (int processorIndex) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    //==============================================================================
    // Synth

    int getNumActiveVoices() const override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, const QuorEventBuffer& parentEvents) override;
    void preHandleEvent (const QuorEvent& e) override;
    void startSynthVoice (int voiceIndex, const QuorEvent& e) override;
    void handleNoteOff (const QuorEvent& e) override;
    void handleRetriggeredNote (ModulatorSynthVoice* voice) override;
    bool soundCanBePlayed (ModulatorSynthSound* sound, int midiChannel, int midiNoteNumber, float velocity) override;
    void setVoiceLimit (int newVoiceLimit) override;

    void setNonRealtime (bool isNonRealtime);

    //==============================================================================
    // Voices and channels

    void setVoiceAmount (int count);
    int getVoiceAmount() const noexcept { return voiceAmount.load(); }
    void recreateVoices();

    void setNumChannels (int count);
    int getNumMicPositions() const noexcept { return numChannels.load(); }
    void setChannelSuffixes (const juce::StringArray& suffixes);
    ChannelData& getChannelData (int index) noexcept { return channelData[(size_t) juce::jlimit (0, maxNumChannels - 1, index)]; }
    const ChannelData& getChannelData (int index) const noexcept { return channelData[(size_t) juce::jlimit (0, maxNumChannels - 1, index)]; }

    /** Flips a channel's enabled flag (0..7, only when it changes) and applies it to the
        sounds' microphone purge marks, then refreshes the preloads. */
    void purgeMicPosition (int channelIndex, bool shouldBePurged);

    ModulatorSamplerVoice* getSamplerVoice (int index) const;

    //==============================================================================
    // Sounds and the sample map

    SampleMap* getSampleMap() const noexcept { return sampleMap.get(); }
    ReadWriteSpinLock& getSoundLock() noexcept { return soundLock; }

    void loadSampleMap (const PoolReference& reference);
    void loadEmbeddedSampleMap (const juce::ValueTree& tree);
    void reloadSampleMap();
    void clearSoundsAndSampleMap();
    void deleteAllSounds();
    void deleteSound (int index);
    void setBatchChangePending (bool isPending);
    bool isBatchChangePending() const noexcept { return batchChangePending; }
    void setReleaseStartOptions (StreamingHelpers::SharedReleaseStartOptions::Ptr options);

    /** Calls f for every sound (see the thread contract); false when the walk could not
        take the read hold or f asked to stop (returned false). */
    bool forEachSound (const std::function<bool (ModulatorSamplerSound&)>& f) const;

    bool anySoundMatches (const std::function<bool (ModulatorSamplerSound&)>& predicate) const;
    ModulatorSamplerSound* getSamplerSound (int index) const;

    bool isUsingStaticMatrix() const noexcept { return useStaticMatrix.load(); }
    bool isPitchTrackingEnabled() const noexcept { return pitchTrackingEnabled.load(); }
    bool isOneShot() const noexcept { return oneShotEnabled.load(); }
    bool isReversed() const noexcept { return reversed.load(); }
    bool isPurged() const noexcept { return purged.load(); }
    bool isLazyLoading() const noexcept { return lazyLoad.load(); }
    int getRRGroupAmount() const noexcept { return rrGroupAmount.load(); }
    void setRRGroupAmount (int groups);
    int getCurrentRRGroup() const noexcept { return currentGroup.load(); }

    // RoundRobinGroups
    void enableRoundRobin (bool shouldAdvance) noexcept override { autoAdvanceGroups.store (shouldAdvance); }
    bool isRoundRobinEnabled() const noexcept override { return autoAdvanceGroups.load(); }
    bool setActiveGroup (int group) noexcept override;
    int getActiveRRGroup() const noexcept override { return currentGroup.load(); }
    RRGroupMap& getRRGroupMap() noexcept { return rrMap; }
    void refreshRRMap();
    void updateRRGroupAmountFromSounds();

    int getKeyVelocity (int noteNumber) const noexcept { return keyVelocities[(size_t) juce::jlimit (0, 127, noteNumber)].load(); }
    void releaseKey (int noteNumber);
    double getDisplayPosition() const noexcept { return displayPosition.load(); }
    void setDisplayPosition (double p) noexcept { displayPosition.store (p); }

    //==============================================================================
    // Jobs

    using SamplerFunction = std::function<bool (ModulatorSampler&)>;

    /** Runs f now (true) or queues it for the loading thread while silent (false). */
    bool callOnLoadingThread (const SamplerFunction& f, bool force);

    //==============================================================================
    // Purging, preloading and voice buffers

    void setPreloadSize (int newPreloadSize);
    int getPreloadSize() const noexcept { return preloadSize.load(); }
    int getEffectivePreloadSize() const noexcept;
    int getPreloadScaleFactor() const noexcept { return preloadScaleFactor.load(); }
    void setSamplesPurged (bool shouldBePurged, bool asynchronous);
    void setLazyLoad (bool shouldLoadLazily, bool asynchronous);
    void setSamplesReversed (bool shouldBeReversed);
    void refreshPreloadSizes();

    /** Every sound gets the effective preload size; a sample that fails is reported and the
        walk goes on. False when a sample failed, the walk could not visit the sounds, or the
        loading thread was asked to stop. */
    bool applyPreloadSizes();
    bool preloadSound (StreamingSamplerSound* s, int size);
    void refreshLoaderBuffers();
    void reallocateVoiceBuffers (bool calledFromPurgeJob = false);
    void updateReleaseStartFlag();
    bool hasAnyReleaseStart() const noexcept { return anyReleaseStart.load(); }
    juce::int64 getMemoryUsage() const noexcept { return memoryUsage.load(); }
    juce::AudioBuffer<float>& getTemporaryVoiceBuffer() noexcept { return voiceBuffer; }
    juce::AudioBuffer<float>& getWorkBuffer() noexcept { return workBuffer; }

    /** Failures of preloading since construction (each logged and posted as overlay 12). */
    int getNumPreloadFailures() const noexcept { return numPreloadFailures.load(); }

    // SamplerHandle
    void setPreloadScaleFactor (int factor) override;
    bool isPreloadPending() const override { return preloadPending.load(); }
    void runPendingPreload() override;

    StreamingLogger* getStreamingLogger() noexcept;

private:
    class AsyncPurger;
    class Logger;

    void applyMicPurgeFlags();
    void applyChannelLevelsToMatrix();

    std::unique_ptr<Logger> logger;

    std::atomic<int> preloadSize { 8192 };
    std::atomic<int> bufferSize { 4096 };
    std::atomic<int> preloadScaleFactor { 1 };
    std::atomic<int> voiceAmount { 0 };
    std::atomic<int> samplerVoiceLimit { 64 };
    std::atomic<int> rrGroupAmount { 1 };
    std::atomic<int> currentGroup { 1 };
    std::atomic<bool> autoAdvanceGroups { true };
    std::atomic<int> repeatMode { KeepLastTwo };
    std::atomic<bool> pitchTrackingEnabled { true };
    std::atomic<bool> oneShotEnabled { false };
    std::atomic<bool> crossfadeGroups { false };
    std::atomic<bool> purged { false };
    std::atomic<bool> reversed { false };
    std::atomic<bool> useStaticMatrix { false };
    std::atomic<bool> lazyLoad { false };
    std::atomic<int> lowPassOrderStep { 0 };
    std::atomic<int> numChannels { 1 };
    std::array<ChannelData, maxNumChannels> channelData;
    std::array<std::atomic<int>, 128> keyVelocities;
    std::atomic<double> displayPosition { -1.0 };

    // The order voices started in (audio thread only): the engine's uptime can be equal for
    // starts within one block.
    std::array<juce::int64, maxVoiceAmount> voiceStartOrder {};
    juce::int64 startCounter = 0;

    mutable ReadWriteSpinLock soundLock;
    std::atomic<bool> abortIteration { false };
    std::atomic<bool> anyReleaseStart { false };
    std::atomic<bool> preloadPending { false };
    bool batchChangePending = false;
    std::atomic<juce::int64> memoryUsage { 0 };
    std::atomic<int> numPreloadFailures { 0 };

    juce::AudioBuffer<float> voiceBuffer { 2, 0 };
    juce::AudioBuffer<float> workBuffer { 2, 0 };
    int lastBlockSize = 0;

    RRGroupMap rrMap;
    std::unique_ptr<AsyncPurger> purger;
    std::unique_ptr<SampleMap> sampleMap;

    ModulatorChain* sampleStartChain = nullptr;
    ModulatorChain* groupFadeChain = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSampler)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSampler)
};

} // namespace quor
