#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorc
{

/** Writes bits most significant first into a growing byte list. Encoder side only. */
class BitWriter
{
public:
    void clear() { bytes.clear(); accumulator = 0; numBits = 0; }

    /** The low numBits (0..32) of value. */
    void write (std::uint32_t value, int bits)
    {
        if (bits == 0)
            return;

        accumulator = (accumulator << bits) | (value & maskFor (bits));
        numBits += bits;

        while (numBits >= 8)
        {
            numBits -= 8;
            bytes.push_back ((std::uint8_t) (accumulator >> numBits));
        }
    }

    /** quotient zero bits, then a one. */
    void writeUnary (std::uint32_t quotient)
    {
        while (quotient >= 32)
        {
            write (0, 32);
            quotient -= 32;
        }

        write (1, (int) quotient + 1);
    }

    /** Pads the last byte with zero bits. */
    void flush()
    {
        if (numBits > 0)
            write (0, 8 - numBits);
    }

    static std::uint32_t maskFor (int bits) noexcept { return bits >= 32 ? 0xffffffffu : ((1u << bits) - 1u); }

    std::vector<std::uint8_t> bytes;

private:
    std::uint64_t accumulator = 0;
    int numBits = 0;
};

/** Reads bits most significant first from a byte range it never leaves: every read
    reports false once the range is used up, and stays failed. */
class BitReader
{
public:
    BitReader (const std::uint8_t* d, size_t n) noexcept : data (d), size (n) {}

    bool read (int bits, std::uint32_t& value) noexcept
    {
        if (bits == 0)
        {
            value = 0;
            return true;
        }

        if (numCached < bits && ! refill (bits))
            return false;

        value = (std::uint32_t) (cache >> (64 - bits));
        cache <<= bits;
        numCached -= bits;
        return true;
    }

    /** A bits-wide two's-complement value. */
    bool readSigned (int bits, std::int32_t& value) noexcept
    {
        std::uint32_t u;

        if (! read (bits, u))
            return false;

        if (bits == 0)
            value = 0;
        else if (bits == 32)
            value = (std::int32_t) u;
        else
            value = (std::int32_t) (u << (32 - bits)) >> (32 - bits);

        return true;
    }

    /** Counts zero bits up to the next one (consumed); fails past limit zeros. */
    bool readUnary (std::uint32_t limit, std::uint32_t& quotient) noexcept
    {
        quotient = 0;

        for (;;)
        {
            if (numCached == 0 && ! refill (1))
                return false;

            if (cache == 0)
            {
                quotient += (std::uint32_t) numCached;
                numCached = 0;

                if (quotient > limit)
                    return false;

                continue;
            }

            const int zeros = __builtin_clzll (cache);

            // Bits past numCached are zero, so a one found by the count is a real bit.
            quotient += (std::uint32_t) zeros;

            if (quotient > limit)
                return false;

            // A shift by the full width is undefined: the last cached bit empties the cache.
            cache = zeros + 1 < 64 ? cache << (zeros + 1) : 0;
            numCached -= zeros + 1;
            return true;
        }
    }

    bool hasFailed() const noexcept { return failed; }

private:
    bool refill (int wanted) noexcept
    {
        while (numCached <= 56 && position < size)
        {
            cache |= (std::uint64_t) data[position++] << (56 - numCached);
            numCached += 8;
        }

        if (numCached < wanted)
        {
            failed = true;
            return false;
        }

        return true;
    }

    const std::uint8_t* data;
    size_t size;
    size_t position = 0;
    std::uint64_t cache = 0;
    int numCached = 0;
    bool failed = false;
};

} // namespace vorc
