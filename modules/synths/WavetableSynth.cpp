/*
 * Plays banks of single-cycle wavetables, blending between neighbouring tables as a table index
 * moves. A load runs on the sample loading thread: bank bytes come from the map file or a folder,
 * are parsed into sound data, turned into sounds with band-limited copies, and swapped in under
 * the synth lock. For each block the synth first writes a smoothed table index per sample; each
 * voice then combines it with two modulation chains, picks a copy by its pitch and reads it with
 * linear interpolation. Phases are counted in samples of the stored table, whichever copy is read.
 */
#include "modules/synths/WavetableSynth.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/RegularFile.h"

#include "core/main_controller/MainController.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace quor
{

namespace
{
// Copies are not made shorter than this, because linear interpolation gets coarse with few points
// per cycle. With 2048-sample tables, copy 5 holds 32 bins; at 512 samples its highest partial
// still has about 16 points per cycle, where 64 samples would leave about two.
constexpr int minimumCopyLength = 512;

// Clearing the lowest set bit leaves zero just for powers of two: 8 & 7 is 0, 12 & 11 is 8. The
// test for n > 0 keeps zero out.
bool isPowerOfTwo (int n) noexcept { return n > 0 && (n & (n - 1)) == 0; }
// Rounds up for other sizes (512 and 500 both give 9), so an FFT of this order has exactly n
// points only when n is a power of two.
int log2Of (int n) noexcept { int order = 0; while ((1 << order) < n) ++order; return order; }

/** The factor that makes JUCE's inverse real FFT of size n give back its forward input. */
float inverseScale (juce::dsp::FFT& fft)
{
    const int n = fft.getSize();
    // JUCE's real-only transforms work in place and need room for 2n floats, although the signal
    // has n.
    std::vector<float> probe ((size_t) (2 * n), 0.0f);
    probe[0] = 1.0f;
    fft.performRealOnlyForwardTransform (probe.data());
    fft.performRealOnlyInverseTransform (probe.data());
    // A unit impulse comes back as 1 from an inverse that normalises and as n from one that does
    // not. Measuring it makes the scale right for either kind of FFT engine; the zero test avoids
    // a division by zero.
    return probe[0] != 0.0f ? 1.0f / probe[0] : 1.0f;
}

// Property names in the saved tree. The last one is spelled differently from the parameter name
// "RefreshMipmap" given in the constructor, so the two cannot share a string without losing saved
// values.
const juce::Identifier hqModeId ("HqMode"), bankIndexId ("LoadedBankIndex"), tableIndexId ("TableIndexValue"),
    refreshMipMapId ("RefreshMipMap");
} // namespace

//==============================================================================
WavetableSound::WavetableSound (wavetable_bank::SoundData data)
    : numTables (data.numTables), tableLength (data.tableLength), rootNote (data.rootNote), reversed (data.reversed),
      stereo (! data.right.empty())
{
    // Both ends are included. If lowKey lies above highKey the loop does not run and the sound
    // answers no note.
    for (int n = data.lowKey; n <= data.highKey; ++n)
        noteRange.set ((size_t) n);

    const int numChannels = stereo ? 2 : 1;

    // Copy 0: the tables as stored.
    Level raw;
    raw.length = tableLength;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& out = raw.values[c];
        out.resize ((size_t) numTables * (size_t) (tableLength + 1));

        for (int t = 0; t < numTables; ++t)
        {
            const float* in = data.getTable (c, t);
            float* dest = out.data() + (size_t) t * (size_t) (tableLength + 1);
            std::copy (in, in + tableLength, dest);
            // Each row carries one extra value, a repeat of its first. Interpolation at the last
            // sample can then read index + 1 and blend towards the start of the cycle without a
            // wrap test.
            dest[tableLength] = in[0];
        }
    }

    levels.push_back (std::move (raw));

    // The further copies need an FFT of exactly the table's length. Tables of other lengths play
    // from copy 0 at every pitch, and getLevelForIncrement returns 0 for them.
    if (! isPowerOfTwo (tableLength))
        return;

    // The spectra of every table, once; each further copy keeps half the harmonics of the last.
    juce::dsp::FFT forward (log2Of (tableLength));
    std::vector<std::vector<float>> spectra[2];

    for (int c = 0; c < numChannels; ++c)
    {
        for (int t = 0; t < numTables; ++t)
        {
            // The transform overwrites its buffer, so each table gets its own, with the upper half
            // as working space.
            std::vector<float> s ((size_t) (2 * tableLength), 0.0f);
            const float* in = data.getTable (c, t);
            std::copy (in, in + tableLength, s.begin());
            forward.performRealOnlyForwardTransform (s.data(), true);
            spectra[c].push_back (std::move (s));
        }
    }

    // With 2048 samples, copy 1 keeps 512 bins in 1024 samples, copy 2 keeps 256 in 512, and later
    // ones stay at 512 samples down to copy 9 with 2 bins, the constant part and the fundamental.
    // Tables shorter than 512 samples keep their own length. The order matters: index k in levels
    // must be the copy made for increments up to 2^k.
    for (int k = 1; (tableLength >> (k + 1)) >= 2; ++k)
    {
        const int harmonics = tableLength >> (k + 1);
        const int length = juce::jmax (tableLength >> k, juce::jmin (tableLength, minimumCopyLength));
        addLevel (harmonics, length, spectra[0], spectra[1]);
    }
}

