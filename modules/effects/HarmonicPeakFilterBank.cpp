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

    // Expanded from diff = x - ic2, band = a1 ic1 + a2 diff, low = ic2 + a2 ic1 + a3 diff,
    // ic1' = 2 band - ic1, ic2' = 2 low - ic2, y = x + m1 band.
    s11 = 2.0f * a1 - 1.0f;
    s12 = -2.0f * a2;
    u1 = 2.0f * a2;
    s21 = 2.0f * a2;
    s22 = 1.0f - 2.0f * a3;
    u2 = 2.0f * a3;
    o1 = m1 * a1;
    o2 = -m1 * a2;
    o0 = 1.0f + m1 * a2;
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
    // band's coefficients and states in registers. The state-space step keeps the chain
    // from one sample's states to the next at two multiply-adds.
    for (int bandIndex = 0; bandIndex < activeBandCount; ++bandIndex)
    {
        auto& b = bands[(size_t) bandIndex];
        const float s11 = b.s11, s12 = b.s12, s21 = b.s21, s22 = b.s22, u1 = b.u1, u2 = b.u2;
        const float o1 = b.o1, o2 = b.o2, o0 = b.o0;
        float ic1 = b.ic1eq, ic2 = b.ic2eq;

        for (int s = 0; s < numSamples; ++s)
        {
            const float x = out0[s];
            const float next1 = s11 * ic1 + (s12 * ic2 + u1 * x);
            const float next2 = s22 * ic2 + (s21 * ic1 + u2 * x);
            out0[s] = o1 * ic1 + (o2 * ic2 + o0 * x);
            ic1 = next1;
            ic2 = next2;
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
