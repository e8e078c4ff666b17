/*
 * Derives the two coefficients from times and sample rate, and runs the follower one sample at a
 * time. Every setter that accepts a rate or changes a time ends in update, so process only has to
 * choose a coefficient.
 */
#include "dsp_library/filters/AttackReleaseCoefficients.h"

#include <cmath>

namespace nodeflow
{

namespace
{
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

AttackReleaseCoefficients::AttackReleaseCoefficients (float attackMs, float releaseMs) noexcept
    : attack (finiteOr (attackMs, 0.0f)), release (finiteOr (releaseMs, 0.0f))
{
}

void AttackReleaseCoefficients::setAttack (float attackMs) noexcept
{
    attack = finiteOr (attackMs, attack);
    update();
}

void AttackReleaseCoefficients::setRelease (float releaseMs) noexcept
{
    release = finiteOr (releaseMs, release);
    update();
}

void AttackReleaseCoefficients::setSampleRate (double newSampleRate) noexcept
{
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    update();
}

double AttackReleaseCoefficients::coefficientFor (float ms) const noexcept
{
    const double samples = (double) ms * sampleRate * 0.001;
    // 10 ms at 44100 Hz is 441 samples, giving about 0.9896. The 0 for other times avoids a
    // division by zero and makes process land on the input at once.
    return samples > 0.0 ? std::exp (std::log (0.01) / samples) : 0.0;
}

void AttackReleaseCoefficients::update() noexcept
{
    if (sampleRate == -1.0)
        return;

    attackCoefficient = coefficientFor (attack);
    releaseCoefficient = coefficientFor (release);
}

float AttackReleaseCoefficients::process (float input) noexcept
{
    const double x = std::isfinite (input) ? (double) input : 0.0;

    // Unprepared there are no coefficients: the input passes rather than oscillating
    // around it with the placeholder -1.
    if (sampleRate == -1.0)
    {
        // Storing the input lets following continue from the last level once a rate is set,
        // instead of from 0.
        state = x;
        return (float) x;
    }

    const double c = x > state ? attackCoefficient : releaseCoefficient;
    state = x + (state - x) * c;
    return (float) state;
}

} // namespace nodeflow
