/*
 * Turns two lookup tables into an envelope by moving a fractional position across 512 table
 * points, one step per sample. The time attributes and the sample rate give a step shared by every
 * voice, while the modulation chains, read once as a voice starts, give each state a factor that
 * multiplies it. Starting and stopping a voice choose its stage; tick() then does the walking,
 * both for the first value that startVoice() returns and for each sample of a block. The steps
 * follow the rate, so prepareToPlay() computes them again, and the cached table pointers are
 * fetched anew whenever a link is created.
 */
#include "modules/modulators/TableEnvelope.h"

#include "modules/modulators/ModulatorTables.h"

#include <cmath>

namespace quor
{

namespace table_envelope_detail
{
// Change per sample while a retrigger glides to the start of the attack table: a full swing from 0
// to 1 takes about 200 samples, whatever the attack time or the sample rate.
constexpr float retriggerStep = 0.005f;
constexpr float minimumChainValue = 0.001f;
// Sits just below 1000, the largest factor that minimumChainValue allows, so a chain value at that
// floor passes the test in startState() without relying on an exact float comparison.
constexpr float largestAttackFactor = 998.0f;
constexpr float selfReleaseLevel = 0.01f;
} // namespace table_envelope_detail

juce::Array<Table::GraphPoint> TableEnvelope::getDefaultReleasePoints()
{
    return { Table::GraphPoint { 0.0f, 1.0f, 0.5f }, Table::GraphPoint { 1.0f, 0.0f, 0.5f } };
}

TableEnvelope::TableEnvelope (MainController* mc, const juce::String& id, int voices, Mode m, float attackMs, float releaseMs)
    : WithEnvelopeStates (mc, id, voices, m),
      LookupTableProcessor (mc, 2),
      attack (modulator_tables::finiteOrZero (attackMs)),
      release (modulator_tables::finiteOrZero (releaseMs))
{
    attackChain = std::make_unique<ModulatorChain> (mc, "AttackTime Modulation", voices, GainMode, this);
    releaseChain = std::make_unique<ModulatorChain> (mc, "ReleaseTime Modulation", voices, GainMode, this);

    parameterNames.add ("Attack");
    parameterNames.add ("Release");
    updateParameterSlots();

    editorStateIdentifiers.add ("AttackChainShown");
    editorStateIdentifiers.add ("ReleaseChainShown");

    // One state for each voice and the shared monophonic one, made here so that starting a voice
    // allocates no state.
    createStates (voices);

    for (auto* c : { attackChain.get(), releaseChain.get() })
    {
        c->setIsVoiceStartChain (true);
        c->setParentProcessor (this);
    }

    // Needs both chains, which it dereferences, and fills the table pointers that the next lines
    // test.
    refreshTables();

    if (releaseTable != nullptr)
        releaseTable->setGraphPoints (getDefaultReleasePoints(), -1, true);

    // Storing the times again looks redundant, but it is what derives the two steps from them.
    setAttributeDirect (Attack, attack.load());
    setAttributeDirect (Release, release.load());
}

TableEnvelope::~TableEnvelope()
{
    // The chains were given this object as their parent, so they go while its other members still
    // exist.
    releaseChain.reset();
    attackChain.reset();
}

void TableEnvelope::onLinkCreated (int, int)
{
    refreshTables();
}

void TableEnvelope::refreshTables()
{
    attackTable = modulator_tables::asLookup (getTable (0));
    releaseTable = modulator_tables::asLookup (getTable (1));

    // The converters are handed to tables and chains and may be called later, so they hold a weak
    // reference and give an empty text once the module is gone.
    const juce::WeakReference<Processor> self (this);

    auto msText = [self] (bool forAttack)
    {
        return [self, forAttack] (float x) -> juce::String
        {
            auto* e = dynamic_cast<TableEnvelope*> (self.get());

            if (e == nullptr)
                return {};

            // The time is read at each call, so the text follows later changes: x = 0.5 with an
            // attack of 20 ms reads "10 ms".
            return juce::String (juce::roundToInt (x * (forAttack ? e->attack.load() : e->release.load()))) + " ms";
        };
    };

    if (attackTable != nullptr)
        attackTable->setXTextConverter (msText (true));

    if (releaseTable != nullptr)
        releaseTable->setXTextConverter (msText (false));

    attackChain->setTableValueConverter (msText (true));
    releaseChain->setTableValueConverter (msText (false));
}

Processor* TableEnvelope::getChildProcessor (int index)
{
    return index == AttackChain ? attackChain.get() : releaseChain.get();
}

const Processor* TableEnvelope::getChildProcessor (int index) const
{
    return index == AttackChain ? attackChain.get() : releaseChain.get();
}

float TableEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case Monophonic:
        case Retrigger: return EnvelopeModulator::getAttribute (index);
        case Attack:    return attack.load();
        case Release:   return release.load();
        default:        return -1.0f;
    }
}

float TableEnvelope::getDefaultValue (int index) const
{
    switch (index)
    {
        case Monophonic: return 0.0f;
        case Retrigger:  return 1.0f;
        case Attack:
        case Release:    return 20.0f;
        default:         return -1.0f;
    }
}

