#include "modules/effects/HarmonicPeakFilterBank.h"

#include "tools/helpers/FloatSanitizers.h"

#include <cmath>

namespace quor
{

void HarmonicPeakFilterBank::Band::updateCoefficients() noexcept
{
    k = 1.0f / (A * q);
    m1 = (A * A - 1.0f) * k;
    a1 = 1.0f / ((k + g) * g + 1.0f);
    a2 = a1 * g;
    a3 = a2 * g;
}

HarmonicPeakFilterBank::HarmonicPeakFilterBank()
{
    for (auto& b : bands)
        b.updateCoefficients();
}

void HarmonicPeakFilterBank::setBandGain (int bandIndex, float gainDb) noexcept
{
    if (! juce::isPositiveAndBelow (bandIndex, maxBands))
        return;

    auto& b = bands[(size_t) bandIndex];

    if (gainDb == b.lastGainDb)
    {
        b.changed = false;
        return;
    }

    b.changed = true;
    b.lastGainDb = gainDb;
    b.A = std::pow (10.0f, gainDb / 40.0f);
    b.sqrtA = std::sqrt (b.A);
    b.updateCoefficients();
}

void HarmonicPeakFilterBank::setBaseFrequency (double f0) noexcept
{
    baseFrequency = f0;
    const bool tunable = sampleRate > 0.0 && std::isfinite (sampleRate) && f0 > 0.0 && std::isfinite (f0);

    // The ratio is limited in double before it becomes an int (a tiny f0 gives a huge one).
    const double wanted = tunable ? juce::jlimit (1.0, (double) maxBands, 0.4 * sampleRate / f0) : 1.0;
    activeBandCount = juce::jmin (juce::jlimit (1, maxBands, juce::roundToInt (wanted)), maxBandCount);

    for (int i = 0; i < activeBandCount; ++i)
    {
        auto& b = bands[(size_t) i];

        if (tunable)
        {
            const double fi = juce::jmin ((double) (i + 1) * f0, 0.49 * sampleRate);
            b.g = std::tan (3.1415927f * (float) (fi / sampleRate));
        }
        else
        {
            b.g = 0.0f;
        }

        b.q = (float) q;
        b.updateCoefficients();
    }
}

void HarmonicPeakFilterBank::process (const float* input, float* out0, float* out1, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (input != out0)
        juce::FloatVectorOperations::copy (out0, input, numSamples);

    // Non-finite input is silence before it reaches a band's state.
    FloatSanitizers::sanitizeArray (out0, numSamples);

    // The bands are in series and each keeps its own state, so running one band over the
    // whole range before the next gives the same samples as the per-sample order, with the
    // band's coefficients and states in registers.
    for (int bandIndex = 0; bandIndex < activeBandCount; ++bandIndex)
    {
        auto& b = bands[(size_t) bandIndex];
        const float a1 = b.a1, a2 = b.a2, a3 = b.a3, m1 = b.m1;
        float ic1 = b.ic1eq, ic2 = b.ic2eq;

        for (int s = 0; s < numSamples; ++s)
        {
            const float x = out0[s];
            const float diff = x - ic2;
            const float band = a1 * ic1 + a2 * diff;
            const float low = ic2 + a2 * ic1 + a3 * diff;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            out0[s] = x + m1 * band;
        }

        b.ic1eq = ic1;
        b.ic2eq = ic2;
    }

    if (out1 != nullptr)
        juce::FloatVectorOperations::copy (out1, out0, numSamples);
}

void HarmonicPeakFilterBank::processBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 1 || numSamples <= 0 || startSample < 0 || startSample + numSamples > buffer.getNumSamples())
        return;

    float* left = buffer.getWritePointer (0, startSample);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;
    process (left, left, right, numSamples);
}

void HarmonicPeakFilterBank::setNumBands (int n) noexcept
{
    maxBandCount = juce::jlimit (1, maxBands, n);
    activeBandCount = maxBandCount;
    clearStates();
}

void HarmonicPeakFilterBank::clearStates() noexcept
{
    for (auto& b : bands)
        b.ic1eq = b.ic2eq = 0.0f;
}

} // namespace quor
