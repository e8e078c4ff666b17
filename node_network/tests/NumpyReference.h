#pragma once

#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

#include <vector>

namespace nodeflow::testfamily
{

/** Runs a reference script of a fixtures folder (by default the network tests') with numpy
    (/usr/bin/python3): the request goes in as a JSON file, the answer comes back as one. A void
    result (and a test failure with the script's output) when the script could not run. */
inline juce::var runNumpyReference (const juce::String& scriptPath, const juce::var& request,
                                    const juce::String& fixturesFolder = "node_network/tests/fixtures")
{
    const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                            .getChildFile (fixturesFolder).getChildFile (scriptPath);
    const juce::TemporaryFile in (".json"), out (".json");
    in.getFile().replaceWithText (juce::JSON::toString (request, true));

    juce::String output;
    const auto exitCode = quor::test::runProgram ({ "/usr/bin/python3", script.getFullPathName(), in.getFile().getFullPathName(),
                                                    out.getFile().getFullPathName() },
                                                  &output, 120000);
    EXPECT_EQ (exitCode, 0) << "python3 with numpy gave no answer (run through ctest): " << output;
    return exitCode == 0 ? juce::JSON::parse (out.getFile()) : juce::var();
}

/** A JSON array of numbers. */
inline juce::var toVar (const std::vector<double>& values)
{
    juce::Array<juce::var> a;

    for (auto v : values)
        a.add (v);

    return a;
}

/** A JSON array of numbers as doubles (null reads as NaN). */
inline std::vector<double> toDoubles (const juce::var& array)
{
    std::vector<double> values;

    if (auto* a = array.getArray())
        for (const auto& v : *a)
            values.push_back (v.isVoid() ? std::numeric_limits<double>::quiet_NaN() : (double) v);

    return values;
}

} // namespace nodeflow::testfamily
