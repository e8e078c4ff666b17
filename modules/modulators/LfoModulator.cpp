/*
 * Renders a periodic control signal into the modulator's buffer, block by block. A note-on resets
 * phase and fade unless legato or the ignore flag prevents it; calculateBlock then runs a fast
 * table loop or a general per-sample path, smooths the result and applies the intensity chain
 * last. Attribute setters and tempo changes reach the renderer through atomics such as the
 * increment, the fade coefficients and the selected table pointer. Phase is counted in table
 * entries, with whole cycles counted beside it, because random values, steps and one-shot shapes
 * change by cycle. prepareToPlay must run for each new sample rate.
 */
#include "modules/modulators/LfoModulator.h"

#include "modules/AttributeState.h"

#include "core/main_controller/MainController.h"
#include "core/processors/FactoryType.h"
#include "modules/modulators/ModulatorTables.h"
#include "tools/clock/TempoTable.h"

#include <cmath>
#include <mutex>

namespace quor
{

namespace lfo_detail
{
// The fade aims at 1 + 0.3 and is clipped at 1. An exponential aimed at 1 itself would only creep
// towards it and have no defined end.
constexpr float fadeTargetRatio = 0.3f;
constexpr float largestRandomValue = 0.9999999f;

// Keeps the result below 1 even if the generator's float should round up to it.
float drawUniform (juce::Random& r) noexcept
{
    const float v = r.nextFloat();
    return v >= 1.0f ? largestRandomValue : v;
}

/** A value for a whole-number attribute, limited so that truncation is defined. */
int truncatedIndex (float v) noexcept
{
    return (int) juce::jlimit (-1.0e6f, 1.0e6f, v);
}
} // namespace lfo_detail

// The tables are shared by all instances and filled once, on the first call; call_once makes other
// threads wait until the filling is done. The constructor reaches this through
// selectWaveformTable, so the filling does not fall into the first rendered block.
const LfoModulator::SharedTables& LfoModulator::getSharedTables()
{
    static SharedTables tables;
    static std::once_flag filled;

    std::call_once (filled, []
    {
        juce::Random r (modulator_tables::makeSystemSeed());
        float randomValue = 0.0f;

        for (int j = 0; j < tableSize; ++j)
        {
            // One full cosine period spans 512 entries, from 1 at entry 0 down to 0 at entry 256.
            // computeRawValue returns 1 minus the table, so the raw signal starts at 0 and peaks
            // in the middle.
            tables.sine[(size_t) j] = 0.5f * std::cos ((float) j * juce::MathConstants<float>::pi / 256.0f) + 0.5f;
            tables.triangle[(size_t) j] = j < 256 ? 1.0f - 2.0f * (float) j / 512.0f : 2.0f * (float) j / 512.0f - 1.0f;
            tables.saw[(size_t) j] = (float) j / 512.0f;
            tables.square[(size_t) j] = j < 256 ? 1.0f : 0.0f;

            // A new value every 32 entries gives the display a staircase. It is only a picture:
            // the rendered random values come from each instance's own generator.
            if (j % 32 == 0)
                randomValue = lfo_detail::drawUniform (r);

            tables.randomDisplay[(size_t) j] = randomValue;
        }
    });

    return tables;
}

LfoModulator::LfoModulator (MainController* mc, const juce::String& id, Mode m)
    : TimeVariantModulator (mc, id, m),
      ProcessorWithStaticExternalData (mc, 1, 1),
      random (modulator_tables::makeSystemSeed())
{
    refreshDataPointers();

    if (customTable != nullptr)
        customTable->setXTextConverter (modulator_tables::midiValueText);

    // These three connections are undone one by one in the destructor, so a change to this list
    // has to be made there too.
    for (auto* data : { (ComplexDataUIBase*) getSliderPack (0), (ComplexDataUIBase*) getTable (0), (ComplexDataUIBase*) getDisplayBuffer (0) })
        connectWaveformUpdaterToComplexUI (data, true);

    intensityChain = std::make_unique<BufferedModulatorChain> (this, "LFO Intensity Mod", 1, BufferedModulatorChain::Normal, GainMode);
    frequencyChain = std::make_unique<BufferedModulatorChain> (this, "LFO Frequency Mod", 1, BufferedModulatorChain::Normal, GainMode);

    for (auto* c : { intensityChain.get(), frequencyChain.get() })
    {
        c->getChain()->setParentProcessor (this);
        c->getChain()->getFactoryType()->setConstrainer (new NoGlobalEnvelopeConstrainer());
    }

    // Maps the 0 to 1 signal to -1 to 1 for display, so 0.5 is shown as 0.
    setDisplayFunction ([] (float v) { return 2.0f * v - 1.0f; });

    editorStateIdentifiers.add ("IntensityChainShown");
    editorStateIdentifiers.add ("FrequencyChainShown");

    for (auto* name : { "Frequency", "FadeIn", "WaveFormType", "Legato", "TempoSync", "SmoothingTime", "NumSteps", "LoopEnabled",
                        "PhaseOffset", "SyncToMasterClock", "IgnoreNoteOn" })
        parameterNames.add (name);

    updateParameterSlots();

    // The text converters below are stored in other objects and may be called later, so they hold
    // a weak reference and return empty text once this modulator is gone.
    const juce::WeakReference<Processor> self (this);

    intensityChain->getChain()->setTableValueConverter ([self] (float v) -> juce::String
    {
        auto* lfo = dynamic_cast<LfoModulator*> (self.get());
        return lfo != nullptr ? juce::String (juce::roundToInt (v * lfo->getIntensity() * 100.0f)) + "%" : juce::String();
    });

    frequencyChain->getChain()->setTableValueConverter ([self] (float v) { return getTempoOrMillisecondsText (self, v); });

    if (customTable != nullptr)
        customTable->setXTextConverter ([self] (float v) { return getTempoOrMillisecondsText (self, v); });

    // Gives the renderer a valid table pointer and fade coefficients from the start. The
    // coefficients are computed again in prepareToPlay, when the sample rate is known.
    selectWaveformTable (Sine);
    updateFadeCoefficients();
    smoother.setSmoothingTime (smoothingTime);

    if (mc != nullptr)
        mc->addTempoListener (this);
}

// Listening stops first, so that no tempo callback reaches an object that is being taken apart.
// The data objects are disconnected next, and the chains go last.
LfoModulator::~LfoModulator()
{
    if (auto* mc = getMainController())
        mc->removeTempoListener (this);

    for (auto* data : { (ComplexDataUIBase*) getSliderPack (0), (ComplexDataUIBase*) getTable (0), (ComplexDataUIBase*) getDisplayBuffer (0) })
        connectWaveformUpdaterToComplexUI (data, false);

    intensityChain.reset();
    frequencyChain.reset();
}

juce::String LfoModulator::getTempoOrMillisecondsText (const juce::WeakReference<Processor>& weak, float v)
{
    auto* lfo = dynamic_cast<LfoModulator*> (weak.get());

    if (lfo == nullptr)
        return {};

    if (lfo->tempoSync.load())
        return juce::String (juce::roundToInt (v * 100.0f)) + "% of " + TempoTable::getTempoName (lfo->tempoIndex.load());

    return juce::String (juce::roundToInt (1.0f / lfo->frequency.load() * v * 1000.0f)) + " ms";
}

void LfoModulator::refreshDataPointers()
{
    customTable = modulator_tables::asLookup (getTable (0));
    steps = getSliderPack (0);
}

// Newly linked data makes the cached pointers stale. The waveform is selected again because, for
// Custom, waveformTable points into the table's own data.
void LfoModulator::onLinkCreated (int, int)
{
    refreshDataPointers();

    if (customTable != nullptr)
        customTable->setXTextConverter (modulator_tables::midiValueText);

    selectWaveformTable (waveformType.load());
}

Processor* LfoModulator::getChildProcessor (int index)
{
    switch (index)
    {
        case IntensityChain: return intensityChain->getChain();
        case FrequencyChain: return frequencyChain->getChain();
        default:             return nullptr;
    }
}

const Processor* LfoModulator::getChildProcessor (int index) const
{
    return const_cast<LfoModulator*> (this)->getChildProcessor (index);
}

// Frequency has two meanings: the tempo index while synced, otherwise Hz. NumSteps is not stored
// here but read from the slider pack.
float LfoModulator::getAttribute (int index) const
{
    auto flag = [] (const std::atomic<bool>& b) { return b.load() ? 1.0f : 0.0f; };

    switch (index)
    {
        case Frequency:         return tempoSync.load() ? (float) tempoIndex.load() : frequency.load();
        case FadeIn:            return fadeInTime.load();
        case WaveFormType:      return (float) waveformType.load();
        case Legato:            return flag (legato);
        case TempoSync:         return flag (tempoSync);
        case SmoothingTime:     return smoother.getSmoothingTime();
        case NumSteps:          return steps != nullptr ? (float) steps->getNumSliders() : 0.0f;
        case LoopEnabled:       return flag (loopEnabled);
        case PhaseOffset:       return (float) phaseOffset.load();
        case SyncToMasterClock: return flag (syncToMasterClock);
        case IgnoreNoteOn:      return flag (ignoreNoteOn);
        default:                return 0.0f;
    }
}

// The default for Frequency follows the same switch as its value: index 8 while synced, 3 Hz
// otherwise.
float LfoModulator::getDefaultValue (int index) const
{
    switch (index)
    {
        case Frequency:     return tempoSync.load() ? 8.0f : 3.0f;
        case FadeIn:        return 1000.0f;
        case WaveFormType:  return 1.0f;
        case Legato:        return 1.0f;
        case SmoothingTime: return 5.0f;
        case NumSteps:      return 16.0f;
        case LoopEnabled:   return 1.0f;
        case TempoSync:
        case PhaseOffset:
        case SyncToMasterClock:
        case IgnoreNoteOn:  return 0.0f;
        default:            return -1.0f;
    }
}

void LfoModulator::setAttributeDirect (int index, float v)
{
    v = modulator_tables::finiteOrZero (v);

    switch (index)
    {
        case Frequency:
            // The current TempoSync state decides what v means, so a caller that sets both has to
            // set TempoSync first, as loadFromValueTree does.
            if (tempoSync.load())
                tempoIndex.store (lfo_detail::truncatedIndex (v));
            else
                frequency.store (v);

            updateIncrement();
            break;

        case FadeIn:
            if (v != fadeInTime.load())
            {
                fadeInTime.store (v);
                updateFadeCoefficients();
            }
            break;

        case WaveFormType:
            waveformType.store (lfo_detail::truncatedIndex (v));
            selectWaveformTable (waveformType.load());
            markWaveformChanged();
            break;

        // The thresholds differ at exactly 0.5: Legato and TempoSync turn on there, while
        // LoopEnabled, SyncToMasterClock and IgnoreNoteOn stay off.
        case Legato:    legato.store (v >= 0.5f); break;
        case TempoSync: tempoSync.store (v >= 0.5f); break; // the next recomputation takes the new meaning

        case SmoothingTime:
            // The value is also kept here because prepareToPlay hands it to the smoother again
            // after giving it the new sample rate.
            smoothingTime = v;
            smoother.setSmoothingTime (v);
            break;

        case NumSteps:
            if (steps != nullptr)
                steps->setNumSliders (juce::jlimit (1, maxNumSteps, lfo_detail::truncatedIndex (v)));
            break;

        case LoopEnabled:       loopEnabled.store (v > 0.5f); break;
        // Counted in cycles and read only by restart, so a change is not heard until the next
        // restart. An offset of 0.25 starts a 512-entry table at entry 128.
        case PhaseOffset:       phaseOffset.store ((double) v); break;
        case SyncToMasterClock: syncToMasterClock.store (v > 0.5f); break;

        case IgnoreNoteOn:
        {
            const bool on = v > 0.5f;

            // Only the change from off to on asks for a restart; setting the flag again leaves the
            // phase running. The request is carried out by calculateBlock, because phase and fade
            // are plain members used while rendering.
            if (on && ! ignoreNoteOn.load())
                restartRequested.store (true);

            ignoreNoteOn.store (on);
            break;
        }

        default: break;
    }
}

void LfoModulator::setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify)
{
    // Note-offs may be missed around a bypass. A count left above zero would keep a legato LFO
    // from restarting at the next note-on.
    numHeldKeys.store (0);
    TimeVariantModulator::setBypassed (shouldBeBypassed, notify);
}