// Makes one copy by transforming the lowest bins of the stored spectra back at another size, which
// filters and resamples in one step. The length must be a power of two. Copies are appended, so
// the calls decide their index.
void WavetableSound::addLevel (int harmonics, int length, const std::vector<std::vector<float>>& spectraLeft,
                               const std::vector<std::vector<float>>& spectraRight)
{
    juce::dsp::FFT inverse (log2Of (length));
    // Forward bins grow with the number of samples summed, so a shorter inverse needs smaller
    // ones. A sine of amplitude 1 in 2048 samples has a bin of 1024; times 512 / 2048 that is 256,
    // which is amplitude 1 at length 512.
    const float scale = inverseScale (inverse) * (float) length / (float) tableLength;
    const int kept = juce::jmin (harmonics, length / 2);

    Level level;
    level.length = length;
    const std::vector<std::vector<float>>* spectra[2] = { &spectraLeft, &spectraRight };

    for (int c = 0; c < (stereo ? 2 : 1); ++c)
    {
        auto& out = level.values[c];
        out.resize ((size_t) numTables * (size_t) (length + 1));
        std::vector<float> work ((size_t) (2 * length));

        for (int t = 0; t < numTables; ++t)
        {
            // The inverse leaves its output in this buffer, so it is cleared for each table;
            // otherwise the bins above the kept ones would hold the previous table's samples.
            std::fill (work.begin(), work.end(), 0.0f);
            const auto& x = (*spectra[c])[(size_t) t];

            for (int h = 0; h < kept; ++h)
            {
                // Bins are stored as pairs of real and imaginary part. Bin 0, the constant offset,
                // counts as one of the kept ones, so the highest harmonic is kept - 1.
                work[(size_t) (2 * h)] = x[(size_t) (2 * h)] * scale;
                work[(size_t) (2 * h + 1)] = x[(size_t) (2 * h + 1)] * scale;
            }

            inverse.performRealOnlyInverseTransform (work.data());
            float* dest = out.data() + (size_t) t * (size_t) (length + 1);
            std::copy (work.begin(), work.begin() + length, dest);
            dest[length] = dest[0];
        }
    }

    levels.push_back (std::move (level));
}

bool WavetableSound::appliesToNote (int midiNoteNumber)
{
    // The range test comes first because noteRange is indexed directly with the note.
    return juce::isPositiveAndBelow (midiNoteNumber, 128) && noteRange[(size_t) midiNoteNumber];
}

// Chooses the copy whose partials stay below half the sample rate. An increment of 1.5 or 2 gives
// copy 1, 2.1 gives copy 2. For 2048 samples at increment 2, harmonic 511 lands at 511 * 2 / 2048
// = 0.499 of the rate. Larger increments than the copies cover use the last one.
int WavetableSound::getLevelForIncrement (double increment) const noexcept
{
    // Written as a negated comparison so that a NaN increment also ends up at copy 0 and never
    // reaches the cast below.
    if (levels.size() < 2 || ! (increment > 1.0))
        return 0;

    const int k = (int) std::ceil (std::log2 (increment));
    return juce::jlimit (0, (int) levels.size() - 1, k);
}

