/*
 * Zeroes unusable samples by looking only at the exponent bits of the IEEE 754 pattern, so the
 * decision needs no floating-point compare or arithmetic on a NaN or denormal. Arrays go through
 * the vector kernel in blocks of eight where SSE2 is present, and the scalar kernel takes the
 * rest. Both kernels apply the same test, and the double version repeats it with the 64-bit mask.
 */
#include "FloatSanitizers.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define QUOR_SANITIZE_SSE2 1
#endif

namespace quor
{

namespace float_sanitizers_detail
{
constexpr uint32_t floatExponent = 0x7f800000u;
constexpr uint64_t doubleExponent = 0x7ff0000000000000ull;

// 1 for a clean value, 0 otherwise, without a branch.
inline uint32_t isCleanFloatBits (uint32_t bits) noexcept
{
    const auto e = bits & floatExponent;
    return (uint32_t) (e != 0) & (uint32_t) (e != floatExponent);
}

inline float sanitized (float value) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    // Times 1 keeps the pattern bit for bit; times 0 leaves all bits zero, which is +0.0, so -0.0
    // loses its sign.
    bits *= isCleanFloatBits (bits);
    std::memcpy (&value, &bits, sizeof (bits));
    return value;
}

#if QUOR_SANITIZE_SSE2
// Four values at once: keep the bits where the exponent is neither 0 nor all ones.
inline void sanitizeFour (float* data) noexcept
{
    const auto exponentMask = _mm_set1_epi32 ((int) floatExponent);
    const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data));
    const auto e = _mm_and_si128 (v, exponentMask);
    // A compared lane is all ones or all zeros, so the and-not below clears or keeps whole values.
    const auto unclean = _mm_or_si128 (_mm_cmpeq_epi32 (e, _mm_setzero_si128()), _mm_cmpeq_epi32 (e, exponentMask));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (data), _mm_andnot_si128 (unclean, v));
}
#endif
} // namespace float_sanitizers_detail

void FloatSanitizers::sanitizeArray (float* data, int numValues) noexcept
{
    if (data == nullptr || numValues <= 0)
        return;

    int i = 0;

   #if QUOR_SANITIZE_SSE2
    // Of 19 values this loop takes 0 to 15, and the scalar loop goes on from 16.
    for (; i + 8 <= numValues; i += 8)
    {
        float_sanitizers_detail::sanitizeFour (data + i);
        float_sanitizers_detail::sanitizeFour (data + i + 4);
    }
   #endif

    for (; i < numValues; ++i)
        data[i] = float_sanitizers_detail::sanitized (data[i]);
}

float FloatSanitizers::sanitizeFloat (float& value) noexcept
{
    value = float_sanitizers_detail::sanitized (value);
    return value;
}

double FloatSanitizers::sanitizeDouble (double& value) noexcept
{
    uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    const auto e = bits & float_sanitizers_detail::doubleExponent;
    bits *= (uint64_t) ((e != 0) & (e != float_sanitizers_detail::doubleExponent));
    std::memcpy (&value, &bits, sizeof (bits));
    return value;
}

bool FloatSanitizers::isSilence (float value) noexcept
{
    static const float threshold = 0.001f; // -60 dB
    // Both comparisons are false for NaN, so NaN counts as not silent.
    return value > -threshold && value < threshold;
}

} // namespace quor