// Random stores null because it has no table to read, while Steps and unknown types get the sine
// pointer. Code that loads the pointer replaces null with the sine, so a type change between two
// loads still finds a readable table.
void LfoModulator::selectWaveformTable (int type) noexcept
{
    const auto& t = getSharedTables();
    const float* table = t.sine.data();

    switch (type)
    {
        case Triangle: table = t.triangle.data(); break;
        case Saw:      table = t.saw.data(); break;
        case Square:   table = t.square.data(); break;
        case Random:   table = nullptr; break;
        case Custom:   table = customTable != nullptr ? customTable->getReadPointer() : t.sine.data(); break;
        default:       break;
    }

    waveformTable.store (table);
}

double LfoModulator::getQuarters() const noexcept
{
    // An index outside the table (negative ones too) reads the quarter note.
    return (double) TempoTable::getTempoFactor (tempoIndex.load());
}

// Computes the phase step per sample in table entries: 3 Hz at 44100 Hz with 512 entries and a
// modulation factor of 1 gives 3 / 44100 x 512, about 0.035. It has to run after each change of
// frequency, tempo, sample rate or frequency modulation.
void LfoModulator::updateIncrement() noexcept
{
    const double rate = getSampleRate();

    // Written as a negation so that a NaN rate is caught as well as zero or a negative one. The
    // phase then stands still.
    if (! (rate > 0.0))
    {
        increment.store (0.0);
        return;
    }

    double hz = (double) frequency.load();

    if (tempoSync.load())
    {
        auto* mc = getMainController();
        double bpm = mc != nullptr ? mc->getBpm() : 120.0;
        bpm = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
        // Seconds per quarter times the length in quarters is the period. At 120 bpm a factor of 1
        // gives 0.5 s, hence 2 Hz.
        hz = 1.0 / (60.0 / bpm * getQuarters());
    }

    const double inc = hz * (double) frequencyModulation.load() / rate * (double) tableSize;
    increment.store (std::isfinite (inc) ? inc : 0.0);
}

