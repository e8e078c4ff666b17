// The SSE2 path's vectors (vector_ops::Halves, two 16-byte halves) against the AVX path's
// whole 32-byte vectors: every operation the clipper's passes use gives the same bits in
// every lane, on a table of values that holds zeros of both signs, subnormals, the largest
// finite values, infinities and NaNs.

#include "project/orvo_clip/StereoOcto.h"
#include "project/orvo_clip/StereoQuad.h"
#include "project/orvo_clip/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
namespace V = project::orvo_clip::vector_ops;

// Compares the raw bytes of each lane instead of using ==. With == two NaNs would differ even when
// their bits agree, and 0.0 would equal -0.0 although the sign bit differs. The size comes from
// a's lane, so both arguments need lanes of the same type.
template <typename A, typename B>
bool sameLanes (const A& a, const B& b, int lanes)
{
    for (int i = 0; i < lanes; ++i)
    {
        const auto x = a[i];
        const auto y = b[i];

        if (std::memcmp (&x, &y, sizeof (x)) != 0)
            return false;
    }

    return true;
}

// The 1.0e-310 entries lie below the smallest normal double, about 2.2e-308, so a path that
// flushed subnormals to zero would show. 0.1 and 2.0 / 3.0 have no exact binary form, which brings
// rounding in. The order of the entries decides which values meet in a lane.
std::vector<double> doubleTable()
{
    const double inf = std::numeric_limits<double>::infinity();
    return { 0.0, -0.0, 1.0, -1.0, 0.5, -2.75, 1.0e-310, -1.0e-310, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
             inf, -inf, std::nan (""), -std::nan ("7"), 3.0e5, -1.0e-7, 0.1, 2.0 / 3.0 };
}

// Follows doubleTable entry for entry. The subnormals are 1.0e-40f here, since 1.0e-310 would
// round to zero as a float.
std::vector<float> floatTable()
{
    const float inf = std::numeric_limits<float>::infinity();
    return { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -2.75f, 1.0e-40f, -1.0e-40f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
             inf, -inf, std::nanf (""), -std::nanf ("7"), 3.0e5f, -1.0e-7f, 0.1f, 2.0f / 3.0f };
}

// Takes every stride-th entry and wraps at the end of the table, which must not be empty. With 18
// entries, start 17 and stride 5 the indices are 17, 4, 9 and 14, so the lanes hold 2/3, 0.5, the
// lowest finite value and 3.0e5.
template <typename T>
void fill (T* out, const std::vector<T>& table, int start, int count, int stride)
{
    for (int i = 0; i < count; ++i)
        out[i] = table[(size_t) (start + stride * i) % table.size()];
}
} // namespace

