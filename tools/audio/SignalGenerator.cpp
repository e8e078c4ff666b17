/*
 * Makes repeatable sines, impulses and noise in new buffers, and turns a length in seconds into a
 * sample count. Only countSamples applies the maxSamples limit; the generators use the count they
 * are given.
 */
#include "SignalGenerator.h"

#include <algorithm>
#include <cmath>

namespace quor::SignalGenerator
{

juce::Result countSamples (double seconds, double sampleRate, int& numSamples)
{
    // Counted in double: the product of two values in range can be far beyond an int.
    const auto count = std::round (seconds * sampleRate);

    // Written as a negated <= so that a NaN count fails too.
    if (! (count <= (double) maxSamples))
        return juce::Result::fail (juce::String::formatted ("%.15g", seconds) + " seconds at " + juce::String::formatted ("%.15g", sampleRate) + " Hz are "
                                   + juce::String::formatted ("%.15g", count) + " samples, more than a generated signal holds ("
                                   + juce::String (maxSamples) + ": an hour at 192 kHz)");

    numSamples = (int) std::max (1.0, count); // in double first: a negative count is no int to cast
    return juce::Result::ok();
}

juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    const auto delta = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the index instead of a running sum, so rounding errors do not build
        // up along the signal.
        const auto v = amplitude * (float) std::sin (delta * i);
        for (int c = 0; c < numChannels; ++c)
            b.setSample (c, i, v);
    }

    return b;
}

juce::AudioBuffer<float> impulse (int numChannels, int numSamples, int position, float amplitude)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    b.clear();

    // A position outside the buffer is no error: the result is then all silence.
    if (juce::isPositiveAndBelow (position, numSamples))
        for (int c = 0; c < numChannels; ++c)
            b.setSample (c, position, amplitude);

    return b;
}

juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude, juce::int64 seed)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    juce::Random r (seed);

    // Channel by channel: channel 0 takes the first numSamples draws, so its samples stay the same
    // when more channels are asked for.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, amplitude * (2.0f * r.nextFloat() - 1.0f));

    return b;
}

} // namespace quor::SignalGenerator
