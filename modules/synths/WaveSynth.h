#pragma once

#include "core/processors/ModulatorSynth.h"
#include "dsp_library/oscillators/PolyBLEP.h"
#include "tools/complex_data/WaveformComponent.h"

#include <array>
#include <atomic>

namespace quor
{

/** A voice of the waveform generator: two band-limited oscillators (osc 2 optional), each
    at the note's frequency times its octave, semitone and cent offsets, panned on its own
    and crossfaded by "Mix" times the "Mix Modulation" chain. The pitch chain scales both,
    "Osc2 Pitch Modulation" scales the second; with HardSync the second restarts its cycle
    whenever the first wraps. Audio thread only (see ModulatorSynthVoice). */
class WaveSynthVoice : public ModulatorSynthVoice
{
public:
    explicit WaveSynthVoice (ModulatorSynth* owner);
    ~WaveSynthVoice() override;

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel) override;
    void calculateBlock (int startSample, int numSamples) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    mf::PolyBLEP& getOscillator (int index) noexcept { return index == 0 ? osc1 : osc2; }

private:
    mf::PolyBLEP osc1 { 44100.0, 440.0 }, osc2 { 44100.0, 440.0 };
    double noteFrequency = 440.0;
};

/** "WaveSynth": the two-oscillator waveform generator.

    Attributes after the synth's four (defaults in brackets): 4 "OctaveTranspose1" (0),
    5 "WaveForm1" (3), 6 "Detune1" (0, cents), 7 "Pan1" (0, -100..100), 8 "OctaveTranspose2",
    9 "WaveForm2" (3), 10 "Detune2", 11 "Pan2", 12 "Mix" (0.5: 0 osc 1 alone, 1 osc 2 alone),
    13 "EnableSecondOscillator" (1), 14 "PulseWidth1" (0.5), 15 "PulseWidth2" (0.5),
    16 "HardSync" (reported default -1, starts off), 17 "SemiTones1" (0), 18 "SemiTones2" (0).
    A waveform is a PolyBLEP waveform number, clamped to 0..14. Values that are not finite
    are ignored; the others are limited to sane ranges (octaves -5..5, semitones -24..24,
    cents -100..100, pan -100..100, mix and pulse widths 0..1). Indices past 18 read -1.
    Pan follows the sample pan law: left cos((p + 1) pi / 4) sqrt 2, right sin(...) sqrt 2.

    Chains after gain and pitch: "Mix Modulation" (gain, colour 0xff4d54b3, editor state
    "MixChainShown") and "Osc2 Pitch Modulation" (pitch).

    Thread contract: attributes are atomics written on the message or scripting thread and
    read by the voices once per block; the display tables are built on the message thread.
*/
class WaveSynth : public ModulatorSynth,
                  public WaveformComponent::Broadcaster
{
public:
    static inline const juce::Identifier typeId { "WaveSynth" };

    enum SpecialParameters
    {
        OctaveTranspose1 = ModulatorSynth::numModulatorSynthParameters,
        WaveForm1,
        Detune1,
        Pan1,
        OctaveTranspose2,
        WaveForm2,
        Detune2,
        Pan2,
        Mix,
        EnableSecondOscillator,
        PulseWidth1,
        PulseWidth2,
        HardSync,
        SemiTones1,
        SemiTones2,
        numWaveSynthParameters
    };

    enum ExtraChains
    {
        MixModulation = 2, // index among the synth's modulation chain records
        Osc2PitchModulation
    };

    static constexpr int numDisplayValues = 512;

    WaveSynth (MainController* mc, const juce::String& id, int numVoices);
    ~WaveSynth() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Waveform Generator"; }
    juce::String getDescription() const override { return "A waveform generator based on BLIP synthesis of common synthesiser waveforms."; }

    int getNumParameters() const override { return numWaveSynthParameters; }
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float newValue) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    int getNumWaveformTables() const override { return 2; }
    void getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue) override;

    /** Per oscillator (0 or 1): the frequency factor of its octave, semitone and cent offsets. */
    double getFrequencyRatio (int osc) const noexcept { return ratios[(size_t) (osc & 1)].load(); }
    int getWaveform (int osc) const noexcept { return waveforms[(size_t) (osc & 1)].load(); }
    double getPulseWidth (int osc) const noexcept { return pulseWidths[(size_t) (osc & 1)].load(); }
    float getPanGain (int osc, int channel) const noexcept { return panGains[(size_t) ((osc & 1) * 2 + (channel & 1))].load(); }
    float getMix() const noexcept { return mix.load(); }
    bool isSecondOscillatorEnabled() const noexcept { return secondEnabled.load(); }
    bool isHardSyncEnabled() const noexcept { return hardSync.load(); }

    /** 2048 values of sin (2 pi j / 1024): two periods, filled once for the process. */
    static const float* getSharedSineTable();

private:
    void updateRatio (int osc);
    void updatePan (int osc);

    std::array<std::atomic<float>, 2> octaves {}, semitones {}, detunes {}, pans {};
    std::array<std::atomic<double>, 2> ratios {}, pulseWidths {};
    std::array<std::atomic<int>, 2> waveforms {};
    std::array<std::atomic<float>, 4> panGains {};
    std::atomic<float> mix { 0.5f };
    std::atomic<bool> secondEnabled { true }, hardSync { false };

    std::array<std::array<float, numDisplayValues>, 2> displayTables {};

    JUCE_DECLARE_NON_COPYABLE (WaveSynth)
};

} // namespace quor
