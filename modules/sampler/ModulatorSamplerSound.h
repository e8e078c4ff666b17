#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/processors/ModulatorSynthSound.h"
#include "core/processors/ScriptableSampler.h"
#include "modules/sampler/SoundWarnings.h"
#include "streaming/sound/StreamingSamplerSound.h"
#include "tools/complex_data/Table.h"

#include <atomic>
#include <bitset>
#include <memory>

namespace quor
{

class SampleMap;
class ModulatorSamplerSoundPool;
class ModulatorSampler;
class MainController;

/** One mapped sample of a sampler: key and velocity ranges, a round-robin group and the
    playback settings of one sample, played from one streaming sound per microphone position.
    Its state is one "sample" tree of the sample map; every setting is a sample property.

    Thread contract:
    - Properties are read and written from the message and scripting threads; a write goes
      into the tree and reaches the sound through applyPropertyChange (the sample map calls
      it). Changes of the streaming ids are applied on the loading thread while the sampler
      is silent (applyStreamingProperty).
    - The voices read gain, pitch factor, balance gains, the ranges and the envelope tables
      on the audio thread: gain and pitch factor are atomics; the other derived fields only
      change with the audio silent or in one word.
*/
class ModulatorSamplerSound : public ModulatorSynthSound,
                              public ControlledObject,
                              public ScriptableSamplerSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModulatorSamplerSound>;

    /** The sample property ids, in their order ("Unused" first). */
    struct Ids
    {
        static const juce::Identifier Unused, ID, FileName, Root, HiKey, LoKey, LoVel, HiVel, RRGroup, Volume, Pan,
            Normalized, NormalizedPeak, Pitch, SampleStart, SampleEnd, SampleStartMod, LoopStart, LoopEnd, LoopXFade,
            LoopEnabled, ReleaseStart, LowerVelocityXFade, UpperVelocityXFade, SampleState, Reversed, GainTable,
            PitchTable, LowPassTable, NumQuarters, Duplicate;
    };

    /** Whether a change of the id goes to the streaming sounds. */
    static bool isStreamingProperty (const juce::Identifier& id);

    /** The range of "Volume" in decibels (minVolume and below is silence) and the largest
        magnitude of "NormalizedPeak" (the factor a normalised sound is raised by). */
    static constexpr int minVolume = -100, maxVolume = 18;
    static constexpr float maxNormalizedGain = 1024.0f;

    /** The linear gain of a stored "Volume": 0 at minVolume and below, maxVolume's for
        anything above it, 1 for what is no finite number. Every reader of a sample's volume
        plays it through this: a map or an SFZ file from outside may hold any number, and
        1000 dB overflowed the gain to infinity. */
    static float gainForVolume (double decibels) noexcept;

    /** A stored whole-number property as every reader of a sample reads it: a text or a number
        through the number reader (a whole number written with its exponent, as a double from
        1e6 on is written, is that number), held to the ints (0 for what is no finite number);
        keys, velocities, the group, the root and the velocity crossfades held to 0 to 127. */
    static int readIntProperty (const juce::Identifier& id, const juce::var& value) noexcept;

    /** A stored "NormalizedPeak" factor with its magnitude limited to maxNormalizedGain;
        what the reader passes in stays otherwise as it is. */
    static float limitNormalizedGain (float factor) noexcept;

    /** One envelope table of the sound: a table curve converted into a lookup of one value
        per 32 samples of the sample. Edits reach the lookup 200 ms after the last one.

        Thread contract: edits, the timer and rebuilds run on the message thread (or while the
        audio is silent); getUptimeValue runs on the audio thread and never blocks: a read
        that meets a rebuild returns the last value it read (readers announce themselves in a
        count; the rebuild sets its flag, waits for the count to drop, then swaps). */
    class EnvelopeTable : private juce::Timer
    {
    public:
        enum Kind
        {
            Gain = 0,
            Pitch,
            LowPass
        };

        EnvelopeTable (ModulatorSamplerSound& sound, Kind kind, const juce::String& tableData);
        ~EnvelopeTable() override;

        float getUptimeValue (double uptime) const noexcept;
        void rebuildLookup();

        /** Applies an edit of the curve: writes the data into the sound's property and
            rebuilds the lookup after 200 ms. */
        void tableWasEdited();

        static float convertValue (Kind kind, float curveValue) noexcept;
        static juce::String getValueText (Kind kind, float curveValue);

        SampleLookupTable& getTable() noexcept { return table; }
        int getNumPoints() const noexcept { return numPoints; }
        Kind getKind() const noexcept { return kind; }

