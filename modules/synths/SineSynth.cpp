/*
 * Plays a sine by linear interpolation in one shared table, with its pitch set by octaves and
 * semitones or by a frequency ratio. Setting an attribute derives a pitch multiplier or a
 * saturation factor, and the voices read both at the start of each render call, so a change
 * reaches notes already sounding. Within a block, preRenderModulation decides whether voices may
 * write the left channel only, the voices render, and postVoiceRendering copies left to right;
 * they must run in this order. Nested templates choose the sample loop before it starts, so that
 * it need not test the case per sample.
 */
#include "modules/synths/SineSynth.h"
#include "tools/text/ParserTextCheck.h"

#include "core/processors/ModulationOnlyVoices.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace quor
{

namespace
{
// Both arrays follow the order of the attribute indices from OctaveTranspose on. Defaults are
// looked up by that position, and the names are appended in it, so a new attribute has to take the
// same place in both.
const char* const ownNames[] = { "OctaveTranspose", "SemiTones", "UseFreqRatio", "CoarseFreqRatio", "FineFreqRatio", "SaturationAmount" };
constexpr float ownDefaults[] = { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
constexpr double minimumMultiplier = 1.0e-4; // a ratio that would stop or reverse the phase
} // namespace

//==============================================================================
void SineSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, wheel);

    auto* synth = static_cast<SineSynth*> (getOwnerSynth());
    // uptimeDelta has this multiplier built in. It is kept so that renderSamples can divide it out
    // and put the current one in its place.
    multiplierAtStart = synth->getPitchMultiplier();
    // The step below counts table entries per sample: note 69 at 44100 Hz moves by 440 / 44100,
    // about 0.01 of the table, and note 81 by twice that. The fallback rate avoids a division by 0
    // when no sample rate is set.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    // The synth applies the engine's global pitch factor after this.
    uptimeDelta = std::pow (2.0, (midiNoteNumber + getTransposeAmount() - 69) / 12.0) * 440.0 / rate * (double) SineSynth::tableSize
                  * multiplierAtStart;
    voiceUptime = 0.0;
}

namespace
{
/** The voice's per-sample loop, one instantiation per case so that the work per sample is
    the table read, the gain and the stores: writes (or adds) the gained value to the left
    channel (and the right one when stereo) and returns the phase after the block. */
template <bool accumulate, bool stereo, bool saturated, bool perSamplePitch, bool perSampleGain>
double sineLoop (const float* table, double phase, double delta, const float* pitch, const float* gain, float constantGain,
                 float k, float* left, float* right, int numSamples) noexcept
{
    constexpr double size = (double) SineSynth::tableSize;

    for (int i = 0; i < numSamples; ++i)
    {
        // The phase must lie from 0 up to but not including size. The index is then at most
        // tableSize - 1, and index + 1 at most the table's extra last entry.
        const int index = (int) phase;
        const float alpha = (float) (phase - (double) index);
        float v = table[index] + alpha * (table[index + 1] - table[index]);

        // Shaped before the gain, so the gain modulation changes the level of the saturated sine
        // and not how strongly it is saturated.
        if constexpr (saturated)
            v = SineSynth::saturate (v, k);

        if constexpr (perSampleGain)
            v *= gain[i];
        else
            v *= constantGain;

        if constexpr (accumulate)
            left[i] += v;
        else
            left[i] = v;

        if constexpr (stereo)
            right[i] = accumulate ? right[i] + v : v;

        if constexpr (perSamplePitch)
        {
            // The pitch value can push the step past a whole period, so a single subtraction might
            // not be enough here. The costlier fmod runs only when the end is passed.
            phase += delta * (double) pitch[i];

            if (phase >= size)
                phase = std::fmod (phase, size);
        }
        else
        {
            phase += delta;

            // Phase and delta are both below size, so their sum is below twice the size and one
            // subtraction brings it back into the table.
            if (phase >= size)
                phase -= size;
        }
    }

    // The caller stores this as the start of its next call, which keeps the wave continuous across
    // blocks.
    return phase;
}

// This function and sineLoopForPitch each turn one pointer test into a template argument. A null
// gain selects the loop that uses constantGain, a null pitch the one with a fixed step, so a null
// pointer is not read.
template <bool accumulate, bool stereo, bool saturated, bool perSamplePitch>
double sineLoopForGain (const float* table, double phase, double delta, const float* pitch, const float* gain, float constantGain,
                        float k, float* left, float* right, int numSamples) noexcept
{
    return gain != nullptr
               ? sineLoop<accumulate, stereo, saturated, perSamplePitch, true> (table, phase, delta, pitch, gain, constantGain, k, left, right, numSamples)
               : sineLoop<accumulate, stereo, saturated, perSamplePitch, false> (table, phase, delta, pitch, gain, constantGain, k, left, right, numSamples);
}

template <bool accumulate, bool stereo, bool saturated>
double sineLoopForPitch (const float* table, double phase, double delta, const float* pitch, const float* gain, float constantGain,
                         float k, float* left, float* right, int numSamples) noexcept
{
    return pitch != nullptr
               ? sineLoopForGain<accumulate, stereo, saturated, true> (table, phase, delta, pitch, gain, constantGain, k, left, right, numSamples)
               : sineLoopForGain<accumulate, stereo, saturated, false> (table, phase, delta, pitch, gain, constantGain, k, left, right, numSamples);
}
} // namespace