// Each sample computes fade = c x fade + b, starting at 0. With c and b as set below, the curve
// gets to 1 after the fade time: 1000 ms at 44100 Hz takes 44100 samples, where 1.3 x (1 - 0.3 /
// 1.3) = 1.
void LfoModulator::updateFadeCoefficients() noexcept
{
    const float t = fadeInTime.load();

    // With c = 0 and b = 1 the very first sample is at full depth.
    if (t == 0.0f)
    {
        fadeCoefficient.store (0.0f);
        fadeBase.store (1.0f);
        return;
    }

    const double rate = getSampleRate();
    const double r = (double) lfo_detail::fadeTargetRatio;
    // The lower limit keeps the division defined for a negative time or a rate that is not set
    // yet. c then becomes 0, so the fade is complete at once.
    const double samples = juce::jmax (rate * 0.001 * (double) t, 1.0e-6);
    const float c = (float) std::exp (-std::log ((1.0 + r) / r) / samples);

    fadeCoefficient.store (c);
    fadeBase.store ((1.0f - c) * (1.0f + lfo_detail::fadeTargetRatio));
}

void LfoModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // A rate of -1 stands for "not known yet", so the chains and the smoother are left alone.
    if (sampleRate == -1.0)
        return;

    intensityChain->prepareToPlay (sampleRate, samplesPerBlock);
    frequencyChain->prepareToPlay (sampleRate, samplesPerBlock);
    updateFadeCoefficients();
    updateIncrement();
    smoother.prepareToPlay (sampleRate);
    smoother.setSmoothingTime (smoothingTime);
    displayLimit.store (10);
    displayCounter = 0;
    random.setSeed (modulator_tables::makeSystemSeed());
}

