/*
 * Checks that FloatSanitizers turns every float or double that is not a normal number into
 * positive zero, in arrays and in single values, and that its silence test has a strict limit. The
 * cleaning works in place, so the tests keep the input aside and work out the wanted value from
 * it. Results are compared by their bytes, since ordinary equality cannot tell the two zeros
 * apart.
 */
#include "tools/helpers/FloatSanitizers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace float_sanitizers_tests
{
using quor::FloatSanitizers;

// The rule stated independently: only normal numbers survive; the rest become +0.
float expectedClean (float x)
{
    // std::isnormal is false for NaN, infinities, subnormals and both zeros, so -0 also takes the
    // second branch and loses its sign. The smallest normal float,
    // std::numeric_limits<float>::min(), is kept.
    return std::isnormal (x) ? x : 0.0f;
}

bool sameBits (float a, float b)
{
    // With == a leftover -0 would pass as +0, and a NaN would not match even itself.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

const float specials[] = { 1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1.0e-40f, -1.0e-40f, -0.0f, 0.5f,
                           -3.0f, std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::signaling_NaN(), 0.0f };

TEST (FloatSanitizers, TheDocumentedEightValues)
{
    float data[] = { 1.0f, NAN, INFINITY, -INFINITY, 1.0e-40f, -1.0e-40f, -0.0f, 0.5f };
    FloatSanitizers::sanitizeArray (data, 8);

    const float expected[] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f };
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (sameBits (data[i], expected[i])) << i << ": " << data[i]; // +0, never -0
}

// Every count from 0 to 40 (most not a multiple of the vector width), at every
// start alignment, with the special values rotated through every position:
// each value is cleaned, and nothing outside the range is touched.
TEST (FloatSanitizers, EveryCountAndAlignmentMatchesTheOneByOneRule)
{
    constexpr int numSpecials = (int) (sizeof (specials) / sizeof (specials[0]));
    constexpr float guard = 12345.0f;

    for (int count = 0; count <= 40; ++count)
        for (int align = 0; align < 4; ++align)
            for (int rotation = 0; rotation < numSpecials; ++rotation)
            {
                // The eight extra slots leave room for the shift of up to 3 and at least five
                // guard values behind the range. With count 5 and align 2 the buffer holds 13
                // values: 2 to 6 are cleaned, 0, 1 and 7 to 12 must still be the guard.
                std::vector<float> buffer ((size_t) (count + 8), guard);
                std::vector<float> input ((size_t) count);

                for (int i = 0; i < count; ++i)
                    input[(size_t) i] = specials[(i + rotation) % numSpecials];

                std::copy (input.begin(), input.end(), buffer.begin() + align);
                FloatSanitizers::sanitizeArray (buffer.data() + align, count);

                for (int i = 0; i < (int) buffer.size(); ++i)
                {
                    const auto inside = i >= align && i < align + count;
                    const auto want = inside ? expectedClean (input[(size_t) (i - align)]) : guard;
                    // ASSERT ends the test at the first mismatch, so one fault does not print
                    // thousands of lines.
                    ASSERT_TRUE (sameBits (buffer[(size_t) i], want))
                        << "count " << count << " align " << align << " rotation " << rotation << " index " << i;
                }
            }
}

TEST (FloatSanitizers, NegativeCountDoesNothing)
{
    float x[] = { NAN };
    FloatSanitizers::sanitizeArray (x, -4);
    // The NaN must survive, which shows that a negative count leaves the array alone.
    EXPECT_TRUE (std::isnan (x[0]));
    // Nothing is asserted here: the call only has to return without reading through the null
    // pointer.
    FloatSanitizers::sanitizeArray (nullptr, 3);
}

TEST (FloatSanitizers, SingleValues)
{
    for (float v : specials)
    {
        // The function both changes its argument and returns the result, so it works on a copy
        // while v stays as the reference for the expected value.
        auto copy = v;
        const auto returned = FloatSanitizers::sanitizeFloat (copy);
        EXPECT_TRUE (sameBits (copy, expectedClean (v))) << v;
        EXPECT_TRUE (sameBits (returned, copy));
    }

    // 1.0e-310 is below the smallest normal double (about 2.2e-308) and becomes 0, while 1.0e-300
    // is normal and must stay, though a float could not hold it.
    for (double v : { 1.0, -2.5, 1.0e-310, -1.0e-310, -0.0, (double) NAN, (double) INFINITY, 1.0e300, 1.0e-300 })
    {
        auto copy = v;
        const auto returned = FloatSanitizers::sanitizeDouble (copy);
        const double want = std::isnormal (v) ? v : 0.0;
        EXPECT_EQ (std::memcmp (&copy, &want, sizeof (double)), 0) << v;
        EXPECT_EQ (std::memcmp (&returned, &want, sizeof (double)), 0) << v;
    }
}

// An amplitude of 0.001 is exactly -60 dB (20 * log10 (0.001)) and counts as sound; 0.0009, about
// -60.9 dB, is silent. The sign makes no difference.
TEST (FloatSanitizers, SilenceLiesStrictlyInsideMinus60Decibels)
{
    struct Case { float value; bool silent; };

    for (auto c : { Case { 0.0f, true }, Case { 0.0009f, true }, Case { -0.0009f, true }, Case { 0.001f, false },
                    Case { -0.001f, false }, Case { 0.5f, false }, Case { 1.0e-30f, true } })
    {
        EXPECT_EQ (FloatSanitizers::isSilence (c.value), c.silent) << c.value;
        EXPECT_EQ (FloatSanitizers::isNotSilence (c.value), ! c.silent) << c.value;
    }
}

} // namespace float_sanitizers_tests
