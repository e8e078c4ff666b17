#pragma once

namespace project::orvo_clip
{

#if defined(__x86_64__) && defined(__GNUC__)
 #define QUOR_ORVO_AVX_DISPATCH 1

/** True when the processor has AVX. Decided once while the program loads, before any audio
    runs, so the audio thread reads it without a first-use guard. Code compiled for AVX
    (gnu::target ("avx")) enables no fused multiply-add: its sums round as the SSE code's. */
extern const bool cpuHasAvx;
#else
 #define QUOR_ORVO_AVX_DISPATCH 0
constexpr bool cpuHasAvx = false;
#endif

} // namespace project::orvo_clip
