/*
 * Converts a stream from one sample rate to another by weighting source samples with a table-read
 * windowed sinc. process alternates between writing the outputs whose right-hand samples have
 * arrived and taking one more source sample into a ring per channel, and interpolate does the
 * summing. The source count and the read position are absolute, so their difference decides when
 * an output is ready, and both persist between calls. setRatio sets the kernel width that
 * interpolate, getSourceNeeded and process must agree on.
 */
#include "dsp_library/stretch/SincResampler.h"

#include <cmath>

namespace quor
{

namespace
{
// Must stay historySize - 1. Masking also maps the negative positions read before sample 0 to
// slots at the ring's end, which are still zero after a reset.
constexpr juce::int64 historyMask = 1023;
constexpr double cutoff = 0.94; // of the lower Nyquist: room for the kernel's transition band
constexpr double kaiserBeta = 9.0; // side lobes near -90 dB

/** The modified Bessel function of the first kind, order 0 (its power series). */
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;

        if (term < sum * 1.0e-17)
            break;
    }

    return sum;
}
} // namespace

const std::array<float, SincResampler::zeroCrossings * SincResampler::tableResolution + 2>& SincResampler::kernelTable() noexcept
{
    static const auto table = [] {
        std::array<float, zeroCrossings * tableResolution + 2> t {};
        const auto norm = besselI0 (kaiserBeta);

        for (size_t i = 0; i < t.size(); ++i)
        {
            const auto x = (double) i / tableResolution;

            // Leaves the last two entries at zero: they keep the square root's argument positive
            // and give the lookup of entry t + 1 a valid neighbour at the kernel's edge.
            if (x >= zeroCrossings)
                continue;

            const auto px = juce::MathConstants<double>::pi * x;
            const auto sinc = i == 0 ? 1.0 : std::sin (px) / px;
            const auto r = x / zeroCrossings;
            t[i] = (float) (sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / norm);
        }

        return t;
    }();

    return table;
}

SincResampler::SincResampler() noexcept
{
    kernelTable(); // built here rather than on the audio thread's first output
    setRatio (1.0);
}

void SincResampler::setRatio (double sourcePerOutput) noexcept
{
    ratio = sourcePerOutput > 0.0 && std::isfinite (sourcePerOutput) ? sourcePerOutput : 1.0;
    scale = cutoff / juce::jlimit (1.0, maxFilterRatio, ratio);
    // At ratio 1 this is ceil (16 / 0.94) + 1 = 19, at ratio 2 it is 36. At the widest kernel it
    // is 274, so an output spans 548 samples and fits the ring of 1024.
    halfWidth = (int) std::ceil (zeroCrossings / scale) + 1;
}

void SincResampler::reset() noexcept
{
    for (auto& h : history)
        h.fill (0.0f);

    numReceived = 0;
    readPosition = 0.0;
}

int SincResampler::getSourceNeeded (int numOutput) const noexcept
{
    if (numOutput <= 0)
        return 0;

    // The last output reads up to halfWidth samples past its position.
    const auto last = (juce::int64) std::floor (readPosition + (numOutput - 1) * ratio);
    // Mirrors the readiness test in process: after a reset at ratio 1, one output needs 0 + 19 + 1
    // = 20 samples and 64 outputs need 83.
    return (int) juce::jmax ((juce::int64) 0, last + halfWidth + 1 - numReceived);
}

float SincResampler::fractionalWeight (double distance) noexcept
{
    const auto& table = kernelTable();
    const auto x = std::abs (distance) * cutoff * tableResolution;
    const auto t = (int) x;

    if (t >= zeroCrossings * tableResolution)
        return 0.0f;

    const auto f = (float) (x - t);
    return (float) cutoff * (table[(size_t) t] + f * (table[(size_t) t + 1] - table[(size_t) t]));
}

float SincResampler::interpolate (int channel, double position) const noexcept
{
    const auto& table = kernelTable();
    const auto& h = history[(size_t) channel];
    const auto i0 = (juce::int64) std::floor (position);
    const auto frac = position - (double) i0;
    double sum = 0.0;

    for (int k = -halfWidth + 1; k <= halfWidth; ++k)
    {
        const auto x = std::abs ((double) k - frac) * scale * tableResolution;
        const auto t = (int) x;

        if (t >= zeroCrossings * tableResolution)
            continue;

        const auto f = (float) (x - t);
        const auto w = table[(size_t) t] + f * (table[(size_t) t + 1] - table[(size_t) t]);
        sum += (double) w * h[(size_t) ((i0 + k) & historyMask)];
    }

    // A lower cutoff widens the kernel and so raises the sum of its weights; the factor brings the
    // gain for a constant signal back to about 1.
    return (float) (sum * scale);
}

int SincResampler::process (const float* const* source, int numSource, float* const* output, int numChannels, int maxOutput) noexcept
{
    const auto channels = juce::jlimit (0, maxChannels, numChannels);
    int taken = 0, written = 0;

    for (;;)
    {
        // Ready outputs are written before another sample is stored, as a stored sample overwrites
        // the one 1024 positions earlier.
        while (written < maxOutput && numReceived > (juce::int64) std::floor (readPosition) + halfWidth)
        {
            for (int c = 0; c < channels; ++c)
                output[c][written] = interpolate (c, readPosition);

            ++written;
            readPosition += ratio;
        }

        if (taken >= numSource || source == nullptr)
            break;

        // Once the outputs are done, a sample is kept only while the history has room
        // besides what the next output reads.
        const auto oldestNeeded = (juce::int64) std::floor (readPosition) - halfWidth + 1;

        if (written == maxOutput && numReceived - oldestNeeded >= historySize)
            break;

        const auto index = (size_t) (numReceived & historyMask);

        for (int c = 0; c < channels; ++c)
        {
            const auto v = source[c] != nullptr ? source[c][taken] : 0.0f;
            // A NaN or infinity would spoil every output whose kernel covers it, so it is stored
            // as silence, as is a null channel.
            history[(size_t) c][index] = std::isfinite (v) ? v : 0.0f;
        }

        ++numReceived;
        ++taken;
    }

    return written;
}

} // namespace quor