template <bool accumulate, bool stereo>
void SineSynthVoice::renderSamples (float* left, float* right, int startSample, int numSamples) noexcept
{
    auto* synth = static_cast<SineSynth*> (getOwnerSynth());
    // A factor of 0 means no saturation and selects the loop without the shaping step.
    const float k = synth->getSaturationFactor();
    // More than a period per sample (a high note times a large ratio) reads the same values
    // as its remainder, and keeps one subtraction enough to stay inside the table.
    const double delta = std::fmod (uptimeDelta * synth->getPitchMultiplier() / multiplierAtStart, (double) SineSynth::tableSize);
    // A null pointer from either getter means there are no per-sample values for this block.
    const float* pitch = synth->getPitchValuesForVoice();
    const float* gain = synth->getVoiceGainValues();
    const float constantGain = synth->getConstantGainModValue();

    // The modulation values are counted from the start of the synth's block, while left and right
    // arrive already advanced by startSample. Moving these pointers too lets the loop use one
    // index for all of them.
    if (pitch != nullptr)
        pitch += startSample;

    if (gain != nullptr)
        gain += startSample;

    const float* table = SineSynth::getSineTable();

    voiceUptime = k > 0.0f ? sineLoopForPitch<accumulate, stereo, true> (table, voiceUptime, delta, pitch, gain, constantGain, k, left, right, numSamples)
                           : sineLoopForPitch<accumulate, stereo, false> (table, voiceUptime, delta, pitch, gain, constantGain, k, left, right, numSamples);
}

void SineSynthVoice::calculateBlock (int startSample, int numSamples)
{
    // Both channels with the gain modulation applied (what applyGainModulation would do).
    renderSamples<false, true> (voiceBuffer.getWritePointer (0, startSample), voiceBuffer.getWritePointer (1, startSample), startSample,
                          numSamples);
}

void SineSynthVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (isInactive())
        return;

    auto* synth = static_cast<SineSynth*> (getOwnerSynth());

    // Without an event volume, a volume fade or a kill fade nothing else touches the voice's
    // samples, so they go straight into the synth's left channel (the synth copies it to the
    // right one after the voices); the rest takes the voice buffer and adds both channels.
    if (! synth->rendersMonoVoices() || isBeingKilled() || isVolumeFadeActive() || getEventGain() != 1.0f
        || outputBuffer.getNumChannels() < 2)
    {
        ModulatorSynthVoice::renderNextBlock (outputBuffer, startSample, numSamples);
        return;
    }

    // The mono loop does not touch the right channel, hence the null pointer. The samples are
    // added, because other voices may already have written to this buffer.
    renderSamples<true, false> (outputBuffer.getWritePointer (0, startSample), nullptr, startSample, numSamples);
    // This path does not go through the base's renderNextBlock, so the voice has to check for its
    // end here.
    checkRelease();
}

