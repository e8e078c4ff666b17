/*
 * Packs the channel switches into one int and unpacks them again; the member function and the free
 * function share the same unpacking.
 */
#include "MidiChannelFilterData.h"

#include <cstdint>

namespace quor
{

int channelFilterToInt (const MidiChannelFilterData& state) noexcept
{
    // Channels 1 and 3 without the override give 2 + 8 = 10.
    int packed = state.enableAllChannels ? 1 : 0;

    for (int k = 1; k <= 16; ++k)
        if (state.channels[(size_t) k - 1])
            packed |= 1 << k;

    return packed;
}

void channelFilterFromInt (MidiChannelFilterData& state, int packed) noexcept
{
    // Through 64 bits, so that the lowest int has an absolute value too.
    const auto bits = (uint64_t) (packed < 0 ? -(int64_t) packed : (int64_t) packed);

    state.enableAllChannels = (bits & 1u) != 0;

    // Writes all 16 positions, so no earlier switch survives.
    for (int k = 1; k <= 16; ++k)
        state.channels[(size_t) k - 1] = ((bits >> k) & 1u) != 0;
}

void MidiChannelFilterData::restoreFromMask (int mask) noexcept
{
    channelFilterFromInt (*this, mask);
}

} // namespace quor