    private:
        void timerCallback() override;

        ModulatorSamplerSound& sound;
        const Kind kind;
        SampleLookupTable table;
        juce::HeapBlock<float> lookup;
        int numPoints = 0;
        int sampleStart = 0;
        std::atomic<bool> rebuilding { false };
        mutable std::atomic<int> readers { 0 };
        mutable std::atomic<float> lastValue { 1.0f };
    };

    /** Builds the sound from its tree: loads or shares one streaming sound per microphone
        position through the sound pool, then applies every property of the tree. */
    ModulatorSamplerSound (SampleMap& map, const juce::ValueTree& sampleTree);
    ~ModulatorSamplerSound() override;

    /** What a sound holds besides its streams: the object, its list of streams and the
        property it adds to its tree. The sound pool counts it while the sound lives. */
    static juce::int64 getFixedBytes() noexcept;

    //==============================================================================
    // Properties

    juce::var getSampleProperty (const juce::Identifier& id) const override;

    /** Adjusts the dependent properties, clamps the value to the id's range and stores it
        (undoable when asked). The table ids store their text; "FileName" stores the text. */
    void setSampleProperty (const juce::Identifier& id, const juce::var& newValue, bool useUndo = true) override;

    juce::Range<int> getPropertyRange (const juce::Identifier& id) const override;
    juce::String getPropertyAsString (const juce::Identifier& id) const override;

    /** What a change of the tree does (see the property table); streaming ids are queued
        for the loading thread unless asynchronous changes are off. */
    void applyPropertyChange (const juce::Identifier& id, const juce::var& newValue);
    /** A range change that the streams cannot load (the pool's memory limit, a failing file)
        leaves each stream at the range its preload holds, and the property shows the kept
        value again: it is set back on the message thread (unless it changed since). The
        reason goes to refusals, which the caller writes once for all the sounds it changed:
        "<file>: SampleStart 20000 was not applied: <reason>", or with a count. Gives the
        value the property holds afterwards (the kept one when refused). */
    int applyStreamingProperty (const juce::Identifier& id, int value, SoundWarnings& refusals);

    /** The same for this sound alone: a refusal is written at once. */
    void applyStreamingProperty (const juce::Identifier& id, int value);

private:
    /** "SampleStartMod 20000 was not applied: <reason>" under the sound's file name. */
    void addRefusedChange (SoundWarnings& refusals, const juce::Identifier& id, int value, const juce::String& reason);

    /** Sets the property back to the kept value on the message thread, unless it no longer
        holds the refused one. */
    void showKeptValue (const juce::Identifier& id, int refusedValue, int keptValue);

public:

