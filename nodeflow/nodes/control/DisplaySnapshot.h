#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace nodeflow::control
{

/** A copy of a small plain record (a logic state) that one side publishes and the editors
    read whole, never half old and half new.

    The record is kept as 64-bit atomic words behind a sequence counter (odd while a copy is
    being written). Publishing never waits: a writer that finds another writer busy marks the
    copy stale, and whichever writer releases the counter last publishes again from the live
    record, so the newest state always lands. Reading retries while a write overlaps it
    (writes take a few nanoseconds).

    Thread contract: publish from any thread (the audio thread among them; it neither blocks
    nor allocates); read from any thread (the editors' message thread). */
template <typename T>
class DisplaySnapshot
{
    static_assert (std::is_trivially_copyable_v<T>, "the record is copied as bytes");
    static constexpr size_t numWords = (sizeof (T) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);

public:
    explicit DisplaySnapshot (const T& initial = T())
    {
        store (initial);
    }

    /** Copies `read()` (the live record) into the snapshot, or leaves that to the writer
        that is publishing right now. */
    template <typename ReadFunction>
    void publish (ReadFunction&& read) noexcept
    {
        for (;;)
        {
            auto s = sequence.load (std::memory_order_relaxed);

            if ((s & 1u) != 0 || ! sequence.compare_exchange_strong (s, s + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            {
                // Another writer holds the copy: it looks at this mark after it lets go.
                stale.store (true, std::memory_order_release);

                s = sequence.load (std::memory_order_relaxed);

                if ((s & 1u) != 0 || ! sequence.compare_exchange_strong (s, s + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                    return;
            }

            // The words are stored releasing: a reader that loads one (acquiring) also sees the
            // odd count before it, so its second look at the count tells it the copy moved. The
            // releasing even count keeps the words before it. (No fences: the race checker
            // follows these orderings.)
            storeWords (read());
            sequence.store (s + 2, std::memory_order_release);

            if (! stale.exchange (false, std::memory_order_acq_rel))
                return;
        }
    }

    /** The last published record, whole. */
    T read() const noexcept
    {
        for (int attempt = 0;; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);

            if ((before & 1u) == 0)
            {
                std::array<std::uint64_t, numWords> raw {};

                // Acquiring loads: the second look at the count cannot move before them.
                for (size_t i = 0; i < numWords; ++i)
                    raw[i] = words[i].load (std::memory_order_acquire);

                if (sequence.load (std::memory_order_relaxed) == before)
                {
                    // T is trivially copyable (asserted above) but may give its members
                    // default values, so its bytes are written through a plain pointer.
                    T result;
                    std::memcpy (static_cast<void*> (&result), raw.data(), sizeof (T));
                    return result;
                }
            }

            if (attempt > 16)
                std::this_thread::yield();
        }
    }

    /** How many copies were written (tests). */
    std::uint32_t getNumPublished() const noexcept { return sequence.load (std::memory_order_acquire) / 2; }

private:
    void store (const T& v) noexcept { storeWords (v); }

    void storeWords (const T& v) noexcept
    {
        std::array<std::uint64_t, numWords> raw {};
        std::memcpy (raw.data(), &v, sizeof (T));

        for (size_t i = 0; i < numWords; ++i)
            words[i].store (raw[i], std::memory_order_release);
    }

    std::array<std::atomic<std::uint64_t>, numWords> words {};
    std::atomic<std::uint32_t> sequence { 0 };
    std::atomic<bool> stale { false };
};

} // namespace nodeflow::control