// Brings any position into the table and moves the surplus into the cycle count. With 512 entries,
// 600 becomes phase 88 and one more cycle; -10 becomes phase 502 and one cycle less.
void LfoModulator::setPhase (juce::int64 cycles, double positionInCycle) noexcept
{
    const double wraps = std::floor (positionInCycle / (double) tableSize);
    phase = positionInCycle - wraps * (double) tableSize;
    cycleCount = cycles + (juce::int64) wraps;

    // A tiny negative position plus the table size can round to the table size itself, which would
    // be an index past the end.
    if (! (phase >= 0.0 && phase < (double) tableSize)) // rounding at the edge, or a non-finite input
    {
        phase = 0.0;
        cycleCount = cycles;
    }
}

void LfoModulator::restart() noexcept
{
    // A negative value means that nothing is held yet. Real values lie in 0 to 1, so
    // computeRawValue captures the end value anew after each restart.
    heldValue = -1.0f;
    cycleIndex = 0;

    const double offset = phaseOffset.load();
    // The limit keeps the conversion to a cycle count in range. An offset of 1.5 starts at cycle 1
    // in the middle of the table.
    setPhase (0, (std::isfinite (offset) ? juce::jlimit (-1.0e6, 1.0e6, offset) : 0.0) * (double) tableSize);
    fadeValue = 0.0f;

    if (waveformType.load() == Steps && steps != nullptr)
    {
        stepIndex = 0;
        // Step values change only with the cycle, so the first one has to be put in place here;
        // otherwise the last step of the previous run would sound during the first cycle.
        stepValue = 1.0f - steps->getValue (0);
        steps->setDisplayedIndex (0);
    }
}

