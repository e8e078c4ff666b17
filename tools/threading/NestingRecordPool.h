#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace quor
{

/** Per-thread records that a thread needs only while it is inside nested scopes (the stack
    of what it is sending or calling, which is empty again once the outermost scope ends),
    kept in a fixed pool made with the program instead of in thread-local storage.

    Why: a plug-in library is loaded at run time, and the C library gives each thread the
    library's thread-local block on the thread's first use of any of it, with malloc. Large
    blocks also keep the library out of the small reserve the loader places such blocks in
    at load time (where no thread allocates), so each thread a host brings to the plug-in
    allocated once in its first block. Here the thread-local part is a pointer and a count;
    the records themselves are static.

    A thread's outermost enter() takes a free record (a compare-and-swap on its flag),
    inner ones on that thread get the same record, and the leave() that matches the
    outermost enter() gives it back. Neither allocates, frees, locks nor waits: an audio
    thread may use them. When every record is taken (more than poolSize threads inside at
    the same moment) enter() gives null, counted (getNumRefused()); the caller treats that
    as a full stack, as it does at its nesting limit.

    Record needs a constexpr default constructor (the pool is made before any static
    constructor runs) and must be empty again when the outermost scope ends.

    Threads: any. A record belongs to the thread that took it until that thread gives it back.
*/
template <typename Record, int poolSize>
class NestingRecordPool
{
    static_assert (poolSize > 0, "a pool needs records");

public:
    /** The calling thread's record, taken from the pool at the outermost enter(); null when
        the pool has none free. Each non-null enter() needs its leave(). */
    static Record* enter() noexcept
    {
        if (current != nullptr)
        {
            ++depth;
            return current;
        }

        for (size_t i = 0; i < records.size(); ++i)
        {
            bool expected = false;

            if (! taken[i].load (std::memory_order_relaxed)
                && taken[i].compare_exchange_strong (expected, true, std::memory_order_acquire))
            {
                current = &records[i];
                depth = 1;
                return current;
            }
        }

        numRefused.fetch_add (1, std::memory_order_relaxed);
        return nullptr;
    }

    /** Ends a non-null enter(): the outermost one gives the record back. */
    static void leave() noexcept
    {
        if (--depth > 0)
            return;

        const auto index = (size_t) (current - records.data());
        current = nullptr;
        taken[index].store (false, std::memory_order_release);
    }

    /** The record the calling thread holds now (inside an enter()), or null. */
    static Record* held() noexcept { return current; }

    /** The enter() calls that found no free record, since the program started. */
    static int getNumRefused() noexcept { return numRefused.load (std::memory_order_relaxed); }

private:
    static inline std::array<Record, (size_t) poolSize> records {};
    static inline std::array<std::atomic<bool>, (size_t) poolSize> taken {};
    static inline std::atomic<int> numRefused { 0 };

    static inline thread_local Record* current = nullptr;
    static inline thread_local int depth = 0;
};

} // namespace quor
