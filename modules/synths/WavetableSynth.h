#pragma once

#include "core/processors/ModulatorSynth.h"
#include "core/processors/WavetableListSource.h"
#include "modules/synths/WavetableBankFile.h"
#include "tools/complex_data/WaveformComponent.h"

#include <atomic>
#include <bitset>
#include <vector>

namespace quor
{

/** One sound of a loaded bank: its single-cycle tables (mono or stereo), the key range it
    plays, its root note and reversed amount, and per-octave band-limited copies of every
    table made once when the bank loads (an FFT keeps the harmonics below half the copy's
    fundamental limit). Copy k holds the harmonics below L / 2^(k + 1) and is stored at
    max (L / 2^k, min (L, 512)) values; tables whose length is no power of two keep only
    the raw copy. Nothing changes after construction.
    Thread contract: built on the loading thread; read-only afterwards (voices hold it
    reference counted). */
class WavetableSound : public ModulatorSynthSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WavetableSound>;

    /** Builds the copies (allocates; loading thread). */
    explicit WavetableSound (wavetable_bank::SoundData data);

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }

    int getTableLength() const noexcept { return tableLength; }
    int getNumTables() const noexcept { return numTables; }
    int getRootNote() const noexcept { return rootNote; }
    float getReversedAmount() const noexcept { return reversed; }
    bool isStereo() const noexcept { return stereo; }
    int getNumLevels() const noexcept { return (int) levels.size(); }

    /** The copy whose harmonics fit a read at that many table samples per output sample. */
    int getLevelForIncrement (double increment) const noexcept;

    /** The value at a phase (0 .. table length) of the blend of two neighbouring tables
        (position 0 .. numTables - 1) in one copy and channel. */
    float read (int level, int channel, double phase, float position) const noexcept;

    /** One copy as the voices read it: per channel numTables rows of stride values (the
        last wraps), and the factor from a phase in table samples to a phase in the copy. */
    struct LevelView
    {
        const float* values[2];
        int length, stride;
        double phaseScale;
    };

    LevelView getLevel (int level) const noexcept;

    /** Table length x the root note's frequency / the sample rate: the increment of the
        root note (set with the synth's rate). */
    void setSampleRate (double rate) noexcept;
    double getPitchRatio() const noexcept { return pitchRatio; }

private:
    struct Level
    {
        int length = 0;
        std::vector<float> values[2]; // per channel: numTables x (length + 1), the last value wraps
    };

    void addLevel (int harmonics, int length, const std::vector<std::vector<float>>& spectraLeft,
                   const std::vector<std::vector<float>>& spectraRight);

    int numTables = 0, tableLength = 0, rootNote = 60;
    float reversed = 0.0f;
    bool stereo = false;
    std::bitset<128> noteRange;
    double pitchRatio = 1.0;
    std::vector<Level> levels;
};

/** A voice of the wavetable synthesiser: reads its sound's tables at the note's increment
    (L x 440 x 2^((n + transpose - 69) / 12) / fs, times the pitch values) and blends the two
    tables around the ramped table index. With HqMode it reads the band-limited copy that
    fits the block's increment. Audio thread only. */
class WavetableSynthVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel) override;
    void calculateBlock (int startSample, int numSamples) override;

private:
    WavetableSound* sound = nullptr;
};

