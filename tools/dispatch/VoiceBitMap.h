#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quor
{

/** A fixed set of NumBits flags stored in bytes (flag i is bit i % 8 of byte i / 8),
    optionally followed by one byte that marks the whole map as empty.

    A plain value: copy it freely, also on the audio thread (only an index outside the map
    throws std::out_of_range with "out of bounds").
*/
template <int NumBits, typename ElementType = uint8_t, bool TrackEmpty = true>
class VoiceBitMap
{
    static_assert (sizeof (ElementType) == 1, "flags are stored in bytes");
    static_assert (NumBits % 8 == 0, "a whole number of bytes");

public:
    static constexpr int numBytes = NumBits / 8;

    VoiceBitMap() noexcept { clear(); }

    /** Sets flag i and clears the empty mark. */
    void setBit (int index)
    {
        checkIndex (index);
        bytes[index / 8] = static_cast<ElementType> (bytes[index / 8] | (1u << (index % 8)));
        empty = 0;
    }

    /** False while the map is empty. */
    bool isBitSet (int index) const
    {
        checkIndex (index);
        return ! isEmpty() && (bytes[index / 8] & (1u << (index % 8))) != 0;
    }

    /** All flags off and the map marked empty. */
    void clear() noexcept
    {
        std::memset (bytes, 0, sizeof (bytes));
        empty = 1;
    }

    bool isEmpty() const noexcept { return TrackEmpty ? empty != 0 : noneSet(); }

    /** True when any byte shares a set flag with the other map. */
    bool intersects (const VoiceBitMap& other) const noexcept
    {
        for (int i = 0; i < numBytes; ++i)
            if ((bytes[i] & other.bytes[i]) != 0)
                return true;

        return false;
    }

    ElementType getByte (int byteIndex) const noexcept { return bytes[byteIndex]; }

    bool operator== (const VoiceBitMap& other) const noexcept
    {
        return std::memcmp (bytes, other.bytes, sizeof (bytes)) == 0 && isEmpty() == other.isEmpty();
    }

private:
    static void checkIndex (int index)
    {
        if (index < 0 || index >= NumBits)
            throw std::out_of_range ("out of bounds");
    }

    bool noneSet() const noexcept
    {
        for (auto b : bytes)
            if (b != 0)
                return false;

        return true;
    }

    ElementType bytes[numBytes];
    uint8_t empty = 1;
};

} // namespace quor
