/*
 * Shared helpers for the convolution tests: repeatable noise signals, a reference convolution
 * computed by a Python script, and an error measure between the two. Signals travel to the script
 * as raw float files, and its result comes back as doubles. The seeds make the signals the same on
 * each run, so a failure can be repeated.
 */
#pragma once

#include "quor_test/ModelOutput.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

#include <vector>

namespace quor::convolution_test
{

// Without the environment variable the path is taken from the working directory, so the tests must
// then run from the source root.
inline juce::File sourceFile (const juce::String& relativePath)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    return juce::File (root).getChildFile (relativePath);
}

inline void writeFloats (const juce::File& f, const std::vector<float>& v)
{
    // A FileOutputStream on an existing file appends, so old content has to go first.
    f.deleteFile();
    juce::FileOutputStream os (f);
    os.write (v.data(), sizeof (float) * v.size());
}

/** scipy's fftconvolve of input and impulse, cut to the input's length. */
inline std::vector<double> scipyConvolve (const std::vector<float>& input, const std::vector<float>& ir, const char* model = "fftconvolve")
{
    // The temporary files are deleted when these objects go out of scope, which is after the
    // result has been read.
    const juce::TemporaryFile in (".f32"), h (".f32"), out (".f64");
    writeFloats (in.getFile(), input);
    writeFloats (h.getFile(), ir);

    juce::String output;
    const int code = test::runProgram ({ "/usr/bin/python3", sourceFile ("dsp_library/tests/convolution_models.py").getFullPathName(),
                                         model, in.getFile().getFullPathName(), h.getFile().getFullPathName(),
                                         out.getFile().getFullPathName() }, &output, 120000);
    return quor::test::readModelOutput (code, output, out.getFile(), input.size(), "the convolution model");
}

/** A decaying noise impulse (a small room's tail). */
inline std::vector<float> decayingNoise (int length, int seed)
{
    juce::Random r (seed);
    std::vector<float> ir ((size_t) length);

    // The envelope falls to exp (-3), about 0.05, at the end whatever the length, so long impulses
    // still carry weight in their last partitions.
    for (int i = 0; i < length; ++i)
        ir[(size_t) i] = (r.nextFloat() * 2.0f - 1.0f) * std::exp (-3.0f * (float) i / (float) length);

    return ir;
}

inline std::vector<float> testNoise (int length, int seed)
{
    juce::Random r (seed);
    std::vector<float> x ((size_t) length);

    for (auto& s : x)
        s = r.nextFloat() * 2.0f - 1.0f;

    return x;
}

/** The largest difference, relative to the reference's peak. */
inline double relativeError (const std::vector<float>& ours, const std::vector<double>& reference, size_t from = 0)
{
    double peak = 0.0, error = 0.0;

    // The peak covers the whole reference even when the comparison starts at from.
    for (auto v : reference)
        peak = std::max (peak, std::abs (v));

    for (size_t i = from; i < ours.size() && i < reference.size(); ++i)
        error = std::max (error, std::abs ((double) ours[i] - reference[i]));

    // A silent reference has no peak to divide by, so the absolute error is returned.
    return peak > 0.0 ? error / peak : error;
}

} // namespace quor::convolution_test
