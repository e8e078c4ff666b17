#pragma once

namespace quor
{

/** Cleans sample data of values that would poison later arithmetic and tests
    values for silence.

    A value is clean when its exponent field is neither all zeros nor all ones:
    zeros (of either sign), denormals, infinities and NaNs are unclean and become
    +0.0. The array form has no branches per value and handles blocks of eight
    with vector instructions where available; its result equals the one-by-one
    rule for every count and alignment.

    Stateless and real-time safe: no allocation, no lock.
*/
struct FloatSanitizers
{
    /** Replaces every unclean value by +0.0 in place; a count of 0 or less does nothing. */
    static void sanitizeArray (float* data, int numValues) noexcept;

    static float sanitizeFloat (float& value) noexcept;
    static double sanitizeDouble (double& value) noexcept;

    /** True strictly between -0.001 and 0.001 (-60 dB). */
    static bool isSilence (float value) noexcept;
    static bool isNotSilence (float value) noexcept { return ! isSilence (value); }
};

} // namespace quor