// Evaluates each expression twice from the same two arrays, once on whole vectors and once on
// halves, for every start in the table and three strides.
TEST (ClipperVectorHalves, FourDoublesComputeTheSameBitsAsWholeVectors)
{
    const auto table = doubleTable();
    int cases = 0, mismatches = 0;

    // Counts instead of asserting, so one difference does not hide the later ones. The total tells
    // how many checks failed, not which.
    const auto check = [&mismatches] (bool same) { mismatches += same ? 0 : 1; };

    for (int start = 0; start < (int) table.size(); ++start)
    {
        for (const int stride : { 1, 5, 7 })
        {
            double a[4], b[4];
            fill (a, table, start, 4, stride);
            // The shifted start and wider stride put b's entry 3 + 2 * i places after a's in lane
            // i. The distances are 3, 5, 7 and 9 in a table of 18, so no lane pairs an entry with
            // itself.
            fill (b, table, start + 3, 4, stride + 2);

            const auto wa = V::load<V::V4d> (a), wb = V::load<V::V4d> (b);
            const auto ha = V::load<V::H4d> (a), hb = V::load<V::H4d> (b);

            check (sameLanes (wa + wb, ha + hb, 4));
            check (sameLanes (wa - wb, ha - hb, 4));
            check (sameLanes (wa * wb, ha * hb, 4));
            check (sameLanes (wa / wb, ha / hb, 4));
            // A product followed by a sum could differ in the last bit if one path fused the two
            // into a single rounding and the other did not.
            check (sameLanes (wa * 0.5 + 1.0, ha * 0.5 + 1.0, 4));
            check (sameLanes (2.0 - wa, 2.0 - ha, 4));
            check (sameLanes (-wa, -ha, 4));
            // Both < and >= are checked because neither is the complement of the other: with a NaN
            // in the lane both are false.
            check (sameLanes (V::BitsOf<V::V4d> (wa < wb), V::BitsOf<V::H4d> (ha < hb), 4));
            check (sameLanes (V::BitsOf<V::V4d> (wa >= wb), V::BitsOf<V::H4d> (ha >= hb), 4));
            check (sameLanes (V::BitsOf<V::V4d> (wa <= 1.0), V::BitsOf<V::H4d> (ha <= 1.0), 4));
            check (sameLanes (V::select (wa < wb, wa, wb), V::select (ha < hb, ha, hb), 4));
            // Operand order matters here: for a NaN or for zeros of opposite sign, the bits show
            // which operand came back.
            check (sameLanes (V::maxOf (wa, wb), V::maxOf (ha, hb), 4));
            check (sameLanes (V::minOf (wa, wb), V::minOf (ha, hb), 4));
            check (sameLanes (V::absOf (wa), V::absOf (ha), 4));
            check (V::anyOf (wa < wb) == V::anyOf (ha < hb));
            // Among the table's values only the largest finite one and positive infinity exceed
            // 1.0e300, so the answer is true for some starts and false for others.
            check (V::anyOf (wa > 1.0e300) == V::anyOf (ha > 1.0e300));
            check (sameLanes (V::floatsOf (wa), V::floatsOf (ha), 4));
            check (sameLanes ((V::V4d) ((V::V4l) wa << 1), (V::H4d) ((V::H4l) ha << 1), 4));
            check (sameLanes ((V::V4d) ((V::V4l) wa & (V::V4l) wb), (V::H4d) ((V::H4l) ha & (V::H4l) hb), 4));
            // start % 4 moves the replaced lane through 0 to 3, so it falls in the low half as
            // well as in the high half.
            check (sameLanes (V::withLane (wa, start % 4, 9.5), V::withLane (ha, start % 4, 9.5), 4));

            // Shuffles within one vector, across two, and down to a half.
            check (sameLanes (V::shuffle<1, 0, 3, 2> (wa, wa), V::shuffle<1, 0, 3, 2> (ha, ha), 4));
            // Indices 0 to 3 name lanes of the first vector and 4 to 7 lanes of the second, so
            // this one gives a[2], a[3], b[0], b[1] and crosses the boundary between the halves.
            check (sameLanes (V::shuffle<2, 3, 4, 5> (wa, wb), V::shuffle<2, 3, 4, 5> (ha, hb), 4));
            check (sameLanes (V::shuffle<0, 4, 2, 6> (wa, wb), V::shuffle<0, 4, 2, 6> (ha, hb), 4));
            check (sameLanes (V::shuffle<1, 5, 3, 7> (wa, wb), V::shuffle<1, 5, 3, 7> (ha, hb), 4));
            check (sameLanes (V::shuffle<0, 5, 2, 7> (wa, wb), V::shuffle<0, 5, 2, 7> (ha, hb), 4));
            check (sameLanes (V::shuffle<6, 7, 0, 1> (wa, wb), V::shuffle<6, 7, 0, 1> (ha, hb), 4));
            // Two indices give a two-lane result, so only two lanes are compared.
            check (sameLanes (V::shuffle<3, 2> (wa, wb), V::shuffle<3, 2> (ha, hb), 2));
            check (sameLanes (V::lowHalf (wa), V::lowHalf (ha), 2) && sameLanes (V::highHalf (wa), V::highHalf (ha), 2));
            check (sameLanes (V::joinHalves<V::V4d> (V::highHalf (wa), V::lowHalf (wb)), V::joinHalves<V::H4d> (V::highHalf (ha), V::lowHalf (hb)), 4));

            // The Quad built on each.
            using project::orvo_clip::QuadOf;
            const auto wq = QuadOf<V::V4d>::load (a), wr = QuadOf<V::V4d>::load (b);
            const auto hq = QuadOf<V::H4d>::load (a), hr = QuadOf<V::H4d>::load (b);
            check (sameLanes (wq.smallerLaneInBoth().v, hq.smallerLaneInBoth().v, 4));
            check (sameLanes (QuadOf<V::V4d>::previous (wq, wr).v, QuadOf<V::H4d>::previous (hq, hr).v, 4));
            check (sameLanes (QuadOf<V::V4d>::max (wq, wr).v, QuadOf<V::H4d>::max (hq, hr).v, 4));
            // Three answers share one check, so a difference in one or in all of them adds a
            // single mismatch.
            check ((wq < wr).laneBits() == (hq < hr).laneBits() && (wq < wr).any() == (hq < hr).any() && (wq >= wr).all() == (hq >= hr).all());
            check ((wq > wr).samplesSet() == (hq > hr).samplesSet());
            check (sameLanes (QuadOf<V::V4d>::ofPairs (wq.highPair(), wr.lowPair()).v, QuadOf<V::H4d>::ofPairs (hq.highPair(), hr.lowPair()).v, 4));
            // Only a[0] goes in, which is table[start], so each table entry gets its turn.
            check (sameLanes (QuadOf<V::V4d>::bothInRegisters (a[0]).v, QuadOf<V::H4d>::bothInRegisters (a[0]).v, 4));
            ++cases;
        }
    }

    // 18 starts with 3 strides make 54 cases. Without this a loop that ended early could still
    // report zero mismatches.
    EXPECT_EQ (cases, 3 * (int) doubleTable().size());
    EXPECT_EQ (mismatches, 0);
}