// Reads one value at a phase in 0 .. tableLength and a position in 0 .. numTables - 1. A mono
// sound gives its left values for either channel.
float WavetableSound::read (int levelIndex, int channel, double phase, float position) const noexcept
{
    const auto& level = levels[(size_t) juce::jlimit (0, (int) levels.size() - 1, levelIndex)];
    const auto& values = level.values[stereo && channel == 1 ? 1 : 0];
    const int stride = level.length + 1;

    // Converts the phase to the copy's own length: 1000 in a 2048-sample table is 250 in a
    // 512-sample copy.
    const double p = phase * (double) level.length / (double) tableLength;
    const int i0 = juce::jlimit (0, level.length - 1, (int) p);
    const float fraction = (float) (p - (double) i0);

    // Position 2.25 mixes a quarter of table 3 into table 2. At the last table both indices are
    // equal, so no row past the end is read.
    const int t0 = juce::jlimit (0, numTables - 1, (int) position);
    const int t1 = juce::jmin (t0 + 1, numTables - 1);
    const float blend = position - (float) t0;

    const float* a = values.data() + (size_t) t0 * (size_t) stride + (size_t) i0;
    const float* b = values.data() + (size_t) t1 * (size_t) stride + (size_t) i0;
    const float va = a[0] + fraction * (a[1] - a[0]);
    const float vb = b[0] + fraction * (b[1] - b[0]);
    return va + blend * (vb - va);
}

// Gives the render loop raw pointers, so it avoids the lookups and limits of read for every
// sample. They point into the sound's own vectors and are valid only while the sound lives. For
// mono both channels share the left data.
WavetableSound::LevelView WavetableSound::getLevel (int levelIndex) const noexcept
{
    const auto& level = levels[(size_t) juce::jlimit (0, (int) levels.size() - 1, levelIndex)];
    const float* left = level.values[0].data();
    return { { left, stereo ? level.values[1].data() : left }, level.length, level.length + 1,
             (double) level.length / (double) tableLength };
}

void WavetableSound::setSampleRate (double rate) noexcept
{
    // The ratio is the number of table samples to advance per output sample at the root note: 2048
    // samples, root 69 and 44100 Hz give about 20.4. A rate of zero or less leaves the old ratio
    // in place.
    if (rate > 0.0)
        pitchRatio = (double) tableLength / (rate / (440.0 * std::pow (2.0, (rootNote - 69) / 12.0)));
}

//==============================================================================
void WavetableSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, wheel);
    // The cast gives null for a sound of another class; calculateBlock then renders silence.
    sound = dynamic_cast<WavetableSound*> (s);

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const double length = sound != nullptr ? (double) sound->getTableLength() : 0.0;
    // Table samples per output sample, from the played note and the transposition; the sound's
    // root note has no part in it. Note 69 with a 2048-sample table at 48000 Hz gives about 18.77.
    uptimeDelta = length * 440.0 * std::pow (2.0, (midiNoteNumber + getTransposeAmount() - 69) / 12.0) / rate;
    voiceUptime = 0.0;
}

namespace
{
/** Two neighbouring tables of a level and the blend between them. */
struct RowPair
{
    // Both point at the start of a row of length + 1 values; at the last table they are the same
    // row.
    const float* a;
    const float* b;
    float blend;
    double phaseScale;
    int length;
};

/** A block read between two tables at a fixed increment, with the gain applied, into out
    and copy (the same buffer for a stereo sound's side); gives the phase after it. */
double renderBetweenRows (const RowPair& rows, const float* gain, float constantGain, float* out, float* copy, int numSamples,
                          double phase, double increment, double length) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double p = phase * rows.phaseScale;
        // Rounding in the scaled phase could reach the row's length. The limit keeps i0 + 1 on the
        // repeated first value at the latest.
        const int i0 = juce::jmin ((int) p, rows.length - 1);
        const float fraction = (float) (p - (double) i0);
        const float va = rows.a[i0] + fraction * (rows.a[i0 + 1] - rows.a[i0]);
        const float vb = rows.b[i0] + fraction * (rows.b[i0 + 1] - rows.b[i0]);
        const float v = (va + rows.blend * (vb - va)) * (gain != nullptr ? gain[i] : constantGain);
        out[i] = v;
        copy[i] = v;
        phase += increment;

        // One subtraction is enough only because the caller passes an increment below length. Here
        // length is the stored table's, not the copy's in rows.length.
        if (phase >= length)
            phase -= length;
    }

    return phase;
}
} // namespace

