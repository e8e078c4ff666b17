/*
 * Packs one block of one or two channels of integer samples into a compact bit stream and restores
 * the same samples from it. Encoding strips low bits that are zero in the whole block, prices
 * several ways to code left, right, mid and side, then writes the cheapest pair behind a short
 * header. Decoding mirrors the write order field by field, so a change to any width or order here
 * must be made on both sides. The encoder reuses its member buffers between steps, so one encoder
 * must not run two blocks at once. The decoder checks fields and sample ranges and returns false
 * on damaged data.
 */
#include "lossless_codec/codec/BlockCoder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vorc
{

namespace
{
// Stored in 3 bits at the head of a subframe, so the numbers are part of the stream format. The
// decoder refuses 3 to 7.
enum SubframeType : std::uint32_t { constantType = 0, verbatimType = 1, fixedType = 2 };
// Stored in 2 bits. The encoder also uses these numbers as positions in its cost table, so both
// orders must agree.
enum StereoMode : std::uint32_t { independent = 0, leftSide = 1, sideRight = 2, midSide = 3 };

constexpr int maxOrder = 4;
constexpr int shiftBits = 5;
// The stream field has 4 bits and could hold 15; the decoder refuses more than 8, which is 256
// partitions.
constexpr int maxPartitionOrder = 8;
// The largest value of the 5-bit parameter field. Real Rice parameters stop at 30, which keeps
// this one free as a marker.
constexpr std::uint32_t escapeParameter = 31;

// Continues the line or curve through the last order samples: with order 2 and samples 10, 13 it
// gives 2 * 13 - 10 = 16. Needs n >= order. The sums are 64-bit because the weighted terms can
// pass 32 bits. Order 0 predicts 0, so the residual is the sample itself.
std::int64_t predict (const std::int32_t* x, int n, int order) noexcept
{
    switch (order)
    {
        case 1: return x[n - 1];
        case 2: return 2 * (std::int64_t) x[n - 1] - x[n - 2];
        case 3: return 3 * (std::int64_t) x[n - 1] - 3 * (std::int64_t) x[n - 2] + x[n - 3];
        case 4: return 4 * (std::int64_t) x[n - 1] - 6 * (std::int64_t) x[n - 2] + 4 * (std::int64_t) x[n - 3] - x[n - 4];
        default: return 0;
    }
}

// Folds signed residuals into small unsigned codes, so that values near zero of either sign stay
// short: 0, -1, 1, -2 become 0, 1, 2, 3. The right shift by 31 gives all ones for a negative r.
inline std::uint32_t zigzag (std::int32_t r) noexcept
{
    return ((std::uint32_t) r << 1) ^ (std::uint32_t) (r >> 31);
}

inline std::int32_t unzigzag (std::uint32_t u) noexcept
{
    return (std::int32_t) (u >> 1) ^ -(std::int32_t) (u & 1);
}

/** Bits a two's-complement value needs. */
int signedWidth (std::int64_t v) noexcept
{
    int w = 1;

    while (w < 33 && (v < -(std::int64_t (1) << (w - 1)) || v >= (std::int64_t (1) << (w - 1))))
        ++w;

    return w;
}

/** The raw width that holds every residual whose zigzag code is at most maxValue; escaped
    partitions store the width in 5 bits, so 32 rules the escape out. */
int escapeWidthFor (std::uint32_t maxValue) noexcept
{
    // An even code u stands for u / 2 and an odd one for -(u + 1) / 2, so both ends are measured.
    // A maximum of 4 covers -2 to 2 and needs 3 bits. The result is at least 1, even for all-zero
    // residuals.
    return std::max (signedWidth ((std::int64_t) (maxValue >> 1)), signedWidth (-(std::int64_t) ((maxValue + 1ull) >> 1)));
}

std::int64_t escapeBits (std::uint64_t count, std::uint32_t maxValue) noexcept
{
    const int width = escapeWidthFor (maxValue);
    // The 10 bits are the escape marker and the width field, 5 each. A width that the field can't
    // hold costs the maximum, so the comparison with Rice coding never picks it.
    return width > 31 ? std::numeric_limits<std::int64_t>::max() : 10 + (std::int64_t) count * width;
}

// Partitions must divide the block evenly, and the first must keep at least one residual after its
// order warm-up samples. With 12 frames and order 4, p = 1 fits (6 > 4) but p = 2 does not (3
// frames each). The encoder and the decoder share this rule.
bool partitionOrderFits (int numFrames, int order, int p) noexcept
{
    if (p == 0)
        return numFrames >= order;

    return (numFrames % (1 << p)) == 0 && (numFrames >> p) > order;
}

/** The Rice parameter whose code is shortest for count values summing to sum, and its length. */
std::int64_t riceBits (std::uint64_t sum, std::uint64_t count, std::uint32_t& parameter) noexcept
{
    // Happens when order equals numFrames: no residuals follow, but the 5-bit parameter is still
    // written and read.
    if (count == 0)
    {
        parameter = 0;
        return 5;
    }

    std::int64_t best = std::numeric_limits<std::int64_t>::max();

    // sum >> k approximates the quotient bits; the best k lies near log2 of the mean.
    const auto mean = sum / count;
    int k0 = 0;

    while (k0 < 30 && (std::uint64_t (1) << (k0 + 1)) <= mean)
        ++k0;

    // Tries only the neighbours of k0. For 4 values summing to 40 the mean is 10 and k0 is 3; k =
    // 2, 3, 4 cost 27, 26, 27 bits, so 3 wins. The cost may be slightly too high but not too low,
    // since shifting the sum keeps remainders that shifting single values drops.
    for (int k = std::max (0, k0 - 1); k <= std::min (30, k0 + 1); ++k)
    {
        const auto bits = (std::int64_t) (count * (std::uint64_t) (k + 1) + (sum >> k)) + 5;

        if (bits < best)
        {
            best = bits;
            parameter = (std::uint32_t) k;
        }
    }

    return best;
}
} // namespace

//==============================================================================
bool BlockEncoder::computeResiduals (const std::int32_t* x, int numFrames, int order, std::vector<std::int32_t>& out) const
{
    // Entries below order are not written and may hold values from an earlier call; readers must
    // start at order.
    out.resize ((size_t) numFrames);

    for (int n = order; n < numFrames; ++n)
    {
        const auto r = (std::int64_t) x[n] - predict (x, n, order);

        // A residual must fit 32 bits to be zigzag coded. On false the caller skips this order.
        if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
            return false;

        out[(size_t) n] = (std::int32_t) r;
    }

    return true;
}

// Returns the cost of the residual part under its best partitioning and stores that partition
// order in bestP. Partitions are priced as writeSubframe later codes them, each by the cheaper of
// Rice and escape.
std::int64_t BlockEncoder::estimateResidualBits (const std::vector<std::int32_t>& r, int numFrames, int order, int& bestP)
{
    // Sums and maxima of the finest partitions, merged pairwise for the coarser orders.
    int finest = 0;

    while (finest < maxPartitionOrder && partitionOrderFits (numFrames, order, finest + 1))
        ++finest;

    const int numFinest = 1 << finest;
    partitionSums.assign ((size_t) numFinest, 0);
    partitionMaxima.assign ((size_t) numFinest, 0);
    const int partitionSize = numFrames >> finest;

    for (int n = order; n < numFrames; ++n)
    {
        const auto u = zigzag (r[(size_t) n]);
        const auto part = (size_t) (n / partitionSize);
        partitionSums[part] += u;
        partitionMaxima[part] = std::max (partitionMaxima[part], u);
    }

    std::int64_t best = std::numeric_limits<std::int64_t>::max();

    for (int p = finest; p >= 0; --p)
    {
        const int numParts = 1 << p;
        const int size = numFrames >> p;
        std::int64_t total = 0;

        for (int i = 0; i < numParts; ++i)
        {
            // The first partition is shorter by the warm-up samples, which are stored apart from
            // the residuals.
            const auto count = (std::uint64_t) (size - (i == 0 ? order : 0));
            std::uint32_t k = 0;
            const auto rice = riceBits (partitionSums[(size_t) i], count, k);
            total += std::min (rice, escapeBits (count, partitionMaxima[(size_t) i]));
        }

        if (total < best)
        {
            best = total;
            bestP = p;
        }

        // Merge neighbours for the next coarser order.
        for (int i = 0; i < numParts / 2; ++i)
        {
            // Merging in place is safe because entry i is written after entries 2i and 2i + 1 are
            // read, and later steps read only higher positions.
            partitionSums[(size_t) i] = partitionSums[(size_t) (2 * i)] + partitionSums[(size_t) (2 * i + 1)];
            partitionMaxima[(size_t) i] = std::max (partitionMaxima[(size_t) (2 * i)], partitionMaxima[(size_t) (2 * i + 1)]);
        }
    }

    // The 4 bits are the partition order field.
    return best + 4;
}

// Starts from the verbatim cost and replaces it only by something cheaper, so a hard signal costs
// no more than its raw samples. The 3-bit type is left out of the costs because all types pay it.
// Needs at least one frame, as x[0] is read first.
BlockEncoder::Choice BlockEncoder::chooseSubframe (const std::int32_t* x, int numFrames, int sampleBits)
{
    Choice best;
    best.type = verbatimType;
    best.bits = (std::int64_t) numFrames * sampleBits;

    if (std::all_of (x, x + numFrames, [first = x[0]] (std::int32_t v) { return v == first; }))
    {
        best.type = constantType;
        best.bits = sampleBits;
        return best;
    }

    for (int order = 0; order <= std::min (maxOrder, numFrames); ++order)
    {
        if (! computeResiduals (x, numFrames, order, residuals))
            continue;

        int p = 0;
        // The leading 3 bits are the order field, followed by the warm-up samples at full width.
        const auto bits = 3 + (std::int64_t) order * sampleBits + estimateResidualBits (residuals, numFrames, order, p);

        if (bits < best.bits)
            best = { (int) fixedType, order, p, bits };
    }

    return best;
}

void BlockEncoder::writeSubframe (const std::int32_t* x, int numFrames, int sampleBits, const Choice& c, BitWriter& out)
{
    out.write ((std::uint32_t) c.type, 3);

    if (c.type == constantType)
    {
        out.write ((std::uint32_t) x[0], sampleBits);
        return;
    }

    if (c.type == verbatimType)
    {
        for (int n = 0; n < numFrames; ++n)
            out.write ((std::uint32_t) x[n], sampleBits);

        return;
    }

    out.write ((std::uint32_t) c.order, 3);

    for (int n = 0; n < c.order; ++n)
        out.write ((std::uint32_t) x[n], sampleBits);

    out.write ((std::uint32_t) c.partitionOrder, 4);
    // The buffer still holds the last order and channel tried, so the residuals are made again.
    // The result needs no check: this order already passed with the same samples in
    // chooseSubframe.
    computeResiduals (x, numFrames, c.order, residuals);

    const int numParts = 1 << c.partitionOrder;
    const int size = numFrames >> c.partitionOrder;

    for (int i = 0; i < numParts; ++i)
    {
        const int start = i == 0 ? c.order : i * size;
        const int end = (i + 1) * size;
        std::uint64_t sum = 0;
        std::uint32_t maxValue = 0;

        for (int n = start; n < end; ++n)
        {
            const auto u = zigzag (residuals[(size_t) n]);
            sum += u;
            maxValue = std::max (maxValue, u);
        }

        std::uint32_t k = 0;
        const auto count = (std::uint64_t) (end - start);

        // The call to riceBits also sets k, which the Rice branch below writes. On a tie Rice
        // coding is used.
        if (escapeBits (count, maxValue) < riceBits (sum, count, k))
        {
            const int width = escapeWidthFor (maxValue);
            out.write (escapeParameter, 5);
            out.write ((std::uint32_t) width, 5);

            for (int n = start; n < end; ++n)
                out.write ((std::uint32_t) residuals[(size_t) n], width);

            continue;
        }

        out.write (k, 5);

        for (int n = start; n < end; ++n)
        {
            const auto u = zigzag (residuals[(size_t) n]);
            out.writeUnary (u >> k);
            out.write (u, (int) k);
        }
    }
}

// Combines all samples with OR, so a low bit counts as wasted only if it is zero in every sample
// of every channel: 12 and 8 give binary 1100 and a shift of 2.
int BlockEncoder::countWastedBits (const std::int32_t* const* channels, int numChannels, int numFrames, int bitsPerSample) noexcept
{
    std::uint32_t any = 0;

    for (int c = 0; c < numChannels; ++c)
        for (int n = 0; n < numFrames; ++n)
            any |= (std::uint32_t) channels[c][n];

    // Without a set bit the search would run to its bound; silence keeps its full depth instead.
    if (any == 0)
        return 0;

    int shift = 0;

    // The bound leaves at least one bit per sample, which decodeBlock demands.
    while (shift < bitsPerSample - 1 && (any & (1u << shift)) == 0)
        ++shift;

    return shift;
}

void BlockEncoder::encode (const std::int32_t* const* channels, int numChannels, int numFrames, int bitsPerSample, BitWriter& out)
{
    out.clear();

    const int shift = countWastedBits (channels, numChannels, numFrames, bitsPerSample);
    // For mono both entries point to the same channel; only one or two channels are supported.
    const std::int32_t* coded[2] = { channels[0], channels[numChannels - 1] };

    if (shift > 0)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            // Slots 2 and 3 hold the shifted copies, because encodeShifted overwrites slots 0 and
            // 1 with mid and side while it still reads these. The caller's samples stay unchanged.
            auto& shifted = stereo[(size_t) (2 + c)];
            shifted.resize ((size_t) numFrames);

            for (int n = 0; n < numFrames; ++n)
                shifted[(size_t) n] = channels[c][n] >> shift;

            coded[c] = shifted.data();
        }
    }

    encodeShifted (coded, numChannels, numFrames, bitsPerSample - shift, out, shift);
}

