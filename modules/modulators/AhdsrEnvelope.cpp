/*
 * Renders an AHDSR modulation signal from one parameter core and a running state per voice, or a
 * single shared state in monophonic mode. A voice start reads the five chains once, scales the
 * state's times and levels with the results and sets the stage. calculateBlock then renders that
 * state until a stopped voice, or the last released key in monophonic mode, moves it to release.
 * Chain factors stay fixed until the next start, while a new sustain level also reaches a note
 * that already sustains. The display bookkeeping is shared by the voices, so one voice at a time
 * feeds it.
 */
#include "modules/modulators/AhdsrEnvelope.h"

#include "modules/AttributeState.h"

#include "core/main_controller/MainController.h"
#include "modules/modulators/ModulatorTables.h"

#include <cmath>

namespace quor
{

namespace ahdsr_detail
{
// Indexed by InternalChains, so the order here must match that enum: the constructor makes chain i
// with name i, and applyStageParameters picks the factors by the enum.
const char* const chainIds[] = { "Attack Time", "Attack Level", "Decay Time", "Sustain Level", "Release Time" };
const char* const chainStates[] = { "AttackTimeChainShown", "AttackLevelChainShown", "DecayTimeChainShown", "SustainLevelChainShown",
                                    "ReleaseTimeChainShown" };
constexpr float initialTargetRatio = 0.0001f;
} // namespace ahdsr_detail

// For example, -6 dB gives about 0.501. NaN fails the comparison and gives 0 as well.
float AhdsrEnvelope::decibelsToGain (float dB) noexcept
{
    // In double precision, so that decibels -> gain -> decibels gives the stored float back.
    return dB > -100.0f ? (float) std::pow (10.0, (double) dB * 0.05) : 0.0f;
}

float AhdsrEnvelope::gainToDecibels (float gain) noexcept
{
    // Written as a negated comparison so that NaN also ends here and never reaches the logarithm.
    if (! (gain > 0.0f))
        return -100.0f;

    // A tiny gain such as 0.000001 would be -120 dB and is raised to -100, the same floor that
    // decibelsToGain turns into 0.
    return juce::jmax (-100.0f, (float) (20.0 * std::log10 ((double) gain)));
}

AhdsrEnvelope::AhdsrEnvelope (MainController* mc, const juce::String& id, int voices, Mode m)
    : WithEnvelopeStates (mc, id, voices, m)
{
    // The order follows SpecialParameters, whose values continue after the two attributes of the
    // envelope base.
    for (auto* name : { "Attack", "AttackLevel", "Hold", "Decay", "Sustain", "Release", "AttackCurve", "DecayCurve", "EcoMode" })
        parameterNames.add (name);

    updateParameterSlots();

    displayBuffer = new SimpleRingBuffer();

    if (mc != nullptr)
        displayBuffer->setGlobalUIUpdater (mc->getGlobalUIUpdater());

    // The display counts from Attack as 0, hence the subtraction. It gets attribute values, so
    // levels are in decibels here and not the gains the core stores.
    for (int i = Attack; i < numTotalParameters; ++i)
        core.setDisplayValue (i - Attack, getAttribute (i));

    core.connectToRingBuffer (displayBuffer.get());

    for (auto* state : ahdsr_detail::chainStates)
        editorStateIdentifiers.add (state);

    createStates (voices);

    for (int i = 0; i < numChains; ++i)
    {
        // Each chain gets this envelope as its parent, and the destructor relies on that link when
        // it fixes the order of teardown.
        chains[(size_t) i] = std::make_unique<ModulatorChain> (mc, ahdsr_detail::chainIds[i], voices, GainMode, this);
        chains[(size_t) i]->setIsVoiceStartChain (true);
        chains[(size_t) i]->setParentProcessor (this);
    }

    core.setDecayReleaseRatio (ahdsr_detail::initialTargetRatio);
    core.setAttackCurve (0.0f);
    core.setDecayCurve (0.0f);
}

AhdsrEnvelope::~AhdsrEnvelope()
{
    // The chains go first, while the parent they were given is still whole. The core is then
    // detached from the ring buffer before this envelope drops its reference, because the core
    // member is destroyed after displayBuffer.
    for (auto& c : chains)
        c.reset();

    core.connectToRingBuffer (nullptr);
    displayBuffer = nullptr;
}

Processor* AhdsrEnvelope::getChildProcessor (int index)
{
    return juce::isPositiveAndBelow (index, numChains) ? chains[(size_t) index].get() : nullptr;
}

const Processor* AhdsrEnvelope::getChildProcessor (int index) const
{
    return juce::isPositiveAndBelow (index, numChains) ? chains[(size_t) index].get() : nullptr;
}

AhdsrEnvelope::AhdsrEnvelopeState* AhdsrEnvelope::createState (int voiceIndex) const
{
    // Each state points at the one shared core, so the states must not outlive this envelope.
    return new AhdsrEnvelopeState (voiceIndex, &core);
}

// Levels are held as gains and converted back on reading: -6 dB is stored as about 0.501 and reads
// as -6 again. An unknown index gives -1.
float AhdsrEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case Monophonic:
        case Retrigger:   return EnvelopeModulator::getAttribute (index);
        case Attack:      return core.attack;
        case AttackLevel: return gainToDecibels (core.attackLevel);
        case Hold:        return core.hold;
        case Decay:       return core.decay;
        case Sustain:     return gainToDecibels (core.sustain);
        case Release:     return core.release;
        case AttackCurve: return core.attackCurve;
        case DecayCurve:  return core.decayCurve;
        case EcoMode:     return 1.0f;
        default:          return -1.0f;
    }
}

