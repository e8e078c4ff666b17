/*
 * Fills a fixed table of oversamplers that share one scratch, and gives each the delay that brings
 * its path to whole host samples. build() reads each latency from a temporary JUCE oversampler,
 * splits the remaining delay into whole and fractional oversampled samples, and has
 * designFractionalDelay() solve for the fraction's taps. resetAll() skips empty entries, so it may
 * run before build().
 */
#include "project/orvo_clip/OversamplerBank.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace project::orvo_clip
{

void OversamplerBank::build (int maximumBlockLength, int maximumOversampledLength)
{
    using OS = juce::dsp::Oversampling<float>;

    for (int kind = 0; kind < 2; ++kind)
    {
        for (int j = 1; j <= 4; ++j)
        {
            Entry entry;
            entry.factor = 1 << j;
            // Never more than one oversampler takes (an absurd length is cut to that).
            const int fitting = std::min ({ std::max (64, maximumBlockLength), maximumOversampledLength >> j, StereoOversampler::largestBlockLength });
            // The shift gives 0 when maximumOversampledLength is below the factor; a block still
            // takes one sample.
            entry.maximumBlockLength = std::max (1, fitting);
            entry.oversampler = std::make_unique<StereoOversampler>();
            entry.oversampler->prepare (kind == 0 ? StereoOversampler::Kind::polyphaseIIR : StereoOversampler::Kind::equirippleFIR, j,
                                        entry.maximumBlockLength, &scratch);

            // JUCE's own oversampler with the same stages states the latency.
            OS reference (2);
            reference.clearOversamplingStages();
            const auto type = kind == 0 ? OS::filterHalfBandPolyphaseIIR : OS::filterHalfBandFIREquiripple;

            for (int stage = 0; stage < j; ++stage)
            {
                const auto width = stage == 0 ? 0.06f : 0.14f;
                reference.addOversamplingStage (type, width, -110.0f, width, -108.0f);
            }

            // With integer latency on, JUCE would add a delay of its own and L would not be that
            // of the stages alone.
            reference.setUsingIntegerLatency (false);

            const auto F = (double) entry.factor;
            const auto L = (double) reference.getLatencyInSamples();
            // The delay is at least 11 oversampled samples: 6 of integer delay and the filter's 5.
            // With F = 4 and L = 3.3, N = ceil (6.05) = 7, h = 14.8 and l = 14, so integerDelay is
            // 9 and fractionalDelay 0.8.
            const auto N = (int) std::ceil (L + 11.0 / F - 1.0e-7);
            const auto h = (N - L) * F;
            const auto l = (int) std::floor (h + 1.0e-6);

            entry.uncompensatedLatency = L;
            entry.pathLatency = N;
            entry.integerDelay = std::max (6, l - 5);
            entry.fractionalDelay = std::max (0.0, h - l);
            entry.fractional = entry.fractionalDelay > 1.0e-4 && entry.fractionalDelay < 0.9999;

            if (entry.fractional)
            {
                // Adding 5 puts the delay between taps 5 and 6, the middle of the twelve.
                entry.fir = designFractionalDelay (entry.fractionalDelay + 5.0, entry.factor == 2 ? 0.22 : 0.115);
            }
            else
            {
                entry.fir.fill (0.0);
                entry.fir[5] = 1.0;
            }

            // This destroys the oversampler the slot held before, so nothing may still be using
            // it.
            entries[(size_t) kind][(size_t) j - 1] = std::move (entry);
        }
    }
}

void OversamplerBank::resetAll() noexcept
{
    for (auto& kind : entries)
        for (auto& entry : kind)
            if (entry.oversampler != nullptr)
                entry.oversampler->reset();
}

// Solves the fit's normal equations: M correlates the taps with each other over the frequency
// grid, v correlates them with the pure delay.
std::array<double, OversamplerBank::numFirTaps> OversamplerBank::designFractionalDelay (double delay, double band)
{
    constexpr int n = numFirTaps;
    constexpr int numFrequencies = 200;
    double M[n][n] {};
    double v[n] {};

    for (int i = 0; i < numFrequencies; ++i)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * band * i / (numFrequencies - 1);

        for (int r = 0; r < n; ++r)
        {
            v[r] += std::cos ((r - delay) * w);

            for (int c = 0; c < n; ++c)
                M[r][c] += std::cos ((r - c) * w);
        }
    }

    // Over a partial band the equations are nearly dependent; this tiny term keeps the pivots off
    // zero.
    for (int r = 0; r < n; ++r)
        M[r][r] += 1.0e-12;

    // Gauss-Jordan elimination with partial pivoting (first row wins a tie).
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;

        for (int r = col + 1; r < n; ++r)
            if (std::abs (M[r][col]) > std::abs (M[pivot][col]))
                pivot = r;

        if (pivot != col)
        {
            std::swap (M[pivot], M[col]);
            std::swap (v[pivot], v[col]);
        }

        const auto p = M[col][col];

        for (int c = 0; c < n; ++c)
            M[col][c] /= p;

        v[col] /= p;

        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;

            // Copied first, since the loop overwrites M[r][col]. Clearing rows above the pivot too
            // leaves the solution in v without back substitution.
            const auto factor = M[r][col];

            for (int c = 0; c < n; ++c)
                M[r][c] -= factor * M[col][c];

            v[r] -= factor * v[col];
        }
    }

    std::array<double, n> h {};
    double sum = 0.0;

    for (int r = 0; r < n; ++r)
    {
        h[(size_t) r] = v[r];
        sum += v[r];
    }

    if (std::abs (sum) > 1.0e-9)
        for (auto& c : h)
            c /= sum;

    return h;
}

} // namespace project::orvo_clip
