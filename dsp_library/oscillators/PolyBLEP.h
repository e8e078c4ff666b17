#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace mf
{

/** A small oscillator of fifteen waveforms whose steps (value jumps) and kinks (slope
    jumps) are smoothed with polynomial corrections (PolyBLEP and PolyBLAMP), so saw,
    square and pulse shapes alias much less than their naive forms.

    Waveforms: 0 sine, 1 cosine, 2 triangle, 3 square, 4 pulse (width pw), 5 rising saw,
    6 falling saw, 7 triangle with movable peak (pw), 8 two summed squares (pw), 9 half-wave
    rectified sine, 10 full-wave rectified sine, 11 triangular pulse (pw), 12 trapezoid,
    13 trapezoid with variable flat (pw), 14 white noise in [-1, 1) (ignores the
    amplitude); any other number gives 0. Once the base frequency reaches a quarter of the
    sample rate every waveform is a plain sine: the corrections no longer fit in a cycle.

    The phase t lies in [0, 1) and moves by the effective increment dt per sample: the base
    increment (frequency / sample rate) times a modulation factor (setIncrementFactor). All
    waveform arithmetic runs in double precision; the value becomes a float before the
    amplitude is applied.

    Thread contract: none; one owner (a voice on the audio thread) sets and reads it
    between samples. Nothing allocates after construction.
*/
class PolyBLEP
{
public:
    enum Waveform
    {
        Sine = 0,
        Cosine,
        Triangle,
        Square,
        Rectangle,
        Sawtooth,
        Ramp,
        ModifiedTriangle,
        ModifiedSquare,
        HalfWaveRectifiedSine,
        FullWaveRectifiedSine,
        TriangularPulse,
        TrapezoidFixed,
        TrapezoidVariable,
        WhiteNoise,
        numWaveforms
    };

    PolyBLEP (double sampleRate, double frequencyHz);
    virtual ~PolyBLEP() = default;

    void setWaveform (int newWaveform) noexcept { waveform = newWaveform; }
    int getWaveform() const noexcept { return waveform; }

    /** Base and effective increment = hz / sample rate. */
    void setFrequency (double hz) noexcept;

    /** Base and effective increment in cycles per sample. */
    void setIncrement (double cyclesPerSample) noexcept { baseIncrement = dt = cyclesPerSample; }

    /** Effective increment = factor x base increment (the pitch modulation of a sample). */
    void setIncrementFactor (double factor) noexcept { dt = factor * baseIncrement; }

    /** Keeps the frequency in Hz: both increments are rescaled to the new rate. */
    void setSampleRate (double newRate) noexcept;

    double getFrequency() const noexcept { return baseIncrement * sampleRate; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getIncrement() const noexcept { return baseIncrement; }
    double getEffectiveIncrement() const noexcept { return dt; }

    void setPulseWidth (double pw) noexcept { pulseWidth = pw; }
    double getPulseWidth() const noexcept { return pulseWidth; }

    void setAmplitude (float a) noexcept { amplitude = a; }
    float getAmplitude() const noexcept { return amplitude; }

    /** Phase = the fractional part of the value; a negative x becomes 1 + x - trunc (x)
        (-0.25 gives 0.75). A whole negative number gives 0, a value that is not finite
        leaves the phase as it is, so the phase stays in [0, 1). */
    void sync (double phase) noexcept;

    /** sync (x / (sample rate x base increment)): a position in samples of the cycle. */
    void syncScaled (double x) noexcept { sync (x / (sampleRate * baseIncrement)); }

    double getPhase() const noexcept { return t; }

    /** The current sample; the phase does not move. */
    float get() noexcept;

    /** Moves the phase by dt; true on the sample where it wrapped past 1. */
    bool advance() noexcept
    {
        const double old = t;
        t = frac (t + dt);
        return t < old;
    }

    float getAndAdvance() noexcept
    {
        const float v = get();
        t = frac (t + dt);
        return v;
    }

    /** The fractional part x - trunc (x) (negative for negative x). */
    static double frac (double x) noexcept { return x - std::trunc (x); }

private:
    double blep (double x) const noexcept;
    double blamp (double x) const noexcept;
    static double tri (double x) noexcept;
    double shape() noexcept;

    int waveform = Sine;
    double sampleRate;
    double baseIncrement;
    double dt;
    float amplitude = 1.0f;
    double pulseWidth = 0.5;
    double t = 0.0;
    juce::Random random;
};

//==============================================================================
// The per-sample part is inline: voices call it for every sample.

inline double PolyBLEP::blep (double x) const noexcept
{
    if (x < dt)
    {
        const double y = x / dt - 1.0;
        return -y * y;
    }

    if (x > 1.0 - dt)
    {
        const double y = (x - 1.0) / dt + 1.0;
        return y * y;
    }

    return 0.0;
}

inline double PolyBLEP::blamp (double x) const noexcept
{
    if (x < dt)
    {
        const double y = x / dt - 1.0;
        return -y * y * y / 3.0;
    }

    if (x > 1.0 - dt)
    {
        const double y = (x - 1.0) / dt + 1.0;
        return y * y * y / 3.0;
    }

    return 0.0;
}

inline double PolyBLEP::tri (double x) noexcept
{
    const double y = 4.0 * x;

    if (y >= 3.0)
        return y - 4.0;

    if (y > 1.0)
        return 2.0 - y;

    return y;
}

inline float PolyBLEP::get() noexcept
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    if (baseIncrement >= 0.25)
        return (float) std::sin (twoPi * t) * amplitude;

    switch (waveform)
    {
        case WhiteNoise:
            return 2.0f * random.nextFloat() - 1.0f;

        case ModifiedSquare:
            return (float) (shape() * ((double) amplitude * 0.5));

        default:
            if (! juce::isPositiveAndBelow (waveform, (int) numWaveforms))
                return 0.0f;

            return (float) shape() * amplitude;
    }
}

inline double PolyBLEP::shape() noexcept
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    switch (waveform)
    {
        case Sine:
            return std::sin (twoPi * t);

        case Cosine:
            return std::cos (twoPi * t);

        case Triangle:
            return tri (t) + 4.0 * dt * (blamp (frac (t + 0.25)) - blamp (frac (t + 0.75)));

        case Square:
            return (t < 0.5 ? 1.0 : -1.0) + blep (t) - blep (frac (t + 0.5));

        case Rectangle:
        {
            const double pw = pulseWidth;
            return (t < pw ? 2.0 - 2.0 * pw : -2.0 * pw) + blep (t) - blep (frac (t + 1.0 - pw));
        }

        case Sawtooth:
        {
            const double s = frac (t + 0.5);
            return 2.0 * s - 1.0 - blep (s);
        }

        case Ramp:
        {
            const double s = frac (t);
            return 1.0 - 2.0 * s + blep (s);
        }

        case ModifiedTriangle:
        {
            const double p = juce::jlimit (0.0001, 0.9999, pulseWidth);
            const double x = 2.0 * t;
            double naive;

            if (x >= 2.0 - p)
                naive = (x - 2.0) / p;
            else if (x >= p)
                naive = 1.0 - (x - p) / (1.0 - p);
            else
                naive = x / p;

            return naive + (blamp (frac (t + p / 2.0)) - blamp (frac (t + 1.0 - p / 2.0))) * dt / (p - p * p);
        }

        case ModifiedSquare:
        {
            const double pw = pulseWidth;
            const double d = (pw - 0.5) * 0.25;
            const double a1 = frac (t + 0.875 + d);
            const double a2 = frac (t + 0.375 + d);
            const double k = (1.0 - pw) * 0.5;
            const double b1 = frac (k + a1);
            const double b2 = frac (k + a2);

            return blep (a1) - blep (a2) + (a1 < 0.5 ? 1.0 : -1.0) + (b1 < 0.5 ? 1.0 : -1.0) + blep (b1) - blep (b2);
        }

        case HalfWaveRectifiedSine:
            return (t < 0.5 ? 2.0 * std::sin (twoPi * t) - 2.0 / pi : -2.0 / pi)
                   + twoPi * dt * (blamp (t) + blamp (frac (t + 0.5)));

        case FullWaveRectifiedSine:
        {
            const double s = frac (t + 0.25);
            return 2.0 * std::sin (pi * s) - 4.0 / pi + twoPi * dt * blamp (s);
        }

        case TriangularPulse:
        {
            const double p = pulseWidth;
            const double s = frac (t + 0.75 + p / 2.0);
            double value;

            if (s >= p)
                value = -p;
            else
                value = (4.0 * s >= 2.0 * p ? 4.0 - 4.0 * s / p : 4.0 * s / p) - p;

            if (p > 0.0)
                value += (2.0 * dt / p) * (blamp (s) - 2.0 * blamp (frac (s + 1.0 - p / 2.0)) + blamp (frac (s + 1.0 - p)));

            return value;
        }

        case TrapezoidFixed:
        {
            const double a = frac (t + 0.125);
            const double b = frac (t + 0.375);
            return juce::jlimit (-1.0, 1.0, 2.0 * tri (t))
                   + 4.0 * dt * (blamp (a) - blamp (frac (a + 0.5)) + blamp (b) - blamp (frac (b + 0.5)));
        }

        case TrapezoidVariable:
        {
            const double p = juce::jmin (0.9999, pulseWidth);
            const double k = 1.0 / (1.0 - p);
            const double a = frac (t + 0.25 - p / 4.0);
            const double b = frac (t + 0.25 + p / 4.0);
            return juce::jlimit (-1.0, 1.0, k * tri (t))
                   + 2.0 * k * dt * (blamp (a) - blamp (frac (a + 0.5)) + blamp (b) - blamp (frac (b + 0.5)));
        }

        default:
            return 0.0;
    }
}

} // namespace mf
