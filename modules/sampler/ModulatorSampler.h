#pragma once

#include "core/main_controller/SampleManager.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "modules/sampler/SoundWarnings.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/RoundRobinGroups.h"
#include "core/processors/ScriptableSampler.h"
#include "modules/sampler/ModulatorSamplerSound.h"
#include "modules/sampler/SampleMap.h"
#include "modules/sampler/SamplerEnvelopeFilter.h"
#include "tools/sampler_options/TimestretchOptions.h"
#include "tools/threading/ReadWriteSpinLock.h"
#include "tools/threading/ThreadScopedValue.h"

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
    - soundLock: every change of the sound list (a map load or clear, a sample added,
      duplicated or removed, one or all sounds deleted) writes through a SoundListWrite, which
      takes the sample lock first (the one lock order, see soundLock); every walk over the
      sounds makes one attempt at a read hold on the audio thread and visits nothing without
      it; other threads wait for the hold (a walk that could not visit the sounds reports
      failure). A thread other than the loading one reads the count from
      getPublishedSoundCount and a sound through getSamplerSoundHeld, never getNumSounds and
      getSamplerSound (they are for the writing thread and for walks inside the hold).
    - Attribute fields are atomics: setters run on any thread.
*/
class ModulatorSampler : public ModulatorSynth,
                         public LookupTableProcessor,
                         public SampleManager::SamplerHandle,
                         public RoundRobinGroups,
                         public ScriptableSampler
{
public:
    using TimestretchOptions = ::quor::TimestretchOptions;

    static inline const juce::Identifier typeId { "StreamingSampler" };

    static constexpr int maxNumChannels = 8;
    static constexpr int maxVoiceAmount = 256;

    /** Distinct texts of one kind of sound warning written per map; each carries its count. */
    static constexpr int maxDistinctWarnings = SoundWarnings::maxDistinct;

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

    /** Which groups a note-on may start: one record, copied whole. Bit n of the mask is
        group n (groups are 1-based; bit 0 is never a sound's). */
    struct GroupState
    {
        juce::uint64 groupMask = 0;
        bool useCurrentGroup = true;
        juce::uint8 numActiveGroups = 0;
        juce::uint8 currentGroup = 1;

        bool isGroupEnabled (int group) const noexcept;
        void setGroupEnabled (int group, bool shouldBeEnabled) noexcept;
        bool isMaskEmpty() const noexcept { return groupMask == 0; }
    };

    /** The sampler's own group state: note-ons read it on the audio thread while scripts set
        it from the scripting or the audio thread. Every field is atomic, so a reader sees each
        whole; a change of several fields that a note-on meets half-way chooses its sounds by
        a mix of the old and the new fields, never by a torn value. */
    struct SharedGroupState
    {
        std::atomic<juce::uint64> groupMask { 0 };
        std::atomic<bool> useCurrentGroup { true };
        std::atomic<int> numActiveGroups { 0 };
        std::atomic<int> currentGroup { 1 };

        GroupState load() const noexcept;
        void store (const GroupState& s) noexcept;
    };

    /** A group state for the note-ons of one event id, valid for one block. */
    struct EventGroupState
    {
        int eventId = -1;
        GroupState state;
    };

    static constexpr int maxEventGroupStates = 63;
    static constexpr int maxGroupGains = 256;

    class GroupedRoundRobinCollector;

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
    bool isSampler() const noexcept override { return true; }
    bool soundCanBePlayed (ModulatorSynthSound* sound, int midiChannel, int midiNoteNumber, float velocity) override;
    void setVoiceLimit (int newVoiceLimit) override;

    void setNonRealtime (bool isNonRealtime);

    //==============================================================================
    // Voices and channels

    void setVoiceAmount (int count);
    int getVoiceAmount() const noexcept { return voiceAmount.load(); }
    void recreateVoices();

    void setNumChannels (int count);
    int getNumMicPositions() const noexcept override { return numChannels.load(); }
    void setChannelSuffixes (const juce::StringArray& suffixes);
    ChannelData& getChannelData (int index) noexcept { return channelData[(size_t) juce::jlimit (0, maxNumChannels - 1, index)]; }
    const ChannelData& getChannelData (int index) const noexcept { return channelData[(size_t) juce::jlimit (0, maxNumChannels - 1, index)]; }

    /** Flips a channel's enabled flag (0..7, only when it changes) and applies it to the
        sounds' microphone purge marks, then refreshes the preloads. */
    void purgeMicPosition (int channelIndex, bool shouldBePurged) override;

    ModulatorSamplerVoice* getSamplerVoice (int index) const;

    //==============================================================================
    // Sounds and the sample map

    SampleMap* getSampleMap() const noexcept { return sampleMap.get(); }
    ReadWriteSpinLock& getSoundLock() noexcept { return soundLock; }

    /** Holds the sample lock and then the write side of the sound lock for a change of the
        sound list, and publishes the sound count when the outermost hold ends, while still
        held: readers of getPublishedSoundCount see each such change whole. Before it waits
        for the sample lock it sets the sound lock's write-pending mark (a mark, not a count:
        the end of any write clears it). Nested on the writing thread it takes nothing. */
    class SoundListWrite
    {
    public:
        explicit SoundListWrite (ModulatorSampler& s);
        ~SoundListWrite();

        SoundListWrite (const SoundListWrite&) = delete;
        SoundListWrite& operator= (const SoundListWrite&) = delete;

    private:
        static bool announce (ReadWriteSpinLock& lock) noexcept;

        // Destroyed last, once both locks are left: the outermost hold then sends the
        // samples-changed message the change held back.
        struct HeldMessages
        {
            ~HeldMessages();
            ModulatorSampler& sampler;
            bool outermost = false;
        };

        HeldMessages messages;
        ModulatorSampler& sampler;
        const bool announced; // first: the mark is up before the wait for the sample lock
        LockHelpers::ScopedTypeLock sampleLock;
        ReadWriteSpinLock::ScopedWriteLock hold;
    };

    int getPublishedSoundCount() const noexcept override { return publishedSoundCount.load(); }

    /** Adds a made sound to the list (a map load, a new sample); the caller holds a
        SoundListWrite. */
    void addSoundToList (ModulatorSamplerSound* sound);

    /** How often the sound list changed, and how often of those without the write side of
        the sound lock held by the changing thread (with the lock enabled): a reader holding
        the read side must never see the list change under it. */
    struct SoundListChanges
    {
        int changes = 0, unguarded = 0;
        int writesWithoutSampleLock = 0; // write sides taken by a thread that did not hold the sample lock
    };

    SoundListChanges getSoundListChanges() const noexcept
    {
        return { soundListChanges.load(), unguardedSoundListChanges.load(), writesWithoutSampleLock.load() };
    }

    /** The sound at index, held by reference and read under the sound lock, so that a load on
        another thread can neither free it nor show a part of its map. Any thread but the audio
        thread, and never inside a walk over the sounds (a nested read waits for a pending
        writer that waits for the walk). Null past the end. */
    ModulatorSamplerSound::Ptr getSamplerSoundHeld (int index) const;

    void loadSampleMap (const PoolReference& reference) override;
    void loadEmbeddedSampleMap (const juce::ValueTree& tree);

    /** Supersedes the loads asked for so far (reloadSampleMap does it before it queues its own). */
    bool reloadSampleMap() override;
    void supersedeLoads() override;
    void clearSoundsAndSampleMap();
    void deleteAllSounds();
    void deleteSound (int index);
    void setBatchChangePending (bool isPending);
    bool isBatchChangePending() const noexcept { return batchChangePending; }
    void setReleaseStartOptions (StreamingHelpers::SharedReleaseStartOptions::Ptr options) override;

    //==============================================================================
    // The envelope filter (the low-pass tables' cutoff)

    /** A new filter (prepared when the rate is known, with the LowPassEnvelopeOrder clamped
        to 1..5) replaces the old one under the audio lock. Run when a sound receives a
        low-pass table, and by prepareToPlay once a filter exists. */
    void rebuildEnvelopeFilter();

    /** The filter the voices run (audio thread, under the audio lock), or none. */
    SamplerEnvelopeFilter* getEnvelopeFilter() const noexcept { return envelopeFilter.get(); }

    /** Calls f for every sound (see the thread contract); false when the walk could not
        take the read hold or f asked to stop (returned false). */
    bool forEachSound (const std::function<bool (ModulatorSamplerSound&)>& f) const;

    bool anySoundMatches (const std::function<bool (ModulatorSamplerSound&)>& predicate) const;

    /** The sound at index: on the thread that changes the sounds, or inside a walk. */
    ModulatorSamplerSound* getSamplerSound (int index) const;

    bool isUsingStaticMatrix() const noexcept override { return useStaticMatrix.load(); }
    bool isPitchTrackingEnabled() const noexcept { return pitchTrackingEnabled.load(); }
    bool isOneShot() const noexcept { return oneShotEnabled.load(); }
    bool isReversed() const noexcept { return reversed.load(); }
    bool isPurged() const noexcept { return purged.load(); }
    bool isLazyLoading() const noexcept { return lazyLoad.load(); }
    int getRRGroupAmount() const noexcept { return rrGroupAmount.load(); }
    void setRRGroupAmount (int groups);
    int getCurrentRRGroup() const noexcept { return groupState.currentGroup.load(); }
    RRGroupMap& getRRGroupMap() noexcept { return rrMap; }
    void refreshRRMap() override;
    void updateRRGroupAmountFromSounds();

    //==============================================================================
    // Round-robin groups: the sampler's own state is shared (see SharedGroupState); the event
    // slots are the audio thread's (set and read them in its callbacks, or while no audio runs)

    void enableRoundRobin (bool shouldAdvance) noexcept override { autoAdvanceGroups.store (shouldAdvance); }
    bool isRoundRobinEnabled() const noexcept override { return autoAdvanceGroups.load(); }

    /** False (nothing changes) for a group above RRGroupAmount, or for an event id when
        all event slots of this block are used (logged). */
    bool setActiveGroup (int group) noexcept override { return setActiveGroupForEventId (-1, group); }
    bool setActiveGroupForEventId (int eventId, int group) override;
    int getActiveRRGroup() const noexcept override { return groupState.currentGroup.load(); }
    int getActiveRRGroupForEventId (int eventId) const noexcept override;
    int getLastStartedGroup() const noexcept { return lastStartedGroup; }

    /** With event id -1 the change applies to the sampler's state, otherwise only to that
        event's slot (made with one current group 1 when the event has none this block).
        The result is whether group - 1 is below RRGroupAmount; false as well when the event
        slots are full (logged, nothing changes). */
    bool setMultiGroupIndex (int group, bool enabled) { return setMultiGroupIndexForEventId (-1, group, enabled); }
    bool setMultiGroupIndexForEventId (int eventId, int group, bool enabled) override;

    /** Groups 0..63 from values (-1 off, anything else on); numActiveGroups = count. */
    bool setMultiGroupIndexArray (const std::array<int, 128>& values, int count, int eventId) override;

    GroupState getGroupState() const noexcept { return groupState.load(); }
    int getNumEventGroupStates() const noexcept { return numEventGroupStates; }
    const EventGroupState& getEventGroupState (int slot) const noexcept { return eventGroupStates[(size_t) juce::jlimit (0, maxEventGroupStates - 1, slot)]; }

    /** Decibels (at or below -100: silence); group -1 is the current group. */
    void setRRGroupVolume (int group, float gainDecibels) noexcept override;
    float getRRGroupGain (int group) const noexcept;

    /** The highest group mapped at the key and velocity; -1 above 127. */
    int getRRGroupsForMessage (int noteNumber, int velocity) const noexcept override { return rrMap.getMaxGroup (noteNumber, velocity); }

    /** Creates (true) or deletes the collector that pre-sorts the sounds by group, under the
        audio lock; while it exists it chooses the sounds of a note-on. */
    void setSortByRRGroup (bool shouldSort) override;
    GroupedRoundRobinCollector* getSoundCollector() const noexcept;

    /** RRGroupAmount with crossfading groups, else max(1, numActiveGroups). */
    int getVoiceGroupMultiplier() const noexcept;

    /** The gain of the current group (audio thread): the last crossfade gain with crossfading
        groups and a Group Fade chain that runs, else the group's volume when volumes are on. */
    float getCurrentGroupGain() const noexcept;

    /** Turns the voice's "Group Fade" values into the crossfade gain of one group (index 0..7)
        through its table: a per-sample buffer when the chain's values move in the range, else
        null (the constant goes into getCurrentGroupGain). Null without crossfading groups.
        Audio thread. */
    const float* calculateCrossfadeModulation (int voiceIndex, int startSample, int numSamples, int groupIndex) noexcept;

    /** The table of the group index at the position (clamped to 0..1); 0 without a table. */
    float getCrossfadeTableValue (int groupIndex, float position) const noexcept;

    int getKeyVelocity (int noteNumber) const noexcept { return keyVelocities[(size_t) juce::jlimit (0, 127, noteNumber)].load(); }
    void releaseKey (int noteNumber);
    double getDisplayPosition() const noexcept { return displayPosition.load(); }
    void setDisplayPosition (double p) noexcept { displayPosition.store (p); }

    //==============================================================================
    // Time stretching

    /** Copies the options (any thread) and hands them to the voices as a loading-thread job. */
    void setTimestretchOptions (const TimestretchOptions& options) override;
    TimestretchOptions getTimestretchOptions() const override;
    int getTimestretchMode() const noexcept { return stretchMode.load(); }

    /** The job of setTimestretchOptions: the tempo sync follows the host tempo in the
        "TempoSynced" mode only; every voice gets the options. */
    void applyTimestretchOptionsToVoices();

    /** Kept within 0.0625..2. */
    void setTimestretchRatio (double ratio) noexcept override;
    double getTimestretchRatio() const noexcept { return timestretchRatio.load(); }

    /** The ratio a voice should use now: 1 when disabled; tempo-synced, min(2, host tempo /
        the sample's tempo) of the voice's entry (voiceIndex -1: the first prepared entry);
        otherwise the set ratio. Audio thread or any. */
    double getCurrentTimestretchRatio (int voiceIndex = -1) const noexcept;

    /** A voice's stretch ratio at its start, once it has its sound (audio thread): tempo-synced,
        the voice's tempo entry is made from the sound's length and quarter notes first. */
    void startVoiceTimestretch (ModulatorSamplerVoice& v, const ModulatorSamplerSound& sound) noexcept;

    bool isTempoSyncActive() const noexcept { return tempoSyncActive.load(); }
    double getHostTempo() const noexcept;

    /** The tempo the sample of a voice's last tempo-synced start has (0: none yet). */
    double getVoiceSourceTempo (int voiceIndex) const noexcept;
    double getVoiceQuarters (int voiceIndex) const noexcept;

    //==============================================================================
    // ScriptableSampler: what the scripting API reaches (see there)

    juce::Array<SoundPtr> getSoundsForScript() const override;
    void selectSounds (const juce::String& pattern, juce::Array<SoundPtr>& selection) override;
    bool isNoteNumberMapped (int noteNumber) const override;
    SoundPtr duplicateSound (const SoundPtr& sound) override;
    void killAllVoicesAndCall (const ScriptableSampler::SamplerFunction& f) override;
    void callAsyncIfJobsPending (const ScriptableSampler::SamplerFunction& f) override;
    void loadUnsavedSampleMap (const juce::ValueTree& sampleMapTree) override;
    void clearSampleMap() override;
    juce::String getCurrentSampleMapId() const override;
    PoolReference getCurrentSampleMapReference() const override;
    juce::ValueTree copySampleMapTree() const override;
    juce::ValueTree parseSampleFile (const juce::File& audioFile) override;
    juce::ValueTree importSfzFile (const juce::File& sfzFile, juce::String& errorMessage) override;
    StreamingHelpers::SharedReleaseStartOptions::Ptr getReleaseStartOptions() const override;
    void addSampleMapListener (SampleMapListener* l) override;
    void removeSampleMapListener (SampleMapListener* l) override;
    void refreshInterface() override;
    juce::String getMicPositionName (int channelIndex) const override;
    bool isMicPositionEnabled (int channelIndex) const noexcept override;
    void setUseStaticMatrix (bool shouldUseStaticMatrix) override { useStaticMatrix.store (shouldUseStaticMatrix); }

    //==============================================================================
    // Jobs

    using SamplerFunction = std::function<bool (ModulatorSampler&)>;

    /** Runs f now (true) or queues it for the loading thread while silent (false). Either way
        the job keeps the load generation of its request: once supersedeLoads() was called
        after it, the errors of the preloads it makes (on the thread that runs it) are logged
        and counted but no longer posted to the overlay. */
    bool callOnLoadingThread (const SamplerFunction& f, bool force);

    //==============================================================================
    // Purging, preloading and voice buffers

    void setPreloadSize (int newPreloadSize);
    int getPreloadSize() const noexcept { return preloadSize.load(); }
    int getEffectivePreloadSize() const noexcept;

    /** The effective preload size, or for a sound mapped more than 3 octaves above its root
        what a first block reads at its ratio (at most 32) with a fifth of headroom when that
        is more: a voice's first block plays from the preload before the loader can fill. */
    int getPreloadSizeFor (const ModulatorSamplerSound& sound) const noexcept;
    int getPreloadScaleFactor() const noexcept override { return preloadScaleFactor.load(); }
    void setSamplesPurged (bool shouldBePurged, bool asynchronous);
    void setLazyLoad (bool shouldLoadLazily, bool asynchronous);
    void setSamplesReversed (bool shouldBeReversed);
    void refreshPreloadSizes() override;

    /** Every sound gets the effective preload size; a sample that fails is reported and the
        walk goes on. False when a sample failed, the walk could not visit the sounds, or the
        loading thread was asked to stop. */
    bool applyPreloadSizes();

    /** Sets the stream's preload size (0 for a missing or purged one) on the calling thread;
        a failure is logged, counted and posted to the overlay unless the calling thread runs
        a superseded job. Virtual so that a subclass can order a preload against other work. */
    virtual bool preloadSound (StreamingSamplerSound* s, int size);

    /** The bytes the sounds' preloads would add, each stream once, if every sound took its
        preload size now (as applyPreloadSizes would); negative when they would shrink. */
    juce::int64 getPreloadGrowth() const;

    /** The bytes a reload of the map would add under the pool's sharing rule: without
        sharing every sound holds its streams, with sharing each stream counts once. */
    juce::int64 getReloadGrowth (bool shared) const;

    /** Whether the preloads fit the sound pool's memory limit at the present settings;
        when not, the refusal ("The preload of <id> was not changed (what): ...") goes to the
        console and the debug log and nothing is loaded. */
    bool checkPreloadGrowth (const juce::String& what);
    void refreshLoaderBuffers();

    /** Sizes the shared voice buffer, every voice's loader buffers and the memory figure for
        the sounds: sounds always stream, and a block at the largest pitch ratio (held at the
        voices' fastest streaming rate, 32) fits the buffers with a fifth of headroom. A sound
        whose ratio is above 32 is named on the console once. The purge job's call (flag set)
        only recounts the memory. */
    void reallocateVoiceBuffers (bool calledFromPurgeJob = false) override;

    /** BufferSize x the preload scale factor, or a block at the largest ratio (at most 32)
        with a fifth of headroom when that is more. */
    int getLoaderBufferSize() const noexcept;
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
    struct TempoSync;

    void prepareTempoSync (int voiceIndex, const ModulatorSamplerSound& sound) noexcept;

    void applyMicPurgeFlags();
    void resizeLoaderBuffers();
    void applyChannelLevelsToMatrix();
    void swapEnvelopeFilter (std::unique_ptr<SamplerEnvelopeFilter>& other);

    std::unique_ptr<Logger> logger;

    std::atomic<int> preloadSize { 8192 };
    std::atomic<int> bufferSize { 4096 };
    std::atomic<int> preloadScaleFactor { 1 };
    std::atomic<int> voiceAmount { 0 };
    std::atomic<int> samplerVoiceLimit { 64 };
    std::atomic<int> rrGroupAmount { 1 };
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

    /** The read hold of soundLock that walks take: the audio thread tries once, other
        threads wait; the writing thread and a disabled lock pass. */
    class SoundReadHold
    {
    public:
        explicit SoundReadHold (const ModulatorSampler& s) noexcept;
        ~SoundReadHold();

        /** Whether the sounds may be read: held, or no hold needed. */
        bool ok() const noexcept { return entered || passes; }

        SoundReadHold (const SoundReadHold&) = delete;
        SoundReadHold& operator= (const SoundReadHold&) = delete;

    private:
        ReadWriteSpinLock& lock;
        bool passes = false, entered = false;
    };

    /** The count the calling thread may act on without a hold: the list itself while this
        thread holds the write side (a load in progress), else the published count. */
    int getSoundCountForCaller() const noexcept;

    // The three kinds of change of the sound list; each counts itself (see SoundListChanges).
    void removeSoundFromList (int index);
    void clearSoundList();
    void countSoundListChange() noexcept;

    // The sound list's lock. One order on every path: the sample lock, then the sound lock
    // (a SoundListWrite takes both), then the synth's lock. So a thread that holds the sample
    // lock may read the sounds (a script's locked block, the duplicating path) while a load
    // waits for that lock before it writes; a thread inside a read hold never takes the
    // sample lock nor a write side. The audio thread only ever tries a read once: no writer
    // waits on it for longer than its walk.
    mutable ReadWriteSpinLock soundLock;
    std::atomic<int> publishedSoundCount { 0 };
    std::atomic<int> soundListChanges { 0 }, unguardedSoundListChanges { 0 }, writesWithoutSampleLock { 0 };
    std::atomic<bool> abortIteration { false };
    std::atomic<bool> anyReleaseStart { false };
    std::atomic<bool> preloadPending { false };
    bool batchChangePending = false;
    std::atomic<juce::int64> memoryUsage { 0 };
    std::atomic<double> maxPitchRatio { 1.0 }; // the largest of the sounds, from the last buffer sizing
    std::atomic<int> numPreloadFailures { 0 };

    // Load generations: supersedeLoads() (any thread) counts loadGeneration up; every job of
    // callOnLoadingThread, queued or run at once, runs in a JobScope holding the generation of
    // its request. The scopes belong to the thread that runs the job: a preload on another
    // thread at the same time (the sample pool's, for a voice playing a purged sound) is no
    // part of that job, and its errors are posted.
    using JobScope = ThreadScopedValue<ModulatorSampler, juce::uint32>;
    bool isRunningSupersededJob() const noexcept;
    std::atomic<juce::uint32> loadGeneration { 0 };

    /** Supersedes the loads so far and returns the generation that begins, in one step: a
        supersede on another thread right after it makes a newer one, never this one. */
    juce::uint32 beginLoadGeneration() noexcept;

    /** callOnLoadingThread for a job of the given generation. */
    bool callOnLoadingThread (const SamplerFunction& f, bool force, juce::uint32 generation);

    juce::AudioBuffer<float> voiceBuffer { 2, 0 };
    juce::AudioBuffer<float> workBuffer { 2, 0 };
    int lastBlockSize = 0;

    RRGroupMap rrMap;

    // Group state: see the group section above for its threads.
    SharedGroupState groupState;
    GroupState selectionState; // the state the sounds of the note-on being handled are chosen by (audio thread)
    std::atomic<bool> autoAdvanceGroups { true };
    int lastStartedGroup = 1;
    std::array<EventGroupState, maxEventGroupStates + 1> eventGroupStates {};
    int numEventGroupStates = 0;
    std::array<std::atomic<float>, maxGroupGains> groupGains;
    std::atomic<int> numGroupGains { 1 };
    std::atomic<bool> groupGainsEnabled { false };
    float crossfadeValue = 1.0f;
    juce::String eventSlotsFullMessage;
    juce::String soundStackFullMessage;

    EventGroupState* findOrAddEventSlot (int eventId, const GroupState& initial);
    /** Applies the change to the sampler's state (event id -1) or to the event's slot; false
        when the slots are full. */
    template <typename Change>
    bool changeGroupState (int eventId, Change&& change);
    void applyMultiGroupIndex (GroupState& state, int group, bool enabled) noexcept;
    void endGroupBlock() noexcept;
    void clearCollectorSounds();

    // Time stretching: the options are copied under optionsLock (any thread); the audio thread
    // reads the atomics. The tempo data is written at voice starts (audio thread) and by the
    // tempo callbacks.
    mutable juce::SpinLock optionsLock;
    TimestretchOptions timestretchOptions;
    std::atomic<int> stretchMode { TimestretchOptions::Disabled };
    std::atomic<double> optionsQuarters { 0.0 };
    std::atomic<double> timestretchRatio { 1.0 };
    std::atomic<bool> tempoSyncActive { false };
    std::unique_ptr<TempoSync> tempoSync;

    std::unique_ptr<AsyncPurger> purger;
    std::unique_ptr<SampleMap> sampleMap;
    std::unique_ptr<SamplerEnvelopeFilter> envelopeFilter;

    ModulatorChain* sampleStartChain = nullptr;
    ModulatorChain* groupFadeChain = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSampler)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSampler)
};

} // namespace quor
