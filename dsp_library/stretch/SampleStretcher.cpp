#include "dsp_library/stretch/SampleStretcher.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr juce::int64 inputMask = (1 << 17) - 1;
constexpr juce::int64 outputMask = (1 << 15) - 1;

/** Frames of about 25 ms (an even number of samples), for rates limited to a sane range. */
int frameSizeFor (double rate)
{
    const auto r = juce::jlimit (8000.0, 384000.0, rate);
    return 2 * juce::roundToInt (r * 0.0125);
}
} // namespace

std::unique_ptr<SampleStretcher> SampleStretcher::create (const juce::String& engineName)
{
    if (engineName.isEmpty() || engineName == defaultEngineName)
        return std::make_unique<SampleStretcher>();

    return nullptr;
}

SampleStretcher::SampleStretcher() = default;
SampleStretcher::~SampleStretcher() = default;

bool SampleStretcher::configure (int newNumChannels, double newRate)
{
    if (newNumChannels == numChannels && newRate == sampleRate)
        return false;

    if (newNumChannels <= 0 || ! (newRate > 0.0) || ! std::isfinite (newRate))
        return false;

    const auto channels = juce::jmin (newNumChannels, maxChannels);
    const auto n = frameSizeFor (newRate);

    // Everything is allocated before the lock is taken; the old storage goes after it.
    std::vector<float> newWindow ((size_t) n);

    for (int i = 0; i < n; ++i)
        newWindow[(size_t) i] = 0.5f - 0.5f * (float) std::cos (juce::MathConstants<double>::twoPi * i / n);

    std::vector<float> newInput[maxChannels], newOverlap[maxChannels], newOutput[maxChannels];
    std::vector<float> newMono ((size_t) inputRingSize, 0.0f);
    std::vector<float> newNatural ((size_t) (n / 4 + 1), 0.0f);

    for (int c = 0; c < channels; ++c)
    {
        newInput[c].assign ((size_t) inputRingSize, 0.0f);
        newOverlap[c].assign ((size_t) n, 0.0f);
        newOutput[c].assign ((size_t) outputRingSize, 0.0f);
    }

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        numChannels = newNumChannels;
        sampleRate = newRate;
        frameSize = n;
        hop = n / 2;
        tolerance = n / 4;
        window.swap (newWindow);
        mono.swap (newMono);
        natural.swap (newNatural);

        for (int c = 0; c < maxChannels; ++c)
        {
            inputRing[c].swap (newInput[c]);
            overlap[c].swap (newOverlap[c]);
            outputRing[c].swap (newOutput[c]);
        }

        resetState();
    }

    ++numConfigurations;
    return true;
}

void SampleStretcher::setResampleBuffer (double ratio, float* buffer, int size) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);

    // The same ratio with another buffer (a new block size) must not keep the old pointer.
    if (ratio == resampleRatio && buffer == resampleBuffer && size == resampleBufferSize)
        return;

    resampleRatio = ratio;
    resampler.setRatio (ratio);
    const auto usable = ratio != 1.0 && buffer != nullptr && size >= 2 && std::isfinite (ratio) && ratio > 0.0;
    resampleBuffer = usable ? buffer : nullptr;
    resampleBufferSize = usable ? size : 0;
}

void SampleStretcher::setTransposeSemitones (double semitones, double tonalityLimit) noexcept
{
    if (! std::isfinite (semitones))
        return;

    const juce::SpinLock::ScopedLockType sl (lock);
    transposeSemitones = juce::jlimit (-24.0, 24.0, semitones);
    pitchFactor = std::pow (2.0, transposeSemitones / 12.0);
    tonality = tonalityLimit;
}

void SampleStretcher::reset() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    resetState();
}

void SampleStretcher::resetState() noexcept
{
    for (int c = 0; c < maxChannels; ++c)
    {
        std::fill (inputRing[c].begin(), inputRing[c].end(), 0.0f);
        std::fill (overlap[c].begin(), overlap[c].end(), 0.0f);
        std::fill (outputRing[c].begin(), outputRing[c].end(), 0.0f);
    }

    resampler.reset();

    std::fill (mono.begin(), mono.end(), 0.0f);
    inputEnd = 0;
    analysisPosition = 0.0;
    previousStart = -1.0;
    outputWritten = 0;
    outputReadPosition = 0.0;
}

int SampleStretcher::start (const float* const* input, int numAvailable) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);

    if (frameSize == 0)
        return 0;

    resetState();
    const auto n = juce::jlimit (0, getPreRoll(), numAvailable);
    pushInput (input, n);
    return n;
}

