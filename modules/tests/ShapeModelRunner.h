#pragma once

#include "PythonModelRunner.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace quor::test
{

/** Runs a model of modules/tests/shape_models.py over the channels of the input (float32
    in) and gives its float64 output, or an empty vector (with a test failure) when the
    model wrote nothing. */
inline std::vector<double> runShapeModel (const juce::String& model, const juce::AudioBuffer<float>& input, const juce::StringPairArray& params)
{
    std::vector<float> values;
    values.reserve ((size_t) (input.getNumChannels() * input.getNumSamples()));

    for (int c = 0; c < input.getNumChannels(); ++c)
        values.insert (values.end(), input.getReadPointer (c), input.getReadPointer (c) + input.getNumSamples());

    auto withChannels = params;
    withChannels.set ("channels", juce::String (input.getNumChannels()));
    return runPythonModel ("modules/tests/shape_models.py", model, values, withChannels);
}

/** A stereo test signal: three sines per channel (different on each side), level a. */
inline juce::AudioBuffer<float> shapeTestSignal (double fs, int n, float a)
{
    juce::AudioBuffer<float> b (2, n);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs, w = juce::MathConstants<double>::twoPi;
        b.setSample (0, i, (float) (a * (0.6 * std::sin (w * 110.0 * t) + 0.3 * std::sin (w * 1250.0 * t) + 0.1 * std::sin (w * 5100.0 * t))));
        b.setSample (1, i, (float) (a * (0.5 * std::sin (w * 230.0 * t + 1.0) + 0.4 * std::sin (w * 3300.0 * t) + 0.1 * std::sin (w * 60.0 * t))));
    }

    return b;
}

} // namespace quor::test