// Renders one of two ways. With a fixed position and no pitch modulation, renderBetweenRows
// applies the gain itself and the method returns early; otherwise the samples are written plain
// and applyGainModulation follows. A path must use just one of these, or the gain counts twice.
// numSamples must be at least 1, since the last ramp value is read.
void WavetableSynthVoice::calculateBlock (int startSample, int numSamples)
{
    auto* synth = static_cast<WavetableSynth*> (getOwnerSynth());
    float* left = voiceBuffer.getWritePointer (0, startSample);
    float* right = voiceBuffer.getWritePointer (1, startSample);

    if (sound == nullptr)
    {
        voiceBuffer.clear (startSample, numSamples);
        applyGainModulation (startSample, numSamples);
        return;
    }

    const float* pitch = synth->getPitchValuesForVoice();
    const float* ramp = synth->getTableIndexValues();
    auto* gainChain = synth->getModulationChain (WavetableSynth::TableIndexModulation);
    auto* bipolarChain = synth->getModulationChain (WavetableSynth::TableIndexBipolarModulation);
    const float* gainValues = gainChain->getReadPointer (0);
    const float* bipolarValues = bipolarChain->getReadPointer (0);
    const float gainConstant = gainChain->getCurrentConstantValue();
    const float bipolarConstant = bipolarChain->getCurrentConstantValue();

    // The copy is chosen once for the block, from the pitch at its first sample; modulation within
    // the block changes the increment but not the copy. With HqMode off, the stored tables are
    // read at every pitch.
    const double firstIncrement = pitch != nullptr ? uptimeDelta * (double) pitch[startSample] : uptimeDelta;
    const auto level = sound->getLevel (synth->isHqModeOn() ? sound->getLevelForIncrement (firstIncrement) : 0);
    const float r = sound->getReversedAmount();
    const float maxPosition = (float) (sound->getNumTables() - 1);
    const double length = (double) sound->getTableLength();
    const int numChannels = sound->isStereo() ? 2 : 1;
    float* outputs[2] = { left, right };

    // The table position of a sample: ramp x chain + bipolar chain, limited, then reversed.
    auto positionAt = [&] (int s) noexcept
    {
        float v = (ramp != nullptr ? ramp[s] : 0.0f) * (gainValues != nullptr ? gainValues[s] : gainConstant)
                  + (bipolarValues != nullptr ? bipolarValues[s] : bipolarConstant);
        v = juce::jlimit (0.0f, 1.0f, v);
        // The reversed amount fades between the index and its mirror image. With five tables, v =
        // 0.25 gives position 1 at r = 0, position 3 at r = 1, and at r = 0.5 every v gives the
        // middle, 2.
        return (v * (1.0f - r) + (1.0f - v) * r) * maxPosition;
    };

    // Comparing the two ends is enough for the ramp: preRenderModulation moves it in one direction
    // towards a single target per call, so equal ends mean a flat line between them.
    const bool constantPosition = gainValues == nullptr && bipolarValues == nullptr
                                  && (ramp == nullptr || ramp[startSample] == ramp[startSample + numSamples - 1]);

    if (constantPosition && pitch == nullptr)
    {
        // The common case: one pair of rows for the block and a fixed increment; the gain
        // modulation is applied in the loop and a mono sound writes both sides at once.
        const float* gain = synth->getVoiceGainValues();
        const float constantGain = synth->getConstantGainModValue();
        const float position = positionAt (startSample);
        const int t0 = (int) position;
        const float blend = position - (float) t0;
        // A whole cycle more or less per sample reads the same values, so the remainder sounds the
        // same and meets the condition of the single subtraction in renderBetweenRows.
        const double increment = std::fmod (uptimeDelta, length);

        // The gain values are indexed from the start of the whole buffer, while the loop counts
        // from 0 and the output pointers are already moved.
        if (gain != nullptr)
            gain += startSample;

        for (int c = 0; c < numChannels; ++c)
        {
            // Each channel starts at the same phase, and voiceUptime is stored only after the last
            // one. Storing it after the left would start the right side a block later.
            double phase = voiceUptime;
            float* out = outputs[c];
            float* copy = numChannels == 1 ? right : out;
            const float* rows = level.values[c];
            const float* rowA = rows + (size_t) t0 * (size_t) level.stride;
            const float* rowB = rows + (size_t) juce::jmin (t0 + 1, (int) maxPosition) * (size_t) level.stride;

            phase = renderBetweenRows ({ rowA, rowB, blend, level.phaseScale, level.length }, gain, constantGain, out, copy,
                                       numSamples, phase, increment, length);

            if (c == numChannels - 1)
                voiceUptime = phase;
        }

        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        double phase = voiceUptime;
        float* out = outputs[c];
        const float* rows = level.values[c];

        for (int i = 0; i < numSamples; ++i)
        {
            const int s = startSample + i;
            // Modulation arrays are read at s, counted from the buffer's start; the output is
            // written at i, as its pointer already includes startSample.
            const float position = constantPosition ? positionAt (startSample) : positionAt (s);
            const int t0 = (int) position;
            const int t1 = juce::jmin (t0 + 1, (int) maxPosition);
            const float blend = position - (float) t0;

            const double p = phase * level.phaseScale;
            const int i0 = juce::jmin ((int) p, level.length - 1);
            const float fraction = (float) (p - (double) i0);
            const float* a = rows + (size_t) t0 * (size_t) level.stride + (size_t) i0;
            const float* b = rows + (size_t) t1 * (size_t) level.stride + (size_t) i0;
            const float va = a[0] + fraction * (a[1] - a[0]);
            const float vb = b[0] + fraction * (b[1] - b[0]);
            out[i] = va + blend * (vb - va);

            phase += pitch != nullptr ? uptimeDelta * (double) pitch[s] : uptimeDelta;

            // Pitch modulation can push an increment past a whole table, so the remainder is taken
            // instead of subtracting once.
            if (phase >= length)
                phase = std::fmod (phase, length);
        }

        if (c == numChannels - 1)
            voiceUptime = phase;
    }

    if (numChannels == 1)
        juce::FloatVectorOperations::copy (right, left, numSamples);

    applyGainModulation (startSample, numSamples);
}

