/*
 * Renders notes with one or two PolyBLEP oscillators and holds the attributes that shape them.
 * setAttributeDirect limits a new value, stores it in an atomic and, for pitch offsets and pan,
 * recomputes the derived frequency ratio or channel gains at once. calculateBlock picks these up
 * at the start of a block and mixes the oscillators sample by sample into the voice buffer, then
 * applies the gain modulation. Saving and loading go through the same getter and setter by
 * attribute index, so the enum, the range and default tables and the name list must keep one
 * order.
 */
#include "modules/synths/WaveSynth.h"
#include "tools/text/ParserTextCheck.h"

#include "core/processors/ModulationOnlyVoices.h"
#include "modules/modulators/LfoModulator.h"

#include <cmath>
#include <mutex>

namespace quor
{

namespace
{
constexpr int firstOwnParameter = WaveSynth::OctaveTranspose1;

struct Range
{
    float lo, hi;
};

/** The limits of the own attributes, in index order from OctaveTranspose1. */
constexpr Range ranges[] = {
    { -5.0f, 5.0f }, { 0.0f, 14.0f }, { -100.0f, 100.0f }, { -100.0f, 100.0f },
    { -5.0f, 5.0f }, { 0.0f, 14.0f }, { -100.0f, 100.0f }, { -100.0f, 100.0f },
    { 0.0f, 1.0f }, { 0.0f, 1.0f }, { 0.0f, 1.0f }, { 0.0f, 1.0f },
    { -1.0f, 1.0f }, { -24.0f, 24.0f }, { -24.0f, 24.0f }
};

// Indexed like the ranges by attribute index minus firstOwnParameter: Mix is attribute 12, so its
// default is entry 8, 0.5.
constexpr float defaults[] = { 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.5f, -1.0f, 0.0f, 0.0f };

// Equal temperament around note 69: note 81 gives 880 Hz and note 57 gives 220 Hz. Dividing by
// 12.0 keeps the fraction that an integer division would drop.
double noteToFrequency (int note) noexcept { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
} // namespace

//==============================================================================
WaveSynthVoice::WaveSynthVoice (ModulatorSynth* owner) : ModulatorSynthVoice (owner)
{
    // Only a starting shape: calculateBlock sets the waveform from the attribute in every block.
    osc1.setWaveform (mf::PolyBLEP::Sawtooth);
    osc2.setWaveform (mf::PolyBLEP::Sawtooth);
}

WaveSynthVoice::~WaveSynthVoice()
{
    osc1.sync (0.0);
    osc2.sync (0.0);
}

void WaveSynthVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);

    // A rate of zero or less never reaches the oscillators, which then keep the rate they had,
    // 44100 at first.
    if (sampleRate > 0.0)
    {
        osc1.setSampleRate (sampleRate);
        osc2.setSampleRate (sampleRate);
    }
}

void WaveSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    // The base call comes first, so the uptimeDelta of 1 set below stands whatever the base class
    // left there.
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, wheel);

    // The increment is a ratio: the synth multiplies in the event detune, the global pitch
    // factor and the pitch chain; the oscillators hold the frequency.
    noteFrequency = noteToFrequency (midiNoteNumber + getTransposeAmount());
    uptimeDelta = 1.0;
    // Both cycles restart at phase 0, so a reused voice does not carry over the phase of its
    // previous note.
    osc1.sync (0.0);
    osc2.sync (0.0);
}