// Acts only if both SyncToMasterClock and TempoSync are on. With a length of one quarter and 512
// entries, position 2.25 leaves 0.25 and so entry 128. Rounding can yield 512, and a position
// before zero yields a negative entry; setPhase wraps both.
void LfoModulator::resync (double ppqPosition) noexcept
{
    if (! (syncToMasterClock.load() && tempoSync.load()) || ! std::isfinite (ppqPosition))
        return;

    const double quarters = getQuarters();
    setPhase (0, std::round (std::fmod (ppqPosition, quarters) / quarters * (double) tableSize));
}

// The argument is not used: updateIncrement asks the main controller for the tempo.
void LfoModulator::tempoChanged (double) { updateIncrement(); }

// Stopping the transport changes nothing here; the LFO runs on from its current phase.
void LfoModulator::onTransportChange (bool isPlaying, double ppqPosition)
{
    if (isPlaying)
        resync (ppqPosition);
}

void LfoModulator::onResync (double ppqPosition) { resync (ppqPosition); }

// The chains see each event before the LFO decides on a restart. Legato example: a second key
// finds a count of 1 and does not restart; releasing it leaves 1 and stops nothing; releasing the
// first key leaves 0 and stops the chains. Without legato, each note-off stops them.
void LfoModulator::handleQuorEvent (const QuorEvent& e)
{
    intensityChain->handleQuorEvent (e);
    frequencyChain->handleQuorEvent (e);

    if (e.getType() == QuorEvent::Type::AllNotesOff)
    {
        numHeldKeys.store (0);
        return;
    }

    if (e.isNoteOn())
    {
        if ((! legato.load() || numHeldKeys.load() == 0) && ! ignoreNoteOn.load())
        {
            restart();
            intensityChain->startVoice (0);
            // Takes the chain's start value at once, so that the new note does not run at the old
            // rate until the next periodic refresh.
            frequencyModulation.store (frequencyChain->startVoice (0));
            updateIncrement();
        }

        // Counted after the test above, which needs the number of keys held before this one.
        // Ignored note-ons count too.
        numHeldKeys.store (numHeldKeys.load() + 1);
        return;
    }

    if (e.isNoteOff())
    {
        // A surplus note-off must not push the count below zero, or the test for the first key
        // would fail later on.
        numHeldKeys.store (juce::jmax (0, numHeldKeys.load() - 1));

        if (legato.load() && numHeldKeys.load() > 0)
            return;

        intensityChain->stopVoice (0);
        frequencyChain->stopVoice (0);
    }
}

// Returns the inverted shape, 1 minus the table or slider value. Gain mode computes 1 - m x g, so
// at full fade the output follows the table itself. The caller must have set cycleIndex before the
// call, since the step is derived from it.
float LfoModulator::computeRawValue (bool cycleChanged) noexcept
{
    const int type = waveformType.load (std::memory_order_relaxed);

    if (type == Random)
    {
        if (cycleChanged)
            randomValue = lfo_detail::drawUniform (random);

        return randomValue;
    }

    if (type == Steps && steps != nullptr)
    {
        if (! cycleChanged)
            return stepValue;

        const int n = juce::jmax (1, steps->getNumSliders());

        // Without looping, the steps advance until the last one has been played; from then on the
        // held value is used.
        if (loopEnabled.load (std::memory_order_relaxed) || stepIndex != n - 1)
        {
            // The second modulo handles negative cycles, which occur with a negative offset or
            // increment: -1 % 16 is -1, and adding 16 gives step 15.
            const int step = (int) (((cycleIndex % n) + n) % n);
            const float newValue = 1.0f - steps->getValue (step);
            steps->setDisplayedIndex (step);
            // The first sample of a step is the mean of the old and new value, which halves the
            // jump: from 0.2 to 0.8 it passes through 0.5.
            const float g = 0.5f * newValue + 0.5f * stepValue;
            stepIndex = step;
            stepValue = newValue;
            return g;
        }

        // Captured once, so moving the last slider while it is held has no effect until a restart.
        if (heldValue < 0.0f)
            heldValue = 1.0f - steps->getValue (n - 1);

        stepValue = heldValue;
        return heldValue;
    }

    const float* table = waveformTable.load (std::memory_order_relaxed);

    if (table == nullptr)
        table = getSharedTables().sine.data();

    // A one-shot table stops at its last entry. Without the test for 511, the interpolation below
    // would blend that entry with entry 0 and slide back to the start of the shape. The held value
    // is stored as read and inverted on return, unlike the one for Steps.
    if (type == Custom && ! loopEnabled.load (std::memory_order_relaxed) && (cycleCount > 0 || phase > 511.0))
    {
        if (heldValue < 0.0f)
            heldValue = table[tableSize - 1];

        return 1.0f - heldValue;
    }

    const int i = juce::jlimit (0, tableSize - 1, (int) phase);
    const float f = (float) (phase - (double) i);
    // The entry after the last is the first, so the cycle closes without a gap. Phase 10.25 mixes
    // 0.75 of entry 10 with 0.25 of entry 11.
    const float h = (1.0f - f) * table[i] + f * table[(i + 1) % tableSize];
    return 1.0f - h;
}

