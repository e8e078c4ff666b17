#pragma once

#include "core/processors/ModulatorSynth.h"
#include "tools/complex_data/WaveformComponent.h"

#include <array>
#include <atomic>

namespace quor
{

/** A voice of the sine generator: reads a 2048-value sine table (linear interpolation) at
    2^((n + transpose - 69) / 12) x 440 / fs x 2048 x the synth's pitch multiplier values
    per sample, then saturates with (k + 1) x / (|x| k + 1). A multiplier change reaches a
    playing voice at its next block. Audio thread only (see ModulatorSynthVoice). */
class SineSynthVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel) override;
    void calculateBlock (int startSample, int numSamples) override;

    /** Adds the voice straight into the output's left channel when nothing but the gain
        modulation acts on its samples (no event volume, volume fade or kill fade) and the
        synth copies left to right after its voices; else the voice-buffer path. */
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using ModulatorSynthVoice::renderNextBlock;

private:
    template <bool accumulate, bool stereo>
    void renderSamples (float* left, float* right, int startSample, int numSamples) noexcept;

    double multiplierAtStart = 1.0;
};

/** "SineSynth": the sine wave generator.

    Attributes after the synth's four: 4 "OctaveTranspose" (int, truncated), 5 "SemiTones"
    (int, truncated), 6 "UseFreqRatio" (on above 0.5), 7 "CoarseFreqRatio" (1.0),
    8 "FineFreqRatio" (0), 9 "SaturationAmount" (0; limited to 0.999, k = 2s / (1 - s)).
    Indices past 9 read and default to -1. Values that are not finite are ignored; octaves
    are limited to -5..5, semitones to -24..24, ratios to -16..16.

    Pitch multiplier: 2^(SemiTones / 12 + OctaveTranspose), or with UseFreqRatio, d =
    Coarse - 1: 1 + Fine for d = 0, Coarse + Fine for d > 0, 2^d + Fine for d < 0 (kept
    above 0).

    The display table (128 values, one period) shows the saturated sine.

    Thread contract: attributes are atomics written on the message or scripting thread and
    read by the voices once per block; the display table is built on the message thread.
*/
class SineSynth : public ModulatorSynth,
                  public WaveformComponent::Broadcaster
{
public:
    static inline const juce::Identifier typeId { "SineSynth" };

    enum SpecialParameters
    {
        OctaveTranspose = ModulatorSynth::numModulatorSynthParameters,
        SemiTones,
        UseFreqRatio,
        CoarseFreqRatio,
        FineFreqRatio,
        SaturationAmount,
        numSineSynthParameters
    };

    static constexpr int tableSize = 2048;
    static constexpr int numDisplayValues = 128;

    /** The synth's documentation with the six sine attributes after the synth's own. */
    class Documentation : public ProcessorDocumentation
    {
    public:
        explicit Documentation (const ProcessorDocumentation& synthDocumentation);
    };

    SineSynth (MainController* mc, const juce::String& id, int numVoices);

    ProcessorDocumentation* createDocumentation() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Sine Wave Generator"; }
    juce::String getDescription() const override { return "A sine wave generator"; }

    int getNumParameters() const override { return numSineSynthParameters; }
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float newValue) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    void getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue) override;

    void preRenderModulation (int startSample, int numSamples) override;
    void postVoiceRendering (int startSample, int numSamples) override;

    /** Whether this range's voices leave their right channel to the synth, which copies the
        left one after them (audio thread: set per range before the voices render). */
    bool rendersMonoVoices() const noexcept { return monoVoices; }

    double getPitchMultiplier() const noexcept { return multiplier.load(); }
    float getSaturationFactor() const noexcept { return saturationFactor.load(); }

    /** 2048 values of one sine period plus a copy of the first (for the interpolation). */
    static const float* getSineTable();

    /** (k + 1) x / (|x| k + 1). */
    static float saturate (float x, float k) noexcept { return (k + 1.0f) * x / (std::abs (x) * k + 1.0f); }

private:
    void updateMultiplier();

    std::atomic<int> octaveTranspose { 0 }, semiTones { 0 };
    std::atomic<bool> useFreqRatio { false };
    std::atomic<float> coarseRatio { 1.0f }, fineRatio { 0.0f }, saturation { 0.0f }, saturationFactor { 0.0f };
    std::atomic<double> multiplier { 1.0 };
    std::array<float, numDisplayValues> displayTable {};
    bool monoVoices = false; // audio thread

    JUCE_DECLARE_NON_COPYABLE (SineSynth)
};

} // namespace quor