void WaveSynthVoice::calculateBlock (int startSample, int numSamples)
{
    auto* synth = static_cast<WaveSynth*> (getOwnerSynth());
    const bool second = synth->isSecondOscillatorEnabled();
    const bool sync = synth->isHardSyncEnabled();

    mf::PolyBLEP* oscs[2] = { &osc1, &osc2 };

    // Shape, pulse width and frequency are read once per block, so an attribute change during a
    // note is heard from the voice's next block. The frequency is the note's own times the
    // oscillator's offset ratio; modulation is left to the increment factor in the sample loop.
    for (int k = 0; k < 2; ++k)
    {
        oscs[k]->setWaveform (synth->getWaveform (k));
        oscs[k]->setPulseWidth (synth->getPulseWidth (k));
        oscs[k]->setFrequency (noteFrequency * synth->getFrequencyRatio (k));
    }

    const float l1 = synth->getPanGain (0, 0), r1 = synth->getPanGain (0, 1);
    const float l2 = synth->getPanGain (1, 0), r2 = synth->getPanGain (1, 1);
    const float mixValue = synth->getMix();

    const float* pitch = synth->getPitchValuesForVoice();
    auto* mixChain = synth->getModulationChain (WaveSynth::MixModulation);
    auto* osc2Chain = synth->getModulationChain (WaveSynth::Osc2PitchModulation);
    // A null pointer here means there are no per-sample values, and the loop uses the chain's
    // constant instead. The chain and pitch values are indexed from the start of the buffer (s),
    // while left and right already point at startSample and are indexed by i.
    const float* mixValues = mixChain->getReadPointer (0);
    const float* osc2Values = osc2Chain->getReadPointer (0);
    const float mixConstant = mixChain->getCurrentConstantValue();
    const float osc2Constant = osc2Chain->getCurrentConstantValue();

    float* left = voiceBuffer.getWritePointer (0, startSample);
    float* right = voiceBuffer.getWritePointer (1, startSample);

    for (int i = 0; i < numSamples; ++i)
    {
        const int s = startSample + i;
        const double factor = pitch != nullptr ? uptimeDelta * (double) pitch[s] : uptimeDelta;
        osc1.setIncrementFactor (factor);

        // The value is taken before the phase moves, so the first sample of a note is the one at
        // phase 0. The wrap is remembered because the second oscillator may have to follow it.
        const float v1 = osc1.get();
        const bool wrapped = osc1.advance();

        // With the second oscillator off, the first plays at full level and Mix has no effect. The
        // second is not advanced either, so it resumes from its old phase when it is enabled
        // during a note.
        if (! second)
        {
            left[i] = v1 * l1;
            right[i] = v1 * r1;
            continue;
        }

        // The second oscillator gets the shared pitch factor times its own chain: a pitch value of
        // 2 and a chain value of 1.5 make it run at 3 times its set frequency, while the first
        // runs at 2 times.
        osc2.setIncrementFactor (factor * (double) (osc2Values != nullptr ? osc2Values[s] : osc2Constant));
        const float v2 = osc2.get();

        // v2 has been read already, so a hard sync is heard from the next sample on. The restart
        // replaces the advance; doing both would move the new cycle one step past phase 0.
        if (sync && wrapped)
            osc2.sync (0.0);
        else
            osc2.advance();

        // Linear crossfade: Mix 0.5 with a chain value of 0.5 gives m = 0.25, so 0.75 of the first
        // oscillator and 0.25 of the second. Each part is then panned with its own gains.
        const float m = mixValue * (mixValues != nullptr ? mixValues[s] : mixConstant);
        const float a = v1 * (1.0f - m), b = v2 * m;
        left[i] = a * l1 + b * l2;
        right[i] = a * r1 + b * r2;
    }

    // Runs after the loop because it works on the finished samples of this range in the voice
    // buffer.
    applyGainModulation (startSample, numSamples);
}

//==============================================================================
const float* WaveSynth::getSharedSineTable()
{
    static std::array<float, 2048> table {};
    static std::once_flag filled;

    // Filled once for the process: a voice never rewrites what another synth reads.
    std::call_once (filled, []
    {
        for (size_t j = 0; j < table.size(); ++j)
            table[j] = (float) std::sin (juce::MathConstants<double>::twoPi * (double) j / 1024.0);
    });

    return table.data();
}