float AhdsrEnvelope::getDefaultValue (int index) const
{
    switch (index)
    {
        case Monophonic:  return 0.0f;
        case Retrigger:   return 1.0f;
        case Attack:      return 20.0f;
        case AttackLevel: return 0.0f;
        case Hold:        return 10.0f;
        case Decay:       return 300.0f;
        case Sustain:     return 0.0f;
        case Release:     return 20.0f;
        case AttackCurve:
        case DecayCurve:
        case EcoMode:     return 1.0f;
        default:          return -1.0f;
    }
}

void AhdsrEnvelope::setAttributeDirect (int index, float value)
{
    if (index == Monophonic || index == Retrigger)
    {
        EnvelopeModulator::setAttributeDirect (index, value);
        return;
    }

    // Leaving here keeps an unknown index away from the display slots below, which would otherwise
    // be addressed with a negative or too large number.
    if (index < Attack || index >= numTotalParameters)
        return;

    value = modulator_tables::finiteOrZero (value);

    if (displayBuffer != nullptr)
    {
        // Only the display depends on this lock. If it can't be had at once, the display misses
        // this change, but the switch below still applies the value to the core.
        const ReadWriteSpinLock::ScopedTryReadLock sl (displayBuffer->getDataLock());

        if (sl.ok())
        {
            core.setDisplayValue (index - Attack, value);
            core.sendContentChange (index - Attack);
        }
    }

    switch (index)
    {
        case Attack:      core.setAttack (value); break;
        // 6 dB would be a gain of about 1.995; it is held at 1 and reads back as 0 dB.
        case AttackLevel: core.attackLevel = juce::jlimit (0.0f, 1.0f, decibelsToGain (value)); break;
        case Hold:        core.setHold (value); break;
        case Decay:       core.setDecay (value); break;
        case Sustain:     core.setSustain (decibelsToGain (value)); break;
        case Release:     core.setRelease (value); break;
        case AttackCurve: core.setAttackCurve (value); break;
        case DecayCurve:  core.setDecayCurve (value); break;
        default:          break; // EcoMode changes nothing else
    }
}

