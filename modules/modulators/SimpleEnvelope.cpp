/*
 * Renders an attack, sustain and release envelope with straight or exponential ramps, for separate
 * voices or for one shared monophonic state. startVoice and stopVoice only choose the stage and
 * prepare the attack; calculateBlock moves the level sample by sample and changes stage when a
 * ramp ends. Attack coefficients belong to a voice, since the attack chain can scale the time for
 * each start, while the release coefficients are shared by all voices. All of them depend on the
 * sample rate, so prepareToPlay must run before rendering.
 */
#include "modules/modulators/SimpleEnvelope.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
// An exponential ramp never quite arrives at its goal, so each aims past the level it has to
// reach: the attack at 1.3 instead of 1, the release at -0.0001 instead of 0.
constexpr float attackTargetRatio = 0.3f;
constexpr float releaseTargetRatio = 0.0001f;

float sanitiseTime (float ms) noexcept
{
    // NaN, infinities and negative times all become 0, which the coefficient code treats as an
    // immediate step.
    return std::isfinite (ms) ? juce::jmax (0.0f, ms) : 0.0f;
}
} // namespace

SimpleEnvelope::SimpleEnvelope (MainController* mc, const juce::String& id, int voices, Mode m)
    : WithEnvelopeStates (mc, id, voices, m)
{
    parameterNames.add ("Attack");
    parameterNames.add ("Release");
    parameterNames.add ("LinearMode");
    updateParameterSlots();

    editorStateIdentifiers.add ("AttackChainShown");

    createStates (voices);

    attackChain = std::make_unique<ModulatorChain> (mc, "Attack Time Modulation", voices, GainMode, this);
    attackChain->setIsVoiceStartChain (true);

    setupRelease();
}

SimpleEnvelope::~SimpleEnvelope()
{
    // The chain was built with this envelope as its parent, so it goes while the other members
    // still exist.
    attackChain.reset();
}

float SimpleEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case Monophonic:
        case Retrigger:  return EnvelopeModulator::getAttribute (index);
        case Attack:     return attack;
        case Release:    return release;
        case LinearMode: return linearMode ? 1.0f : 0.0f;
        default:         return -1.0f;
    }
}

float SimpleEnvelope::getDefaultValue (int index) const
{
    switch (index)
    {
        case Monophonic: return 0.0f;
        case Retrigger:  return 1.0f;
        case Attack:     return 5.0f;
        case Release:    return 10.0f;
        case LinearMode: return 1.0f;
        default:         return 0.0f;
    }
}

void SimpleEnvelope::setAttributeDirect (int index, float value)
{
    switch (index)
    {
        // A new attack time is only stored here and counts from the next voice start. A new
        // release time changes the shared coefficients at once, also for voices already in
        // release.
        case Attack:     attack = sanitiseTime (value); break;
        case Release:    release = sanitiseTime (value); setupRelease(); break;
        // setupRelease fills only the fields of the current mode, so it has to run again when the
        // mode changes.
        case LinearMode: linearMode = value > 0.5f; setupRelease(); break;
        default:         EnvelopeModulator::setAttributeDirect (index, value); break;
    }
}

float SimpleEnvelope::calculateCoefficient (float timeMs, float targetRatio) const noexcept
{
    const double rate = getRate();

    // The linear result is the step per sample over the full range: 10 ms at 48000 Hz are 480
    // samples, so about 0.00208. For a time of 0 the step is so large that a single sample
    // completes the ramp.
    if (linearMode)
        return timeMs > 0.0f ? (float) (1.0 / ((double) timeMs / 1000.0 * rate)) : std::numeric_limits<float>::max();

    // A coefficient of 0 forgets the previous level, so the first sample lands on the goal beyond
    // the limit and the stage ends there.
    if (timeMs <= 0.0f)
        return 0.0f;

    // The coefficient is chosen so that a full ramp crosses its end level after the given time.
    // For the attack, its power over all samples is 0.3 / 1.3, and 1.3 * (1 - 0.3 / 1.3) is
    // exactly 1.
    return (float) std::exp (-std::log ((targetRatio + 1.0) / targetRatio) / (rate * 0.001 * (double) timeMs));
}

void SimpleEnvelope::setupRelease() noexcept
{
    if (linearMode)
    {
        linearReleaseDecrement = calculateCoefficient (release, releaseTargetRatio);
    }
    else
    {
        releaseCoefficient = calculateCoefficient (release, releaseTargetRatio);
        // With this offset the recursion settles at -releaseTargetRatio, just below zero, so the
        // level does pass the end threshold.
        releaseOffset = (1.0f - releaseCoefficient) * -releaseTargetRatio;
    }
}

void SimpleEnvelope::setupAttack (SimpleEnvelopeState& s, float attackTime) const noexcept
{
    if (linearMode)
    {
        s.linearAttackIncrement = calculateCoefficient (attackTime, attackTargetRatio);
    }
    else
    {
        s.attackCoefficient = calculateCoefficient (attackTime, attackTargetRatio);
        s.attackOffset = (1.0f - s.attackCoefficient) * (1.0f + attackTargetRatio);
    }
}

void SimpleEnvelope::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // The base class comes first, so that the release coefficients are worked out from the new
    // rate.
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);
    setAttributeDirect (Attack, attack);
    setAttributeDirect (Release, release);
    attackChain->prepareToPlay (newSampleRate, samplesPerBlock);
}

