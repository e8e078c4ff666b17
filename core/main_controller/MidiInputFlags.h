#pragma once

#include <array>
#include <atomic>

namespace quor
{

/** Tells interface readers whether MIDI input reached the engine since they last looked.

    Each reader (an activity light, a status display) holds a Reader, which owns one flag of
    the set: mark() raises every flag, Reader::checkAndClear reads and clears only its own in
    one step (std::atomic<bool>::exchange), so two readers never take each other's input and
    an input that arrives between a reader's read and its clear is never lost.

    Thread contract: mark() on the audio thread (lock- and allocation-free: one store per
    slot); Readers are made, polled and destroyed on the message thread. A reader made while
    all maxReaders slots are taken has no flag and always reads false.
*/
class MidiInputFlags
{
    struct Slot
    {
        std::atomic<bool> inUse { false };
        std::atomic<bool> flag { false };
    };

public:
    static constexpr int maxReaders = 32;

    /** Audio thread: raises the flag of every reader. */
    void mark() noexcept
    {
        for (auto& s : slots)
            s.flag.store (true, std::memory_order_release);
    }

    class Reader
    {
    public:
        explicit Reader (MidiInputFlags& owner) noexcept
        {
            for (auto& s : owner.slots)
            {
                bool expected = false;

                if (s.inUse.compare_exchange_strong (expected, true))
                {
                    s.flag.store (false);
                    slot = &s;
                    break;
                }
            }
        }

        ~Reader()
        {
            if (slot != nullptr)
                slot->inUse.store (false);
        }

        /** True when input arrived since the last call (or since the reader was made). */
        bool checkAndClear() noexcept { return slot != nullptr && slot->flag.exchange (false, std::memory_order_acq_rel); }

        bool hasSlot() const noexcept { return slot != nullptr; }

    private:
        Slot* slot = nullptr;
        Reader (const Reader&) = delete;
        Reader& operator= (const Reader&) = delete;
    };

private:
    std::array<Slot, maxReaders> slots;
};

} // namespace quor
