#include "modules/synths/LoopSamplePlayer.h"

#include <cmath>

namespace quor
{

void LoopSamplePlayer::setResampling (double ratio, float* scratch, int size) noexcept
{
    resampleRatio = ratio;
    scratchData = scratch;
    scratchSize = scratch != nullptr ? juce::jmax (0, size) : 0;
}

const float* LoopSamplePlayer::getScratchChannel (int channel) const noexcept
{
    const int half = getScratchChannelSize();

    if (half == 0 || ! juce::isPositiveAndBelow (channel, 2))
        return nullptr;

    return scratchData + channel * half;
}

void LoopSamplePlayer::prepareStretchEngine (int numChannels, double sourceSampleRate)
{
    if (engine != nullptr)
        engine->configure (numChannels, sourceSampleRate);
}

void LoopSamplePlayer::enableTimeStretch (bool shouldBeOn, const juce::String& engineName)
{
    if (shouldBeOn && (engine == nullptr || (engineName.isNotEmpty() && engine->getName() != engineName)))
    {
        auto e = SampleStretcher::create (engineName);

        if (e == nullptr)
            e = SampleStretcher::create ({});

        engine = std::move (e);
    }

    stretchOn.store (shouldBeOn);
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
            pos = std::fmod (pos, len);

            if (pos < 0.0)
                pos += len;
        }
        else if (! (pos < len) || pos < 0.0)
        {
            for (int c = 0; c < numOut; ++c)
                out.clear (c, startSample + i, numSamples - i);

            return false;
        }

        const int i0 = juce::jlimit (0, length - 1, (int) pos);
        const int i1 = (i0 + 1 < length) ? i0 + 1 : (spec.loop ? 0 : i0);
        const float frac = (float) (pos - (double) i0);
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

    return true;
}

} // namespace quor