// Applies the fade depth m around each mode's rest value: 1 for gain, 0 for unipolar pitch and
// pan, 0.5 for the bipolar forms. With g = 1 and m = 0.5 these give 0.5, 0.5 and 0.75.
// renderTableBlock repeats the formulas in its lambdas, so both places must change together.
float LfoModulator::mapByMode (float g, float m) const noexcept
{
    switch (getMode())
    {
        case GainMode:
            return 1.0f - m * g;

        case PitchMode:
        case PanMode:
            return isBipolar() ? 0.5f * (1.0f - m) + m * g : m * g;

        case GlobalMode:
            return isBipolar() ? 0.5f * (1.0f - m) + m * g : 1.0f - m * g;

        default:
            return g;
    }
}

void LfoModulator::renderGeneralBlock (float* out, int numSamples) noexcept
{
    const double inc = increment.load (std::memory_order_relaxed);
    const float c = fadeCoefficient.load (std::memory_order_relaxed);
    const float b = fadeBase.load (std::memory_order_relaxed);

    for (int s = 0; s < numSamples; ++s)
    {
        // Looks one increment ahead, so a new step or random value begins on the sample before the
        // phase wraps. With 512 entries, phase 511.5 and increment 1 already count as the next
        // cycle. Floor also makes this work for backward motion.
        const auto newCycle = cycleCount + (juce::int64) std::floor ((phase + inc) / (double) tableSize);
        const bool changed = newCycle != cycleIndex;
        cycleIndex = newCycle;

        const float g = computeRawValue (changed);
        fadeValue = juce::jlimit (0.0f, 1.0f, c * fadeValue + b);
        out[s] = mapByMode (g, fadeValue);

        phase += inc;

        // setPhase can take off several cycles at once, which increments beyond the table size
        // need.
        if (phase >= (double) tableSize || phase < 0.0)
            setPhase (cycleCount, phase);
    }
}

// Needs a phase inside the table and an increment from 0 to below the table size; one subtraction
// per sample is then enough to wrap. The mask used for the next entry requires a power-of-two
// table size. The mapping is a template parameter, so the mode is chosen once per block and not
// per sample.
template <class Map>
void LfoModulator::renderTableLoop (float* out, int numSamples, const float* table, Map&& map) noexcept
{
    const double inc = increment.load (std::memory_order_relaxed);
    const float c = fadeCoefficient.load (std::memory_order_relaxed);
    const float b = fadeBase.load (std::memory_order_relaxed);
    double p = phase;
    float fade = fadeValue;
    juce::int64 cycles = cycleCount;

    for (int s = 0; s < numSamples; ++s)
    {
        const int i = (int) p;
        const float f = (float) (p - (double) i);
        const float g = 1.0f - ((1.0f - f) * table[i] + f * table[(i + 1) & (tableSize - 1)]);
        fade = juce::jlimit (0.0f, 1.0f, c * fade + b);
        out[s] = map (g, fade);
        p += inc;

        if (p >= (double) tableSize)
        {
            p -= (double) tableSize;
            ++cycles;
        }
    }

    // The running state is kept in locals during the loop and has to be written back for the next
    // block or a switch to the general path.
    phase = p;
    fadeValue = fade;
    cycleCount = cycles;
    cycleIndex = cycles; // what the per-sample cycle test would have stored last
}

