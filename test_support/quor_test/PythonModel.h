#pragma once

#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace quor::test
{

/** Runs MODEL of the python script (a path below the source folder) with python3: the input
    values go in as raw float32, the parameters as key=value arguments, and the float64
    values it writes come back. An empty vector (with a test failure) when the model fails or
    writes nothing. */
inline std::vector<double> runPythonModel (const juce::String& script, const juce::String& model, const std::vector<float>& input,
                                           const juce::StringPairArray& params)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const juce::TemporaryFile in (".f32"), out (".f64");

    {
        juce::FileOutputStream os (in.getFile());

        if (! input.empty())
            os.write (input.data(), sizeof (float) * input.size());
    }

    juce::StringArray args { "/usr/bin/python3", juce::File (root).getChildFile (script).getFullPathName(), model,
                             in.getFile().getFullPathName(), out.getFile().getFullPathName() };

    for (const auto& k : params.getAllKeys())
        args.add (k + "=" + params[k]);

    juce::String output;
    const int code = runProgram (args, &output, 120000);
    EXPECT_EQ (code, 0) << output;

    juce::MemoryBlock data;

    if (code != 0 || ! out.getFile().loadFileAsData (data) || data.getSize() % sizeof (double) != 0 || data.getSize() == 0)
    {
        ADD_FAILURE() << "the model " << model << " wrote no result";
        return {};
    }

    const auto* d = static_cast<const double*> (data.getData());
    return std::vector<double> (d, d + data.getSize() / sizeof (double));
}

} // namespace quor::test
