#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor::test
{

/** Hands the buffer's first two channels to process in consecutive blocks of blockSize
    samples (the last one shorter) as a view over the buffer's own samples, with the
    block's first sample: process (view, startSample). What process writes into the view
    stays in the buffer. */
template <typename Process>
void forEachStereoBlock (juce::AudioBuffer<float>& buffer, int blockSize, Process&& process)
{
    for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
    {
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - pos);
        float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
        juce::AudioBuffer<float> view (channels, 2, n);
        process (view, pos);
    }
}

} // namespace quor::test