TEST (ClipperVectorHalves, EightFloatsComputeTheSameBitsAsWholeVectors)
{
    const auto table = floatTable();
    int cases = 0, mismatches = 0;

    const auto check = [&mismatches] (bool same) { mismatches += same ? 0 : 1; };

    for (int start = 0; start < (int) table.size(); ++start)
    {
        for (const int stride : { 1, 5, 7 })
        {
            float a[8], b[8];
            fill (a, table, start, 8, stride);
            // With eight lanes the distances run from 3 to 17 in steps of two, still short of the
            // 18 entries, so again no entry meets itself.
            fill (b, table, start + 3, 8, stride + 2);

            const auto wa = V::load<V::V8f> (a), wb = V::load<V::V8f> (b);
            const auto ha = V::load<V::H8f> (a), hb = V::load<V::H8f> (b);

            check (sameLanes (wa + wb, ha + hb, 8));
            check (sameLanes (wa * wb - wa, ha * hb - ha, 8));
            check (sameLanes (0.5f * wa, 0.5f * ha, 8));
            check (sameLanes (V::maxOf (wa, wb), V::maxOf (ha, hb), 8));
            check (sameLanes (V::minOf (wa, wb), V::minOf (ha, hb), 8));
            check (sameLanes (V::absOf (wa), V::absOf (ha), 8));
            check (sameLanes (V::finiteOrZero (wa), V::finiteOrZero (ha), 8));
            check (sameLanes (V::BitsOf<V::V8f> (wa < 2.0f), V::BitsOf<V::H8f> (ha < 2.0f), 8));
            check (V::anyOf (wa < wb) == V::anyOf (ha < hb));
            check (sameLanes (V::shuffle<0, 8, 1, 9, 2, 10, 3, 11> (wa, wb), V::shuffle<0, 8, 1, 9, 2, 10, 3, 11> (ha, hb), 8));
            check (sameLanes (V::shuffle<4, 5, 6, 7, 8, 9, 10, 11> (wa, wb), V::shuffle<4, 5, 6, 7, 8, 9, 10, 11> (ha, hb), 8));

            // The reductions, over magnitudes of finite values (what their callers pass).
            const auto wm = V::absOf (V::finiteOrZero (wa));
            const auto hm = V::absOf (V::finiteOrZero (ha));
            // The results are compared with ==, which is false for two NaNs even when both paths
            // agree. The values are therefore made finite first.
            check (V::largestLane (wm) == V::largestLane (hm));

            const V::V4f four = V::lowHalf (wa);
            // Both calls take the same four floats, so the wanted vector type has to be named.
            check (sameLanes (V::doublesOf<V::V4d> (four), V::doublesOf<V::H4d> (four), 4));
            // Reads from a pointer rather than a vector: a + 4 covers the last four floats of the
            // array.
            check (sameLanes (V::toDoubles<V::V4d> (a + 4), V::toDoubles<V::H4d> (a + 4), 4));
            ++cases;
        }
    }

    // The block reductions over every length up to three groups.
    std::vector<float> block (32);
    // Start 2 and stride 3 repeat six entries: 1, -2.75, the largest float, -infinity, 3.0e5 and
    // 2/3. The first value that is not finite sits at index 3, so allFinite has finite input for
    // lengths 0 to 3 and not from 4 on.
    fill (block.data(), table, 2, 32, 3);
    std::vector<float> finite (block);

    for (auto& x : finite)
        x = std::isfinite (x) ? x : 0.25f;

    // The lengths cover the empty block, partial groups and the whole groups 8, 16 and 24. A group
    // of eight that begins below n ends at 24 at the latest, within the 32 floats.
    for (int n = 0; n <= 24; ++n)
    {
        check (V::allFinite<V::V8f> (block.data(), n) == V::allFinite<V::H8f> (block.data(), n));
        // Agreement alone would not show a wrong answer shared by both paths, so the halves must
        // also say true here, for length 0 too.
        check (V::allFinite<V::H8f> (finite.data(), n));
        check (V::peakOf<V::V8f> (finite.data(), n) == V::peakOf<V::H8f> (finite.data(), n));
        check (V::peakOfGroups<V::V8f> (finite.data(), n) == V::peakOfGroups<V::H8f> (finite.data(), n));
    }

    EXPECT_EQ (cases, 3 * (int) floatTable().size());
    EXPECT_EQ (mismatches, 0);
}

