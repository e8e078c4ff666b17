// An object for the test of scripts/check_simd_path_calls.py, built with the clipper's flags and
// the inliner's limits at zero: one AVX path calls a header helper kept out of line that
// returns a Quad without naming one in its parameters, an unmarked helper that takes Quads and
// that the inliner leaves out of line (the check must report both), and helpers kept out of
// line that pass the same way on both instruction sets (the check must not report them): a
// scalar one, one that returns its first pointer argument and one that stores a scalar through
// its first pointer argument and returns it (both copy rdi to rax, as a return in memory does).
// One more kept out of line takes and returns pointers only but does vector work, which on the
// AVX path then runs as plain SSE2 code: the check must report it. An entry point built for
// AVX of its own (named ...OnAvx) calls a helper kept out of line that returns a Quad: the
// check must report that too.

#include "project/orvo_clip/CpuFeatures.h"
#include "project/orvo_clip/StereoQuad.h"

namespace simd_path_call_fixture
{
using project::orvo_clip::Quad;

/** A header helper kept out of line: its one copy is built for the plain instruction set. */
[[gnu::noinline]] inline Quad outOfLineHelper (const double* p) noexcept
{
    return Quad::load (p) * Quad::load (p + 4);
}

/** No mark beyond inline, as the clipper's header helpers: dependent divisions and selects. */
inline Quad unmarkedHelper (Quad a, Quad b) noexcept
{
    auto x = a;

    for (int i = 0; i < 40; ++i)
    {
        const auto step = Quad::both (1.0 + 0.125 * i);
        x = Quad::select (x < b, (x + step) / (x - b), Quad::max (x * a, b / step));
        x = Quad::select (x > step, x.abs() - b, x.swapped() + a);
    }

    return x;
}

/** Scalars only: the same in registers on both instruction sets. */
[[gnu::noinline]] inline double scalarHelper (double a, double b) noexcept
{
    return a < b ? a * b : a / b;
}

/** Returns one of its pointer arguments (the first through a copy of rdi to rax). */
[[gnu::noinline]] inline const double* pointerHelper (const double* a, const double* b, bool second) noexcept
{
    return second ? a : b;
}

/** Stores a scalar through its first argument and returns that pointer. */
[[gnu::noinline]] inline double* storingPointerHelper (double* p, double value) noexcept
{
    *p = value;
    return p;
}

/** Pointers only, but vector work inside: kept out of line, its one copy runs that work as
    plain SSE2 code on the AVX path (the check must report it). */
[[gnu::noinline]] inline void plainVectorHelper (double* p) noexcept
{
    using project::orvo_clip::Pair;
    (Pair::load (p) * Pair::load (p + 2) + Pair::load (p + 4)).store (p);
}

void runBoth (double* p, project::orvo_clip::SimdPath path) noexcept
{
    project::orvo_clip::runOnSimdPath (path, [&] () QUOR_ORVO_SIMD_BODY {
        auto q = unmarkedHelper (Quad::load (p), outOfLineHelper (p + 8));

        for (int i = 1; i < 6; ++i)
            q = unmarkedHelper (q, Quad::load (p + 4 * i)) + unmarkedHelper (Quad::load (p + 4 * i + 2), q);

        q.store (p);
        p[0] = scalarHelper (p[0], p[1]);
        p[2] = *pointerHelper (p + 3, p + 5, p[0] < p[1]);
        storingPointerHelper (p + 6, p[2])[1] += 1.0;
        plainVectorHelper (p + 10);
    });
}

/** A header helper kept out of line, called from an entry point built for AVX of its own. */
[[gnu::noinline]] inline Quad entryPointHelper (const double* p) noexcept
{
    return Quad::load (p) - Quad::load (p + 4);
}

/** An entry point built for AVX without runOnSimdPath, as the meters' and the pieces' are. */
QUOR_ORVO_AVX_TARGET void stepOnAvx (double* p) noexcept
{
    entryPointHelper (p + 4).store (p);
}

void runOther (double* p) noexcept
{
    unmarkedHelper (Quad::load (p), Quad::load (p + 4)).store (p + 4);
    unmarkedHelper (Quad::load (p + 8), Quad::load (p + 4)).store (p + 8);
}
} // namespace simd_path_call_fixture