//==============================================================================
WavetableSynth::WavetableSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    // The first chain multiplies the smoothed table index, the second is added to the product;
    // calculateBlock limits the sum to 0..1.
    addModulationChainRecord ("Table Index", Modulation::GainMode);
    addModulationChainRecord ("Table Index Bipolar", Modulation::PanMode);
    wireGainAndPitchChains();

    for (auto* name : { "HqMode", "LoadedBankIndex", "TableIndexValue", "RefreshMipmap" })
        parameterNames.add (name);

    updateParameterSlots();
    editorStateIdentifiers.add ("TableIndexChainShown");

    // The voices cast their owner to WavetableSynth without a check, so they belong in this class
    // of synth only.
    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new WavetableSynthVoice (this));

    for (int chain : { (int) TableIndexModulation, (int) TableIndexBipolarModulation })
        modChains[chain]->getChain()->setColour (juce::Colour (0xff4d54b3));
}

WavetableSynth::~WavetableSynth() = default;

float WavetableSynth::getAttribute (int index) const
{
    switch (index)
    {
        case HqMode:          return hqMode.load() ? 1.0f : 0.0f;
        case LoadedBankIndex: return (float) loadedBankIndex.load();
        case TableIndexValue: return tableIndexValue.load();
        case RefreshMipmap:   return refreshMipmap.load() ? 1.0f : 0.0f;
        // Indices below HqMode are the base class's parameters; unknown ones above give -1.
        default:              return index < HqMode ? ModulatorSynth::getAttribute (index) : -1.0f;
    }
}

float WavetableSynth::getDefaultValue (int index) const
{
    switch (index)
    {
        case HqMode:          return 1.0f;
        case LoadedBankIndex: return -1.0f;
        case TableIndexValue: return 1.0f;
        case RefreshMipmap:   return 0.0f;
        default:              return index < HqMode ? ModulatorSynth::getDefaultValue (index) : 0.0f;
    }
}

// Stores a parameter and starts what follows from it: a queued bank load or a new ramp target.
// Values that are not finite are dropped for this class's own parameters, while those of the base
// class are passed on unchecked.
void WavetableSynth::setAttributeDirect (int index, float newValue)
{
    if (index < HqMode)
    {
        ModulatorSynth::setAttributeDirect (index, newValue);
        return;
    }

    if (! std::isfinite (newValue))
        return;

    switch (index)
    {
        case HqMode:
            hqMode.store (newValue > 0.5f);
            break;

        case LoadedBankIndex:
        {
            // Limited while still a float, so the conversion to int cannot overflow. The fraction
            // is cut: 2.7 asks for bank 2. A value of -1 means no bank.
            const int bank = (int) juce::jlimit (-1.0f, (float) wavetable_bank::maxMapEntries, newValue);
            loadedBankIndex.store (bank);

            // Compared with the bank asked for last, not the attribute: a new synth reads 0
            // but holds no bank, and a restored 0 must still load.
            if (requestedBank.exchange (bank) != bank)
                queueBankLoading (bank);

            break;
        }

        case TableIndexValue:
        {
            // The attribute keeps the value as given and only the ramp gets the limited one: 1.3
            // reads back as 1.3 but plays as 1.
            tableIndexValue.store (newValue);
            const float v = juce::jlimit (0.0f, 1.0f, newValue);
            rampTarget.store (v);

            // With no voice sounding, the display follows the parameter directly, using the same
            // reversal formula as the voices.
            if (getNumActiveVoices() == 0)
            {
                const float r = reversedAmount.load();
                displayIndex.store (v * (1.0f - r) + (1.0f - v) * r);
                markWaveformChanged();
            }

            break;
        }

        case RefreshMipmap:
            refreshMipmap.store (newValue > 0.5f);
            break;

        default:
            break;
    }
}