void BlockEncoder::encodeShifted (const std::int32_t* const* channels, int numChannels, int numFrames, int bitsPerSample, BitWriter& out, int shift)
{
    if (numChannels == 1)
    {
        out.write (independent, 2);
        // This field is written even when the shift is 0, so blocks made here must be decoded with
        // version 2 or later.
        out.write ((std::uint32_t) shift, shiftBits);
        writeSubframe (channels[0], numFrames, bitsPerSample, chooseSubframe (channels[0], numFrames, bitsPerSample), out);
        out.flush();
        return;
    }

    auto& mid = stereo[0];
    auto& side = stereo[1];
    mid.resize ((size_t) numFrames);
    side.resize ((size_t) numFrames);

    for (int n = 0; n < numFrames; ++n)
    {
        const auto l = (std::int64_t) channels[0][n], r = (std::int64_t) channels[1][n];
        // Halving drops the lowest bit of the sum. Sum and difference are both odd or both even,
        // so the decoder takes that bit back from side: 5 and 2 give mid 3 and side 3.
        mid[(size_t) n] = (std::int32_t) ((l + r) >> 1);
        side[(size_t) n] = (std::int32_t) (l - r);
    }

    const auto left = chooseSubframe (channels[0], numFrames, bitsPerSample);
    const auto right = chooseSubframe (channels[1], numFrames, bitsPerSample);
    const auto m = chooseSubframe (mid.data(), numFrames, bitsPerSample);
    // A difference needs one more bit than its inputs: in 8 bits, 127 - (-128) = 255 takes 9.
    const auto s = chooseSubframe (side.data(), numFrames, bitsPerSample + 1);

    const std::int64_t costs[] = { left.bits + right.bits, left.bits + s.bits, s.bits + right.bits, m.bits + s.bits };
    // The position of the smallest cost is the StereoMode value. On equal costs the first wins,
    // which favours independent channels.
    const auto mode = (std::uint32_t) (std::min_element (std::begin (costs), std::end (costs)) - std::begin (costs));
    out.write (mode, 2);
    out.write ((std::uint32_t) shift, shiftBits);

    switch (mode)
    {
        case independent:
            writeSubframe (channels[0], numFrames, bitsPerSample, left, out);
            writeSubframe (channels[1], numFrames, bitsPerSample, right, out);
            break;
        case leftSide:
            writeSubframe (channels[0], numFrames, bitsPerSample, left, out);
            writeSubframe (side.data(), numFrames, bitsPerSample + 1, s, out);
            break;
        case sideRight:
            writeSubframe (side.data(), numFrames, bitsPerSample + 1, s, out);
            writeSubframe (channels[1], numFrames, bitsPerSample, right, out);
            break;
        default:
            writeSubframe (mid.data(), numFrames, bitsPerSample, m, out);
            writeSubframe (side.data(), numFrames, bitsPerSample + 1, s, out);
            break;
    }

    out.flush();
}