void SampleStretcher::process (const float* const* input, int numInput, float* const* output, int numOutput) noexcept
{
    const juce::SpinLock::ScopedTryLockType sl (lock);

    if (! sl.isLocked() || frameSize == 0 || numOutput <= 0 || output == nullptr)
        return;

    const auto channels = juce::jmin (numChannels, maxChannels);
    pushInput (input, juce::jmax (0, numInput));

    if (resampleBuffer == nullptr)
    {
        render (output, numOutput, (double) juce::jmax (0, numInput) / numOutput);
        return;
    }

    // The engine renders at the source's rate into the scratch halves, as much as the
    // resampler asks for (a piece at a time when the scratch is short), and the resampler
    // turns it into the outputs at the processing rate. The input is consumed at the
    // block's rate whatever the pieces' sizes.
    const auto half = resampleBufferSize / 2;
    float* scratch[maxChannels] = { resampleBuffer, resampleBuffer + half };
    const auto inputPerSource = (double) juce::jmax (0, numInput) / (numOutput * resampleRatio);
    float* out[maxChannels] = { output[0], channels > 1 ? output[1] : nullptr };
    int done = 0;

    while (done < numOutput)
    {
        const auto h = juce::jlimit (0, half, resampler.getSourceNeeded (numOutput - done));

        if (h > 0)
            render (scratch, h, inputPerSource);

        float* at[maxChannels] = { out[0] + done, out[1] != nullptr ? out[1] + done : nullptr };
        const auto written = resampler.process (scratch, h, at, channels, numOutput - done);

        if (written == 0 && h == 0)
            break; // cannot happen: the resampler asks for what it needs

        done += written;
    }

    for (int c = 0; c < channels; ++c)
        std::fill (output[c] + done, output[c] + numOutput, 0.0f);
}

void SampleStretcher::pushInput (const float* const* input, int numInput) noexcept
{
    if (input == nullptr || numInput <= 0)
        return;

    const auto channels = juce::jmin (numChannels, maxChannels);

    // More input than half the ring in one call: only the latest part can be kept.
    const auto skip = juce::jmax (0, numInput - inputRingSize / 2);

    for (int i = skip; i < numInput; ++i)
    {
        const auto index = (size_t) ((inputEnd + i) & inputMask);
        float sum = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            const auto v = input[c] != nullptr ? input[c][i] : 0.0f;
            const auto clean = std::isfinite (v) ? v : 0.0f;
            inputRing[c][index] = clean;
            sum += clean;
        }

        mono[index] = sum;
    }

    inputEnd += numInput;
}

float SampleStretcher::readInput (int channel, juce::int64 position) const noexcept
{
    if (position < 0 || position >= inputEnd || position <= inputEnd - inputRingSize)
        return 0.0f;

    const auto& ring = channel < 0 ? mono : inputRing[channel];
    return ring[(size_t) (position & inputMask)];
}

float SampleStretcher::readInputBetween (int channel, double position) const noexcept
{
    const auto i0 = (juce::int64) std::floor (position);
    const auto frac = position - (double) i0;

    if (frac == 0.0)
        return readInput (channel, i0);

    double sum = 0.0;

    for (int k = -SincResampler::fractionalReach + 1; k <= SincResampler::fractionalReach; ++k)
        sum += (double) SincResampler::fractionalWeight ((double) k - frac) * readInput (channel, i0 + k);

    return (float) sum;
}

