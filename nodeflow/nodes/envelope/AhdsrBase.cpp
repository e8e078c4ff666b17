/*
 * Computes the envelope's value per voice with the recursion value = coef * value + base, where
 * the stage selects the coefficient and base. The ahdsr_base object holds the settings shared by
 * the voices, and state_base holds a voice's stage, value and own recursions, derived from those
 * settings and its modulation factors. setGate only changes the stage; tick and tickBlock produce
 * the samples and make the remaining stage changes. Setters of the shared settings do not update
 * the voices' recursions, so the refresh methods of the voices must follow them. The remaining
 * code draws the curve and reports position and parameter changes to the display.
 */
#include "nodeflow/nodes/envelope/AhdsrBase.h"

#include <algorithm>
#include <cmath>

namespace nodeflow::envelope::pimpl
{

namespace
{
/** NaN, infinities, zeros and denormals become 0 (stored values never poison a
    recursion). */
float flush (float v) noexcept
{
    return std::isnormal (v) ? v : 0.0f;
}

/** Values handed to a setter: not finite counts as 0. */
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

float clampFactor (float v) noexcept
{
    return juce::jlimit (0.0f, 1.0f, finiteOrZero (v));
}

const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");
} // namespace

//==============================================================================
ahdsr_base::AhdsrRingBufferProperties::AhdsrRingBufferProperties (quor::SimpleRingBuffer::WriterBase* w)
    : PropertyObject (w)
{
    setProperty (bufferLengthId, numDisplayValues);
    setProperty (numChannelsId, 1);
}

bool ahdsr_base::AhdsrRingBufferProperties::checkIntProperty (const juce::Identifier& id, int& value)
{
    return data::forceFixedShape (id, value, numDisplayValues, 1);
}

void ahdsr_base::AhdsrRingBufferProperties::transformReadBuffer (juce::AudioBuffer<float>& b)
{
    // The writer may be gone or of another type, in which case the cast gives null and the buffer
    // stays as it is.
    auto* envelope = dynamic_cast<ahdsr_base*> (writer.get());

    if (envelope == nullptr || b.getNumChannels() < 1 || b.getNumSamples() < numDisplayValues)
        return;

    b.setNotClear();
    auto* d = b.getWritePointer (0);

    // The read buffer is overwritten with the current parameter display values, which
    // buildDisplayPath later expects in this order.
    for (int i = 0; i < numDisplayValues; ++i)
        d[i] = envelope->getDisplayValue (i);
}

juce::Path ahdsr_base::AhdsrRingBufferProperties::createPath (juce::Range<int>, juce::Range<float>,
                                                               juce::Rectangle<float> targetBounds, double) const
{
    auto* b = buffer.get();

    if (b == nullptr)
        return {};

    // Held until the path is built, because buildDisplayPath reads the samples in place.
    const juce::ScopedLock sl (b->getReadLock());
    const auto& rb = b->getReadBuffer();

    if (rb.getNumChannels() < 1)
        return {};

    auto p = buildDisplayPath (rb.getReadPointer (0), rb.getNumSamples(), targetBounds.getWidth(), targetBounds.getHeight());
    p.applyTransform (juce::AffineTransform::translation (targetBounds.getX(), targetBounds.getY()));
    return p;
}

juce::Path ahdsr_base::AhdsrRingBufferProperties::buildDisplayPath (const float* values, int numValues, float w, float h)
{
    juce::Path p;

    // The values are read by parameter index, so any other count gives an empty path.
    if (values == nullptr || numValues != numDisplayValues)
        return p;

    constexpr float margin = 3.0f;
    const float W = w - 2.0f * margin;
    const float H = h - 2.0f * margin;
    // Unit width of a timed segment: a fifth of the drawing area, with decay allowed four of them.
    const float m = 0.2f * W;

    auto v = [values] (int i) { return finiteOrZero (values[i]); };
    // Measured from the top: 0 dB gives 0, -100 dB gives 1 and -6 dB about 0.32.
    auto levelFraction = [] (float dB) { return std::pow (juce::jmax (0.0f, 1.0f - (dB + 100.0f) / 100.0f), 0.4f); };
    // The small exponent keeps short times visible: 20 ms gives about 0.25 and 10000 ms about
    // 0.87.
    auto timeWidth = [] (float ms) { return std::pow (juce::jmax (0.0f, ms) / 20000.0f, 0.2f); };

    const float s = levelFraction (v (Sustain));
    const float a = levelFraction (v (AttackLevel));
    // The smaller fraction is the higher level, so the attack is drawn up to the louder of attack
    // level and sustain.
    const float top = H * juce::jmin (s, a) + margin;

    // This lone point draws no line; it brings the top margin into the path's bounds even when the
    // levels are low.
    p.startNewSubPath (margin, margin);
    p.startNewSubPath (margin, H + margin);

    const float x1 = timeWidth (v (Attack)) * m + margin;
    // Curve 0 puts the control point at the top, for a steep start; curve 1 puts it at the bottom,
    // for a slow one.
    p.quadraticTo ((x1 + margin) * 0.5f, (H - H * juce::jmin (s, a)) * v (AttackCurve) + top, x1, top);

    const float x2 = timeWidth (v (Hold)) * m + x1;
    p.lineTo (x2, top);

    const float y = s * H + margin;
    const float xr = 0.8f * W;
    // A long hold and decay must not run past the point where the release is drawn.
    const float x3 = juce::jmin (xr, timeWidth (v (Decay)) * m * 4.0f + x2);
    p.quadraticTo (x2, y, x3, y);
    p.lineTo (xr, y);

    const float x4 = timeWidth (v (Release)) * m + xr;
    p.quadraticTo (xr, H + margin, x4, H + margin);
    return p;
}

//==============================================================================
void ahdsr_base::state_base::setAttackRate (float x) noexcept
{
    // The argument is a time in milliseconds that the voice's factor scales: 20 with a factor of
    // 0.5 gives an attack of 10 ms.
    const float m = clampFactor (modAttack);
    x = finiteOrZero (x);

    if (m == 0.0f)
    {
        // The first step then yields 1, which attackStep cuts to the level it ends at.
        attackCoef = 0.0f;
        attackBase = 1.0f;
        return;
    }

    attackTime = m == 1.0f ? x : m * x;
    refreshAttackTime();
}

void ahdsr_base::state_base::setDecayRate (float x) noexcept
{
    const float m = clampFactor (modDecay);
    const float s = clampFactor (modSustain);
    x = finiteOrZero (x);

    if (m == 0.0f)
    {
        decayTime = x;
        // With coefficient 0 the recursion lands on the voice's sustain level in one step.
        decayCoef = 0.0f;
        decayBase = juce::jlimit (0.0f, 1.0f, s * owner->sustain);
        return;
    }

    // Only with both factors at 1 does the voice match the shared decay, whose base contains the
    // shared sustain level; otherwise it needs a base of its own.
    if (m == 1.0f && s == 1.0f)
    {
        decayTime = x;
        decayCoef = owner->decayCoef;
        decayBase = owner->decayBase;
        return;
    }

    decayTime = m == 1.0f ? owner->decay : m * x;
    refreshDecayTime();
}

void ahdsr_base::state_base::setReleaseRate (float x) noexcept
{
    const float m = clampFactor (modRelease);
    x = finiteOrZero (x);

    // The release heads for 0 whatever the sustain level is, so the release factor alone decides
    // whether the shared recursion fits.
    if (m == 1.0f)
    {
        releaseTime = x;
        releaseCoef = owner->releaseCoef;
        releaseBase = owner->releaseBase;
        return;
    }

    releaseTime = m * x;
    refreshReleaseTime();
}

void ahdsr_base::state_base::refreshAttackTime() noexcept
{
    const float c = owner->attackBase;

    // Attacks below 1 ms finish in one step. The negated comparison sends NaN here as well.
    if (! (attackTime >= 1.0f))
    {
        attackCoef = 0.0f;
        attackBase = 1.0f;
        return;
    }

    // The coefficient is chosen so that coef^numSamples = c. With 10 ms at 48000 Hz and c = 1.2,
    // these are 480 samples and a coefficient of about 1.00038.
    const double numSamples = owner->sampleRate * (double) attackTime / 1000.0;
    const float coef = (float) std::pow ((double) c, 1.0 / numSamples);

    // A curve factor of (almost) 1 gives a coefficient that rounds to 1 in single
    // precision, for which the curved recursion would never advance: rise linearly.
    if (std::abs (c - 1.0f) < 1.0e-3f || coef == 1.0f)
    {
        attackCoef = 1.0f;
        attackBase = flush ((float) ((double) attackLevel / numSamples));
        return;
    }

    attackCoef = flush (coef);
    // This base brings the recursion from 0 to attackLevel in numSamples steps. In the example
    // above it is about 0.0019 for a level of 1. The branch before has ruled out c = 1, which
    // would divide by zero.
    attackBase = flush ((attackCoef - 1.0f) / (c - 1.0f) * attackLevel);
}

void ahdsr_base::state_base::refreshDecayTime() noexcept
{
    // The recursion aims slightly below the sustain level, by the ratio r, so it crosses that
    // level in finite time instead of only approaching it. The coefficient has to be computed
    // first, as the base uses it.
    const float r = owner->decayReleaseRatio;
    decayCoef = calcCoefficient (owner->sampleRate, decayTime, r);
    decayBase = flush ((getSustainLevel() - r) * (1.0f - decayCoef));
}

void ahdsr_base::state_base::refreshReleaseTime() noexcept
{
    const float r = owner->decayReleaseRatio;
    releaseCoef = calcCoefficient (owner->sampleRate, releaseTime, r);
    // Same scheme as the decay with a target of -r, so the value passes through 0.
    releaseBase = flush (-r * (1.0f - releaseCoef));
}

bool ahdsr_base::state_base::settlesBelow (float level) const noexcept
{
    if (attackBase <= 0.0f)
        return true;

    // For a coefficient below 1 the recursion settles at attackBase / (1 - attackCoef);
    // multiplying out avoids the division. With c = 0.01 and an attack level of 0.5 it settles
    // near 0.505, below a sustain level of 0.8. Coefficients of 1 and above keep rising.
    return attackCoef < 1.0f && attackBase < level * (1.0f - attackCoef);
}

float ahdsr_base::state_base::getSustainLevel() const noexcept
{
    return modSustain * owner->sustain;
}

void ahdsr_base::state_base::setGate (bool open) noexcept
{
    // The current value is kept, so a gate opened during a sounding stage attacks from there
    // instead of from 0. Closing the gate on an idle voice does nothing.
    if (open)
        stage = stage == IDLE ? ATTACK : RETRIGGER;
    else if (stage != IDLE)
        stage = RELEASE;
}

float ahdsr_base::state_base::attackStep (float value, float sus) noexcept
{
    value = attackCoef * value + attackBase;

    // Hold and decay are only used if the attack peak lies above the sustain level; otherwise the
    // attack runs on up to the sustain level.
    if (attackLevel > sus)
    {
        if (value >= attackLevel)
        {
            value = attackLevel;
            holdCounter = 0;
            stage = HOLD;
        }
    }
    else if (value >= sus)
    {
        value = sus;
        stage = SUSTAIN;
    }
    else if (value >= attackLevel && settlesBelow (sus))
    {
        // A curve that settles below the sustain level would keep the voice in its attack
        // for ever: the decay stage takes it up to the sustain level.
        stage = DECAY;
    }

    return value;
}

float ahdsr_base::state_base::tick() noexcept
{
    // Taken from the stage at entry, so the sample on which a voice ends still counts as active,
    // and the next one does not.
    active = stage != IDLE;
    const float sus = getSustainLevel();
    float value = currentValue;

    if (stage == RETRIGGER)
    {
        stage = ATTACK;
        active = true;
    }

    if (stage == ATTACK)
    {
        // An instant attack falls through to the hold stage within the same sample.
        if (owner->attack == 0.0f)
        {
            value = attackLevel;
            holdCounter = 0;
            stage = HOLD;
        }
        else
        {
            value = attackStep (value, sus);
        }

        // An attack that reached its level by recursion outputs that sample here; only the instant
        // attack goes on.
        if (stage != HOLD || owner->attack != 0.0f)
        {
            currentValue = flush (value);
            return currentValue;
        }
    }

    if (stage == HOLD)
    {
        // Counting before the test lets a hold of 0 samples start the decay at once. With 480,
        // this stage returns 479 samples, and the 480th runs the first decay step.
        ++holdCounter;

        if ((float) holdCounter < owner->holdSamples)
        {
            currentValue = flush (attackLevel);
            return currentValue;
        }

        stage = DECAY;
    }

    switch (stage)
    {
        case DECAY:
        {
            if (owner->decay == 0.0f)
                value = sus;
            else
                value = decayCoef * value + decayBase;

            // The distance is absolute because this stage can also rise, when attackStep hands it
            // a curve that settles below the sustain level.
            if (owner->decay == 0.0f || std::abs (value - sus) < 0.001f)
            {
                levelAtDecayEnd = value;

                // With a sustain level of 0 the voice ends without waiting for the gate to close.
                if (sus == 0.0f)
                {
                    // The voice ends here: leave no residue of the recursion's overshoot.
                    stage = IDLE;
                    value = 0.0f;
                }
                else
                {
                    stage = SUSTAIN;
                }
            }

            break;
        }

        case SUSTAIN:
            // Follows changes of the sustain level at once, without a glide.
            value = sus;
            break;

        case RELEASE:
            if (owner->release == 0.0f)
            {
                value = 0.0f;
                stage = IDLE;
                break;
            }

            value = releaseCoef * value + releaseBase;

            // Below 0.001, or -60 dB, the tail is cut to 0 and the voice becomes idle.
            if (std::abs (value) < 0.001f)
            {
                value = 0.0f;
                stage = IDLE;
            }

            break;

        default:
            break;
    }

    currentValue = flush (value);
    return currentValue;
}

void ahdsr_base::state_base::tickBlock (float* out, int numSamples) noexcept
{
    // Gives the same samples as repeated calls of tick, with tight loops for the long stretches
    // within one stage.
    int i = 0;

    // Each fast loop stops before the sample that ends its stage: tick computes that sample
    // again from the same state and makes the change.
    const auto runRecursion = [&] (float coef, float base, auto endsHere)
    {
        float value = currentValue;
        active = true;

        while (i < numSamples)
        {
            const float next = coef * value + base;

            // The value from before this sample is kept, so tick can start from it.
            if (endsHere (next))
                break;

            value = flush (next);
            out[i++] = value;
        }

        currentValue = value;
    };

    while (i < numSamples)
    {
        const int start = i;

        switch (stage)
        {
            case ATTACK:
                // An attack that ends at or above its own peak has more ways out, so attackStep
                // handles it sample by sample through tick.
                if (owner->attack != 0.0f && attackLevel > getSustainLevel())
                    runRecursion (attackCoef, attackBase, [level = attackLevel] (float v) { return v >= level; });
                break;

            case DECAY:
                if (owner->decay != 0.0f)
                    runRecursion (decayCoef, decayBase, [sus = getSustainLevel()] (float v) { return std::abs (v - sus) < 0.001f; });
                break;

            case RELEASE:
                if (owner->release != 0.0f)
                    runRecursion (releaseCoef, releaseBase, [] (float v) { return std::abs (v) < 0.001f; });
                break;

            case SUSTAIN:
            case IDLE:
            {
                // Nothing in this loop can end these two stages, so the rest of the block is
                // constant. An idle voice repeats its last value.
                const float value = flush (stage == SUSTAIN ? getSustainLevel() : currentValue);
                active = stage != IDLE;
                std::fill (out + i, out + numSamples, value);
                currentValue = value;
                i = numSamples;
                break;
            }

            default:
                break;
        }

        // Covers hold, retrigger, zero times and the sample that ends a stage. Each round writes
        // at least one sample this way, so the outer loop ends.
        if (i == start)
            out[i++] = tick();
    }
}

float ahdsr_base::state_base::getDisplayPosition (float elapsedMs) const noexcept
{
    float duration = 0.0f;

    switch (stage)
    {
        case ATTACK:
        case RETRIGGER: duration = attackTime; break;
        case HOLD:      duration = owner->hold; break;
        case DECAY:     duration = decayTime; break;
        case RELEASE:   duration = releaseTime; break;
        case SUSTAIN:   return 3.0f;
        default:        return -1.0f;
    }

    // The whole part is the stage and the fraction the progress in it: 150 ms into a decay of 300
    // ms adds 0.5. A duration of 0 adds nothing.
    return (float) stage + (duration != 0.0f ? elapsedMs / duration : 0.0f);
}

//==============================================================================
ahdsr_base::ahdsr_base()
{
    refreshDecayRecursion();
    refreshReleaseRecursion();
    setAttackCurve (0.0f);
    setDecayCurve (0.0f);
}

ahdsr_base::~ahdsr_base() = default;

void ahdsr_base::setSampleRate (double newSampleRate) noexcept
{
    // An unusable rate leaves the previous one in force.
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    sampleRate = newSampleRate;
    // The setters are called with their own values to renew what they derive. The voices'
    // coefficients are not touched, so their refresh methods must run afterwards, as
    // ahdsr::prepare does.
    setAttack (attack);
    setHold (hold);
    setSustain (sustain);
    refreshDecayRecursion();
    refreshReleaseRecursion();
}

void ahdsr_base::setAttack (float ms) noexcept
{
    attack = juce::jlimit (0.0f, maxTimeMs, finiteOrZero (ms));
}

void ahdsr_base::setHold (float ms) noexcept
{
    hold = juce::jlimit (0.0f, maxTimeMs, finiteOrZero (ms));
    // tick counts in samples: 20 ms at 48000 Hz are 960.
    holdSamples = (float) sampleRate / 1000.0f * hold;
}

void ahdsr_base::setDecay (float ms) noexcept
{
    // Unlike attack and hold, decay and release are kept at 1 ms or more.
    decay = juce::jlimit (1.0f, maxTimeMs, finiteOrZero (ms));
    refreshDecayRecursion();
}

void ahdsr_base::setSustain (float gain) noexcept
{
    sustain = juce::jlimit (0.0f, 1.0f, flush (gain));
    // The sustain level only moves the target, so the coefficient stays valid.
    decayBase = flush ((1.0f - decayCoef) * (sustain - decayReleaseRatio));
}

void ahdsr_base::setRelease (float ms) noexcept
{
    release = juce::jlimit (1.0f, maxTimeMs, finiteOrZero (ms));
    refreshReleaseRecursion();
}

void ahdsr_base::setAttackCurve (float x) noexcept
{
    x = finiteOrZero (x);
    attackCurve = juce::jlimit (0.0f, 1.0f, x);
    // Here attackBase is the curve factor c that refreshAttackTime reads, not the addend of a
    // recursion as in the voices.
    attackBase = calcAttackCurveBase (x);
}

void ahdsr_base::setDecayCurve (float x) noexcept
{
    decayCurve = juce::jlimit (0.0f, 1.0f, finiteOrZero (x));
    // Curve 1 gives a ratio of 0.0001, unless minimumRatio is larger. Both recursions depend on
    // the ratio and are renewed.
    decayReleaseRatio = juce::jmax (minimumRatio, decayCurve * 0.0001f);
    refreshDecayRecursion();
    refreshReleaseRecursion();
}

void ahdsr_base::setDecayReleaseRatio (float r) noexcept
{
    decayReleaseRatio = juce::jmax (minimumRatio, finiteOrZero (r));
    releaseBase = flush (-decayReleaseRatio * (1.0f - releaseCoef));
    decayBase = flush ((1.0f - decayCoef) * (sustain - decayReleaseRatio));
}

void ahdsr_base::refreshDecayRecursion() noexcept
{
    decayCoef = calcCoefficient (sampleRate, decay, decayReleaseRatio);
    decayBase = flush ((sustain - decayReleaseRatio) * (1.0f - decayCoef));
}

void ahdsr_base::refreshReleaseRecursion() noexcept
{
    releaseCoef = calcCoefficient (sampleRate, release, decayReleaseRatio);
    releaseBase = flush (-decayReleaseRatio * (1.0f - releaseCoef));
}

float ahdsr_base::calcCoefficient (double rate, float timeMs, float ratio) noexcept
{
    const double samples = rate * 0.001 * (double) timeMs;

    // A coefficient of 0 makes the recursion reach its target in one step; a ratio of 0 would have
    // no finite logarithm below.
    if (! (samples > 0.0) || ! (ratio > 0.0f))
        return 0.0f;

    // The distance to the target shrinks from 1 + ratio to ratio in the given time, which is a
    // fall by a full 1. For 100 ms at 48000 Hz and a ratio of 0.0001 the coefficient is about
    // 0.99808.
    const double coef = std::exp (-std::log (((double) ratio + 1.0) / (double) ratio) / samples);
    return flush ((float) juce::jlimit (0.0, 1.0, coef));
}

float ahdsr_base::calcAttackCurveBase (float x) noexcept
{
    // Gives 100 for x = 1 and 0.01 for x = 0. Factors above 1 make the attack start slowly and
    // speed up; factors below 1 make it start steeply and flatten out.
    if (x > 0.5001f)
        return (x - 0.5f) * 2.0f * 100.0f;

    if (x < 0.4999f)
        return 1.0f / ((1.0f - 2.0f * x) * 100.0f);

    // Around the centre a fixed factor replaces the formulas, as the lower one would divide by
    // zero at 0.5.
    return 1.2f;
}

//==============================================================================
void ahdsr_base::setDisplayValue (int index, float value) noexcept
{
    // An index outside the display values is ignored here and read as 0 by getDisplayValue.
    if (juce::isPositiveAndBelow (index, numDisplayValues))
        displayValues[(size_t) index] = finiteOrZero (value);
}

float ahdsr_base::getDisplayValue (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numDisplayValues) ? displayValues[(size_t) index] : 0.0f;
}

void ahdsr_base::sendContentChange (int index) noexcept
{
    // Without an event channel the change is dropped; the display value is stored separately.
    if (auto* channel = getEventChannel())
        channel->sendContentChangeMessage (juce::sendNotificationAsync, index);
}

void ahdsr_base::sendDisplayPosition (const state_base& voice, float elapsedMs) noexcept
{
    if (auto* channel = getEventChannel())
        channel->sendDisplayIndexMessage (voice.getDisplayPosition (elapsedMs));
}

float ahdsr_base::gainToDisplayDecibels (float gain) noexcept
{
    gain = juce::jlimit (0.0f, 1.0f, finiteOrZero (gain));

    // Silence has no finite logarithm and gets the floor of -100 dB, as do gains below 0.00001. A
    // gain of 0.5 gives about -6.02 dB.
    if (gain <= 0.0f)
        return -100.0f;

    return juce::jmax (-100.0f, 20.0f * std::log10 (gain));
}

quor::SimpleRingBuffer::PropertyObject* ahdsr_base::createPropertyObject()
{
    // The envelope passes itself as the writer, which transformReadBuffer casts back to read the
    // display values.
    return new AhdsrRingBufferProperties (this);
}

} // namespace nodeflow::envelope::pimpl
