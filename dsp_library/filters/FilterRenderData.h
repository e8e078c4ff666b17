#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** One render request for a filter: the buffer whose channels are filtered in place over
    [startSample, startSample + numSamples), the voice it belongs to (-1 for a monophonic
    render) and four modulation values that act on the filter's smoothed parameters for
    this block (the neutral values 1, 0, 1, 1 leave them as they are). Filled by the caller
    for every call. */
struct FilterRenderData
{
    explicit FilterRenderData (juce::AudioBuffer<float>& b) noexcept : buffer (b) {}

    juce::AudioBuffer<float>& buffer;
    int voiceIndex = -1;
    int startSample = 0;
    int numSamples = 0;

    double freqModValue = 1.0;    // factor on the normalised frequency
    double bipolarDelta = 0.0;    // offset on the normalised frequency
    double gainModValue = 1.0;    // factor on the linear gain
    double qModValue = 1.0;       // factor on Q
};

/** The name the node library uses for the same record. */
using FilterRenderRecord = FilterRenderData;

} // namespace quor
