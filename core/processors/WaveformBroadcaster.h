#pragma once

#include <atomic>

namespace quor
{

/** A module that offers one or more tables of values to waveform displays (a transfer
    curve, an oscillator's cycle): the table, its length and the factor the display scales
    the values by.

    The waveform component (interface side) keeps its own list of displays and redraws
    them when the shape was marked as changed; modules only supply the tables and set the
    mark. The component refers to this class as WaveformComponent::Broadcaster.

    Thread contract: the mark is an atomic flag, set from any thread (the audio thread
    included) and read and cleared by the display's timer with one exchange. Tables are
    fetched on the interface thread.
*/
class WaveformBroadcaster
{
public:
    virtual ~WaveformBroadcaster() = default;

    /** Fills the three outputs for the table index; a module without that table leaves
        numValues at 0. */
    virtual void getWaveformTableValues (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue) = 0;

    virtual int getNumWaveformTables() const { return 1; }

    /** Marks the shape as changed; displays redraw on their next tick. */
    void markWaveformChanged() noexcept { changed.store (true, std::memory_order_release); }

    /** True once after each mark (the display's timer calls this). */
    bool takeWaveformChange() noexcept { return changed.exchange (false, std::memory_order_acq_rel); }

    bool isWaveformChanged() const noexcept { return changed.load (std::memory_order_acquire); }

private:
    std::atomic<bool> changed { false };
};

} // namespace quor
