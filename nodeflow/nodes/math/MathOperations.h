#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

namespace nodeflow::math
{

/** The operator tags of the math family: one struct per operation with its node id,
    description, the default of its "Value" parameter, whether the operation reads that
    value, and the operation on a block of one channel and on one sample.

    All arithmetic is single precision, in place. The block operations equal the
    per-sample ones (some use JUCE's vector routines); `v` is the current voice's operand.
    No operation allocates, locks or throws.
*/
namespace Operations
{

/** The operand of a "Value" given as a double: values beyond the float range become the
    infinity of their sign instead of an undefined narrowing; NaN stays NaN. */
inline float toOperand (double value) noexcept
{
    constexpr auto maxFloat = (double) std::numeric_limits<float>::max();

    if (value > maxFloat)
        return std::numeric_limits<float>::infinity();

    if (value < -maxFloat)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}

/** Applies a per-sample function to n samples. */
template <typename F>
inline void forEachSample (float* data, int n, F&& f) noexcept
{
    for (int i = 0; i < n; ++i)
        data[i] = f (data[i]);
}

#define NODEFLOW_MATH_OP(name, text, defaultV, usesV) \
    static const char* getId() { return #name; } \
    static const char* getDescription() { return text; } \
    static constexpr float defaultValue = defaultV; \
    static constexpr bool usesValue = usesV;

struct add
{
    NODEFLOW_MATH_OP (add, "Adds a scalar value to the signal", 0.0f, true)
    static float op (float x, float v) noexcept { return x + v; }
    static void block (float* d, int n, float v) noexcept { juce::FloatVectorOperations::add (d, v, n); }
};

struct sub
{
    NODEFLOW_MATH_OP (sub, "Subtracts a scalar value from the signal", 0.0f, true)
    static float op (float x, float v) noexcept { return x - v; }
    static void block (float* d, int n, float v) noexcept { juce::FloatVectorOperations::add (d, -v, n); }
};

struct mul
{
    NODEFLOW_MATH_OP (mul, "Multiplies the signal with a scalar value", 1.0f, true)
    static float op (float x, float v) noexcept { return x * v; }
    static void block (float* d, int n, float v) noexcept { juce::FloatVectorOperations::multiply (d, v, n); }
};

struct div
{
    NODEFLOW_MATH_OP (div, "Divides the signal by scalar value != 0.0", 1.0f, true)

    // A Value of 0 or below (or NaN) silences the signal.
    static float factor (float v) noexcept { return v > 0.0f ? 1.0f / v : 0.0f; }
    static float op (float x, float v) noexcept { return x * factor (v); }
    static void block (float* d, int n, float v) noexcept { juce::FloatVectorOperations::multiply (d, factor (v), n); }
};

struct tanh
{
    NODEFLOW_MATH_OP (tanh, "Applies the tanh function on the signal.", 1.0f, true)
    static float op (float x, float v) noexcept { return std::tanh (v * x); }
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct fmod
{
    NODEFLOW_MATH_OP (fmod, "Calculates the floating point modulo from the signal.", 1.0f, true)

    // A Value of exactly 0 leaves the signal alone (NaN counts as non-zero).
    static float op (float x, float v) noexcept { return v != 0.0f ? std::fmod (x, v) : x; }

    static void block (float* d, int n, float v) noexcept
    {
        if (v == 0.0f)
            return;

        forEachSample (d, n, [v] (float x) { return std::fmod (x, v); });
    }
};

struct clip
{
    NODEFLOW_MATH_OP (clip, "Truncates the signal range (on both ends) using the Value as limit", 1.0f, true)

    // Lower limit first, then the upper one (a NaN limit leaves the sample alone).
    static float op (float x, float v) noexcept
    {
        const float lower = x < -v ? -v : x;
        return lower > v ? v : lower;
    }

    static void block (float* d, int n, float v) noexcept
    {
        if (v >= 0.0f)
            juce::FloatVectorOperations::clip (d, d, -v, v, n);
        else
            forEachSample (d, n, [v] (float x) { return op (x, v); });
    }
};

struct pow
{
    NODEFLOW_MATH_OP (pow, "Calculates the pow function of the signal with the Value as exponent.", 1.0f, true)
    static float op (float x, float v) noexcept { return std::pow (x, v); }
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct intensity
{
    NODEFLOW_MATH_OP (intensity, "Applies the QUOR intensity formula to the input signal", 0.0f, true)
    static float op (float x, float v) noexcept { return x * v + (1.0f - v); }
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct square
{
    NODEFLOW_MATH_OP (square, "Multiplies the signal with itself.", 1.0f, false)
    static float op (float x, float) noexcept { return x * x; }
    static void block (float* d, int n, float) noexcept { juce::FloatVectorOperations::multiply (d, d, n); }
};

struct sqrt
{
    NODEFLOW_MATH_OP (sqrt, "Applies the sqrt function on the signal.", 1.0f, false)
    static float op (float x, float) noexcept { return std::sqrt (x); } // NaN below 0
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct fill1
{
    NODEFLOW_MATH_OP (fill1, "Fills the signal with a constant 1.0", 0.0f, false)
    static float op (float, float) noexcept { return 1.0f; }
    static void block (float* d, int n, float) noexcept { juce::FloatVectorOperations::fill (d, 1.0f, n); }
};

struct clear
{
    NODEFLOW_MATH_OP (clear, "Clears the signal (sets it to zero).", 0.0f, false)
    static float op (float, float) noexcept { return 0.0f; }
    static void block (float* d, int n, float) noexcept { juce::FloatVectorOperations::clear (d, n); }
};

struct sin
{
    NODEFLOW_MATH_OP (sin, "Applies the sin function on the signal.", 2.0f, false)
    static float op (float x, float) noexcept { return std::sin (x); }
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct pi
{
    NODEFLOW_MATH_OP (pi, "Multiplies the signal with PI (3.13)", 2.0f, true)
    static constexpr float piValue = 3.1415927f;
    static float op (float x, float v) noexcept { return x * (v * piValue); }
    static void block (float* d, int n, float v) noexcept { juce::FloatVectorOperations::multiply (d, v * piValue, n); }
};

struct sig2mod
{
    NODEFLOW_MATH_OP (sig2mod, "Converts a -1...1 signal to a 0...1 signal.", 0.0f, false)
    static float op (float x, float) noexcept { return x * 0.5f + 0.5f; }
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct mod2sig
{
    NODEFLOW_MATH_OP (mod2sig, "Converts a 0...1 signal to a -1...1 signal.", 0.0f, false)
    static float op (float x, float) noexcept { return x * 2.0f - 1.0f; }
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct rect
{
    NODEFLOW_MATH_OP (rect, "Rectifies a normalised signal to 0 or 1", 0.0f, false)
    static float op (float x, float) noexcept { return x >= 0.5f ? 1.0f : 0.0f; }
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct mod_inv
{
    NODEFLOW_MATH_OP (mod_inv, "Inverts a modulation signal from 0-1 to 1-0", 0.0f, false)
    static float op (float x, float) noexcept { return 1.0f - x; }
    static void block (float* d, int n, float v) noexcept { forEachSample (d, n, [v] (float x) { return op (x, v); }); }
};

struct inv
{
    NODEFLOW_MATH_OP (inv, "Inverts the phase of a signal", 0.0f, false)
    static float op (float x, float) noexcept { return -x; }
    static void block (float* d, int n, float) noexcept { juce::FloatVectorOperations::negate (d, d, n); }
};

struct abs
{
    NODEFLOW_MATH_OP (abs, "Calculates the absolute signal (folds negative values).", 0.0f, false)

    // The frame form: x times its sign, so a zero input gives a negative zero.
    static float op (float x, float) noexcept { return x * (x > 0.0f ? 1.0f : -1.0f); }
    static void block (float* d, int n, float) noexcept { juce::FloatVectorOperations::abs (d, d, n); }
};

#undef NODEFLOW_MATH_OP

} // namespace Operations
} // namespace nodeflow::math