//==============================================================================
void SineSynth::preRenderModulation (int startSample, int numSamples)
{
    ModulatorSynth::preRenderModulation (startSample, numSamples);
    // Every voice is the same on both sides unless a voice effect could make them differ.
    monoVoices = internalBuffer.getNumChannels() >= 2 && ! getEffectChain()->hasVoiceEffects();
}

void SineSynth::postVoiceRendering (int startSample, int numSamples)
{
    // Copied, not added: the left channel already holds the sum of the voices, including those
    // that took the voice buffer and added the same samples to both sides. It comes before the
    // base call so that this works on both channels.
    if (monoVoices)
        internalBuffer.copyFrom (1, startSample, internalBuffer, 0, startSample, numSamples);

    ModulatorSynth::postVoiceRendering (startSample, numSamples);
}

const float* SineSynth::getSineTable()
{
    static std::array<float, tableSize + 1> table {};
    static std::once_flag filled;

    // Several synths share the table, and call_once lets just one caller fill it while others
    // wait. The constructor asks for it early, so the voices find it filled when they render.
    std::call_once (filled, []
    {
        // The extra entry at tableSize repeats entry 0 through the modulo, so interpolating after
        // the last regular entry needs no wrap.
        for (int j = 0; j <= tableSize; ++j)
            table[(size_t) j] = (float) std::sin (juce::MathConstants<double>::twoPi * (double) (j % tableSize) / (double) tableSize);
    });

    return table.data();
}

SineSynth::Documentation::Documentation (const ProcessorDocumentation& synthDocumentation) : ProcessorDocumentation (synthDocumentation)
{
    addAttributes (OctaveTranspose,
                   { { "OctaveTranspose", "The octave offset of the sine (`-5...5`), used while UseFreqRatio is off" },
                     { "SemiTones", "The semitone offset of the sine (`-24...24`), used while UseFreqRatio is off" },
                     { "UseFreqRatio", "Whether the pitch is set as a ratio to the note's frequency (CoarseFreqRatio and FineFreqRatio) instead of octaves and semitones" },
                     { "CoarseFreqRatio", "The whole-number frequency ratio (`-16...16`): 1 is the note itself, 2 and up its harmonics, 0 and below fractions of it" },
                     { "FineFreqRatio", "The fraction added to the coarse frequency ratio" },
                     { "SaturationAmount", "The amount of soft saturation of the sine (`0...1`)" } });
}

ProcessorDocumentation* SineSynth::createDocumentation()
{
    // The base's documentation is only copied from and is freed on return; the new object passes
    // to the caller.
    const std::unique_ptr<ProcessorDocumentation> synth (ModulatorSynth::createDocumentation());
    return new Documentation (*synth);
}

SineSynth::SineSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    wireGainAndPitchChains();

    // Appended behind the names the base registered. Saving and loading read parameterNames by
    // attribute index, so the position of each name must equal its index.
    for (auto* name : ownNames)
        parameterNames.add (name);

    updateParameterSlots();
    getSineTable();

    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new SineSynthVoice (this));

    addSound (new AllNotesSound());
}

float SineSynth::getAttribute (int index) const
{
    switch (index)
    {
        case OctaveTranspose:  return (float) octaveTranspose.load();
        case SemiTones:        return (float) semiTones.load();
        case UseFreqRatio:     return useFreqRatio.load() ? 1.0f : 0.0f;
        case CoarseFreqRatio:  return coarseRatio.load();
        case FineFreqRatio:    return fineRatio.load();
        case SaturationAmount: return saturation.load();
        // Indices below the sine's own belong to the base; those past the end give -1, as in
        // getDefaultValue.
        default:               return index < OctaveTranspose ? ModulatorSynth::getAttribute (index) : -1.0f;
    }
}

float SineSynth::getDefaultValue (int index) const
{
    if (index < OctaveTranspose)
        return ModulatorSynth::getDefaultValue (index);

    return index < numSineSynthParameters ? ownDefaults[index - OctaveTranspose] : -1.0f;
}

