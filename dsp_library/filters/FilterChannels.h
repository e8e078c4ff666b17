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

} // namespace quor
