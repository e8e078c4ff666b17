#include "nodeflow/nodes/envelope/SimpleAr.h"

#include <cmath>

namespace nodeflow::envelope::pimpl
{

namespace
{
const juce::Identifier simpleArBufferLengthId ("BufferLength");
const juce::Identifier simpleArNumChannelsId ("NumChannels");

/** A time that is finite and not negative (0 for anything else). */
float cleanTime (float ms) noexcept
{
    return std::isfinite (ms) ? juce::jmax (0.0f, ms) : 0.0f;
}

/** exp(ln 0.01 / samples): 99 % of a step in the time; 0 for no time at all. */
double onePoleCoefficient (float ms, double sampleRate) noexcept
{
    const double samples = (double) ms * sampleRate * 0.001;
    return samples > 0.0 ? std::exp (std::log (0.01) / samples) : 0.0;
}
} // namespace

//==============================================================================
void simple_ar_base::State::recalculate() noexcept
{
    if (sampleRate == -1.0)
        return;

    attackCoef = attack != 0.0f ? onePoleCoefficient (attack, sampleRate) : 0.0;
    releaseCoef = onePoleCoefficient (release, sampleRate);

    const double attackSamples = (double) attack * 0.001 * sampleRate;
    const double releaseSamples = (double) release * 0.001 * sampleRate;
    attackDelta = attackSamples > 0.0 ? 1.0 / attackSamples : 1.0;
    releaseDelta = releaseSamples > 0.0 ? 0.9 / releaseSamples : 1.0;
}

void simple_ar_base::State::setAttack (float ms) noexcept
{
    attack = cleanTime (ms);
    recalculate();
}

void simple_ar_base::State::setRelease (float ms) noexcept
{
    release = cleanTime (ms);
    recalculate();
}

void simple_ar_base::State::setGate (bool open) noexcept
{
    const float newTarget = open ? 1.0f : 0.0f;

    if ((target == 1.0f) == open)
        return;

    target = newTarget;
    smoothing = true;
}

float simple_ar_base::State::tick() noexcept
{
    if (! smoothing)
        return target;

    if (target == 1.0f)
        linearValue = juce::jmin (linearValue + attackDelta, 1.0);
    else
        linearValue = juce::jmax (linearValue - releaseDelta, 0.0);

    const double c = target > expValue ? attackCoef : releaseCoef;
    expValue = target + (expValue - target) * c;

    const auto l = (float) linearValue;
    const float k = attackCurve;
    float y;

    if (k == 0.5f)
        y = l;
    else if (k < 0.5f)
        y = (1.0f - 2.0f * k) * (float) expValue + 2.0f * k * l;
    else
    {
        const float f = (k - 0.5f) * 2.0f;
        y = std::pow (l, 3.1415927f) * f + (1.0f - f) * l;
    }

    y = quor::FloatSanitizers::sanitizeFloat (y);
    value = y;
    smoothing = std::abs (target - y) > 0.0001f;
    active = smoothing || target == 1.0f;
    return y;
}

void simple_ar_base::State::clear() noexcept
{
    active = smoothing = false;
    expValue = linearValue = 0.0;
    target = value = 0.0f;
}

//==============================================================================
simple_ar_base::PropertyObject::PropertyObject (quor::SimpleRingBuffer::WriterBase* w)
    : quor::SimpleRingBuffer::PropertyObject (w)
{
    storeProperty (simpleArBufferLengthId, bufferLength);
    storeProperty (simpleArNumChannelsId, 1);
}

bool simple_ar_base::PropertyObject::checkIntProperty (const juce::Identifier& id, int& value)
{
    return data::forceFixedShape (id, value, bufferLength, 1);
}

void simple_ar_base::PropertyObject::transformReadBuffer (juce::AudioBuffer<float>& b)
{
    auto* envelope = dynamic_cast<simple_ar_base*> (writer.get());

    if (envelope == nullptr || b.getNumChannels() < 1)
        return;

    b.setNotClear();
    renderCurve ((float) envelope->getDisplayValue (displayAttack), (float) envelope->getDisplayValue (displayRelease),
                 (float) envelope->getDisplayValue (displayCurve), b.getWritePointer (0), b.getNumSamples());
}

void simple_ar_base::PropertyObject::renderCurve (float attackMs, float releaseMs, float curve, float* target, int numSamples)
{
    State s;
    s.attack = cleanTime (attackMs);
    s.release = cleanTime (releaseMs);
    s.attackCurve = juce::jlimit (0.0f, 1.0f, std::isfinite (curve) ? curve : 0.0f);
    s.sampleRate = 512.0 / (((double) s.attack + (double) s.release) * 0.001 + 0.1);
    s.recalculate();
    s.target = 1.0f;
    s.smoothing = true;

    int i = 0;

    while (i < numSamples && s.smoothing)
        target[i++] = s.tick();

    if (i < numSamples)
    {
        target[i++] = s.tick();
        s.target = 0.0f;
        s.smoothing = true;
    }

    while (i < numSamples)
        target[i++] = s.tick();
}

//==============================================================================
void simple_ar_base::setDisplayValue (int index, double value, int parameterIndex) noexcept
{
    auto* channel = getEventChannel();

    if (index == displayGate)
    {
        if (channel != nullptr)
            channel->sendDisplayIndexMessage ((float) value);

        return;
    }

    if (channel != nullptr)
        channel->sendContentChangeMessage (juce::sendNotificationAsync, parameterIndex);

    if (juce::isPositiveAndBelow (index, (int) displayValues.size()))
        displayValues[(size_t) index] = std::isfinite (value) ? value : 0.0;
}

double simple_ar_base::getDisplayValue (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) displayValues.size()) ? displayValues[(size_t) index] : 0.0;
}

} // namespace nodeflow::envelope::pimpl