//==============================================================================
namespace
{
bool inRange (std::int64_t v, int bits) noexcept
{
    return v >= -(std::int64_t (1) << (bits - 1)) && v < (std::int64_t (1) << (bits - 1));
}

// Reads what writeSubframe wrote, with the same sample width. On false, x may already hold part of
// the block.
bool decodeSubframe (BitReader& in, int numFrames, int bits, std::int32_t* x) noexcept
{
    std::uint32_t type;

    if (! in.read (3, type))
        return false;

    if (type == constantType)
    {
        std::int32_t v;

        if (! in.readSigned (bits, v))
            return false;

        std::fill (x, x + numFrames, v);
        return true;
    }

    if (type == verbatimType)
    {
        for (int n = 0; n < numFrames; ++n)
            if (! in.readSigned (bits, x[n]))
                return false;

        return true;
    }

    std::uint32_t order, p;

    if (type != fixedType || ! in.read (3, order) || order > (std::uint32_t) maxOrder || (int) order > numFrames)
        return false;

    for (int n = 0; n < (int) order; ++n)
        if (! in.readSigned (bits, x[n]))
            return false;

    // Without the fit test the partitions could miss frames: 10 frames at p = 2 make four parts of
    // 2 and leave the last two unwritten.
    if (! in.read (4, p) || p > (std::uint32_t) maxPartitionOrder || ! partitionOrderFits (numFrames, (int) order, (int) p))
        return false;

    const int numParts = 1 << p;
    const int size = numFrames >> p;

    for (int i = 0; i < numParts; ++i)
    {
        const int start = i == 0 ? (int) order : i * size;
        const int end = (i + 1) * size;
        std::uint32_t k;

        if (! in.read (5, k))
            return false;

        if (k == escapeParameter)
        {
            std::uint32_t width;

            if (! in.read (5, width) || width == 0)
                return false;

            for (int n = start; n < end; ++n)
            {
                std::int32_t r;

                if (! in.readSigned ((int) width, r))
                    return false;

                const auto v = (std::int64_t) r + predict (x, n, (int) order);

                // Each sample is checked before it is stored, since the next predictions build on
                // it; this also keeps their 64-bit sums far from overflow.
                if (! inRange (v, bits))
                    return false;

                x[n] = (std::int32_t) v;
            }

            continue;
        }

        // The largest quotient that still fits 32 bits after the shift by k, so q << k loses no
        // bits. It also ends a long run of zeros in damaged data early.
        const std::uint32_t limit = 0xffffffffu >> k;

        for (int n = start; n < end; ++n)
        {
            std::uint32_t q, low;

            if (! in.readUnary (limit, q) || ! in.read ((int) k, low))
                return false;

            const auto v = (std::int64_t) unzigzag ((q << k) | low) + predict (x, n, (int) order);

            if (! inRange (v, bits))
                return false;

            x[n] = (std::int32_t) v;
        }
    }

    return true;
}
} // namespace

