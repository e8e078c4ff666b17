#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** For a buffer of exactly two channels: clears each channel that holds a sample which is
    not finite (NaN or +-inf), so one broken channel never reaches the output while the
    other one stays as it is. Buffers with another channel count are left alone. Returns
    the number of channels cleared. No allocation: safe on the audio thread. */
int clearChannelsWithInvalidSamples (juce::AudioBuffer<float>& stereoBuffer) noexcept;

} // namespace quor
