#pragma once

// What a reference model (a python script the tests run) wrote: one float64 per input sample.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

namespace quor::test
{

/** The numValues doubles the model wrote to the file, once it exited with code 0 (its
    output goes into the failure otherwise). On any failure, numValues zeros and a failed
    expectation that says what wrote no result. */
inline std::vector<double> readModelOutput (int exitCode, const juce::String& programOutput, const juce::File& file, size_t numValues,
                                            const char* whatWritesIt)
{
    EXPECT_EQ (exitCode, 0) << programOutput;

    std::vector<double> result (numValues, 0.0);
    juce::MemoryBlock data;

    if (exitCode == 0 && file.loadFileAsData (data) && data.getSize() == sizeof (double) * numValues)
        std::memcpy (result.data(), data.getData(), data.getSize());
    else
        ADD_FAILURE() << whatWritesIt << " wrote no result";

    return result;
}

} // namespace quor::test