// Goes through the types chosen by SimdPath instead of naming the vector types. Each path builds
// its own mask and uses it in its own select, so a wrong mask can show up in the selected lanes as
// well.
TEST (ClipperVectorHalves, AnOctoOfHalvesAnswersAsAnOctoOfWholeVectors)
{
    using project::orvo_clip::OctoOn;
    using project::orvo_clip::SimdPath;
    using project::orvo_clip::QuadOn;
    const auto table = doubleTable();
    int mismatches = 0;

    for (int start = 0; start < (int) table.size(); ++start)
    {
        double x[8];
        fill (x, table, start, 8, 5);
        const auto whole = OctoOn<SimdPath::avx>::load (x);
        const auto halves = OctoOn<SimdPath::sse2>::load (x);
        // The comparison is strict: the table's 0.5 leaves its lane unset, as does a NaN.
        const auto wholeMask = whole > OctoOn<SimdPath::avx>::both (0.5);
        const auto halvesMask = halves > OctoOn<SimdPath::sse2>::both (0.5);
        mismatches += wholeMask.laneBits() == halvesMask.laneBits() ? 0 : 1;

        const auto wholeSwapped = OctoOn<SimdPath::avx>::select (wholeMask, whole.swapped(), whole.abs());
        const auto halvesSwapped = OctoOn<SimdPath::sse2>::select (halvesMask, halves.swapped(), halves.abs());
        // The quad reads x[2] to x[5], inside the eight values. It only has to be the same input
        // for both paths.
        const auto earlierWhole = QuadOn<SimdPath::avx>::load (x + 2);
        const auto earlierHalves = QuadOn<SimdPath::sse2>::load (x + 2);
        const auto wholePrevious = OctoOn<SimdPath::avx>::previous (earlierWhole, whole);
        const auto halvesPrevious = OctoOn<SimdPath::sse2>::previous (earlierHalves, halves);

        for (int lane = 0; lane < 8; ++lane)
        {
            const double w[] = { wholeSwapped.lane (lane), wholePrevious.lane (lane), whole.withLane (lane, -3.0).lane (lane) };
            const double h[] = { halvesSwapped.lane (lane), halvesPrevious.lane (lane), halves.withLane (lane, -3.0).lane (lane) };
            // Compares the three doubles as bytes, so equal NaNs match; a lane adds at most one
            // mismatch.
            mismatches += std::memcmp (w, h, sizeof (w)) == 0 ? 0 : 1;
        }
    }

    EXPECT_EQ (mismatches, 0);
}