void SineSynth::setAttributeDirect (int index, float newValue)
{
    if (index < OctaveTranspose)
    {
        ModulatorSynth::setAttributeDirect (index, newValue);
        return;
    }

    // A NaN or infinite value leaves the attribute as it was. Without this test a NaN could reach
    // the casts to int below, where its result is undefined.
    if (! std::isfinite (newValue))
        return;

    switch (index)
    {
        // The cast drops the fraction towards 0, so 1.9 becomes 1 and -1.9 becomes -1. The two
        // ratios further down keep their fractions.
        case OctaveTranspose: octaveTranspose.store ((int) juce::jlimit (-5.0f, 5.0f, newValue)); break;
        case SemiTones:       semiTones.store ((int) juce::jlimit (-24.0f, 24.0f, newValue)); break;
        case UseFreqRatio:    useFreqRatio.store (newValue > 0.5f); break;
        case CoarseFreqRatio: coarseRatio.store (juce::jlimit (-16.0f, 16.0f, newValue)); break;
        case FineFreqRatio:   fineRatio.store (juce::jlimit (-16.0f, 16.0f, newValue)); break;

        case SaturationAmount:
        {
            // Below 0 the curve has a pole at |x| = 1 / -k: kept at 0..0.999.
            saturation.store (newValue);
            // Only the factor uses the limited value; getAttribute returns the amount as it was
            // given. An amount of 0.5 gives a factor of 2 and 0.999 gives 1998, while 1 would
            // divide by 0.
            const float s = juce::jlimit (0.0f, 0.999f, newValue);
            saturationFactor.store (2.0f * s / (1.0f - s));
            // The displayed curve depends on the saturation and not on the pitch, so this case
            // reports a change and returns before updateMultiplier.
            markWaveformChanged();
            return;
        }

        default: return;
    }

    updateMultiplier();
}

void SineSynth::updateMultiplier()
{
    double m;

    if (! useFreqRatio.load())
    {
        // One octave and 7 semitones give 2 to the power of 19/12, about 2.997.
        m = std::pow (2.0, semiTones.load() / 12.0 + octaveTranspose.load());
    }
    else
    {
        const double coarse = coarseRatio.load(), fine = fineRatio.load();
        const double d = coarse - 1.0;

        // From 1 up, the coarse value is the ratio itself: 3 with a fine value of 0.5 gives 3.5.
        // Below 1, each step down halves it: 0 gives 0.5 and -1 gives 0.25. The fine value is
        // added after that, so it is not halved.
        if (d == 0.0)
            m = 1.0 + fine;
        else if (d > 0.0)
            m = coarse + fine;
        else
            m = std::pow (2.0, d) + fine;
    }

    // Coarse 1 with fine -1 would give 0 and is raised to 0.0001. The floor also matters to
    // renderSamples, which divides by the multiplier a note started with.
    multiplier.store (juce::jmax (minimumMultiplier, m));
}

juce::ValueTree SineSynth::saveToValueTree() const
{
    auto v = ModulatorSynth::saveToValueTree();

    // Stored by name, not by index, with the values as getAttribute reports them.
    for (int i = OctaveTranspose; i < numSineSynthParameters; ++i)
        v.setProperty (parameterNames[i], (double) getAttribute (i), nullptr);

    return v;
}

void SineSynth::loadFromValueTree (const juce::ValueTree& v)
{
    // The sine's own values then go through setAttributeDirect, which applies the limits and
    // derives the multiplier and the saturation factor again.
    ModulatorSynth::loadFromValueTree (v);

    // A missing property restores 0, as the stored form always had all six.
    for (int i = OctaveTranspose; i < numSineSynthParameters; ++i)
        setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty (parameterNames[i], 0.0)));
}

// Hands out a pointer to the synth's own array, not a copy: the next call for table 0 refills it.
// For any other index the three outputs stay as the caller set them.
void SineSynth::getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue)
{
    if (tableIndex != 0)
        return;

    // Read once, so that the whole curve is drawn with one factor even if the attribute changes
    // meanwhile.
    const float k = saturationFactor.load();

    for (int i = 0; i < numDisplayValues; ++i)
    {
        // Steps of pi / 64 put one period on 128 values, with the positive peak at index 32.
        const float x = std::sin ((float) i * juce::MathConstants<float>::pi / 64.0f);
        displayTable[(size_t) i] = saturate (x, k);
    }

    *tableValues = displayTable.data();
    numValues = numDisplayValues;
    normaliseValue = 1.0f;
}

} // namespace quor