// Table points to advance per sample: 20 ms at 44.1 kHz are 882 samples, so the step is 512 / 882,
// about 0.58.
double TableEnvelope::calculateStep (float timeMs, double sampleRate) noexcept
{
    const double samples = (double) timeMs * sampleRate / 1000.0;

    // No samples (a zero time, or no rate yet) crosses the table at once; so does a negative time.
    if (! (samples > 0.0))
        return 512.0;

    return 512.0 / samples;
}

void TableEnvelope::setAttributeDirect (int index, float value)
{
    switch (index)
    {
        case Attack:
            attack.store (modulator_tables::finiteOrZero (value));
            // States keep their position in table points, not in elapsed time, so a change during
            // a segment alters the speed from there on and causes no jump in position.
            attackStep.store (calculateStep (attack.load(), getSampleRate()));
            break;

        case Release:
            release.store (modulator_tables::finiteOrZero (value));
            releaseStep.store (calculateStep (release.load(), getSampleRate()));
            break;

        default:
            EnvelopeModulator::setAttributeDirect (index, value);
            break;
    }
}

void TableEnvelope::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);

    if (samplesPerBlock > 0 && newSampleRate > 0.0)
    {
        // Blocks between two display updates, for roughly 30 updates a second: 44100 / 512 / 30 is
        // about 2.87, so every third block sends one. Large blocks give less than 2 and send every
        // time.
        const int interval = juce::roundToInt (newSampleRate / (double) samplesPerBlock / 30.0);
        displayInterval = interval < 2 ? 1 : interval;
        displayCounter = 0;
    }

    attackChain->prepareToPlay (newSampleRate, samplesPerBlock);
    releaseChain->prepareToPlay (newSampleRate, samplesPerBlock);
    // The steps depend on the sample rate, so they are derived again after the base class has been
    // prepared.
    setAttributeDirect (Attack, attack.load());
    setAttributeDirect (Release, release.load());
}

// Converts a chain's voice-start value into a speed: 0.5 gives a factor of 2, which crosses the
// table in half the time. A bypassed or empty chain leaves the time alone, and the floor keeps a
// value of 0 from dividing by zero.
float TableEnvelope::getChainFactor (ModulatorChain& c, int voiceIndex)
{
    if (c.isBypassed() || c.getHandler()->getNumProcessors() == 0)
        return 1.0f;

    c.startVoice (voiceIndex);
    return 1.0f / juce::jmax (c.getConstantVoiceValue (voiceIndex), table_envelope_detail::minimumChainValue);
}

void TableEnvelope::startState (TableEnvelopeState& s, int voiceIndex, bool retrigger)
{
    s.attackFactor = getChainFactor (*attackChain, voiceIndex);
    s.releaseFactor = getChainFactor (*releaseChain, voiceIndex);
    s.position = 0.0f;

    // Goes straight to the hold at 1, without reading the attack table, so the table's last value
    // plays no part here.
    if (attack.load() == 0.0f || s.attackFactor > table_envelope_detail::largestAttackFactor)
    {
        s.stage = Stage::Sustain;
        s.current_value = 1.0f;
        return;
    }

    // current_value is left as it was, because the Retrigger stage glides from it; the Attack
    // stage overwrites it from the table.
    s.stage = retrigger ? Stage::Retrigger : Stage::Attack;
}

float TableEnvelope::startVoice (int voiceIndex)
{
    if (isInMonophonicMode())
    {
        auto& s = getMonophonicState();

        // The first held key starts the shared state even with retriggering off. A further key
        // restarts it only if retriggering is on, and then glides from the current level;
        // otherwise the envelope carries on where it is.
        if (shouldRetriggerVoice() || getNumHeldKeys() == 1)
            startState (s, voiceIndex, getNumHeldKeys() > 1);

        return tick (s);
    }

    auto* s = getState (voiceIndex);

    if (s == nullptr)
        return 0.0f;

    lastStartedVoice = voiceIndex;
    startState (*s, voiceIndex, false);
    return tick (*s);
}

void TableEnvelope::releaseState (TableEnvelopeState& s) noexcept
{
    // Taken before the stage changes, so the release table scales from the level reached, even in
    // mid-attack: stopped at 0.6, a table value of 0.5 gives 0.3.
    s.releaseStartValue = s.current_value;
    s.stage = Stage::Release;
    s.position = 0.0f;
}

void TableEnvelope::stopVoice (int voiceIndex)
{
    if (isInMonophonicMode())
    {
        // The shared state is released only when the last key is up; lifting one of several held
        // keys changes nothing.
        if (getNumHeldKeys() == 0)
            releaseState (getMonophonicState());

        return;
    }

    if (auto* s = getState (voiceIndex))
        releaseState (*s);
}

