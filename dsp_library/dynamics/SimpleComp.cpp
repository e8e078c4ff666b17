/*
 * Setters for the compressor's stored values: a time or rate change also recomputes both smoothing
 * coefficients, which the inline process picks between per sample.
 */
#include "dsp_library/dynamics/SimpleComp.h"

#include <algorithm>

namespace chunkware_simple
{

void SimpleComp::update() noexcept
{
    attackCoefficient = timeConstantCoefficient (attackMs, sampleRate);
    releaseCoefficient = timeConstantCoefficient (releaseMs, sampleRate);
}

void SimpleComp::setSampleRate (double newSampleRate) noexcept
{
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    update();
}

void SimpleComp::setAttack (double ms) noexcept
{
    attackMs = limitTime (ms, SimpleGate::minTime, attackMs);
    update();
}

void SimpleComp::setRelease (double ms) noexcept
{
    releaseMs = limitTime (ms, SimpleGate::minTime, releaseMs);
    update();
}

void SimpleComp::setThresh (double dB) noexcept
{
    if (std::isfinite (dB))
        threshDb = dB;
}

void SimpleComp::setRatio (double slope) noexcept
{
    // A 4 : 1 compressor passes 0.25: once settled 8 dB over the threshold, the gain is 8 * (0.25
    // - 1) = -6 dB.
    ratio = std::isfinite (slope) && slope > 0.0 ? slope : 1.0;
}


} // namespace chunkware_simple
