#pragma once

namespace project::orvo_clip
{

#if defined(__x86_64__) && defined(__GNUC__)
 #define QUOR_ORVO_AVX_DISPATCH 1

/** True when the processor has AVX. Decided once while the program loads, before any audio
    runs, so the audio thread reads it without a first-use guard. Code compiled for AVX
    (gnu::target ("avx")) enables no fused multiply-add: its sums round as the SSE code's. */
extern const bool cpuHasAvx;

/** Compiles a hot function twice, for AVX and for the baseline, chosen once at load: the
    three-operand instructions save SSE2's register copies and compute the same results. */
 #define QUOR_ORVO_AVX_CLONES [[gnu::target_clones ("avx", "default")]]
#else
 #define QUOR_ORVO_AVX_DISPATCH 0
 #define QUOR_ORVO_AVX_CLONES
constexpr bool cpuHasAvx = false;
#endif

} // namespace project::orvo_clip
