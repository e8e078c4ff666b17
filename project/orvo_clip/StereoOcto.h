#pragma once

#include "project/orvo_clip/StereoQuad.h"

namespace project::orvo_clip
{

/** The lanes of an Octo compared: set where the comparison holds, a QuadMask per half. */
template <typename QuadMask>
struct OctoMaskOf
{
    QuadMask first, second;

    /** Bit i set where lane i is. */
    [[gnu::always_inline]] int laneBits() const noexcept { return first.laneBits() | (second.laneBits() << 4); }

    /** Whether any lane, or every lane, is set: the halves folded into one first, so one mask
        move answers. */
    [[gnu::always_inline]] bool any() const noexcept { return (first | second).any(); }
    [[gnu::always_inline]] bool all() const noexcept { return (first & second).all(); }

    [[gnu::always_inline]] bool lane (int i) const noexcept { return i < 4 ? first.lane (i) : second.lane (i - 4); }
    [[gnu::always_inline]] OctoMaskOf operator& (OctoMaskOf o) const noexcept { return { first & o.first, second & o.second }; }
    [[gnu::always_inline]] OctoMaskOf operator| (OctoMaskOf o) const noexcept { return { first | o.first, second | o.second }; }

    [[gnu::always_inline]] static OctoMaskOf none() noexcept { return { QuadMask::none(), QuadMask::none() }; }
};

/** Four consecutive stereo samples, [left n, right n, ..., left n + 3, right n + 3], as two
    Quads that go through each operation side by side. A pass whose every two samples are one
    long chain of dependent operations (the curves' exp, log and quotients) runs two such
    chains interleaved this way, where a loop over Quads leaves the processor only the
    overlap it finds between one iteration's end and the next one's start. (Two Quads, not
    one 64-byte vector: GCC keeps a vector wider than the registers in memory.)

    The interface is Quad's (see StereoQuad.h), with "both" meaning all eight lanes. Every
    lane computes what the scalar expression does, bit for bit, as a Quad's does: a pass may
    take its samples four or two at a time and give the same output. Always inlined, like
    every function that takes or returns vectors (see CpuFeatures.h).
*/
template <typename Quad>
struct OctoOf
{
    using Octo = OctoOf;
    using Mask = OctoMaskOf<typename Quad::Mask>;
    using OctoMask = Mask;
    static constexpr int numLanes = 8;
    Quad first, second;

    [[gnu::always_inline]] static Octo both (double value) noexcept { return twice (Quad::both (value)); }

    /** both (value), made in registers (see Quad::bothInRegisters). */
    [[gnu::always_inline]] static Octo bothInRegisters (double value) noexcept { return twice (Quad::bothInRegisters (value)); }

    /** The same Quad in both halves. */
    [[gnu::always_inline]] static Octo twice (Quad q) noexcept { return { q, q }; }

    /** Loads four interleaved stereo samples. */
    [[gnu::always_inline]] static Octo load (const double* p) noexcept { return { Quad::load (p), Quad::load (p + 4) }; }

    [[gnu::always_inline]] void store (double* p) const noexcept
    {
        first.store (p);
        second.store (p + 4);
    }

    /** The first two samples, and the last two. */
    [[gnu::always_inline]] Quad low() const noexcept { return first; }
    [[gnu::always_inline]] Quad high() const noexcept { return second; }

    [[gnu::always_inline]] double lane (int i) const noexcept { return i < 4 ? first.lane (i) : second.lane (i - 4); }

    [[gnu::always_inline]] Octo withLane (int i, double value) const noexcept
    {
        return i < 4 ? Octo { first.withLane (i, value), second } : Octo { first, second.withLane (i - 4, value) };
    }

    [[gnu::always_inline]] Octo operator+ (Octo o) const noexcept { return { first + o.first, second + o.second }; }
    [[gnu::always_inline]] Octo operator- (Octo o) const noexcept { return { first - o.first, second - o.second }; }
    [[gnu::always_inline]] Octo operator* (Octo o) const noexcept { return { first * o.first, second * o.second }; }
    [[gnu::always_inline]] Octo operator/ (Octo o) const noexcept { return { first / o.first, second / o.second }; }

    [[gnu::always_inline]] OctoMask operator< (Octo o) const noexcept { return { first < o.first, second < o.second }; }
    [[gnu::always_inline]] OctoMask operator<= (Octo o) const noexcept { return { first <= o.first, second <= o.second }; }
    [[gnu::always_inline]] OctoMask operator> (Octo o) const noexcept { return { first > o.first, second > o.second }; }
    [[gnu::always_inline]] OctoMask operator>= (Octo o) const noexcept { return { first >= o.first, second >= o.second }; }

    [[gnu::always_inline]] Octo abs() const noexcept { return { first.abs(), second.abs() }; }

    /** mask ? a : b per lane. */
    [[gnu::always_inline]] static Octo select (OctoMask mask, Octo a, Octo b) noexcept
    {
        return { Quad::select (mask.first, a.first, b.first), Quad::select (mask.second, a.second, b.second) };
    }

    /** std::max (a, b) per lane: b where a < b, else a. */
    [[gnu::always_inline]] static Octo max (Octo a, Octo b) noexcept { return select (a < b, b, a); }

    /** The channels swapped within each sample. */
    [[gnu::always_inline]] Octo swapped() const noexcept { return { first.swapped(), second.swapped() }; }

    /** Each sample's predecessor: the second sample of `earlier` (the two samples before
        these four), then the first three of `later`. */
    [[gnu::always_inline]] static Octo previous (Quad earlier, Octo later) noexcept
    {
        return { Quad::previous (earlier, later.first), Quad::previous (later.first, later.second) };
    }
};

/** The AVX path's Octo (and the one tests use); OctoOn<path> is each path's. */
using Octo = OctoOf<Quad>;
using OctoMask = Octo::Mask;

template <SimdPath path>
using OctoOn = OctoOf<QuadOn<path>>;

/** The last two samples of a Quad or an Octo, as a Quad: what a pass keeps as the memory
    before its next samples. */
template <typename V4d>
[[gnu::always_inline]] inline QuadOf<V4d> lastTwoSamples (QuadOf<V4d> q) noexcept { return q; }
template <typename Q>
[[gnu::always_inline]] inline Q lastTwoSamples (OctoOf<Q> o) noexcept { return o.high(); }

/** A Quad made as wide as V: itself, or twice over in an Octo. */
template <typename V, typename Q>
[[gnu::always_inline]] inline V widened (Q q) noexcept
{
    if constexpr (sizeof (V) == sizeof (Q))
        return q;
    else
        return V::twice (q);
}

} // namespace project::orvo_clip