// Returns false before writing a sample or changing any state, so the caller can render the same
// block with renderGeneralBlock.
bool LfoModulator::renderTableBlock (float* out, int numSamples) noexcept
{
    const int type = waveformType.load (std::memory_order_relaxed);
    const double inc = increment.load (std::memory_order_relaxed);

    // Random and Steps follow the cycle count; a custom table held after its one cycle, and
    // increments of a cycle or more (or backwards), take the general path.
    if (type == Random || type == Steps || ! (inc >= 0.0 && inc < (double) tableSize))
        return false;

    if (type == Custom && ! loopEnabled.load (std::memory_order_relaxed))
        return false;

    const float* table = waveformTable.load (std::memory_order_relaxed);

    if (table == nullptr)
        table = getSharedTables().sine.data();

    const bool bipolar = isBipolar();

    switch (getMode())
    {
        case GainMode:
            renderTableLoop (out, numSamples, table, [] (float g, float m) { return 1.0f - m * g; });
            break;

        case PitchMode:
        case PanMode:
            if (bipolar)
                renderTableLoop (out, numSamples, table, [] (float g, float m) { return 0.5f * (1.0f - m) + m * g; });
            else
                renderTableLoop (out, numSamples, table, [] (float g, float m) { return m * g; });
            break;

        case GlobalMode:
            if (bipolar)
                renderTableLoop (out, numSamples, table, [] (float g, float m) { return 0.5f * (1.0f - m) + m * g; });
            else
                renderTableLoop (out, numSamples, table, [] (float g, float m) { return 1.0f - m * g; });
            break;

        default:
            renderTableLoop (out, numSamples, table, [] (float g, float) { return g; });
            break;
    }

    return true;
}

// The order matters: a pending restart comes before rendering, smoothing works on the raw LFO
// signal, and the chains must be calculated before their values are read at the end.
void LfoModulator::calculateBlock (int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;

    // Reading and clearing in one step means that a request made at the same moment is either
    // served now or left for the next block.
    if (restartRequested.exchange (false))
        restart();

    auto* out = internalBuffer.getWritePointer (0, startSample);

    if (! renderTableBlock (out, numSamples))
        renderGeneralBlock (out, numSamples);

    smoother.smoothBuffer (out, numSamples);
    // Taken before the intensity chain is applied, so it is the smoothed LFO value alone.
    currentValue = out[numSamples - 1];

    if (++displayCounter >= displayLimit.load (std::memory_order_relaxed))
    {
        displayCounter = 0;

        if (waveformType.load (std::memory_order_relaxed) == Custom && customTable != nullptr)
        {
            // A one-shot table that has finished its cycle shows its position at the right edge,
            // while the phase itself keeps running.
            const bool held = ! loopEnabled.load (std::memory_order_relaxed) && cycleCount > 0;
            customTable->getUpdater().sendDisplayIndexMessage (held ? 1.0f : (float) ((int) phase % tableSize) / (float) tableSize);
        }
    }

    intensityChain->calculateSingleVoiceBlock (startSample, numSamples);
    frequencyChain->calculateSingleVoiceBlock (startSample, numSamples);

    frequencySampleCounter += numSamples;

    // The frequency chain is sampled only once per refresh interval. The block has already been
    // rendered, so the new increment takes effect in the next one; the remainder is kept so that
    // the intervals do not drift with the block size.
    if (frequencySampleCounter >= frequencyRefreshSamples)
    {
        frequencySampleCounter %= frequencyRefreshSamples;
        frequencyModulation.store (frequencyChain->getConstantOrVoiceValue (startSample));
        updateIncrement();
    }

    applyIntensityChain (out, startSample, numSamples);
}

void LfoModulator::applyIntensityChain (float* out, int startSample, int numSamples) noexcept
{
    const float* values = intensityChain->getReadPointer (startSample);
    const float constant = intensityChain->getConstantOrVoiceValue (startSample);

    // A full constant intensity leaves every form unchanged (1 - 1 + x, 0 + x, 1 x).
    if (values == nullptr && constant == 1.0f)
        return;

    const auto mode = getMode();
    const bool bipolarForm = isBipolar() && (mode == PitchMode || mode == PanMode || mode == GlobalMode);
    const bool multiplyOnly = ! isBipolar() && (mode == PitchMode || mode == PanMode);

    auto apply = [&] (auto&& form)
    {
        // A null array means that the intensity is constant for the block, so the single value is
        // used for each sample.
        if (values == nullptr)
            for (int s = 0; s < numSamples; ++s)
                out[s] = form (constant, out[s]);
        else
            for (int s = 0; s < numSamples; ++s)
                out[s] = form (values[s], out[s]);
    };

    if (bipolarForm)
        apply ([] (float i, float x) { return 0.5f * (1.0f - i) + i * x; });
    else if (multiplyOnly)
        apply ([] (float i, float x) { return i * x; });
    else
        apply ([] (float i, float x) { return 1.0f - i + i * x; });
}

