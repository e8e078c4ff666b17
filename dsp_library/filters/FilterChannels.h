#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** Every filter sub-type keeps the state of at most this many channels in fixed arrays;
    channels beyond it are left untouched. */
constexpr int maxFilterChannels = 16;

/** The channels of a buffer that a filter processes. */
inline int numFilterChannels (const juce::AudioBuffer<float>& b) noexcept
{
    return juce::jmin (b.getNumChannels(), maxFilterChannels);
}

inline int numFilterChannels (int numChannels) noexcept
{
    return juce::jlimit (0, maxFilterChannels, numChannels);
}

/** Runs a per-sample function (sample, channel) -> sample in place over a block range of
    every filtered channel. */
template <typename SampleFunction>
void processChannels (juce::AudioBuffer<float>& b, int startSample, int numSamples, SampleFunction&& f) noexcept
{
    for (int c = 0; c < numFilterChannels (b); ++c)
    {
        auto* d = b.getWritePointer (c, startSample);

        for (int i = 0; i < numSamples; ++i)
            d[i] = f (d[i], c);
    }
}

/** The same over one frame (one sample of each channel). */
template <typename SampleFunction>
void processFrameChannels (float* frame, int numChannels, SampleFunction&& f) noexcept
{
    for (int c = 0; c < numFilterChannels (numChannels); ++c)
        frame[c] = f (frame[c], c);
}

} // namespace quor
