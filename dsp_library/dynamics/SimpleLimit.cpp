/*
 * Prepares the limiter's coefficients, hold length, threshold and delay rings for the inline
 * process.
 */
#include "dsp_library/dynamics/SimpleLimit.h"

#include <algorithm>

namespace chunkware_simple
{

namespace
{
double limiterCoefficient (double ms, double sampleRate) noexcept
{
    // The share of a step left after ms is 0.01: 1 ms at 44100 Hz is 44.1 samples, giving about
    // 0.901 per sample.
    return std::pow (0.01, 1000.0 / (ms * sampleRate));
}
} // namespace

SimpleLimit::SimpleLimit() noexcept
{
    // Only setAttack derives the hold length, which starts at 0; the defaults give floor(44.1) =
    // 44.
    setAttack (attackMs);
    update();
    reset();
}

void SimpleLimit::update() noexcept
{
    attackCoefficient = limiterCoefficient (attackMs, sampleRate);
    releaseCoefficient = limiterCoefficient (releaseMs, sampleRate);
}

void SimpleLimit::setSampleRate (double newSampleRate) noexcept
{
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    update();
}

void SimpleLimit::setAttack (double ms) noexcept
{
    attackMs = limitTime (ms, minAttack, attackMs);
    // Limiting as a double comes before the cast, so a huge time cannot overflow the int.
    holdLength = (int) std::min ((double) ringMask, std::floor (sampleRate * attackMs / 1000.0));
    update();
}

void SimpleLimit::setRelease (double ms) noexcept
{
    releaseMs = limitTime (ms, SimpleGate::minTime, releaseMs);
    update();
}

void SimpleLimit::setThresh (double dB) noexcept
{
    if (! std::isfinite (dB))
        return;

    threshDb = dB;
    threshold = thresholdToLinear (dB);
}

void SimpleLimit::reset() noexcept
{
    // Starting at a non-zero threshold makes the gain 1 for input that stays below it.
    env = peak = threshold;
    timer = 0;
    writeIndex = 0;
    ringLeft.fill (0.0);
    ringRight.fill (0.0);
}


} // namespace chunkware_simple
