/*
 * Turns the gate's settings into the coefficients and linear threshold its inline process reads
 * per sample, and holds conversion helpers that the compressor and limiter also call.
 */
#include "dsp_library/dynamics/SimpleGate.h"

#include <algorithm>

namespace chunkware_simple
{

double timeConstantCoefficient (double ms, double sampleRate) noexcept
{
    // For 10 ms at 44100 Hz this is exp(-1 / 441), about 0.9977: the distance to the target falls
    // to 1/e in 441 samples.
    return std::exp (-1000.0 / (ms * sampleRate));
}

double thresholdToLinear (double dB) noexcept
{
    return dB <= -100.0 ? 0.0 : std::pow (10.0, dB / 20.0);
}

double limitTime (double ms, double minimum, double fallback) noexcept
{
    return std::isfinite (ms) ? std::max (ms, minimum) : fallback;
}

void SimpleGate::update() noexcept
{
    attackCoefficient = timeConstantCoefficient (attackMs, sampleRate);
    releaseCoefficient = timeConstantCoefficient (releaseMs, sampleRate);
}

void SimpleGate::setSampleRate (double newSampleRate) noexcept
{
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    update();
}

void SimpleGate::setAttack (double ms) noexcept
{
    attackMs = limitTime (ms, minTime, attackMs);
    update();
}

void SimpleGate::setRelease (double ms) noexcept
{
    releaseMs = limitTime (ms, minTime, releaseMs);
    update();
}

void SimpleGate::setThresh (double dB) noexcept
{
    if (! std::isfinite (dB))
        return;

    // Both forms change together, so getThresh matches the level process compares with.
    threshDb = dB;
    threshold = thresholdToLinear (dB);
}


} // namespace chunkware_simple
