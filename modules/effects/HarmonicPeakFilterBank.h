#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace quor
{

/** Up to 16 resonant bell filters in series, tuned to a fundamental and its harmonics:
    band i (from 0) filters at (i + 1) f0. Each band is a trapezoidal state-variable
    filter whose bell output x + m1 band equals the bilinear peaking section
    (s^2 + s A / Q + 1) / (s^2 + s / (A Q) + 1) with A = 10^(dB / 40), prewarped at the
    band's frequency.

    The output is the filtered channel 0, written to channel 0 and channel 1; channel 1's
    own input is not used.

    Guards (the plain formulas divide by a zero fundamental and take the tangent of
    infinity before a sample rate is known): tuning without a positive finite sample rate
    or fundamental leaves every band with g = 0, which passes the signal unchanged; band
    frequencies are limited to 0.49 of the sample rate, where the tangent is still finite
    and positive.

    Thread contract: none of its own. Its owner tunes it, sets gains and runs it on one
    thread at a time (the audio thread, or a control thread while the audio is stopped).
*/
class HarmonicPeakFilterBank
{
public:
    static constexpr int maxBands = 16;

    HarmonicPeakFilterBank();

    /** Sets one band's gain in decibels. An unchanged gain only clears the band's changed
        flag; any other recomputes the band's coefficients with its current tuning. */
    void setBandGain (int bandIndex, float gainDb) noexcept;

    /** Tunes the active bands to f0 and its harmonics: round (0.4 fs / f0) bands, within 1
        and the maximum band count. Zero the states first at a voice start. */
    void setBaseFrequency (double f0) noexcept;

    /** The bands in series over channel 0 of [startSample, startSample + numSamples),
        the result on channel 0 and (when there) channel 1. */
    void processBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** Raw form: the bands over `input`, written to `out0` and (when not null) `out1`;
        input may be out0. */
    void process (const float* input, float* out0, float* out1, int numSamples) noexcept;

    /** The maximum and active band count become n clamped to 1 ... 16; the states clear. */
    void setNumBands (int n) noexcept;

    /** Zeroes the integrator states of all bands, so a band that a retuning switches on
        again starts clean too. */
    void clearStates() noexcept;

    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    void setQ (double newQ) noexcept { q = newQ; }

    int getMaxBands() const noexcept { return maxBandCount; }
    int getNumActiveBands() const noexcept { return activeBandCount; }
    double getQ() const noexcept { return q; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getBaseFrequency() const noexcept { return baseFrequency; }

    struct Band
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, m1 = 0.0f;
        float A = 1.0f, sqrtA = 1.0f;
        float ic1eq = 0.0f, ic2eq = 0.0f;
        float g = 0.0f, k = 1.0f, q = 1.0f;
        float lastGainDb = 0.0f;
        bool changed = false;

        // The same recursion as a state-space step, whose state updates depend on each
        // other through one multiply-add less (see process):
        // ic1' = s11 ic1 + s12 ic2 + u1 x, ic2' = s21 ic1 + s22 ic2 + u2 x,
        // y = o1 ic1 + o2 ic2 + o0 x.
        float s11 = 1.0f, s12 = 0.0f, s21 = 0.0f, s22 = 1.0f, u1 = 0.0f, u2 = 0.0f;
        float o1 = 0.0f, o2 = 0.0f, o0 = 1.0f;

        /** k, m1, a1, a2, a3 from A, the band's Q and g, and the state-space form. */
        void updateCoefficients() noexcept;
    };

    const Band& getBand (int index) const noexcept { return bands[(size_t) index]; }

private:
    int maxBandCount = maxBands;
    int activeBandCount = maxBands;
    double q = 1.0;
    double sampleRate = 0.0;
    double baseFrequency = 0.0;
    std::array<Band, maxBands> bands;
};

} // namespace quor
