#pragma once

#include <type_traits>

namespace project::orvo_clip
{

/** The two builds of the clipper's hot loops. Both compute the same samples bit for bit:
    the AVX one only saves SSE2's register copies (and uses wider registers where a loop
    has four or eight lanes), it enables no fused multiply-add. */
enum class SimdPath
{
    sse2,
    avx
};

#if defined(__x86_64__) && defined(__GNUC__)
 #define QUOR_ORVO_AVX_DISPATCH 1

/** True when the processor has AVX. Decided once while the program loads, before any audio
    runs, so the audio thread reads it without a first-use guard. */
extern const bool cpuHasAvx;

/** Compiles a body for AVX, called through runOnSimdPath. */
 #define QUOR_ORVO_AVX_TARGET [[gnu::target ("avx")]]
#else
 #define QUOR_ORVO_AVX_DISPATCH 0
 #define QUOR_ORVO_AVX_TARGET
constexpr bool cpuHasAvx = false;
#endif

/** Marks the lambda given to runOnSimdPath, and every helper that takes or returns a 32-byte
    vector (or a struct of them, such as Quad): it is inlined into each path's function, so the
    compiler builds it once per instruction set. */
#define QUOR_ORVO_SIMD_BODY __attribute__ ((always_inline))

/** The path that objects prepared from now on run: AVX where the processor has it, unless
    the environment variable QUOR_CLIP_SIMD was "sse2" when the program loaded.
    Thread-safe; the clipper's objects read it in prepare() and keep it. */
SimdPath chosenSimdPath() noexcept;

/** Makes objects prepared from now on run the given path (a test hook: the default is what
    the program loaded with). AVX is refused on a processor without it; returns whether the
    path was taken. */
bool chooseSimdPath (SimdPath path) noexcept;

namespace cpu_features_detail
{
/** A helper that the compiler leaves out of line is built once, for the file's plain
    instruction set, and takes and returns 32-byte vectors (and structs of them, such as Quad)
    in memory, where this AVX code passes them in ymm registers: such a call reads garbage.
    GCC does not warn for it, so scripts/check_simd_path_calls.py reads the built library and
    fails the tests on any call from an AVX path to such a helper (mark it
    QUOR_ORVO_SIMD_BODY). */
template <typename Body>
QUOR_ORVO_AVX_TARGET [[gnu::noinline]] void runAvx (const Body& body) noexcept
{
    body();
}

template <typename Body>
[[gnu::noinline]] void runSse2 (const Body& body) noexcept
{
    body();
}
} // namespace cpu_features_detail

/** Runs body (a lambda marked QUOR_ORVO_SIMD_BODY) compiled for the given path. Choose the
    path per block or per piece of work, not per sample: it costs a call. */
template <typename Body>
inline void runOnSimdPath (SimdPath path, const Body& body) noexcept
{
#if QUOR_ORVO_AVX_DISPATCH
    if (path == SimdPath::avx)
        return cpu_features_detail::runAvx (body);
#else
    (void) path;
#endif
    cpu_features_detail::runSse2 (body);
}

/** Runs body compiled for path, a constant: for code whose vectors are that path's own (see
    vector_ops::On), which the other path must not build. */
template <SimdPath path, typename Body>
inline void runOnSimdPathOf (const Body& body) noexcept
{
#if QUOR_ORVO_AVX_DISPATCH
    if constexpr (path == SimdPath::avx)
        cpu_features_detail::runAvx (body);
    else
#endif
        cpu_features_detail::runSse2 (body);
}

/** Runs body, a generic lambda marked QUOR_ORVO_SIMD_BODY that takes the path as a
    std::integral_constant<SimdPath, ...>, built for the given path with that path as its
    constant: for bodies whose vectors are each path's own (see vector_ops::On), where the
    path is chosen at run time. */
template <typename Body>
inline void runWithSimdPath (SimdPath path, const Body& body) noexcept
{
#if QUOR_ORVO_AVX_DISPATCH
    if (path == SimdPath::avx)
        return runOnSimdPathOf<SimdPath::avx> ([&body] () QUOR_ORVO_SIMD_BODY { body (std::integral_constant<SimdPath, SimdPath::avx> {}); });
#else
    (void) path;
#endif
    runOnSimdPathOf<SimdPath::sse2> ([&body] () QUOR_ORVO_SIMD_BODY { body (std::integral_constant<SimdPath, SimdPath::sse2> {}); });
}

} // namespace project::orvo_clip