    //==============================================================================
    // Playback (audio thread)

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int midiVelocity) override { return velocityRange[(size_t) juce::jlimit (0, 127, midiVelocity)]; }

    float getGainValueForVelocityXFade (int velocity) const noexcept;
    float getGain() const noexcept { return gain.load(); }
    double getPitchFactor() const noexcept { return pitchFactor.load(); }
    float getBalance (bool rightChannel) const noexcept { return rightChannel ? rightBalanceGain.load() : leftBalanceGain.load(); }
    int getRootNote() const noexcept { return rootNote.load(); }
    int getRRGroup() const noexcept { return rrGroup.load(); }

    /** "NumQuarters" (0..128): the quarter notes the sample spans, 0 when not given. */
    double getNumQuarters() const noexcept { return numQuarters.load(); }
    bool isNormalizedEnabled() const noexcept { return isNormalized.load(); }
    float getNormalizedGain() const noexcept { return normalizedGain.load(); }
    EnvelopeTable* getEnvelope (int kind) const noexcept { return juce::isPositiveAndBelow (kind, 3) ? envelopeTables[(size_t) kind].get() : nullptr; }

    /** 2^((HiKey - Root) / 12); 1 without microphone sounds. */
    double getMaxPitchRatio() const;

    /** Whether the console was told that the sound's ratio is above what voices stream
        (once per sound; the sampler's buffer sizing sets it, on the loading thread). */
    bool wasPitchRatioReported() const noexcept { return pitchRatioReported; }
    void setPitchRatioReported() noexcept { pitchRatioReported = true; }

    //==============================================================================
    // Microphones, purge, reverse

    int getNumMultiMicSamples() const noexcept override { return soundArray.size(); }
    StreamingSamplerSound* getReferenceToSound (int index = 0) const noexcept override { return soundArray[index].get(); }
    bool isMultiMic() const noexcept { return multiMic; }

    void setPurged (bool shouldBePurged) override;
    bool isPurged() const noexcept { return purged.load(); }
    void setChannelPurged (int channelIndex, bool shouldBePurged);
    bool isChannelPurged (int channelIndex) const noexcept { return juce::isPositiveAndBelow (channelIndex, 8) && purgeChannels[(size_t) channelIndex]; }
    void setReversed (bool shouldBeReversed);

    /** setReversed, a refused reversal (the whole sample would pass the memory limit) added
        to refusals for the caller to write once. */
    void setReversed (bool shouldBeReversed, SoundWarnings& refusals);
    bool isReversed() const noexcept { return reversed; }

    /** Every microphone sound re-checks its file; allFilesExist = none is missing. */
    void checkFileReference();

    /** allFilesExist from the microphone sounds' last file check. */
    void updateFilesExist();
    bool allFilesExist() const noexcept { return filesExist.load(); }

    bool hasUnloadedUnpurgedSounds() const noexcept;

    /** Normalisation gain from the audio: 1/peak within 1..1024, 0 for silence; written into
        the tree as "NormalizedPeak". */
    void calculateNormalizedPeak();

    /** A new reader of one microphone position (clamped), owned by the caller, or none. */
    std::unique_ptr<juce::AudioFormatReader> createAudioReader (int micIndex) const override;

    void setDeletePending() noexcept { deletePending.store (true); }
    bool isDeletePending() const noexcept { return deletePending.load(); }

    void setMaxRRGroupIndex (int newGroupLimit);

    juce::ValueTree getData() const { return data; }
    SampleMap* getSampleMap() const noexcept { return sampleMap.get(); }
    ModulatorSampler* getSampler() const;
    juce::Range<int> getNoteRange() const;
    juce::Range<int> getVelocityRange() const;

    void setEnableAsyncPropertyChange (bool shouldBeAsync) noexcept { enableAsyncPropertyChange = shouldBeAsync; }

private:
    int getIntProperty (const juce::Identifier& id) const;

    /** min(group limit, RRGroup), at least 1: a sample stored without a group (0, the
        property's default) plays in group 1, as every map of one group expects. */
    int groupFor (int rrGroupValue) const noexcept { return juce::jmax (1, juce::jmin (rrGroupValue, maxRRGroup)); }
    void adjustDependentProperties (const juce::Identifier& id, int value, bool useUndo);
    void setBitRangeHigh (std::bitset<128>& bits, int value) noexcept;
    void setBitRangeLow (std::bitset<128>& bits, int value) noexcept;
    void checkPitchRatio (const juce::Identifier& changedId);
    void createOrDeleteTable (EnvelopeTable::Kind kind, const juce::String& text);

    juce::WeakReference<SampleMap> sampleMap;
    juce::ValueTree data;
    juce::UndoManager* undoManager = nullptr;

    /** Counts the sound's fixed bytes in its pool while the sound lives (from its first
        members on, so that a constructor that throws part way gives them back too). */
    struct PoolCount
    {
        explicit PoolCount (ModulatorSamplerSoundPool& pool);
        ~PoolCount();
        ModulatorSamplerSoundPool& pool;
        JUCE_DECLARE_NON_COPYABLE (PoolCount)
    };

    PoolCount poolCount;

    std::array<std::unique_ptr<EnvelopeTable>, 4> envelopeTables;

    std::atomic<float> normalizedGain { -1.0f };
    std::atomic<bool> isNormalized { false };
    std::atomic<bool> purged { false };
    bool reversed = false;
    std::atomic<double> numQuarters { 0.0 };
    int upperVeloXFadeValue = 0, lowerVeloXFadeValue = 0;
    std::atomic<int> rrGroup { 1 }; // read by the audio thread's sound selection
    int maxRRGroup = 1;
    std::atomic<int> rootNote { 0 };
    std::bitset<128> velocityRange, midiNotes;
    std::atomic<float> gain { 1.0f };
    std::atomic<double> pitchFactor { 1.0 };
    std::atomic<float> leftBalanceGain { 1.0f }, rightBalanceGain { 1.0f };
    std::bitset<8> purgeChannels;
    std::atomic<bool> filesExist { true };
    bool multiMic = false;
    std::atomic<bool> deletePending { false };
    juce::ReferenceCountedArray<StreamingSamplerSound> soundArray;
    bool enableAsyncPropertyChange = true;
    bool pitchRatioReported = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSamplerSound)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerSound)
};

} // namespace quor