// Hands out pointers without copying. The caller does not own them: they lead to the shared
// tables, the custom table or this object's step buffer. For an index other than 0 the output
// arguments are left as they were.
void LfoModulator::getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue)
{
    if (tableIndex != 0)
        return;

    numValues = tableSize;
    normaliseValue = 1.0f;
    const int type = waveformType.load();

    if (type == Random)
    {
        *tableValues = getSharedTables().randomDisplay.data();
        setTableInterpolation (0);
        return;
    }

    if (type == Steps)
    {
        // Allocated once and then refilled on each call, so a pointer given out earlier stays
        // valid but shows the newer steps.
        if (stepDisplay == nullptr)
            stepDisplay.reset (new float[(size_t) tableSize] {});

        const int n = steps != nullptr ? juce::jmax (1, steps->getNumSliders()) : 1;

        for (int i = 0; i < tableSize; ++i)
        {
            // Spreads the steps evenly over the display: with 16 steps and 512 entries, entry 40
            // gives 1.25 and so step 1.
            const int index = juce::jlimit (0, n - 1, (int) std::floor ((double) i / (double) tableSize * n));
            stepDisplay[(size_t) i] = steps != nullptr ? steps->getValue (index) : 0.0f;
        }

        *tableValues = stepDisplay.get();
        setTableInterpolation (0);
        return;
    }

    const float* table = waveformTable.load();
    *tableValues = table != nullptr ? table : getSharedTables().sine.data();
    setTableInterpolation (1);
}

juce::ValueTree LfoModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();

    v.setProperty ("Frequency", (double) getAttribute (Frequency), nullptr);
    v.setProperty ("FadeIn", (double) getAttribute (FadeIn), nullptr);
    // The property is spelled "WaveformType", unlike the parameter name "WaveFormType". Loading
    // uses the same spelling, so changing one side would lose the stored waveform.
    v.setProperty ("WaveformType", (double) getAttribute (WaveFormType), nullptr);

    // NumSteps is not in this list; the steps are stored as a whole in "StepData".
    attribute_state::save (*this, v, { (int) Legato, (int) TempoSync, (int) SmoothingTime, (int) LoopEnabled, (int) PhaseOffset, (int) SyncToMasterClock, (int) IgnoreNoteOn });

    auto* self = const_cast<LfoModulator*> (this);
    v.setProperty ("CustomWaveform", self->getTable (0) != nullptr ? self->getTable (0)->exportData() : juce::String(), nullptr);
    v.setProperty ("StepData", self->getSliderPack (0) != nullptr ? self->getSliderPack (0)->toBase64String() : juce::String(), nullptr);
    return v;
}

void LfoModulator::loadFromValueTree (const juce::ValueTree& v)
{
    using modulator_tables::readNumber;

    TimeVariantModulator::loadFromValueTree (v);

    // TempoSync decides how the stored frequency is read.
    setAttributeDirect (TempoSync, readNumber (v, "TempoSync", 0.0f));
    setAttributeDirect (Frequency, readNumber (v, "Frequency", 0.0f));
    setAttributeDirect (FadeIn, readNumber (v, "FadeIn", 0.0f));
    setAttributeDirect (WaveFormType, readNumber (v, "WaveformType", 0.0f));
    setAttributeDirect (Legato, readNumber (v, "Legato", 0.0f));

    // These pass their own default as the fallback, where the calls around them pass 0.
    for (int i : { (int) PhaseOffset, (int) SyncToMasterClock, (int) IgnoreNoteOn })
        setAttributeDirect (i, readNumber (v, getAttributeId (i), getDefaultValue (i)));

    setAttributeDirect (SmoothingTime, readNumber (v, "SmoothingTime", 0.0f));

    // A state without this property leaves the current loop setting as it is.
    if (v.hasProperty ("LoopEnabled"))
        setAttributeDirect (LoopEnabled, readNumber (v, "LoopEnabled", 1.0f));

    if (auto* t = getTable (0))
        modulator_tables::restoreOrReset (*t, v.getProperty ("CustomWaveform").toString(), getMainController(), getId(), "CustomWaveform");

    if (auto* s = getSliderPack (0))
    {
        const auto text = v.getProperty ("StepData").toString();

        // Empty text keeps the current steps silently; text that cannot be read is reported on the
        // console.
        if (text.isNotEmpty() && ! s->fromBase64String (text))
            if (auto* mc = getMainController())
                mc->getConsoleHandler().writeToConsole (getId() + ": \"StepData\" is no slider pack; the steps are kept");

        // The restored pack does not go through the NumSteps attribute, so its upper limit is
        // applied here.
        if (s->getNumSliders() > maxNumSteps)
            s->setNumSliders (maxNumSteps);
    }

    // Restoring the table may have changed its data, so the pointer used for rendering is fetched
    // again.
    selectWaveformTable (waveformType.load());
}

} // namespace quor