float TableEnvelope::tick (TableEnvelopeState& s) noexcept
{
    using namespace table_envelope_detail;

    switch (s.stage)
    {
        case Stage::Attack:
        {
            if (attackTable == nullptr)
                break;

            // Reads before advancing, so a new voice begins exactly at the table's left edge.
            s.current_value = attackTable->getInterpolatedValue ((double) s.position / 512.0, juce::dontSendNotification);
            s.position += s.attackFactor * (float) attackStep.load (std::memory_order_relaxed);

            if ((int) s.position > 511)
            {
                s.position = 0.0f;

                // A table that ends near silence has nothing to hold, so the voice goes on to its
                // release and can end without a note-off. The shared monophonic state holds
                // instead.
                if (! isInMonophonicMode() && attackTable->getReadPointer()[SampleLookupTable::tableSize - 1] <= selfReleaseLevel)
                    releaseState (s);
                else
                    s.stage = Stage::Sustain;
            }

            break;
        }

        case Stage::Retrigger:
        {
            const float target = attackTable != nullptr ? attackTable->getReadPointer()[0] : 0.0f;

            if (target >= s.current_value)
            {
                s.current_value += retriggerStep;

                // Snapping to the target on reaching or passing it makes the equality test below
                // reliable, since repeated additions of the step would rarely hit the value
                // exactly.
                if (s.current_value >= juce::jmin (target, 1.0f))
                    s.current_value = target;
            }
            else
            {
                s.current_value -= retriggerStep;

                if (s.current_value <= juce::jmax (target, 0.0f))
                    s.current_value = target;
            }

            if (s.current_value == target)
                s.stage = Stage::Attack;

            break;
        }

        case Stage::Release:
        {
            // Advances before reading, so the first released sample is already one step into the
            // table.
            s.position += s.releaseFactor * (float) releaseStep.load (std::memory_order_relaxed);

            if ((int) s.position > 511 || releaseTable == nullptr)
            {
                // Idle is what makes isPlaying() report a polyphonic voice as finished. A missing
                // release table ends the voice here on its first release sample.
                s.stage = Stage::Idle;
                s.current_value = 0.0f;
            }
            else
            {
                s.current_value = releaseTable->getInterpolatedValue ((double) s.position / 512.0, juce::dontSendNotification) * s.releaseStartValue;
            }

            break;
        }

        case Stage::Sustain:
        case Stage::Idle:
            break;
    }

    return s.current_value;
}

void TableEnvelope::reset (int voiceIndex)
{
    WithEnvelopeStates::reset (voiceIndex);

    if (! isInMonophonicMode() && getState (voiceIndex) != nullptr)
        getDisplayValues() = {};
}

void TableEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* s = getRenderState();
    auto* out = internalBuffer.getWritePointer (0, startSample);

    if (s == nullptr || numSamples <= 0)
    {
        // A voice without a state still has to leave a defined buffer, and the limit turns a
        // negative count into 0.
        juce::FloatVectorOperations::clear (out, juce::jmax (0, numSamples));
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        out[i] = tick (*s);

    if (isInMonophonicMode() || currentVoice == lastStartedVoice)
        updateDisplay (*s);
}

void TableEnvelope::updateDisplay (const TableEnvelopeState& s) noexcept
{
    if (++displayCounter < displayInterval)
        return;

    displayCounter = 0;

    float attackIndex = 0.0f, releaseIndex = 0.0f;

    switch (s.stage)
    {
        case Stage::Attack:
        case Stage::Retrigger: attackIndex = s.position / 512.0f; break;
        case Stage::Sustain:   attackIndex = 1.0f; break;
        // The attack marker stays at the right edge while the release marker moves.
        case Stage::Release:   attackIndex = 1.0f; releaseIndex = s.position / 512.0f; break;
        case Stage::Idle:      break;
    }

    if (attackTable != nullptr)
        attackTable->getUpdater().sendDisplayIndexMessage (attackIndex);

    if (releaseTable != nullptr)
        releaseTable->getUpdater().sendDisplayIndexMessage (releaseIndex);
}

juce::ValueTree TableEnvelope::saveToValueTree() const
{
    auto v = EnvelopeModulator::saveToValueTree();
    v.setProperty ("Attack", (double) attack.load(), nullptr);
    v.setProperty ("Release", (double) release.load(), nullptr);
    v.setProperty ("AttackTableData", attackTable != nullptr ? attackTable->exportData() : juce::String(), nullptr);
    v.setProperty ("ReleaseTableData", releaseTable != nullptr ? releaseTable->exportData() : juce::String(), nullptr);
    return v;
}

void TableEnvelope::loadFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::loadFromValueTree (v);
    // The fallback is 0, not the 20 ms of getDefaultValue(), so a tree without the property starts
    // voices directly at the hold.
    setAttributeDirect (Attack, modulator_tables::readNumber (v, "Attack", 0.0f));
    setAttributeDirect (Release, modulator_tables::readNumber (v, "Release", 0.0f));

    if (attackTable != nullptr)
        modulator_tables::restoreOrReset (*attackTable, v.getProperty ("AttackTableData").toString(), getMainController(), getId(), "AttackTableData");

    // The falling line is passed along so that a reset gives this table its own default shape, as
    // in the constructor.
    if (releaseTable != nullptr)
        modulator_tables::restoreOrReset (*releaseTable, v.getProperty ("ReleaseTableData").toString(), getMainController(), getId(),
                                          "ReleaseTableData", getDefaultReleasePoints());
}

} // namespace quor
