#pragma once

#include "quor_test/ExternalProgram.h"
#include "quor_test/ModelOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace nodeflow::envelope_test
{

/** Runs a model of nodeflow/tests/envelope_models.py and returns its float64 output
    (numValues of them). */
inline std::vector<double> runEnvelopeModel (const juce::String& model, const std::map<juce::String, juce::String>& params, int numValues)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const auto script = juce::File (root).getChildFile ("nodeflow/tests/envelope_models.py");
    const juce::TemporaryFile out (".f64");

    juce::StringArray args { "/usr/bin/python3", script.getFullPathName(), model, out.getFile().getFullPathName() };

    for (const auto& [k, v] : params)
        args.add (k + "=" + v);

    juce::String output;
    const int code = quor::test::runProgram (args, &output, 60000);
    return quor::test::readModelOutput (code, output, out.getFile(), (size_t) numValues, "the envelope model");
}

/** "s0:1,s1:0" from a list of (sample, gate) pairs. */
inline juce::String gateList (const std::vector<std::pair<int, int>>& gates)
{
    juce::StringArray s;

    for (auto [sample, open] : gates)
        s.add (juce::String (sample) + ":" + juce::String (open));

    return s.joinIntoString (",");
}

/** The first sample at which a stage sequence enters `stage` at or after `from`; -1 if never. */
inline int firstSampleOfStage (const std::vector<int>& stages, int stage, int from = 0)
{
    for (int i = from; i < (int) stages.size(); ++i)
        if (stages[(size_t) i] == stage)
            return i;

    return -1;
}

} // namespace nodeflow::envelope_test