void WavetableSynth::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (sampleRate > -1.0)
        for (int i = 0; i < getNumSounds(); ++i)
            if (auto* s = dynamic_cast<WavetableSound*> (getSound (i).get()))
                s->setSampleRate (sampleRate);

    if (samplesPerBlock > 0 && sampleRate > 0.0)
    {
        // 80 ms counted in samples, 3840 at 48000 Hz. The ramp takes this long however far the
        // index moves.
        rampSteps = juce::roundToInt (80.0 / (1000.0 / sampleRate));
        rampInverseSteps = rampSteps >= 1 ? 1.0f / (float) rampSteps : 0.0f;

        // The buffer only grows. preparedBlockSize is its real capacity, which preRenderModulation
        // checks before writing, so the two must change together.
        if (samplesPerBlock > preparedBlockSize)
        {
            tableIndexValues.allocate ((size_t) samplesPerBlock, true);
            preparedBlockSize = samplesPerBlock;
        }
    }

    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);
}

// Writes the smoothed table index that the voices read for the same range, so it must run before
// they render. The target arrives through an atomic and is read once per call; the other ramp
// fields are worked on here.
void WavetableSynth::preRenderModulation (int startSample, int numSamples)
{
    ModulatorSynth::preRenderModulation (startSample, numSamples);

    if (tableIndexValues == nullptr || startSample < 0 || numSamples <= 0 || startSample + numSamples > preparedBlockSize)
        return;

    if (const float target = rampTarget.load(); target != rampSeenTarget)
    {
        rampSeenTarget = target;

        if (rampSteps > 0)
        {
            // A new target starts a full-length ramp from the current value, even in the middle of
            // an earlier one, so the index does not jump. From 0.2 to 1 in 3840 steps adds about
            // 0.00021 per sample.
            rampIncrement = (target - rampCurrent) * rampInverseSteps;
            rampRemaining = rampSteps;
        }
        else
        {
            rampCurrent = target;
            rampRemaining = 0;
        }
    }

    float* out = tableIndexValues.get() + startSample;

    for (int i = 0; i < numSamples; ++i)
    {
        // The last step takes the target itself instead of adding once more. This removes the
        // summed rounding error, and the ramp then stays exactly flat.
        if (rampRemaining > 0)
            rampCurrent = --rampRemaining == 0 ? rampSeenTarget : rampCurrent + rampIncrement;

        out[i] = rampCurrent;
    }
}

//==============================================================================
juce::ValueTree WavetableSynth::saveToValueTree() const
{
    // Only the bank's index is saved, not its tables; restoring reads the bank again, and the
    // index then refers to whatever list exists at that time.
    auto v = ModulatorSynth::saveToValueTree();
    v.setProperty (hqModeId, (double) getAttribute (HqMode), nullptr);
    v.setProperty (bankIndexId, (double) getAttribute (LoadedBankIndex), nullptr);
    v.setProperty (tableIndexId, (double) getAttribute (TableIndexValue), nullptr);
    v.setProperty (refreshMipMapId, (double) getAttribute (RefreshMipmap), nullptr);
    return v;
}

void WavetableSynth::loadFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::loadFromValueTree (v);

    // The bank first, so its loading is queued before the other attributes apply.
    setAttributeDirect (LoadedBankIndex, (float) parser_text::toDouble (v.getProperty (bankIndexId, 0.0)));
    // A tree without this property switches the mode off, whereas the two attributes below fall
    // back to getDefaultValue.
    setAttributeDirect (HqMode, (float) parser_text::toDouble (v.getProperty (hqModeId, 0.0)));
    setAttributeDirect (TableIndexValue, (float) parser_text::toDouble (v.getProperty (tableIndexId, (double) getDefaultValue (TableIndexValue))));
    setAttributeDirect (RefreshMipmap, (float) parser_text::toDouble (v.getProperty (refreshMipMapId, (double) getDefaultValue (RefreshMipmap))));
}

