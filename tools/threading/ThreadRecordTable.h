#pragma once

#include "tools/threading/ThreadIdentity.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <utility>

namespace quor
{

namespace thread_record_detail
{
    /** A number of the calling thread, never given to another thread (a thread handle is
        reused once its thread ended, and a new thread must not find the old one's values):
        even and never 0. */
    inline std::uintptr_t currentThreadNumber() noexcept
    {
        return (std::uintptr_t) (2 * ThreadIdentity::current());
    }

    template <typename Record, typename = void>
    struct SaysWhetherResetFrees : std::false_type {};

    template <typename Record>
    struct SaysWhetherResetFrees<Record, std::void_t<decltype (std::declval<const Record&>().resetFreesNothing())>> : std::true_type {};

    template <typename Record>
    bool resetFreesNothing (const Record& r) noexcept
    {
        if constexpr (SaysWhetherResetFrees<Record>::value)
            return r.resetFreesNothing();
        else
            return false;
    }
} // namespace thread_record_detail

/** True when dropping the value gives no memory back (a number, a bool, void or
    undefined): what a record of vars checks in resetFreesNothing(). */
inline bool droppingFreesNothing (const juce::var& v) noexcept
{
    return v.isVoid() || v.isUndefined() || v.isInt() || v.isInt64() || v.isBool() || v.isDouble();
}

/** Per-thread records made before any thread asks for one, so that a thread's use of the
    table, on an audio thread too, neither allocates nor frees.

    A thread holds its record while it uses it (acquire(), nestable on that thread, until
    the last Held ends) and keeps it, idle, once it lets go: next time it finds its own
    values again. A thread without a record of its own takes, in this order:
    - a record no thread has used yet;
    - an idle record of another thread (that thread's kept values are gone; it gets
      another record when it comes back). Taking it frees nothing on the taking thread: the
      table keeps numSpares spare records without values (prepared with the records, by
      forEachRecord like them); the taker, once it has claimed the idle record, changes
      places with an empty spare, and the old
      values wait in that spare until a thread that may free releases them:
      releaseRetired(), which acquire() calls on the message thread. When every spare
      still waits (more than numSpares takeovers since the last release, as in a host
      whose audio work moves over a pool of threads and whose message thread has not
      run the script since), the taker reuses an idle record in place only where
      clearing it frees nothing: on the message thread, or when the record says so
      (resetFreesNothing(), as when it holds numbers only); that is counted
      (getNumClearedInPlace()). Otherwise the record goes back untouched to the thread
      that left it, and the taker tries the next idle one;
    - nothing: when no record is free or idle (more than numRecords threads hold at the
      same moment), or when every idle record holds values that only a release may free,
      acquire() refuses. A refusal allocates, frees and waits for nothing,
      leaves every record as it was, and is counted (getNumRefused()): the caller
      reports it where it can.

    Record needs a default constructor, a swap that neither allocates nor frees nor throws
    (records change places with std::swap), and resetForNewThread(), which clears the
    values and keeps what forEachRecord prepared. It may have bool resetFreesNothing()
    const noexcept, true when resetForNewThread() would give no memory back (without it,
    a reset is taken to free).

    Threads: any thread may acquire and release. A record belongs to the thread that holds
    it; only that thread reads or writes it until it lets go. Each record's state word (the
    owner's id, and a bit for idle) passes it from one thread to the next by compare-and-
    swap, with acquire/release order, so the next owner sees the last owner's writes. Each
    spare has a state word too, and only the thread that moved it out of a resting state
    (empty, or holding old values) by compare-and-swap touches it: a taker, releaseRetired()
    or forEachRecord(), one at a time. forEachRecord() is for the time when no thread can
    hold a record (the parse of a script, before anything runs it); it may meet a
    releaseRetired() on another thread and waits for it spare by spare.
*/
template <typename Record, int numRecords, int numSpares = numRecords>
class ThreadRecordTable
{
    static_assert (numRecords > 0 && numSpares > 0, "a table needs records and spares");
    static_assert (std::is_nothrow_swappable_v<Record>, "records change places without throwing");

    struct Entry
    {
        std::atomic<std::uintptr_t> state { 0 }; // 0: never used; owner id; owner id | idleBit
        int holds = 0;                            // written by the holding thread only
        Record record;
    };

    enum SpareState : int
    {
        spareEmpty,          // resting: no values, a taker may claim it
        spareHoldsOldValues, // resting: a taken record's values, releaseRetired may claim it
        spareClaimed         // one thread (a taker, releaseRetired or forEachRecord) works on it
    };

    struct Spare
    {
        std::atomic<int> state { spareEmpty };
        Record record;
    };

public:
    ThreadRecordTable() = default;

    /** A hold on the calling thread's record; lets go when it ends. Empty (false) when
        acquire() refused or tryAcquireOwn() found nothing. */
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

    /** The calling thread's record, held until the Held ends; empty when the table refuses
        (see the class comment). Allocates nothing and frees nothing, except on the message
        thread, where it first releases the old values that spares hold. */
    Held acquire() noexcept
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