float SimpleEnvelope::getAttackFactor (int voiceIndex)
{
    // With no active modulation the attack time stays unscaled. Otherwise the chain's voice is
    // started before its value is read, and a factor of 0.5 turns an attack of 20 ms into 10 ms.
    if (attackChain->isBypassed() || attackChain->getHandler()->getNumProcessors() == 0)
        return 1.0f;

    attackChain->startVoice (voiceIndex);
    return attackChain->getConstantVoiceValue (voiceIndex);
}

float SimpleEnvelope::startVoice (int voiceIndex)
{
    if (isInMonophonicMode())
    {
        auto& s = getMonophonicState();

        // Legato: without retriggering, a count other than 1 means that this is not the first key
        // held. The stage and level stay untouched, and the level of the state rendered last is
        // reported.
        if (! shouldRetriggerVoice() && getNumHeldKeys() != 1)
            return lastRendered != nullptr ? lastRendered->current_value : s.current_value;

        const float attackTime = getAttackFactor (voiceIndex) * attack;
        setupAttack (s, attackTime);
        // The level isn't set back, so a retriggered attack climbs from where the envelope stands.
        // From 0.6, a linear attack of 480 samples needs about 192 more.
        s.stage = shouldRetriggerVoice() ? Stage::Retrigger : Stage::Attack;
        return attackTime > 0.0f ? 0.0f : 1.0f;
    }

    auto* s = getState (voiceIndex);

    if (s == nullptr)
        return 0.0f;

    // A voice that is still active goes through reset first, unlike the monophonic state, which
    // keeps its level.
    if (s->stage != Stage::Idle)
        reset (voiceIndex);

    lastStartedVoice = voiceIndex;
    const float attackTime = getAttackFactor (voiceIndex) * attack;
    setupAttack (*s, attackTime);
    s->stage = Stage::Attack;
    return attackTime > 0.0f ? 0.0f : 1.0f;
}

void SimpleEnvelope::stopVoice (int voiceIndex)
{
    if (isInMonophonicMode())
    {
        // Releasing one of several held keys keeps the shared envelope going; only the last one
        // starts the release.
        if (getNumHeldKeys() == 0)
            getMonophonicState().stage = Stage::Release;

        return;
    }

    if (auto* s = getState (voiceIndex))
        s->stage = Stage::Release;
}

void SimpleEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* s = getRenderState();
    auto* out = internalBuffer.getWritePointer (0, startSample);

    if (s == nullptr)
    {
        juce::FloatVectorOperations::clear (out, numSamples);
        return;
    }

    // This is set before the early return below, so that a legato start also finds the state
    // during sustain.
    lastRendered = s;

    // A constant stage needs no loop. The end of the attack has already stored 1 as the current
    // level, so a release after sustain starts from there.
    if (s->stage == Stage::Sustain || s->stage == Stage::Idle)
    {
        juce::FloatVectorOperations::fill (out, s->stage == Stage::Sustain ? 1.0f : 0.0f, numSamples);
        return;
    }

    float v = s->current_value;

    for (int i = 0; i < numSamples; ++i)
    {
        // Retrigger lasts no longer than the first sample rendered after the start, which already
        // takes an attack step.
        if (s->stage == Stage::Retrigger)
            s->stage = Stage::Attack;

        switch (s->stage)
        {
            case Stage::Attack:
                v = linearMode ? v + s->linearAttackIncrement : s->attackCoefficient * v + s->attackOffset;

                // The stage can change within a block: the remaining samples then take the Sustain
                // case. Clamping removes the overshoot of the last step.
                if (v >= 1.0f)
                {
                    v = 1.0f;
                    s->stage = Stage::Sustain;
                }
                break;

            case Stage::Release:
                if (linearMode)
                {
                    // The step is fixed for the full range, so a release that starts at 0.5 takes
                    // half the release time.
                    v -= linearReleaseDecrement;

                    if (v <= 0.0f)
                    {
                        v = 0.0f;
                        s->stage = Stage::Idle;
                    }
                }
                else
                {
                    v = releaseCoefficient * v + releaseOffset;

                    // The ramp is cut off at 0.0001 instead of 0. From full level this happens
                    // after about 92 percent of the release time, and the exact 0 leaves no
                    // residue in an idle voice.
                    if (v <= releaseTargetRatio)
                    {
                        v = 0.0f;
                        s->stage = Stage::Idle;
                    }
                }
                break;

            case Stage::Sustain: v = 1.0f; break;
            case Stage::Idle:    v = 0.0f; break;
            case Stage::Retrigger: break;
        }

        out[i] = v;
    }

    // The level is carried into the next block, where the ramp continues without a jump.
    s->current_value = v;
}

juce::ValueTree SimpleEnvelope::saveToValueTree() const
{
    auto v = EnvelopeModulator::saveToValueTree();
    v.setProperty ("Attack", attack, nullptr);
    v.setProperty ("Release", release, nullptr);
    v.setProperty ("LinearMode", linearMode ? 1 : 0, nullptr);
    return v;
}

void SimpleEnvelope::loadFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::loadFromValueTree (v);
    // Loading goes through the setter, so times are cleaned and the release coefficients follow. A
    // missing key counts as 0 and not as the value from getDefaultValue: immediate attack and
    // release, with the exponential mode.
    setAttributeDirect (Attack, (float) parser_text::toDouble (v.getProperty ("Attack", 0.0)));
    setAttributeDirect (Release, (float) parser_text::toDouble (v.getProperty ("Release", 0.0)));
    setAttributeDirect (LinearMode, (float) parser_text::toDouble (v.getProperty ("LinearMode", 0.0)));
}

} // namespace quor
