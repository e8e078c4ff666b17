#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

namespace quor
{

/** The room that sorts on an audio-thread run take instead of new memory: each script engine
    makes one with itself, so a sort called from an audio-thread callback (Array.sort with or
    without a comparator, Array.sortNatural, Engine.sortWithFunction) never enters the
    allocator. A sort of n values takes 2 n slots (a copy, so that a failing comparator leaves
    the array as it was, and the merge buffer), taken from the top and given back when the
    sort ends; a sort inside a comparator takes the slots above its caller's.

    Threads: one thread uses the room at a time. The first lease of a thread claims it (an
    atomic exchange, no lock); while another thread holds it a lease is refused (isValid()
    false), as is one for more slots than are free. Leases are stack objects of one thread.
*/
class SortScratch
{
public:
    /** The most values one audio-thread sort (with the sorts nested in its comparator) holds. */
    static constexpr int maxValues = 4096;

    SortScratch();
    ~SortScratch();

    /** 2 n slots for one sort: `copy` and `merge`, n each, every slot void. */
    class Lease
    {
    public:
        Lease (SortScratch& scratch, int n) noexcept;
        ~Lease();

        bool isValid() const noexcept { return copy != nullptr; }

        /** Why the lease was refused: the room is in use on another thread (else too small). */
        bool wasBusy() const noexcept { return busy; }

        juce::var* copy = nullptr;
        juce::var* merge = nullptr;

    private:
        SortScratch& owner;
        int size = 0;
        bool claimed = false, busy = false;

        JUCE_DECLARE_NON_COPYABLE (Lease)
    };

private:
    std::unique_ptr<juce::var[]> slots;
    std::atomic<juce::Thread::ThreadID> holder { nullptr };
    int used = 0;    // slots taken by the holder's leases
    int leases = 0;  // the holder's leases alive

    JUCE_DECLARE_NON_COPYABLE (SortScratch)
};

} // namespace quor