// Fills a member buffer with the left channel of the first sound at the displayed position. The
// pointer handed out refers to that buffer, so a later call may change or move what it points to.
// Only table 0 exists; without a sound the count is 0 and the pointer is left as it was.
void WavetableSynth::getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue)
{
    if (tableIndex != 0)
        return;

    const juce::ScopedLock sl (getSynthLock());
    const auto s = getWavetableSound (0);

    if (s == nullptr)
    {
        numValues = 0;
        return;
    }

    displayTable.resize ((size_t) s->getTableLength());
    const float position = displayIndex.load() * (float) (s->getNumTables() - 1);

    // Copy 0 at whole-number phases gives the stored samples, blended only between neighbouring
    // tables.
    for (int i = 0; i < s->getTableLength(); ++i)
        displayTable[(size_t) i] = s->read (0, 0, (double) i, position);

    *tableValues = displayTable.data();
    numValues = (int) displayTable.size();
    normaliseValue = 1.0f;
}

//==============================================================================
// Banks

juce::File WavetableSynth::getWavetableMapFile() const
{
    // Without a samples folder the result is an empty File, which callers recognise by its empty
    // path or by existsAsFile.
    const auto samples = getMainController()->getFrontendHandler().getSubDirectory (FileHandlerBase::Samples);
    return samples == juce::File() ? juce::File() : samples.getChildFile (mapFileName);
}

// A file's place in this list is its bank index, for the names in getWavetableList as well as for
// readBankBytes. Adding or removing a file can therefore shift the indices of others.
juce::Array<juce::File> WavetableSynth::getBankFiles (bool tellPassedOver) const
{
    const auto folder = getMainController()->getFrontendHandler().getSubDirectory (FileHandlerBase::AudioFiles);
    const auto walk = FolderWalk::list (folder, "*.qwz", true);

    if (tellPassedOver)
        for (const auto& line : walk.passedOver())
            report (line);

    return walk.files;
}

juce::StringArray WavetableSynth::getWavetableList() const
{
    juce::StringArray names;
    const auto map = getWavetableMapFile();

    if (map.getFullPathName().isEmpty() || map.isDirectory() || ! map.existsAsFile())
    {
        // The list a user picks from says what it passed over; a load by index takes the same
        // list again without repeating it.
        for (const auto& f : getBankFiles (true))
            names.add (f.getFileNameWithoutExtension());

        return names;
    }

    juce::Array<wavetable_bank::MapEntry> entries;

    // An existing map replaces the folder entirely. If its header cannot be read the list is
    // empty, without falling back to loose files, matching readBankBytes, which refuses the load
    // in that case.
    if (wavetable_bank::readMapEntries (map, projectName, {}, entries).wasOk())
        for (const auto& e : entries)
            names.add (e.name);

    return names;
}

// Fetches the undecoded bytes of a bank. Failure is told through problem alone, which must be
// empty on entry; an empty block is not the signal.
juce::MemoryBlock WavetableSynth::readBankBytes (int bankIndex, juce::String& problem) const
{
    const auto map = getWavetableMapFile();

    if (map.existsAsFile())
    {
        juce::Array<wavetable_bank::MapEntry> entries;

        if (auto r = wavetable_bank::readMapEntries (map, projectName, {}, entries); r.failed())
        {
            problem = mapFileName + juce::String (": ") + r.getErrorMessage();
            return {};
        }

        if (! juce::isPositiveAndBelow (bankIndex, entries.size()))
        {
            problem = "no bank " + juce::String (bankIndex) + " in " + mapFileName;
            return {};
        }

        const auto& e = entries.getReference (bankIndex);
        // Only a regular file is read: the map may have been put in place by anything since.
        quor::RegularFile::Refusal refusal {};
        const auto in = quor::RegularFile::open (map, refusal);
        juce::MemoryBlock bytes ((size_t) e.size);

        // A short read counts as a failure, so a map cut off in the middle of a bank does not pass
        // on a partly filled block.
        if (in == nullptr || ! in->setPosition (e.offset) || in->read (bytes.getData(), (int) e.size) != (int) e.size)
        {
            problem = "the bank \"" + e.name + "\" cannot be read";
            return {};
        }

        return bytes;
    }

    const auto files = getBankFiles();

    if (! juce::isPositiveAndBelow (bankIndex, files.size()))
    {
        problem = "no bank " + juce::String (bankIndex);
        return {};
    }

    const auto& file = files.getReference (bankIndex);

    // Gives a clear message before anything is read. The file may still grow after this test, so
    // the read below has the same limit.
    if (file.getSize() > (juce::int64) wavetable_bank::maxBankBytes)
    {
        problem = file.getFileName() + " is larger than " + juce::String ((juce::int64) wavetable_bank::maxBankBytes) + " bytes";
        return {};
    }

    juce::MemoryBlock bytes;

    // A regular file only: a link to a device or a FIFO would never end or block.
    if (auto r = outside_data::readBytes (file, (juce::int64) wavetable_bank::maxBankBytes, bytes); r.failed())
        problem = file.getFileName() + " cannot be read: " + r.getErrorMessage();

    return bytes;
}

