/*
 * Plays audio into an output block, either by linear interpolation (render) or by feeding a
 * time-stretch engine (renderStretched). The setup methods share the resampling ratio, scratch
 * space and input buffer with the stretched path. The ratio has to be set before
 * prepareStretchEngine, which sizes the input from it, and a newly created engine stays silent
 * until that preparation has run. During playback the caller's position is the only read cursor:
 * feed and render both advance it, and a false result tells the caller that a one-shot has ended.
 */
#include "modules/synths/LoopSamplePlayer.h"

#include "modules/sampler/SampleStretcherEngine.h"

#include <cmath>

namespace quor
{

double LoopSamplePlayer::limitTimeRatio (double ratio) noexcept
{
    // NaN fails both comparisons inside jlimit and would pass through unchanged, so it is caught
    // first. Infinity needs no such check: it becomes 4.
    if (std::isnan (ratio))
        return 1.0;

    return juce::jlimit (minTimeRatio, maxTimeRatio, ratio);
}

void LoopSamplePlayer::setResampling (double ratio, float* scratch, int size) noexcept
{
    // Other methods divide by the ratio, so zero, negative and non-finite values are replaced by 1
    // here.
    resampleRatio = ratio > 0.0 && std::isfinite (ratio) ? ratio : 1.0;
    scratchData = scratch;
    scratchSize = scratch != nullptr ? juce::jmax (0, size) : 0;
    passResamplingToEngine();
}

// Each setup method ends up here, so an engine gets the current ratio whether it was created
// before or after setResampling. A processor at 88200 and audio at 44100 give a ratio of 2, and
// the engine receives 0.5.
void LoopSamplePlayer::passResamplingToEngine() noexcept
{
    if (engine == nullptr)
        return;

    // The engine works at the audio's rate: its ratio is audio rate / processor rate.
    if (resampleRatio != 1.0 && scratchSize > 0)
        engine->setResampleBuffer (1.0 / resampleRatio, scratchData, scratchSize);
    else
        engine->setResampleBuffer (1.0, nullptr, 0);
}

const float* LoopSamplePlayer::getScratchChannel (int channel) const noexcept
{
    const int half = getScratchChannelSize();

    if (half == 0 || ! juce::isPositiveAndBelow (channel, 2))
        return nullptr;

    return scratchData + channel * half;
}

void LoopSamplePlayer::prepareStretchEngine (int numChannels, double sourceSampleRate, int maxBlockSize)
{
    if (engine == nullptr)
        return;

    engine->configure (numChannels, sourceSampleRate);
    passResamplingToEngine();

    // A block reads at most maxBlockSize / ratio x the top time ratio audio samples (and a
    // start its pre-roll at once); below the lowest stretching rate the voice plays plainly.
    const auto perBlock = (int) std::ceil (juce::jmax (0, maxBlockSize) / juce::jmax (resampleRatio, minStretchRateRatio) * maxTimeRatio) + 2;
    // Blocks of 512 at ratio 1 need 512 * 4 + 2 = 2050 samples; at ratio 2 they need 1026. The
    // extra 2 leave room for the carried fraction.
    const auto wanted = juce::jmax (perBlock, engine->getPreRoll());

    if (wanted != inputCapacity)
    {
        // Both channels share one vector and the second starts at inputCapacity, so the buffer and
        // the capacity must change together.
        input.assign ((size_t) wanted * 2, 0.0f);
        inputCapacity = wanted;
    }
}

void LoopSamplePlayer::enableTimeStretch (bool shouldBeOn, const juce::String& engineName)
{
    // An empty name keeps whichever engine exists. Switching off keeps it too, so switching on
    // again needs no allocation.
    if (shouldBeOn && (engine == nullptr || (engineName.isNotEmpty() && engine->getName() != engineName)))
    {
        engine = createTimeStretchEngine (engineName);
        inputCapacity = 0;   // sized by the next preparation
        lastTranspose = 0.0; // a new engine starts untransposed
        passResamplingToEngine();
    }

    // Set in both directions, so an engine that is switched on again starts from the current
    // position and not from old input.
    needsStart = true;
    stretchOn.store (shouldBeOn);
}

// Copies count samples into the input buffer without checking the capacity; callers limit count to
// it and rule out empty audio, which would make the modulo divide by zero.
void LoopSamplePlayer::feed (const juce::AudioBuffer<float>& audio, double& position, int count, const RenderSpec& spec) noexcept
{
    const int length = audio.getNumSamples();
    const int numIn = audio.getNumChannels();
    float* channels[2] = { input.data(), input.data() + inputCapacity };

    for (int i = 0; i < count; ++i)
    {
        auto pos = (juce::int64) position;

        // The remainder keeps the sign of the dividend in C++, hence the second step: with length
        // 100, position -1 becomes 99.
        if (spec.loop)
            pos = ((pos % length) + length) % length;

        // Positions outside a one-shot supply zeros, which push the remaining audio out of the
        // engine.
        const bool inside = pos >= 0 && pos < length;
        const auto index = (int) (spec.reversed ? length - 1 - pos : pos);

        for (int c = 0; c < 2; ++c)
        {
            const auto v = inside ? audio.getSample (juce::jmin (c, numIn - 1), index) : 0.0f;
            channels[c][i] = std::isfinite (v) ? v : 0.0f;
        }

        position = spec.loop ? (double) (((pos + 1) % length + length) % length) : position + 1.0;
    }
}

bool LoopSamplePlayer::renderStretched (const juce::AudioBuffer<float>& audio, double& position, juce::AudioBuffer<float>& out,
                                        int startSample, int numSamples, const RenderSpec& spec, double timeRatio) noexcept
{
    const int length = audio.getNumSamples();
    const int numOut = out.getNumChannels();

    if (engine == nullptr || inputCapacity == 0 || length <= 0 || audio.getNumChannels() <= 0 || numOut <= 0 || numSamples <= 0)
    {
        for (int c = 0; c < numOut; ++c)
            out.clear (c, startSample, numSamples);

        return false;
    }

    // Too low a processing rate: plain playback at the note's speed, and a fresh start of
    // the engine should the rate rise again.
    if (resampleRatio < minStretchRateRatio)
    {
        needsStart = true;
        auto plain = spec;
        plain.increment = spec.increment / resampleRatio;
        return render (audio, position, out, startSample, numSamples, plain);
    }

    const float* in[2] = { input.data(), input.data() + inputCapacity };

    if (needsStart)
    {
        needsStart = false;
        inputCarry = 0.0;
        const auto preRoll = juce::jmin (engine->getPreRoll(), inputCapacity);
        // The whole pre-roll is offered first, then the position is rewound and only the part
        // taken is fed again. That way feed's own wrapping moves the position: if 300 of 400
        // samples are taken, it advances by 300.
        const auto from = position;
        feed (audio, position, preRoll, spec);

        // The position moves on by what the engine took of the pre-roll.
        const auto taken = juce::jlimit (0, preRoll, engine->start (in, preRoll));
        position = from;
        feed (audio, position, taken, spec);
    }

    // The transposition: the note's factor times the block's first pitch value.
    auto factor = spec.increment * (spec.pitchValues != nullptr ? (double) spec.pitchValues[startSample] : 1.0);
    // A factor of 2 gives 12 semitones and 0.5 gives -12. Zero, negative or non-finite factors
    // have no usable logarithm and play untransposed.
    const auto semitones = factor > 0.0 && std::isfinite (factor) ? 12.0 * std::log2 (factor) : 0.0;

    if (semitones != lastTranspose)
    {
        lastTranspose = semitones;
        engine->setTransposeSemitones (semitones, 0.0);
    }

    // The engine takes whole samples, so the fraction waits for the next block. With 100 output
    // samples, ratio 1 and time ratio 1.125, 112.5 are wanted: 112 are fed and 0.5 is carried,
    // then 113 are fed. The limit on the carry drops any excess left when the capacity cuts k
    // short.
    const auto wanted = numSamples / resampleRatio * limitTimeRatio (timeRatio) + inputCarry;
    const auto k = juce::jlimit (0, inputCapacity, (int) std::floor (wanted));
    inputCarry = juce::jlimit (0.0, 1.0, wanted - k);

    feed (audio, position, k, spec);

    float* outputs[2] = { out.getWritePointer (0, startSample), out.getWritePointer (juce::jmin (1, numOut - 1), startSample) };
    engine->process (in, k, outputs, numSamples);

    for (int c = 2; c < numOut; ++c)
        out.copyFrom (c, startSample, out, 1, startSample, numSamples);

    // A one-shot keeps running for one pre-roll past its end, because the engine still holds audio
    // at that point.
    return spec.loop || position < (double) length + engine->getPreRoll();
}

bool LoopSamplePlayer::render (const juce::AudioBuffer<float>& audio, double& position, juce::AudioBuffer<float>& out,
                               int startSample, int numSamples, const RenderSpec& spec) noexcept
{
    const int length = audio.getNumSamples();
    const int numIn = audio.getNumChannels();
    const int numOut = out.getNumChannels();

    if (length <= 0 || numIn <= 0)
    {
        for (int c = 0; c < numOut; ++c)
            out.clear (c, startSample, numSamples);

        return false;
    }

    const double len = (double) length;

    for (int i = 0; i < numSamples; ++i)
    {
        double pos = position;

        if (spec.loop)
        {
            // fmod keeps the sign, so a negative position is moved up by one length.
            pos = std::fmod (pos, len);

            if (pos < 0.0)
                pos += len;
        }
        else if (! (pos < len) || pos < 0.0)
        {
            // The negated comparison above also brings a NaN position here. Only the rest of the
            // block is cleared; samples already written stay.
            for (int c = 0; c < numOut; ++c)
                out.clear (c, startSample + i, numSamples - i);

            return false;
        }

        // Adding the length to a tiny negative position can round to the length itself, so the
        // index is limited to the last sample.
        const int i0 = juce::jlimit (0, length - 1, (int) pos);
        // A loop interpolates from its last sample to its first, while a one-shot holds its last
        // sample.
        const int i1 = (i0 + 1 < length) ? i0 + 1 : (spec.loop ? 0 : i0);
        const float frac = (float) (pos - (double) i0);
        // Reversal mirrors the indices and leaves the position counting upwards: with length 100,
        // position 10.25 blends samples 89 and 88.
        const int r0 = spec.reversed ? length - 1 - i0 : i0;
        const int r1 = spec.reversed ? length - 1 - i1 : i1;

        for (int c = 0; c < numOut; ++c)
        {
            const float* src = audio.getReadPointer (juce::jmin (c, numIn - 1));
            const float v = src[r0] + frac * (src[r1] - src[r0]);
            out.setSample (c, startSample + i, std::isfinite (v) ? v : 0.0f);
        }

        const double factor = spec.pitchValues != nullptr ? (double) spec.pitchValues[startSample + i] : 1.0;
        position = pos + spec.increment * factor;
    }

    // The position may already lie past the end here; the next call then reports it.
    return true;
}

} // namespace quor
