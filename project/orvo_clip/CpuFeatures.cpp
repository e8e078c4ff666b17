/*
 * Settles the default SIMD path once at load, from the processor and the environment, and holds it
 * in one atomic that later choices replace.
 */
#include "project/orvo_clip/CpuFeatures.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace project::orvo_clip
{

namespace cpu_features_detail
{
#if QUOR_ORVO_AVX_DISPATCH
bool detectAvx() noexcept
{
    // This runs during static initialisation, so the processor data the next call reads is filled
    // in first.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
}
#endif

SimdPath pathAtLoad() noexcept
{
    const auto* forced = std::getenv ("QUOR_CLIP_SIMD");

    // The match is exact: unset, "avx" or "SSE2" all leave AVX chosen where the processor has it.
    if (! cpuHasAvx || (forced != nullptr && std::strcmp (forced, "sse2") == 0))
        return SimdPath::sse2;

    return SimdPath::avx;
}
} // namespace cpu_features_detail

#if QUOR_ORVO_AVX_DISPATCH
const bool cpuHasAvx = cpu_features_detail::detectAvx();
#endif

namespace cpu_features_detail
{
// Initialised after cpuHasAvx: both are defined in this file, in this order.
std::atomic<SimdPath> chosenPath { pathAtLoad() };
} // namespace cpu_features_detail

SimdPath chosenSimdPath() noexcept
{
    return cpu_features_detail::chosenPath.load (std::memory_order_relaxed);
}

bool chooseSimdPath (SimdPath path) noexcept
{
    if (path == SimdPath::avx && ! cpuHasAvx)
        return false;

    // Relaxed order is enough, as no other data is published with the path.
    cpu_features_detail::chosenPath.store (path, std::memory_order_relaxed);
    return true;
}

} // namespace project::orvo_clip
