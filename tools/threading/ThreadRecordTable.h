#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace quor
{

namespace thread_record_detail
{
    /** A number of the calling thread, never given to another thread (a thread handle is
        reused once its thread ended, and a new thread must not find the old one's values):
        even and never 0. The thread-local is a plain integer: no constructor, no destructor
        to register at a thread's first use. */
    inline std::uintptr_t currentThreadNumber() noexcept
    {
        static std::atomic<std::uintptr_t> next { 2 };
        thread_local std::uintptr_t number = 0;

        if (number == 0)
            number = next.fetch_add (2, std::memory_order_relaxed);

        return number;
    }
} // namespace thread_record_detail

/** Per-thread records made before any thread asks for one, so that a thread's first use
    (the first call on a new audio thread) takes a record from the table and allocates
    nothing.

    A thread holds its record while it uses it (acquire(), nestable on that thread, until
    the last Held ends) and keeps it, idle, once it lets go: next time it finds its own
    values again. A thread without a record of its own takes, in this order:
    - a record no thread has used yet;
    - an idle record of another thread (that thread's kept values are gone; it gets
      another record when it comes back). Taking it frees nothing on the taking thread,
      which may be an audio thread: each record has a spare without values (prepared with
      the record, and by forEachRecord like it), the two change places, and the old values
      wait in the spare until a thread that may free releases them: releaseRetired(), which
      acquire() calls on the message thread. Only when every idle record's spare still
      waits does the taking thread clear the values in place (Record::resetForNewThread());
    - a new record, the only case that allocates: more than numPrepared threads hold
      records of this table at the same moment.

    Record needs a default constructor, a move that neither allocates nor frees (records
    change places with std::swap), and resetForNewThread().

    Threads: any thread may acquire and release. A record belongs to the thread that holds
    it; only that thread reads or writes it until it lets go. Each record's state word (the
    owner's id, and a bit for idle) passes it from one thread to the next by compare-and-
    swap, with acquire/release order, so the next owner sees the last owner's writes.
    forEachRecord() is for the time when no thread can hold a record (the parse of a
    script, before anything runs it). Records live as long as the table.
*/
template <typename Record, int numPrepared>
class ThreadRecordTable
{
    enum SpareState : int { spareEmpty, spareHoldsOldValues, spareBeingCleared };

    struct Entry
    {
        std::atomic<std::uintptr_t> state { 0 }; // 0: never used; owner id; owner id | idleBit
        int holds = 0;                            // written by the holding thread only
        Record record;
        Record spare;                             // see spareState
        std::atomic<int> spareState { spareEmpty }; // who may touch the spare: the holder when empty, releaseRetired else
        Entry* next = nullptr;                    // the overflow list; set before the entry is published
    };

    static_assert (std::is_nothrow_swappable_v<Record>, "records change places without throwing");

public:
    ThreadRecordTable() = default;

    ~ThreadRecordTable()
    {
        for (auto* e = overflow.load (std::memory_order_acquire); e != nullptr;)
            delete std::exchange (e, e->next);
    }

    /** A hold on the calling thread's record; lets go when it ends. Empty (false) when
        tryAcquireOwn() found nothing. */
    class Held
    {
    public:
        Held() = default;
        Held (Held&& other) noexcept : entry (std::exchange (other.entry, nullptr)) {}
        Held& operator= (Held&& other) noexcept
        {
            if (this != &other)
            {
                release();
                entry = std::exchange (other.entry, nullptr);
            }

            return *this;
        }

        ~Held() { release(); }

        explicit operator bool() const noexcept { return entry != nullptr; }
        Record* operator->() const noexcept { return &entry->record; }
        Record& operator*() const noexcept { return entry->record; }

    private:
        friend class ThreadRecordTable;
        explicit Held (Entry* e) noexcept : entry (e) {}

        void release() noexcept
        {
            if (entry != nullptr && --entry->holds == 0)
                entry->state.store (currentId() | idleBit, std::memory_order_release);

            entry = nullptr;
        }

        Entry* entry = nullptr;
        JUCE_DECLARE_NON_COPYABLE (Held)
    };

    /** The calling thread's record, held until the Held ends. */
    Held acquire()
    {
        const auto self = currentId();

        if (numRetired.load (std::memory_order_relaxed) != 0 && juce::MessageManager::existsAndIsCurrentThread())
            releaseRetired();

        if (auto* e = findEntryHeldBy (self))
            return hold (*e);

        if (auto* e = claim (self | idleBit, self))
            return hold (*e);

        if (auto* e = claim (0, self))
            return hold (*e);

        if (auto* e = stealIdle (self))
        {
            handOver (*e);
            return hold (*e);
        }

        return hold (grow (self));
    }

    /** Clears the old values that records taken by other threads left in their spares (the
        values of the threads they were taken from). It frees them: call it where freeing is
        allowed, never on the audio thread. Any thread, at any time. */
    void releaseRetired() noexcept
    {
        findEntry ([this] (Entry& e)
        {
            int expected = spareHoldsOldValues;

            if (e.spareState.compare_exchange_strong (expected, spareBeingCleared, std::memory_order_acq_rel))
            {
                e.spare.resetForNewThread();
                e.spareState.store (spareEmpty, std::memory_order_release);
                numRetired.fetch_sub (1, std::memory_order_relaxed);
            }

            return false;
        });
    }

    /** The spares that hold old values until releaseRetired(). */
    int getNumRetired() const noexcept { return numRetired.load (std::memory_order_relaxed); }

    /** The calling thread's record when it has one (held or idle), held; else empty. Takes
        no record of another thread: a reader with nothing of its own reads nothing. */
    Held tryAcquireOwn() noexcept
    {
        const auto self = currentId();

        if (auto* e = findEntryHeldBy (self))
            return hold (*e);

        if (auto* e = claim (self | idleBit, self))
            return hold (*e);

        return {};
    }

    /** The record the calling thread holds now, or null: the cheap look-up for code that
        runs inside a hold made further up the stack. */
    Record* findHeld() const noexcept
    {
        auto* e = findEntryHeldBy (currentId());
        return e != nullptr ? &e->record : nullptr;
    }

    /** Calls f (Record&) on every record, made or grown, spares included (a spare becomes a
        thread's record). Only while no thread holds one. */
    template <typename Function>
    void forEachRecord (Function&& f)
    {
        for (auto& e : prepared)
        {
            f (e.record);
            f (e.spare);
        }

        for (auto* e = overflow.load (std::memory_order_acquire); e != nullptr; e = e->next)
        {
            f (e->record);
            f (e->spare);
        }
    }

    /** The records made beyond the prepared ones (each was an allocation). */
    int getNumGrownRecords() const noexcept
    {
        int n = 0;

        for (auto* e = overflow.load (std::memory_order_acquire); e != nullptr; e = e->next)
            ++n;

        return n;
    }

private:
    static constexpr std::uintptr_t idleBit = 1;

    static std::uintptr_t currentId() noexcept { return thread_record_detail::currentThreadNumber(); }

    static Held hold (Entry& e) noexcept
    {
        ++e.holds;
        return Held (&e);
    }

    template <typename Visit>
    Entry* findEntry (Visit&& visit) const noexcept
    {
        for (auto& e : prepared)
            if (visit (const_cast<Entry&> (e)))
                return const_cast<Entry*> (&e);

        for (auto* e = overflow.load (std::memory_order_acquire); e != nullptr; e = e->next)
            if (visit (*e))
                return e;

        return nullptr;
    }

    Entry* findEntryHeldBy (std::uintptr_t self) const noexcept
    {
        return findEntry ([self] (Entry& e) { return e.state.load (std::memory_order_acquire) == self; });
    }

    Entry* claim (std::uintptr_t from, std::uintptr_t self) noexcept
    {
        return findEntry ([from, self] (Entry& e)
        {
            auto expected = from;
            return e.state.load (std::memory_order_relaxed) == from
                && e.state.compare_exchange_strong (expected, self, std::memory_order_acq_rel);
        });
    }

    /** An idle record of another thread, one whose spare is empty first. */
    Entry* stealIdle (std::uintptr_t self) noexcept
    {
        for (const bool needsEmptySpare : { true, false })
        {
            if (auto* e = findEntry ([self, needsEmptySpare] (Entry& e)
                {
                    auto s = e.state.load (std::memory_order_relaxed);
                    return (s & idleBit) != 0
                        && (! needsEmptySpare || e.spareState.load (std::memory_order_relaxed) == spareEmpty)
                        && e.state.compare_exchange_strong (s, self, std::memory_order_acq_rel);
                }))
                return e;
        }

        return nullptr;
    }

    /** Gives the taken record to its new thread without its old values: they go into the
        spare when it is empty, else (rare) they are cleared here. */
    void handOver (Entry& e) noexcept
    {
        if (e.spareState.load (std::memory_order_acquire) != spareEmpty)
        {
            e.record.resetForNewThread();
            return;
        }

        std::swap (e.record, e.spare);
        numRetired.fetch_add (1, std::memory_order_relaxed);
        e.spareState.store (spareHoldsOldValues, std::memory_order_release);
    }

    Entry& grow (std::uintptr_t self)
    {
        auto* e = new Entry();
        e->state.store (self, std::memory_order_relaxed);
        e->next = overflow.load (std::memory_order_relaxed);

        while (! overflow.compare_exchange_weak (e->next, e, std::memory_order_acq_rel))
        {
        }

        return *e;
    }

    std::array<Entry, (size_t) numPrepared> prepared;
    std::atomic<Entry*> overflow { nullptr };
    std::atomic<int> numRetired { 0 };

    JUCE_DECLARE_NON_COPYABLE (ThreadRecordTable)
};

} // namespace quor
