/*
 * Keeps one process-wide curve-maths choice and designs the low-pass by bilinear transform with a
 * prewarped cutoff.
 */
#include "project/orvo_clip/ClipCurves.h"

#include <atomic>

namespace project::orvo_clip
{

namespace
{
// Relaxed access suffices, as the value publishes no other data.
std::atomic<CurveMaths> curveMathsInUse { CurveMaths::vector };
}

CurveMaths chosenCurveMaths() noexcept { return curveMathsInUse.load (std::memory_order_relaxed); }

void chooseCurveMaths (CurveMaths maths) noexcept { curveMathsInUse.store (maths, std::memory_order_relaxed); }

void lowpass90 (Biquad& filter, double sampleRate) noexcept
{
    // The cap, reached only below about 214 Hz, keeps tan's argument under pi / 2.
    const auto fc = std::min (0.42 * sampleRate, 90.0);
    const auto K = std::tan (3.141592653589793 * fc / sampleRate);
    constexpr double Q = 0.7071067811865476;
    const auto d = 1.0 + K / Q + K * K;
    // b0 + b1 + b2 equals 1 + a1 + a2: unity gain at DC.
    filter.b0 = K * K / d;
    filter.b1 = 2.0 * K * K / d;
    filter.b2 = K * K / d;
    filter.a1 = 2.0 * (K * K - 1.0) / d;
    filter.a2 = (1.0 - K / Q + K * K) / d;
}

} // namespace project::orvo_clip
