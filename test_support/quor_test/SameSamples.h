#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace quor::test
{

/** True when both buffers have the same channels and samples, bit for bit (a NaN matches
    the same NaN; -0 does not match 0): for outputs that must not change at all. */
inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

} // namespace quor::test
