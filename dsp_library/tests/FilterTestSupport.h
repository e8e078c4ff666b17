/*
 * Helpers for the filter tests: they make input signals, run them through a filter or an external
 * Python model, and measure the results. A typical check sends one signal to both renderMono() and
 * runModel(), then relates maxDifference() to peakOf() the reference. Signals are mono float
 * vectors; model output is double, so the reference adds no float rounding of its own.
 */
#pragma once

#include "dsp_library/filters/MultiChannelFilter.h"
#include "quor_test/ModelOutput.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace quor::filter_test
{

constexpr double sampleRate = 44100.0;

/** The numpy/scipy model (dsp_library/tests/filter_models.py) applied to a mono signal. */
inline std::vector<double> runModel (const juce::String& model, const std::vector<float>& input, const juce::StringPairArray& params)
{
    // Without the variable, the tests have to be started from the source root for the script to be
    // found.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const auto script = juce::File (root).getChildFile ("dsp_library/tests/filter_models.py");
    // Both files are deleted when these objects go out of scope, so the output has to be read
    // before returning.
    const juce::TemporaryFile in (".f32"), out (".f64");

    {
        // The inner scope closes the stream, which flushes the samples to disk before the model
        // opens the file.
        juce::FileOutputStream os (in.getFile());
        os.write (input.data(), sizeof (float) * input.size());
    }

    juce::StringArray args { "/usr/bin/python3", script.getFullPathName(), model, in.getFile().getFullPathName(), out.getFile().getFullPathName() };

    for (const auto& k : params.getAllKeys())
        args.add (k + "=" + params[k]);

    juce::String output;
    const int code = test::runProgram (args, &output, 60000);
    return quor::test::readModelOutput (code, output, out.getFile(), input.size(), "the model");
}

/** Runs a mono signal through the filter in blocks of blockSize, without modulation. */
template <class T>
std::vector<float> renderMono (MultiChannelFilter<T>& filter, std::vector<float> signal, int blockSize = 64)
{
    float* channel = signal.data();
    // The buffer refers to signal's own memory, so render() filters it in place. The caller's
    // vector is untouched because signal is a copy.
    juce::AudioBuffer<float> buffer (&channel, 1, (int) signal.size());

    for (int start = 0; start < (int) signal.size(); start += blockSize)
    {
        FilterRenderData r (buffer);
        r.startSample = start;
        // The last block may be short: 100 samples run as 64 and 36.
        r.numSamples = juce::jmin (blockSize, (int) signal.size() - start);
        filter.render (r);
    }

    return signal;
}

inline std::vector<float> impulse (int n)
{
    // n must be at least 1, as the first sample is written without a check.
    std::vector<float> x ((size_t) n, 0.0f);
    x[0] = 1.0f;
    return x;
}

inline std::vector<float> noise (int n, int seed, float level = 0.5f)
{
    // A fixed seed repeats the same samples, in the range from -level up to level.
    juce::Random r (seed);
    std::vector<float> x ((size_t) n);

    for (auto& s : x)
        s = (r.nextFloat() * 2.0f - 1.0f) * level;

    return x;
}

/** The magnitude of a response at f Hz (a direct DFT sum). */
inline double magnitudeAt (const std::vector<float>& h, double f, double fs = sampleRate)
{
    // Matches the filter's true magnitude only if h holds the whole response, decayed to nearly
    // nothing at its end.
    std::complex<double> sum;

    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * f / fs * (double) n);

    return std::abs (sum);
}

inline double peakOf (const std::vector<double>& v)
{
    double p = 0.0;

    for (auto x : v)
        p = juce::jmax (p, std::abs (x));

    return p;
}

inline double maxDifference (const std::vector<float>& a, const std::vector<double>& b)
{
    double d = 0.0;

    // Compares just the length both share, so an empty vector gives 0.
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        d = juce::jmax (d, std::abs ((double) a[i] - b[i]));

    return d;
}

} // namespace quor::filter_test