WaveSynth::WaveSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    // The order of these two calls decides the record indices: they follow gain and pitch and so
    // must land on MixModulation (2) and Osc2PitchModulation (3), which the lines below and
    // calculateBlock use for lookup.
    addModulationChainRecord ("Mix Modulation", Modulation::GainMode);
    addModulationChainRecord ("Osc2 Pitch Modulation", Modulation::PitchMode);
    wireGainAndPitchChains();

    modChains[MixModulation]->checkForConstantValues = true;
    modChains[MixModulation]->setReferMonophonicBuffer (false);
    modChains[Osc2PitchModulation]->checkForConstantValues = true;

    setDisplayFunction ([] (float v) { return 2.0f * v - 1.0f; });

    // Saving and loading look up names by attribute index, so this list follows the enum. A name
    // changed here no longer matches the property in stored states, which then load the default.
    for (auto* name : { "OctaveTranspose1", "WaveForm1", "Detune1", "Pan1", "OctaveTranspose2", "WaveForm2", "Detune2", "Pan2", "Mix",
                        "EnableSecondOscillator", "PulseWidth1", "PulseWidth2", "HardSync", "SemiTones1", "SemiTones2" })
        parameterNames.add (name);

    updateParameterSlots();
    LfoModulator::getSharedTables();
    // Fills the shared table during construction, so later callers find it ready and do not pay
    // for the sine calls.
    getSharedSineTable();

    editorStateIdentifiers.add ("MixChainShown");
    modChains[MixModulation]->getChain()->setColour (juce::Colour (0xff4d54b3));

    // Goes through the setter rather than storing directly, because the frequency ratios and pan
    // gains start at 0 and are filled only by updateRatio and updatePan. Without this pass both
    // oscillators would have frequency 0 and silent channels.
    for (int i = 0; i < numWaveSynthParameters - firstOwnParameter; ++i)
        setAttributeDirect (firstOwnParameter + i, defaults[i]); // HardSync's -1 reads as off


    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new WaveSynthVoice (this));

    addSound (new AllNotesSound());
}

WaveSynth::~WaveSynth() = default;

//==============================================================================
float WaveSynth::getAttribute (int index) const
{
    if (index < firstOwnParameter)
        return ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case OctaveTranspose1:       return octaves[0].load();
        case WaveForm1:              return (float) waveforms[0].load();
        case Detune1:                return detunes[0].load();
        case Pan1:                   return pans[0].load();
        case OctaveTranspose2:       return octaves[1].load();
        case WaveForm2:              return (float) waveforms[1].load();
        case Detune2:                return detunes[1].load();
        case Pan2:                   return pans[1].load();
        case Mix:                    return mix.load();
        case EnableSecondOscillator: return secondEnabled.load() ? 1.0f : 0.0f;
        case PulseWidth1:            return (float) pulseWidths[0].load();
        case PulseWidth2:            return (float) pulseWidths[1].load();
        case HardSync:               return hardSync.load() ? 1.0f : 0.0f;
        case SemiTones1:             return semitones[0].load();
        case SemiTones2:             return semitones[1].load();
        default:                     return -1.0f;
    }
}

float WaveSynth::getDefaultValue (int index) const
{
    if (index < firstOwnParameter)
        return ModulatorSynth::getDefaultValue (index);

    // The upper bound keeps the lookup inside the table; indices below firstOwnParameter have gone
    // to the base class by now.
    return index < numWaveSynthParameters ? defaults[index - firstOwnParameter] : -1.0f;
}

