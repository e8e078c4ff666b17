#pragma once

#include <array>
#include <cstddef>

namespace quor
{

/** The engine's MIDI channel filter: one switch per channel (1 to 16) and an
    "all channels" switch that overrides them.

    Its stored form (host state key "MidiChannelFilterData", global setting
    "MIDI_CHANNELS") is one int: bit 0 is "all channels", bit k is channel k.
    A plain value: the owner decides which thread may change it.
*/
struct MidiChannelFilterData
{
    std::array<bool, 16> channels {}; ///< channels 1 to 16 at positions 0 to 15
    bool enableAllChannels = true;

    bool isChannelEnabled (int midiChannel) const noexcept
    {
        return enableAllChannels || (midiChannel >= 1 && midiChannel <= 16 && channels[(size_t) midiChannel - 1]);
    }

    /** Takes the switches from the absolute value of a stored mask; bits above 16 are ignored. */
    void restoreFromMask (int mask) noexcept;
};

/** The packed form: bit 0 "all channels", bit k channel k (the value is below 2^17). */
int channelFilterToInt (const MidiChannelFilterData& state) noexcept;

/** Unpacks the absolute value of a packed form into the state; bits above 16 are ignored. */
void channelFilterFromInt (MidiChannelFilterData& state, int packed) noexcept;

} // namespace quor