double SampleStretcher::findBestStart (juce::int64 ideal) noexcept
{
    // Frames must lie in the input that is kept and has arrived (with the reach of a read
    // between samples on either side).
    const auto reach = (juce::int64) SincResampler::fractionalReach;
    const auto earliest = juce::jmax ((juce::int64) 0, inputEnd - inputRingSize + 1 + reach);
    const auto latest = inputEnd - frameSize - reach;
    // The search spans twice the tolerance even where the ideal position nears the newest
    // input (a frame the output needs before the next block's input arrives, at a high
    // time ratio): it then reads a little earlier than ideal rather than from too short a
    // range to hold a matching period; the following frames catch up.
    const auto centre = juce::jlimit (juce::jmin (earliest + tolerance, latest), juce::jmax (earliest, latest - tolerance), ideal);
    const auto lo = juce::jmax (earliest, centre - tolerance);
    const auto hi = juce::jmin (latest, centre + tolerance);

    if (previousStart < 0.0 || lo > hi)
        return (double) juce::jlimit (juce::jmin (earliest, latest), juce::jmax (earliest, latest), ideal);

    // The continuation of the last frame: what its second half would have been followed by
    // (every second sample, between samples when the last frame was).
    const auto from = previousStart + hop;

    for (int i = 0; i < hop; i += 2)
        natural[(size_t) (i / 2)] = readInputBetween (-1, from + i);

    const auto similarity = [this] (juce::int64 candidate) {
        double cross = 0.0, energy = 1.0e-9;

        for (int i = 0; i < hop; i += 2)
        {
            const auto b = (double) readInput (-1, candidate + i);
            cross += (double) natural[(size_t) (i / 2)] * b;
            energy += b * b;
        }

        return cross / std::sqrt (energy);
    };

    auto best = centre;
    auto bestScore = similarity (best);

    const auto scan = [&] (juce::int64 first, juce::int64 last, int step) {
        for (auto c = first; c <= last; c += step)
        {
            if (const auto score = similarity (c); score > bestScore)
            {
                bestScore = score;
                best = c;
            }
        }
    };

    scan (lo, hi, 3);
    // The fine scan may pass the range by a sample or two (a match at its very edge).
    scan (juce::jmax (earliest, best - 2), juce::jmin (latest, best + 2), 1);

    // Between samples: the vertex of the parabola through the scores around the best one
    // (at the range's edges too: a pure tone matches equally well at every period, so the
    // best may be the first or the last; the neighbours lie in the margin kept for reads
    // between samples).
    {
        const auto before = similarity (best - 1), after = similarity (best + 1);
        const auto curve = before - 2.0 * bestScore + after;

        if (curve < 0.0)
            return (double) best + juce::jlimit (-0.5, 0.5, 0.5 * (before - after) / curve);
    }

    return (double) best;
}

void SampleStretcher::synthesiseFrame (double inputPerIntermediate) noexcept
{
    const auto channels = juce::jmin (numChannels, maxChannels);
    const auto start = findBestStart ((juce::int64) std::llround (analysisPosition));
    const auto i0 = (juce::int64) std::floor (start);
    const auto frac = start - (double) i0;
    constexpr int reach = SincResampler::fractionalReach;

    // A frame between samples reads through the same weights at every sample.
    if (frac != 0.0)
        for (int k = -reach + 1; k <= reach; ++k)
            frameWeights[k + reach - 1] = SincResampler::fractionalWeight ((double) k - frac);

    for (int c = 0; c < channels; ++c)
    {
        auto* acc = overlap[c].data();

        if (frac == 0.0)
        {
            for (int i = 0; i < frameSize; ++i)
                acc[i] += window[(size_t) i] * readInput (c, i0 + i);
        }
        else
        {
            for (int i = 0; i < frameSize; ++i)
            {
                float v = 0.0f;

                for (int k = -reach + 1; k <= reach; ++k)
                    v += frameWeights[k + reach - 1] * readInput (c, i0 + i + k);

                acc[i] += window[(size_t) i] * v;
            }
        }

        // The first half is finished now: it goes out, the rest moves up.
        for (int i = 0; i < hop; ++i)
            outputRing[c][(size_t) ((outputWritten + i) & outputMask)] = acc[i];

        std::copy (acc + hop, acc + frameSize, acc);
        std::fill (acc + frameSize - hop, acc + frameSize, 0.0f);
    }

    outputWritten += hop;
    previousStart = start;
    analysisPosition += hop * inputPerIntermediate;

    // Never drift out of the input that is kept: the frame position follows the input.
    const auto lowest = (double) (inputEnd - inputRingSize / 2);
    const auto highest = (double) (inputEnd - frameSize);

    if (analysisPosition < lowest)
        analysisPosition = lowest;

    if (analysisPosition > highest && highest > 0.0)
        analysisPosition = highest;
}

void SampleStretcher::render (float* const* output, int numOutput, double inputPerOutput) noexcept
{
    const auto channels = juce::jmin (numChannels, maxChannels);
    const auto inputPerIntermediate = inputPerOutput / pitchFactor;

    for (int j = 0; j < numOutput; ++j)
    {
        // Far behind the frames (a long pause in the reading): catch up.
        if ((double) outputWritten - outputReadPosition > outputRingSize / 2)
            outputReadPosition = (double) (outputWritten - hop);

        auto i0 = (juce::int64) std::floor (outputReadPosition);

        while (i0 + 1 >= outputWritten)
            synthesiseFrame (inputPerIntermediate);

        const auto f = (float) (outputReadPosition - (double) i0);

        for (int c = 0; c < channels; ++c)
        {
            const auto a = outputRing[c][(size_t) (i0 & outputMask)];
            const auto b = outputRing[c][(size_t) ((i0 + 1) & outputMask)];
            output[c][j] = a + (b - a) * f;
        }

        outputReadPosition += pitchFactor;
    }
}

} // namespace quor