        if (auto* e = takeOverIdle (self))
            return hold (*e);

        numRefused.fetch_add (1, std::memory_order_relaxed);
        return {};
    }

    /** Clears the old values that records taken by other threads left in the spares (the
        values of the threads they were taken from), which makes the spares usable again.
        It frees them: call it where freeing is allowed, never on the audio thread. Any
        thread, at any time. */
    void releaseRetired() noexcept
    {
        // The common case, on every message-thread run of a script: nothing waits.
        if (numRetired.load (std::memory_order_acquire) == 0)
            return;

        for (auto& s : spares)
        {
            if (! claimSpare (s, spareHoldsOldValues))
                continue;

            s.record.resetForNewThread();
            s.state.store (spareEmpty, std::memory_order_release);
            numRetired.fetch_sub (1, std::memory_order_relaxed);
        }
    }

    /** The spares that hold old values until releaseRetired(). */
    int getNumRetired() const noexcept { return numRetired.load (std::memory_order_relaxed); }

    /** The takeovers that found no empty spare and reused the record in place (where that
        frees nothing, or on the message thread), since the table was made. */
    int getNumClearedInPlace() const noexcept { return numClearedInPlace.load (std::memory_order_relaxed); }

    /** The times acquire() refused a thread since the table was made. */
    int getNumRefused() const noexcept { return numRefused.load (std::memory_order_relaxed); }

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

    /** Calls f (Record&) on every record, spares included (a spare becomes a thread's
        record). Only while no thread holds one; a spare that releaseRetired() clears on
        another thread meanwhile is visited once it is done. */
    template <typename Function>
    void forEachRecord (Function&& f)
    {
        for (auto& e : entries)
            f (e.record);

        for (auto& s : spares)
        {
            const auto restingState = waitAndClaimResting (s);
            f (s.record);
            s.state.store (restingState, std::memory_order_release);
        }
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
        for (auto& e : entries)
            if (visit (const_cast<Entry&> (e)))
                return const_cast<Entry*> (&e);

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

    static bool claimSpare (Spare& s, int from) noexcept
    {
        auto expected = from;
        return s.state.load (std::memory_order_relaxed) == from
            && s.state.compare_exchange_strong (expected, spareClaimed, std::memory_order_acq_rel);
    }

    /** Claims the spare from whichever resting state it is in, waiting while another thread
        works on it (a release clears one record: short), and gives that state. */
    static int waitAndClaimResting (Spare& s) noexcept
    {
        for (;;)
        {
            for (const int resting : { (int) spareEmpty, (int) spareHoldsOldValues })
                if (claimSpare (s, resting))
                    return resting;

            std::this_thread::yield();
        }
    }

    /** An idle record of another thread, given to the calling thread without its old
        values: they change places with an empty spare; when no spare is empty the record is
        reused in place if clearing it frees nothing here (see the class comment), else it
        goes back to its thread and the next idle record is tried. Null when no idle record
        can be given. The record is claimed before a spare, so a taker that finds no idle
        record never holds a spare that another taker needed (takers at once would
        otherwise reuse records in place while spares were free). */
    Entry* takeOverIdle (std::uintptr_t self) noexcept
    {
        bool mayFreeHere = false, askedWhetherMayFree = false;

        for (auto& e : entries)
        {
            auto previous = e.state.load (std::memory_order_relaxed);

            if ((previous & idleBit) == 0 || previous == (self | idleBit)
                || ! e.state.compare_exchange_strong (previous, self, std::memory_order_acq_rel))
                continue;

            if (moveOldValuesToEmptySpare (e))
                return &e;

            if (! askedWhetherMayFree)
            {
                mayFreeHere = juce::MessageManager::existsAndIsCurrentThread();
                askedWhetherMayFree = true;
            }

            if (mayFreeHere || thread_record_detail::resetFreesNothing (e.record))
            {
                e.record.resetForNewThread();
                numClearedInPlace.fetch_add (1, std::memory_order_relaxed);
                return &e;
            }

            // Clearing would free the values of the thread that left them, on this thread:
            // they stay where they are, for that thread or a release.
            e.state.store (previous, std::memory_order_release);
        }

        return nullptr;
    }

    /** Changes places of the claimed record with an empty spare (the old values wait
        there for releaseRetired()); false when no spare is empty. */
    bool moveOldValuesToEmptySpare (Entry& e) noexcept
    {
        for (auto& s : spares)
        {
            if (! claimSpare (s, spareEmpty))
                continue;

            std::swap (e.record, s.record);
            numRetired.fetch_add (1, std::memory_order_relaxed);
            s.state.store (spareHoldsOldValues, std::memory_order_release);
            return true;
        }

        return false;
    }

    std::array<Entry, (size_t) numRecords> entries;
    std::array<Spare, (size_t) numSpares> spares;
    std::atomic<int> numRetired { 0 }, numRefused { 0 }, numClearedInPlace { 0 };

    JUCE_DECLARE_NON_COPYABLE (ThreadRecordTable)
};

} // namespace quor