void AhdsrEnvelope::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);

    for (auto& c : chains)
        c->prepareToPlay (newSampleRate, samplesPerBlock);

    core.setSampleRate (newSampleRate);

    // Without a usable rate and block size the earlier interval stays, which also avoids a
    // division by zero.
    if (samplesPerBlock > 0 && newSampleRate > 0.0)
    {
        // At 44100 Hz and 512 samples this is 2.87, rounded to 3, so every third display update is
        // sent, about 29 per second. Large blocks can round to 0, which becomes 1.
        const int interval = juce::roundToInt (newSampleRate / (double) samplesPerBlock / 30.0);
        displayInterval = interval < 2 ? 1 : interval;
        displayCounter = 0;
    }

    if (displayBuffer != nullptr)
        displayBuffer->setSampleRate (newSampleRate);
}

void AhdsrEnvelope::readChainFactors (AhdsrEnvelopeState& s, int voiceIndex)
{
    for (int i = 0; i < numChains; ++i)
    {
        auto& c = *chains[(size_t) i];

        // A bypassed or empty chain is neutral: factor 1 leaves its time or level as set, and the
        // chain isn't started.
        if (c.isBypassed() || c.getHandler()->getNumProcessors() == 0)
        {
            s.factors[(size_t) i] = 1.0f;
            continue;
        }

        c.startVoice (voiceIndex);
        s.factors[(size_t) i] = c.getConstantVoiceValue (voiceIndex);
    }
}

void AhdsrEnvelope::applyStageParameters (AhdsrEnvelopeState& s) noexcept
{
    auto& v = s.voice;
    v.modAttack = s.factors[AttackTimeChain];
    v.modAttackLevel = s.factors[AttackLevelChain];
    v.modDecay = s.factors[DecayTimeChain];
    v.modSustain = s.factors[SustainLevelChain];
    v.modRelease = s.factors[ReleaseTimeChain];

    v.attackLevel = s.factors[AttackLevelChain] * core.attackLevel;
    v.setAttackRate (core.attack);
    v.setDecayRate (core.decay);
    v.setReleaseRate (core.release);
    // Seeds the sustain comparison with this note's own level, such as 0.5 * 0.8 = 0.4. Otherwise
    // the first sustain block could glide from the level of an earlier note on this state.
    s.lastSustainValue = s.factors[SustainLevelChain] * core.sustain;
}

float AhdsrEnvelope::startVoice (int voiceIndex)
{
    if (isInMonophonicMode())
    {
        auto& s = getMonophonicState();

        // A count of 1 is taken as the first key of a phrase, which starts afresh. With more keys
        // held and retrigger off, the chains aren't read again and the envelope only moves on by
        // one tick.
        if (! shouldRetriggerVoice() && getNumHeldKeys() != 1)
            return s.voice.tick(); // legato: the running state goes on

        readChainFactors (s, voiceIndex);

        if (shouldRetriggerVoice() && s.voice.stage != Core::IDLE)
        {
            // The current value is kept here, unlike in the other branch, which starts the attack
            // from 0.
            s.voice.stage = Core::RETRIGGER;
        }
        else
        {
            s.voice.stage = Core::ATTACK;
            s.voice.currentValue = 0.0f;
        }

        applyStageParameters (s);
        return s.voice.tick();
    }

    auto* s = getState (voiceIndex);

    if (s == nullptr)
        return 0.0f;

    // A voice may be reused while its envelope still runs, so the old run is ended first. For the
    // voice started last this also clears the shown stage, and the new attack counts as a new
    // stage.
    if (s->voice.stage != Core::IDLE)
        reset (voiceIndex);

    lastStartedVoice = voiceIndex;
    readChainFactors (*s, voiceIndex);
    applyStageParameters (*s);
    s->voice.stage = Core::ATTACK;
    s->voice.currentValue = 0.0f;
    return s->voice.tick();
}

void AhdsrEnvelope::stopVoice (int voiceIndex)
{
    if (isInMonophonicMode())
        return; // the release comes with the events, once no key is held

    if (auto* s = getState (voiceIndex))
        s->voice.stage = Core::RELEASE;
}

void AhdsrEnvelope::handleQuorEvent (const QuorEvent& e)
{
    WithEnvelopeStates::handleQuorEvent (e);

    if (isInMonophonicMode() && getNumHeldKeys() == 0)
        getMonophonicState().voice.stage = Core::RELEASE;
}

