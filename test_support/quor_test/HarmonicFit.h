#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace quor::test
{

/** What a harmonic fit found: the fundamental and the level of everything that is not its
    harmonics (noise and distortion) against the harmonics' level, in dB. */
struct HarmonicFitResult
{
    double frequency = 0.0;
    double noiseAndDistortionDb = 0.0;

    /** The distance from another frequency, in cents. */
    double centsFrom (double reference) const { return 1200.0 * std::log2 (frequency / reference); }
};

/** Fits numHarmonics harmonics of a fundamental near guess (within +-searchCents) to
    x[0 ... n) by Hann-weighted least squares, each harmonic by its own cosine and sine (a
    window makes them all but orthogonal), and finds the fundamental that leaves the least
    residual: a grid over the range, then a golden-section search around its best point.
    A sine is the fit with one harmonic: the result is its THD+N and its pitch. */
inline HarmonicFitResult fitHarmonics (const float* x, size_t n, double sampleRate, double guess, int numHarmonics = 1,
                                       double searchCents = 20.0)
{
    std::vector<double> window (n);
    constexpr double twoPi = 6.283185307179586;

    for (size_t i = 0; i < n; ++i)
        window[i] = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) n);

    std::vector<double> cosines (n), sines (n), residual (n);

    // The residual and the model's energy (both weighted) of the fit at f.
    const auto fit = [&] (double f, double& modelEnergy) {
        residual.assign (x, x + n);
        modelEnergy = 0.0;

        for (int h = 1; h <= numHarmonics; ++h)
        {
            const auto w = twoPi * f * h / sampleRate;

            if (w >= twoPi / 2)
                break;

            // The harmonic's cosine and sine by a rotation (exact to double precision over
            // the analysed length), and its weighted least-squares amplitudes.
            const auto cw = std::cos (w), sw = std::sin (w);
            double c = 1.0, s = 0.0, cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0;

            for (size_t i = 0; i < n; ++i)
            {
                cosines[i] = c;
                sines[i] = s;
                const auto g = window[i];
                cc += g * c * c;
                ss += g * s * s;
                cs += g * c * s;
                xc += g * x[i] * c;
                xs += g * x[i] * s;
                const auto next = c * cw - s * sw;
                s = s * cw + c * sw;
                c = next;
            }

            const auto det = cc * ss - cs * cs;

            if (! (std::abs (det) > 0.0))
                continue;

            const auto a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;

            for (size_t i = 0; i < n; ++i)
            {
                const auto m = a * cosines[i] + b * sines[i];
                residual[i] -= m;
                modelEnergy += window[i] * m * m;
            }
        }

        double r = 0.0;

        for (size_t i = 0; i < n; ++i)
            r += window[i] * residual[i] * residual[i];

        return r;
    };

    const auto at = [&] (double cents) {
        double model = 0.0;
        return fit (guess * std::pow (2.0, cents / 1200.0), model);
    };

    constexpr int gridPoints = 41;
    const auto step = 2.0 * searchCents / (gridPoints - 1);
    double best = -searchCents, bestResidual = at (best);

    for (int i = 1; i < gridPoints; ++i)
        if (const auto c = -searchCents + i * step, r = at (c); r < bestResidual)
        {
            best = c;
            bestResidual = r;
        }

    double lo = best - step, hi = best + step;
    const double golden = 0.6180339887498949;
    auto a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
    auto ra = at (a), rb = at (b);

    for (int i = 0; i < 40; ++i)
    {
        if (ra < rb)
        {
            hi = b;
            b = a;
            rb = ra;
            a = hi - golden * (hi - lo);
            ra = at (a);
        }
        else
        {
            lo = a;
            a = b;
            ra = rb;
            b = lo + golden * (hi - lo);
            rb = at (b);
        }
    }

    HarmonicFitResult result;
    result.frequency = guess * std::pow (2.0, 0.5 * (lo + hi) / 1200.0);
    double model = 0.0;
    const auto left = fit (result.frequency, model);
    result.noiseAndDistortionDb = 10.0 * std::log10 ((left + 1.0e-30) / (model + 1.0e-30));
    return result;
}

/** A tone of numHarmonics harmonics of f0 at the rate: a sine of amplitude 0.5 for one
    harmonic; for more, a speech-like tone (amplitudes falling as 0.3 / h, with formants
    near 500, 1500 and 2500 Hz), each harmonic at its own phase. */
inline std::vector<float> harmonicTone (double f0, int numHarmonics, double sampleRate, size_t numSamples)
{
    std::vector<float> tone (numSamples, 0.0f);
    constexpr double twoPi = 6.283185307179586;

    for (int h = 1; h <= numHarmonics; ++h)
    {
        const auto f = f0 * h;
        auto gain = numHarmonics == 1 ? 0.5 : 0.3 / h;

        if (numHarmonics > 1)
            for (const auto formant : { 500.0, 1500.0, 2500.0 })
                gain += 0.08 * std::exp (-std::pow ((f - formant) / 200.0, 2.0));

        const auto phase = numHarmonics == 1 ? 0.0 : 0.7 * h;

        for (size_t i = 0; i < numSamples; ++i)
            tone[i] += (float) (gain * std::sin (twoPi * f * (double) i / sampleRate + phase));
    }

    return tone;
}

} // namespace quor::test
