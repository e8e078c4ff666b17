// A generated signal's length is counted in double and refused beyond what the generator
// holds: counted in an int, an hour at 768 kHz overflowed and gave a signal of one sample.
#include "tools/audio/SignalGenerator.h"

#include <gtest/gtest.h>

#include <limits>

namespace signal_length_tests
{
using namespace quor;

// Each row goes through countSamples, which returns a result and writes the count to its last
// argument. The count is kept in step with the result: written on success, untouched on refusal.
TEST (SignalLength, ASignalLongerThanTheGeneratorHoldsIsRefusedWithItsCount)
{
    // 1.0e-6 s at 8000 Hz is 0.008 of a sample and still counts as 1. 3600 s at 192000 Hz gives
    // exactly maxSamples, so the limit itself is accepted.
    const struct { double seconds, rate; int expected; } held[] = {
        { 1.0, 48000.0, 48000 }, { 0.05, 44100.0, 2205 }, { 1.0e-6, 8000.0, 1 }, { 3600.0, 192000.0, SignalGenerator::maxSamples },
    };

    for (const auto& row : held)
    {
        int numSamples = -1;
        EXPECT_TRUE (SignalGenerator::countSamples (row.seconds, row.rate, numSamples).wasOk()) << row.seconds << " s at " << row.rate;
        EXPECT_EQ (numSamples, row.expected);
    }

    // 2800 s at 768 kHz is 2150400000, just above the int maximum of 2147483647. 3600.001 s at 192
    // kHz fits an int but is 192 samples over the limit.
    const struct { double seconds, rate; const char* message; } refused[] = {
        { 3600.0, 768000.0, "3600 seconds at 768000 Hz are 2764800000 samples, more than a generated signal holds (691200000: an hour at 192 kHz)" },
        { 2800.0, 768000.0, "2800 seconds at 768000 Hz are 2150400000 samples, more than a generated signal holds (691200000: an hour at 192 kHz)" },
        { 3600.001, 192000.0, "3600.001 seconds at 192000 Hz are 691200192 samples, more than a generated signal holds (691200000: an hour at 192 kHz)" },
    };

    for (const auto& row : refused)
    {
        int numSamples = -1;
        EXPECT_EQ (SignalGenerator::countSamples (row.seconds, row.rate, numSamples).getErrorMessage(), row.message);
        EXPECT_EQ (numSamples, -1) << "the count is kept";
    }

    int numSamples = -1;
    EXPECT_TRUE (SignalGenerator::countSamples (1.0e300, 1.0e300, numSamples).failed()) << "an infinite count";
    // NaN compares false with everything, so a plain "greater than the limit" check would let it
    // through.
    EXPECT_TRUE (SignalGenerator::countSamples (std::numeric_limits<double>::quiet_NaN(), 48000.0, numSamples).failed());
}
} // namespace signal_length_tests
