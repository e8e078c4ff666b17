/*
 * Checks the packing of a channel filter into one int in both directions: a table of states is
 * packed and unpacked again, then negative values and values with surplus bits are unpacked.
 */
#include "tools/helpers/MidiChannelFilterData.h"

#include <gtest/gtest.h>

namespace midi_channel_filter_tests
{
using namespace quor;

MidiChannelFilterData withChannels (std::initializer_list<int> enabled, bool all)
{
    MidiChannelFilterData d;
    d.enableAllChannels = all;
    // Channels count from 1 and the array from 0, so callers must pass 1 to 16; 0 would wrap to a
    // huge index.
    for (int ch : enabled)
        d.channels[(size_t) ch - 1] = true;
    return d;
}

TEST (MidiChannelFilterPacking, BitZeroIsAllChannelsAndBitKIsChannelK)
{
    struct Case { MidiChannelFilterData state; int packed; };

    // The all-channels flag and the single channels are kept independently: channel 3 with the
    // flag gives 8 + 1 = 9.
    for (auto c : { Case { withChannels ({}, true), 1 },
                    Case { withChannels ({ 1, 16 }, false), 2 + 65536 },
                    Case { withChannels ({}, false), 0 },
                    Case { withChannels ({ 3 }, true), 1 + 8 },
                    Case { withChannels ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, true), (1 << 17) - 1 } })
    {
        EXPECT_EQ (channelFilterToInt (c.state), c.packed);

        MidiChannelFilterData back;
        channelFilterFromInt (back, c.packed);
        EXPECT_EQ (back.channels, c.state.channels);
        EXPECT_EQ (back.enableAllChannels, c.state.enableAllChannels);
    }
}

TEST (MidiChannelFilterPacking, UnpackingUsesTheAbsoluteValueAndIgnoresHighBits)
{
    MidiChannelFilterData a, b;
    // As raw two's complement bits, -3 would enable channel 2 and not channel 1.
    channelFilterFromInt (a, -3);
    channelFilterFromInt (b, 3);
    EXPECT_EQ (a.channels, b.channels);
    EXPECT_EQ (a.enableAllChannels, b.enableAllChannels);
    EXPECT_TRUE (a.enableAllChannels && a.channels[0] && ! a.channels[1]);

    MidiChannelFilterData high;
    // Channel 16 is bit 16, so bits 17 and 20 are dropped and only channel 2 remains.
    channelFilterFromInt (high, (1 << 17) | (1 << 20) | 4);
    EXPECT_EQ (channelFilterToInt (high), 4);

    MidiChannelFilterData lowest; // its absolute value does not fit an int
    channelFilterFromInt (lowest, std::numeric_limits<int>::min());
    EXPECT_EQ (channelFilterToInt (lowest), 0);

    lowest.restoreFromMask (-2);
    EXPECT_TRUE (lowest.isChannelEnabled (1));
    EXPECT_FALSE (lowest.isChannelEnabled (2));
    EXPECT_FALSE (lowest.isChannelEnabled (0));
}

} // namespace midi_channel_filter_tests