/** "WavetableSynth": the two-dimensional wavetable synthesiser.

    Attributes after the synth's four: 4 "HqMode" (on), 5 "LoadedBankIndex" (starts 0,
    reported default -1), 6 "TableIndexValue" (starts 0, default 1; the ramp's target,
    limited to 0..1), 7 "RefreshMipmap" (off; stored as "RefreshMipMap"). Other indices read
    -1 and default to 0.

    Banks: the bank list is getWavetableList; index i of it is loaded on the sample-loading
    thread while the audio is suspended (the kill-state handler), from the single ".qwz"
    file or from the map "wavetables.qwn" in the project's "Samples/" folder. A bank that
    cannot be read leaves the synth without sound and writes one console line.

    Table index per sample: the 80 ms ramp towards "TableIndexValue", times the "Table
    Index" chain, plus the "Table Index Bipolar" chain (pan mode), limited to 0..1 and run
    backwards by the sound's reversed amount r (v (1 - r) + (1 - v) r).

    Thread contract: attributes are atomics (message or scripting thread); the ramp runs on
    the audio thread from the target it reads once per block; sounds change on the loading
    thread under the synth's lock while the audio is suspended.
*/
class WavetableSynth : public ModulatorSynth,
                       public WaveformComponent::Broadcaster,
                       public WavetableListSource
{
public:
    static inline const juce::Identifier typeId { "WavetableSynth" };
    static constexpr const char* mapFileName = "wavetables.qwn";
    static constexpr const char* projectName = "KLV ORVO VIVA";

    enum SpecialParameters
    {
        HqMode = ModulatorSynth::numModulatorSynthParameters,
        LoadedBankIndex,
        TableIndexValue,
        RefreshMipmap,
        numWavetableSynthParameters
    };

    enum ExtraChains
    {
        TableIndexModulation = 2,
        TableIndexBipolarModulation
    };

    WavetableSynth (MainController* mc, const juce::String& id, int numVoices);
    ~WavetableSynth() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Wavetable Synthesiser"; }
    juce::String getDescription() const override { return "A two-dimensional wavetable synthesiser."; }

    int getNumParameters() const override { return numWavetableSynthParameters; }
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float newValue) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void preRenderModulation (int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    void getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue) override;

    //==============================================================================
    // Banks (message or loading thread)

    /** "wavetables.qwn" in the project's "Samples/" folder. */
    juce::File getWavetableMapFile() const;

    /** The names of the banks; position = bank index. */
    juce::StringArray getWavetableList() const override;

    /** Reads bank i and makes its sounds the synth's (call with the audio suspended). False
        (no sound, one console line) when it cannot be read. */
    bool loadBank (int bankIndex);

    /** Replaces every sound by the bank's sounds (under the synth's lock). */
    void setSounds (std::vector<wavetable_bank::SoundData> soundData);

    /** The sound at index (null past the end), held by reference and read under the synth's
        lock: the loading thread replaces the sounds while the interface reads them. Not on
        the audio thread. */
    WavetableSound::Ptr getWavetableSound (int index) const;

    /** Every sound, as one change of the bank left them (under the synth's lock; not on the
        audio thread). */
    juce::Array<WavetableSound::Ptr> getWavetableSounds() const;

    //==============================================================================
    // For the voices (audio thread)

    const float* getTableIndexValues() const noexcept { return tableIndexValues.get(); }
    bool isHqModeOn() const noexcept { return hqMode.load(); }
    float getDisplayTableIndex() const noexcept { return displayIndex.load(); }
    float getTableIndexRampValue() const noexcept { return rampCurrent; }
    int getRampStepCount() const noexcept { return rampSteps; }

private:
    /** The banks of the AudioFiles folder; with tellPassedOver, what the walk passed over
        there goes to the console. */
    juce::Array<juce::File> getBankFiles (bool tellPassedOver = false) const;
    juce::MemoryBlock readBankBytes (int bankIndex, juce::String& problem) const;
    void queueBankLoading (int bankIndex);
    void report (const juce::String& text) const;

    std::atomic<bool> hqMode { true }, refreshMipmap { false };
    std::atomic<int> loadedBankIndex { 0 }, requestedBank { -1 };
    std::atomic<float> tableIndexValue { 0.0f }, rampTarget { 0.0f }, displayIndex { 0.0f }, reversedAmount { 0.0f };

    // The ramp: audio thread (and prepare, with the audio stopped).
    float rampCurrent = 0.0f, rampSeenTarget = 0.0f, rampIncrement = 0.0f, rampInverseSteps = 0.0f;
    int rampSteps = 0, rampRemaining = 0;
    juce::HeapBlock<float> tableIndexValues;
    int preparedBlockSize = 0;

    std::vector<float> displayTable;

    JUCE_DECLARE_NON_COPYABLE (WavetableSynth)
};

} // namespace quor