void AhdsrEnvelope::reset (int voiceIndex)
{
    // The monophonic state is shared, so one voice's reset must not silence it for the others.
    // Only the shown stage is forgotten, so the next stage rendered restarts its display time.
    if (isInMonophonicMode())
    {
        lastShownStage = Core::IDLE;
        return;
    }

    auto* s = getState (voiceIndex);

    if (s == nullptr)
        return;

    if (voiceIndex == lastStartedVoice)
        lastShownStage = Core::IDLE;

    lastRendered = s;
    // IDLE is what makes isActive() return false for this voice.
    s->voice.stage = Core::IDLE;
    s->voice.currentValue = 0.0f;
}

void AhdsrEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* s = getRenderState();
    auto* out = internalBuffer.getWritePointer (0, startSample);

    // Without a state the block is cleared, so no old buffer content is left as modulation. A
    // negative count is raised to 0 for the clear.
    if (s == nullptr || numSamples <= 0)
    {
        juce::FloatVectorOperations::clear (out, juce::jmax (0, numSamples));
        return;
    }

    lastRendered = s;

    if (s->voice.stage == Core::SUSTAIN)
    {
        const float target = s->factors[SustainLevelChain] * core.sustain;
        const float start = s->lastSustainValue;

        // Differences below 0.001 are written as a flat block. Above that, going from 1.0 to 0.5
        // over 500 samples steps by -0.001: the block ends at 0.501 and the next one begins at
        // 0.5.
        if (std::abs (target - start) < 0.001f)
        {
            juce::FloatVectorOperations::fill (out, target, numSamples);
        }
        else
        {
            // A sustain level changed while the note sustains glides over one block.
            const float delta = (target - start) / (float) numSamples;

            for (int i = 0; i < numSamples; ++i)
                out[i] = start + (float) i * delta;
        }

        s->lastSustainValue = target;
        // tickBlock doesn't run during sustain, so the value is set by hand; a later release then
        // has the level just rendered to fall from.
        s->voice.currentValue = target;
    }
    else
    {
        s->voice.tickBlock (out, numSamples);
    }

    // If every polyphonic voice came through here, voices in different stages would keep replacing
    // lastShownStage and restarting the stage time.
    if (isInMonophonicMode() || currentVoice == lastStartedVoice)
        updateDisplay (*s);
}

void AhdsrEnvelope::updateDisplay (const AhdsrEnvelopeState& s)
{
    auto* mc = getMainController();
    const double now = mc != nullptr ? mc->getUptime() : 0.0;

    // The stage change is recorded before the interval check, so the start time is right to the
    // block even when no position is sent for it.
    if (s.voice.stage != lastShownStage)
    {
        lastShownStage = s.voice.stage;
        stageStartTime = now;
    }

    if (++displayCounter < displayInterval)
        return;

    displayCounter = 0;
    core.sendDisplayPosition (s.voice, (float) ((now - stageStartTime) * 1000.0));
}

juce::ValueTree AhdsrEnvelope::saveToValueTree() const
{
    auto v = EnvelopeModulator::saveToValueTree();

    attribute_state::save (*this, v, { (int) AttackCurve, (int) DecayCurve, (int) Attack, (int) AttackLevel, (int) Hold, (int) Decay,
                                       (int) Sustain, (int) Release, (int) EcoMode });

    return v;
}

void AhdsrEnvelope::loadFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::loadFromValueTree (v);

    for (int i : { (int) AttackCurve, (int) DecayCurve, (int) Attack, (int) AttackLevel, (int) Hold, (int) Decay, (int) Sustain, (int) Release,
                   (int) EcoMode })
    {
        // A missing curve falls back to its default of 1, while other missing attributes become 0.
        // Each value goes through setAttributeDirect, so a restored value gets the same limits and
        // display update as an edited one.
        const bool isCurve = i == AttackCurve || i == DecayCurve;
        setAttributeDirect (i, modulator_tables::readNumber (v, getAttributeId (i), isCurve ? getDefaultValue (i) : 0.0f));
    }
}

} // namespace quor
