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

/** The block and frame paths of a sub-type whose channels are independent and filtered one
    sample at a time. Derived gives `float processSample (float x, int channel)`; a sub-type
    whose list of modes can be left gives `bool filtersInCurrentMode() const` as well, and
    outside it both paths leave the signal and the state untouched.

    Audio thread only; nothing allocates. */
template <class Derived>
class PerSampleFilter
{
public:
    void processBlock (juce::AudioBuffer<float>& b, int startSample, int numSamples) noexcept
    {
        auto& self = static_cast<Derived&> (*this);

        if (self.filtersInCurrentMode())
            processChannels (b, startSample, numSamples, [&self] (float x, int c) { return self.processSample (x, c); });
    }

    void processFrame (float* frame, int numChannels) noexcept
    {
        auto& self = static_cast<Derived&> (*this);

        if (self.filtersInCurrentMode())
            processFrameChannels (frame, numChannels, [&self] (float x, int c) { return self.processSample (x, c); });
    }

protected:
    // A sub-type with a single behaviour filters in every mode.
    bool filtersInCurrentMode() const noexcept { return true; }
};

} // namespace quor
