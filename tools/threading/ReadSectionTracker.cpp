#include "ReadSectionTracker.h"
#include "NestingRecordPool.h"

#include <thread>

#include <cstdint>

#if defined(__unix__) || defined(__APPLE__)
 #include <pthread.h>
 #define QUOR_READ_SECTION_THREAD_KEY 1
#endif

#if defined(__linux__)
 #include <linux/membarrier.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace quor
{

namespace
{
void trackerPause() noexcept
{
   #if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    _mm_pause();
   #elif defined(__aarch64__)
    asm volatile ("yield");
   #endif
}

/** Spins a little, then yields, until the condition holds. */
template <typename Condition>
void waitUntilTrue (Condition&& done) noexcept
{
    for (int i = 0; ! done(); ++i)
    {
        if (i < 64)
            trackerPause();
        else
            std::this_thread::yield();
    }
}

#if defined(__linux__)
long callMembarrier (int command) noexcept
{
    return syscall (__NR_membarrier, command, 0, 0);
}
#endif

/** Registers the process for the expedited kernel barrier once; true when it may be used. */
bool registerWriterSideBarrier() noexcept
{
   #if defined(__linux__) && defined(__NR_membarrier)
    const auto commands = callMembarrier (MEMBARRIER_CMD_QUERY);

    return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0
           && callMembarrier (MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
   #else
    return false;
   #endif
}

/** The writer's half of the store-load pairing. Once this has returned, every thread of the
    process has passed a full barrier, so a reader either has its start visible here or
    will see what the writer stored before the call. */
void writerBarrier (bool kernelBarrier) noexcept
{
   #if QUOR_READ_SECTION_TSAN
    // The thread sanitizer knows no fences: a full-barrier read-modify-write instead.
    static std::atomic<int> barrierWord { 0 };
    barrierWord.fetch_add (0, std::memory_order_seq_cst);
   #else
    std::atomic_thread_fence (std::memory_order_seq_cst);
   #endif

   #if defined(__linux__) && defined(__NR_membarrier)
    if (kernelBarrier)
        callMembarrier (MEMBARRIER_CMD_PRIVATE_EXPEDITED);
   #else
    (void) kernelBarrier;
   #endif
}

// Thread word indices in use (bit i: index i), and the highest one ever handed out + 1, so
// writers only look at words that can have been written.
std::atomic<uint64_t> usedIndices { 0 };
std::atomic<int> numIndicesSeen { 0 };


/** The sections a thread beyond maxThreads has open, per tracker: the shared counter holds
    them too, and a writer on that thread must not wait for its own. Held from a pool rather
    than thread-local storage (see NestingRecordPool) while the thread has any open; a thread
    that finds the pool taken counts its sections in sectionsWithoutRecord, which (as
    untracked) counts for every tracker. */
struct SharedSections
{
    static constexpr int maxTrackers = 16;
    const void* trackers[maxTrackers] = {};
    int depths[maxTrackers] = {};
    int untracked = 0;
};

using SharedSectionRecords = NestingRecordPool<SharedSections, 64>;
thread_local int sectionsWithoutRecord = 0;
} // namespace

/** Gives the thread's index back when the thread ends: its sections have all ended, so
    every word with that index reads "outside" and the next thread may take it over. A
    section that a later thread-exit hook opens on this thread counts in the shared
    counters instead, as the word may belong to another thread by then.

    The hook is a thread-specific key, not a thread_local object with a destructor: the
    first use of such an object on a thread registers its destructor, which allocates and
    takes the loader's lock, and that first use is the thread's first read section (on the
    audio thread, in the middle of a block). Setting a key's value allocates nothing for
    the first keys of a process, which this one is (made while static objects are). */
struct ReadSectionTrackerThreadExit
{
    static void giveBack (void* value) noexcept
    {
        const auto index = (int) (reinterpret_cast<std::intptr_t> (value) - 1);
        ReadSectionTracker::threadIndex = ReadSectionTracker::sharedIndex;

        if (index >= 0 && index < ReadSectionTracker::maxThreads)
            usedIndices.fetch_and (~(uint64_t (1) << index), std::memory_order_release);
    }

   #if QUOR_READ_SECTION_THREAD_KEY
    static bool makeKey (pthread_key_t& key) noexcept { return pthread_key_create (&key, &giveBack) == 0; }

    static inline pthread_key_t key {};
    static inline const bool hasKey = makeKey (key);
   #endif

    /** Arranges for the index to be given back when the calling thread ends; false when
        it cannot be (the thread then keeps the index for the life of the process). */
    static bool giveBackAtExit (int index) noexcept
    {
       #if QUOR_READ_SECTION_THREAD_KEY
        return hasKey && pthread_setspecific (key, reinterpret_cast<void*> ((std::intptr_t) index + 1)) == 0;
       #else
        (void) index;
        return false;
       #endif
    }
};

bool ReadSectionTracker::usesWriterSideBarrier() noexcept
{
    // Decided once: a writer that waits here until the decision is made and stored can never
    // skip the kernel barrier while a reader already relies on it.
    static const bool registered = [] {
        const bool ok = registerWriterSideBarrier();
        writerSideBarrier.store (ok, std::memory_order_seq_cst);
        return ok;
    }();

    return registered;
}

// Decided while static objects are made, so readers take the fast path from the start.
static const bool writerSideBarrierAtStart = ReadSectionTracker::usesWriterSideBarrier();

ReadSectionTracker::ReadSectionTracker() noexcept
{
    for (auto& w : words)
        w.store (0, std::memory_order_relaxed);

    usesWriterSideBarrier();
}

void ReadSectionTracker::enterShared() noexcept
{
    sharedReaders.fetch_add (1, std::memory_order_seq_cst);
    auto* record = SharedSectionRecords::enter();

    if (record == nullptr)
    {
        ++sectionsWithoutRecord;
        return;
    }

    auto& s = *record;

    for (int k = 0; k < SharedSections::maxTrackers; ++k)
    {
        if (s.trackers[k] == this || s.trackers[k] == nullptr)
        {
            s.trackers[k] = this;
            ++s.depths[k];
            return;
        }
    }

    ++s.untracked;
}

void ReadSectionTracker::exitShared() noexcept
{
    // Sections end in the reverse order they began: this one had a record when the thread
    // holds one now.
    auto* record = SharedSectionRecords::held();

    if (record == nullptr)
    {
        --sectionsWithoutRecord;
        sharedReaders.fetch_sub (1, std::memory_order_release);
        return;
    }

    auto& s = *record;
    bool wasTracked = false;

    for (int k = 0; k < SharedSections::maxTrackers && ! wasTracked; ++k)
    {
        if (s.trackers[k] == this)
        {
            wasTracked = true;

            if (--s.depths[k] == 0)
            {
                // Keep the table packed: the last entry takes the freed place.
                int last = k;

                while (last + 1 < SharedSections::maxTrackers && s.trackers[last + 1] != nullptr)
                    ++last;

                s.trackers[k] = s.trackers[last];
                s.depths[k] = s.depths[last];
                s.trackers[last] = nullptr;
                s.depths[last] = 0;
            }
        }
    }

    if (! wasTracked)
        --s.untracked;

    SharedSectionRecords::leave();
    sharedReaders.fetch_sub (1, std::memory_order_release);
}

int ReadSectionTracker::getOwnSharedDepth() const noexcept
{
    const auto* record = SharedSectionRecords::held();

    if (record == nullptr)
        return sectionsWithoutRecord;

    const auto& s = *record;

    // Sections past the table's size may belong to any tracker: they count for each, so a
    // writer never waits for itself (the table holds 16 trackers nested on one thread).
    for (int k = 0; k < SharedSections::maxTrackers; ++k)
        if (s.trackers[k] == this)
            return s.depths[k] + s.untracked + sectionsWithoutRecord;

    return s.untracked + sectionsWithoutRecord;
}

bool ReadSectionTracker::isReadingOnThisThread() const noexcept
{
    const int i = threadIndex;

    if (i >= 0)
        return (words[i].load (std::memory_order_relaxed) & depthMask) != 0;

    return i == sharedIndex && getOwnSharedDepth() > 0;
}

bool ReadSectionTracker::waitForReaders() noexcept
{
    writerBarrier (usesWriterSideBarrier());

    const int self = threadIndex;
    bool selfReading = false;
    const int n = numIndicesSeen.load (std::memory_order_seq_cst);

    for (int i = 0; i < n; ++i)
    {
        const auto seen = words[i].load (std::memory_order_acquire);

        if ((seen & depthMask) == 0)
            continue;

        if (i == self)
        {
            selfReading = true;
            continue;
        }

        // The section seen has ended once the thread is outside or has ended an outermost
        // section since (a deeper nesting of the same section is not an end).
        waitUntilTrue ([&] {
            const auto now = words[i].load (std::memory_order_acquire);
            return (now & depthMask) == 0 || (now & ~depthMask) != (seen & ~depthMask);
        });
    }

    // The shared counter holds the calling thread's own sections when it is beyond
    // maxThreads; those stay open while it waits.
    const int own = self == sharedIndex ? getOwnSharedDepth() : 0;
    selfReading = selfReading || own > 0;
    waitUntilTrue ([this, own] { return sharedReaders.load (std::memory_order_acquire) <= own; });

    return ! selfReading;
}

int ReadSectionTracker::claimThreadIndex() noexcept
{
    auto used = usedIndices.load (std::memory_order_relaxed);

    for (;;)
    {
        if (~used == 0)
        {
            // Every index is taken: this thread counts in the shared counters for its life.
            threadIndex = sharedIndex;
            return sharedIndex;
        }

        int free = 0;

        while ((used >> free) & 1)
            ++free;

        if (usedIndices.compare_exchange_weak (used, used | (uint64_t (1) << free), std::memory_order_acq_rel))
        {
            auto seen = numIndicesSeen.load (std::memory_order_relaxed);

            while (seen <= free && ! numIndicesSeen.compare_exchange_weak (seen, free + 1, std::memory_order_seq_cst))
            {
            }

            ReadSectionTrackerThreadExit::giveBackAtExit (free);
            threadIndex = free;
            return free;
        }
    }
}

} // namespace quor