void WaveSynth::setAttributeDirect (int index, float newValue)
{
    if (index < firstOwnParameter)
    {
        ModulatorSynth::setAttributeDirect (index, newValue);
        return;
    }

    // Both tests must precede the lines below: the index selects an entry of ranges, and a NaN
    // would pass through the limiting and make the integer casts undefined.
    if (index >= numWaveSynthParameters || ! std::isfinite (newValue))
        return;

    const auto& r = ranges[index - firstOwnParameter];
    const float v = juce::jlimit (r.lo, r.hi, newValue);

    switch (index)
    {
        // Whole-number attributes are truncated toward zero, so 2.9 octaves become 2 and -2.9
        // become -2. Every change to an octave, semitone or cent offset must be followed by
        // updateRatio, and every pan change by updatePan, since the voices read only the derived
        // values. markWaveformChanged goes with the attributes getWaveformTable draws from.
        case OctaveTranspose1:       octaves[0].store ((float) (int) v); updateRatio (0); break;
        case WaveForm1:              waveforms[0].store ((int) v); markWaveformChanged(); break;
        case Detune1:                detunes[0].store (v); updateRatio (0); break;
        case Pan1:                   pans[0].store (v); updatePan (0); break;
        case OctaveTranspose2:       octaves[1].store ((float) (int) v); updateRatio (1); break;
        case WaveForm2:              waveforms[1].store ((int) v); markWaveformChanged(); break;
        case Detune2:                detunes[1].store (v); updateRatio (1); break;
        case Pan2:                   pans[1].store (v); updatePan (1); break;
        case Mix:                    mix.store (v); break;
        case EnableSecondOscillator: secondEnabled.store (v > 0.5f); break;
        case PulseWidth1:            pulseWidths[0].store (v); markWaveformChanged(); break;
        case PulseWidth2:            pulseWidths[1].store (v); markWaveformChanged(); break;
        case HardSync:               hardSync.store (v > 0.5f); break;
        case SemiTones1:             semitones[0].store ((float) (int) v); updateRatio (0); break;
        case SemiTones2:             semitones[1].store ((float) (int) v); updateRatio (1); break;
        default: break;
    }
}

// Adds the offsets in octaves and raises 2 to the sum: 1 octave, 7 semitones and 50 cents give 1 +
// 0.5833 + 0.0417 = 1.625, a factor of about 3.08.
void WaveSynth::updateRatio (int osc)
{
    const auto i = (size_t) osc;
    const double octavesUp = octaves[i].load() + semitones[i].load() / 12.0 + detunes[i].load() / 1200.0;
    ratios[i].store (std::pow (2.0, octavesUp));
}

// Scales pan to -1..1 and stores left and right side by side, the layout getPanGain reads:
// oscillator 1 uses entries 2 and 3. Centre gives 1 on both sides; hard right gives 0 and about
// 1.41.
void WaveSynth::updatePan (int osc)
{
    const auto g = getBalanceGains (pans[(size_t) osc].load() / 100.0f);
    panGains[(size_t) (osc * 2)].store (g[0]);
    panGains[(size_t) (osc * 2 + 1)].store (g[1]);
}

juce::ValueTree WaveSynth::saveToValueTree() const
{
    auto v = ModulatorSynth::saveToValueTree();

    for (int i = firstOwnParameter; i < numWaveSynthParameters; ++i)
        v.setProperty (parameterNames[i], (double) getAttribute (i), nullptr);

    return v;
}

void WaveSynth::loadFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::loadFromValueTree (v);

    // A missing property falls back to the attribute's default, so loading resets what the tree
    // does not name. Each value passes through the setter and gets its limits and derived values
    // there.
    for (int i = firstOwnParameter; i < numWaveSynthParameters; ++i)
        setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty (parameterNames[i], (double) getDefaultValue (i))));
}

void WaveSynth::getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue)
{
    // An index other than 0 or 1 leaves the caller's three outputs untouched.
    if (! juce::isPositiveAndBelow (tableIndex, 2))
        return;

    // One naive cycle of the oscillator's shape, stored 0..1 (the display maps it to -1..1).
    mf::PolyBLEP shape (44100.0, 0.0);
    shape.setWaveform (getWaveform (tableIndex));
    shape.setPulseWidth (getPulseWidth (tableIndex));
    auto& table = displayTables[(size_t) tableIndex];

    for (int j = 0; j < numDisplayValues; ++j)
    {
        // Sets the phase directly instead of advancing: step 256 of 512 samples the shape at phase
        // 0.5. A shape value of -1 is stored as 0, 0 as 0.5 and 1 as 1.
        shape.sync ((double) j / numDisplayValues);
        table[(size_t) j] = juce::jlimit (0.0f, 1.0f, 0.5f * (shape.get() + 1.0f));
    }

    *tableValues = table.data();
    // The caller receives a pointer into this synth's own table, which the next call for the same
    // oscillator overwrites.
    numValues = numDisplayValues;
    normaliseValue = 1.0f;
}

} // namespace quor