namespace
{
/** Puts the left-out low bits back: every sample moves up by the shift. */
void unshift (std::int32_t* const* channels, int numChannels, int numFrames, int shift) noexcept
{
    // Also the case for streams before version 2, which carry no shift field.
    if (shift == 0)
        return;

    // Shifts as unsigned, because shifting a negative signed value left is undefined before C++20.
    for (int c = 0; c < numChannels; ++c)
        for (int n = 0; n < numFrames; ++n)
            channels[c][n] = (std::int32_t) ((std::uint32_t) channels[c][n] << shift);
}
} // namespace

bool decodeBlock (const std::uint8_t* payload, size_t payloadSize, int numChannels, int numFrames, int fileBits, int version,
                  std::int32_t* const* channels) noexcept
{
    BitReader in (payload, payloadSize);
    std::uint32_t mode, shift = 0;

    // A mono block has no second channel to combine with, so any other mode means damage. On false
    // the output channels may be partly filled.
    if (numFrames <= 0 || ! in.read (2, mode) || (numChannels == 1 && mode != independent))
        return false;

    // A shift leaves at least one bit a sample, so every decoded sample stays in the depth.
    if (version >= 2 && (! in.read (shiftBits, shift) || (int) shift >= fileBits))
        return false;

    const int bitsPerSample = fileBits - (int) shift;

    if (numChannels == 1)
    {
        if (! decodeSubframe (in, numFrames, bitsPerSample, channels[0]))
            return false;

        unshift (channels, 1, numFrames, (int) shift);
        return true;
    }

    auto* a = channels[0];
    auto* b = channels[1];
    // Whichever subframe carries side is read one bit wider; sideRight stores it first, leftSide
    // and midSide second.
    const int firstBits = mode == sideRight ? bitsPerSample + 1 : bitsPerSample;
    const int secondBits = mode == independent || mode == sideRight ? bitsPerSample : bitsPerSample + 1;

    if (! decodeSubframe (in, numFrames, firstBits, a) || ! decodeSubframe (in, numFrames, secondBits, b))
        return false;

    for (int n = 0; n < numFrames; ++n)
    {
        std::int64_t l, r;

        switch (mode)
        {
            case leftSide: l = a[n]; r = (std::int64_t) a[n] - b[n]; break;
            case sideRight: r = b[n]; l = (std::int64_t) a[n] + b[n]; break;
            case midSide:
            {
                const auto side = (std::int64_t) b[n];
                // Restores the bit lost by halving: mid 3 and side 3 give 7, then (7 + 3) / 2 = 5
                // and (7 - 3) / 2 = 2.
                const auto mid = ((std::int64_t) a[n] * 2) | (side & 1);
                l = (mid + side) >> 1;
                r = (mid - side) >> 1;
                break;
            }
            default: l = a[n]; r = b[n]; break;
        }

        // Two subframes valid on their own can still combine to a sample outside the depth: in 8
        // bits, left 100 with side -100 would make right 200.
        if (! inRange (l, bitsPerSample) || ! inRange (r, bitsPerSample))
            return false;

        a[n] = (std::int32_t) l;
        b[n] = (std::int32_t) r;
    }

    unshift (channels, 2, numFrames, (int) shift);
    return true;
}

} // namespace vorc