// Replaces all sounds with those of a bank. A negative index empties the synth and counts as
// success; a failed load empties it too, so the previous bank does not play on under the new
// index.
bool WavetableSynth::loadBank (int bankIndex)
{
    if (bankIndex < 0)
    {
        setSounds ({});
        return true;
    }

    juce::String problem;
    const auto bytes = readBankBytes (bankIndex, problem);
    std::vector<wavetable_bank::SoundData> data;
    juce::StringArray warnings;

    if (problem.isEmpty())
        if (auto r = wavetable_bank::readBank (bytes.getData(), bytes.getSize(), data, &warnings); r.failed())
            problem = r.getErrorMessage();

    // Printed even when the load fails, and also for a bank that loads with some of its sounds
    // left out.
    for (const auto& w : warnings)
        report (w);

    if (problem.isNotEmpty())
    {
        report ("bank " + juce::String (bankIndex) + ": " + problem);
        setSounds ({});
        return false;
    }

    setSounds (std::move (data));
    return true;
}

void WavetableSynth::setSounds (std::vector<wavetable_bank::SoundData> soundData)
{
    // The copies are made before the lock; the swap itself is short.
    juce::ReferenceCountedArray<WavetableSound> made;
    const double rate = getSampleRate();

    for (auto& d : soundData)
    {
        auto* s = new WavetableSound (std::move (d));
        // Before the first prepareToPlay there may be no rate yet; 44100 stands in until that call
        // sets the real one on every sound.
        s->setSampleRate (rate > 0.0 ? rate : 44100.0);
        made.add (s);
    }

    const juce::ScopedLock sl (getSynthLock());
    clearSounds();

    for (auto* s : made)
    {
        addSound (s);
        // One value serves the whole synth's display, so the last sound decides. An empty list
        // keeps the earlier value.
        reversedAmount.store (s->getReversedAmount());
    }
}

// Returns a counted pointer, so the caller's sound stays alive even if setSounds replaces it after
// the lock is released. The result is null for an index out of range or a sound of another class.
WavetableSound::Ptr WavetableSynth::getWavetableSound (int index) const
{
    const juce::ScopedLock sl (lock);
    return dynamic_cast<WavetableSound*> (getSound (index).get());
}

juce::Array<WavetableSound::Ptr> WavetableSynth::getWavetableSounds() const
{
    const juce::ScopedLock sl (lock);
    juce::Array<WavetableSound::Ptr> copies;

    for (int i = 0; i < getNumSounds(); ++i)
        if (auto* s = dynamic_cast<WavetableSound*> (getSound (i).get()))
            copies.add (s);

    return copies;
}

// Moves the load to the sample loading thread, since loadBank reads files and runs many FFTs. The
// job always returns OK; failures show up only as loadBank's console message and an empty synth.
void WavetableSynth::queueBankLoading (int bankIndex)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    mc->getKillStateHandler().runOnThreadWhenSilent (this, [bankIndex] (Dispatchable* d)
    {
        if (auto* synth = dynamic_cast<WavetableSynth*> (d))
            synth->loadBank (bankIndex);

        return Dispatchable::OK;
    }, KillStateHandler::SampleLoadingThread);
}

void WavetableSynth::report (const juce::String& text) const
{
    getMainController()->getConsoleHandler().writeToConsole (getId() + ": " + text);
}

} // namespace quor
