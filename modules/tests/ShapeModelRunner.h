#pragma once

#include "quor_test/ExternalProgram.h"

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
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const juce::TemporaryFile in (".f32"), out (".f64");

    {
        juce::FileOutputStream os (in.getFile());

        for (int c = 0; c < input.getNumChannels(); ++c)
            os.write (input.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples());
    }

    juce::StringArray args { "/usr/bin/python3", juce::File (root).getChildFile ("modules/tests/shape_models.py").getFullPathName(), model,
                             in.getFile().getFullPathName(), out.getFile().getFullPathName(),
                             "channels=" + juce::String (input.getNumChannels()) };

    for (const auto& k : params.getAllKeys())
        args.add (k + "=" + params[k]);

    juce::String output;
    const int code = runProgram (args, &output, 120000);
    EXPECT_EQ (code, 0) << output;

    juce::MemoryBlock data;

    if (code != 0 || ! out.getFile().loadFileAsData (data) || data.getSize() % sizeof (double) != 0 || data.getSize() == 0)
    {
        ADD_FAILURE() << "the model wrote no result";
        return {};
    }

    const auto* d = static_cast<const double*> (data.getData());
    return std::vector<double> (d, d + data.getSize() / sizeof (double));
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
