#pragma once

#include <atomic>
#include <cstdint>

#if defined(__SANITIZE_THREAD__)
 #define QUOR_READ_SECTION_TSAN 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define QUOR_READ_SECTION_TSAN 1
 #endif
#endif

namespace quor
{

/** Tracks the threads that are inside a read section of one shared object, so that a
    writer can wait until every read that began before a change has ended (a grace
    period) and only then free what the readers may still hold. The usual pairing: the
    writer publishes a new snapshot through an atomic pointer, calls waitForReaders and
    deletes the old snapshot (and may then let the objects it pointed at go).

    A read section costs the reader no atomic read-modify-write and no fence: it writes a
    word of its own (one per thread and tracker) when it starts and when it ends. The
    store-load ordering this needs is supplied by the writer: on Linux waitForReaders asks
    the kernel (membarrier) to run a full memory barrier on every thread of the process
    that is running, which orders the readers' own stores and loads for them. Without that
    call the readers fence themselves (slower, same result).

    Up to maxThreads threads at a time get a word (the index is taken at a thread's first
    read and given back when the thread ends); further threads share a counter with atomic
    read-modify-writes. Sections nest: a thread may read the same object again inside its
    own section.

    Thread contract: readers on any thread, the audio thread among them (no allocation,
    no lock, no wait). waitForReaders waits (spinning, then yielding): never on the audio
    thread. It does not wait for the calling thread's own sections; it returns false when
    the calling thread is inside one, and the caller must then keep what that section may
    still use (see the caller's own rule). Writers of one object serialise themselves.
*/
class ReadSectionTracker
{
public:
    static constexpr int maxThreads = 64;

    ReadSectionTracker() noexcept;

    /** One read section of the tracker's object, for the life of the scope. */
    class ScopedRead
    {
    public:
        explicit ScopedRead (ReadSectionTracker& t) noexcept : tracker (t), index (t.enterRead()) {}
        ~ScopedRead() noexcept { tracker.exitRead (index); }

        ScopedRead (const ScopedRead&) = delete;
        ScopedRead& operator= (const ScopedRead&) = delete;

    private:
        ReadSectionTracker& tracker;
        const int index;
    };

    /** Waits until every read section of this tracker that other threads had begun before
        the call has ended. False (after waiting for the others) when the calling thread is
        itself inside a section of this tracker. */
    bool waitForReaders() noexcept;

    /** Whether the calling thread is inside a read section of this tracker. */
    bool isReadingOnThisThread() const noexcept;

    /** Whether the kernel orders the readers for the writer (else the readers fence). */
    static bool usesWriterSideBarrier() noexcept;

private:
    /** The calling thread's word index, sharedIndex beyond maxThreads. */
    static int getThreadIndex() noexcept
    {
        const int i = threadIndex;
        return i != unclaimedIndex ? i : claimThreadIndex();
    }

    static int claimThreadIndex() noexcept;

    // Gives the index back when the thread ends (and moves the thread's late sections, in
    // destructors that run after it, to the shared counter).
    friend struct ReadSectionTrackerThreadExit;

    // The path of threads beyond maxThreads (atomic read-modify-writes).
    void enterShared() noexcept;
    void exitShared() noexcept;
    int getOwnSharedDepth() const noexcept;

    /** The reader's half of the store-load pairing: nothing but a compiler barrier while
        the writer side issues the kernel barrier. */
    [[maybe_unused]] static void readerBarrier() noexcept
    {
        if (writerSideBarrier.load (std::memory_order_relaxed))
            std::atomic_signal_fence (std::memory_order_seq_cst);
        else
            std::atomic_thread_fence (std::memory_order_seq_cst);
    }

    // Set once (never cleared) when the process registered for the kernel barrier; a
    // reader that still sees false fences itself, which is never wrong.
    static inline std::atomic<bool> writerSideBarrier { false };

    int enterRead() noexcept
    {
        const int i = getThreadIndex();

        if (i == sharedIndex)
        {
            enterShared();
            return i;
        }

        auto& w = words[i];
        const auto v = w.load (std::memory_order_relaxed);

       #if QUOR_READ_SECTION_TSAN
        // The thread sanitizer knows no fences: a full-barrier exchange does the same here.
        w.exchange (v + 1, std::memory_order_seq_cst);
       #else
        w.store (v + 1, std::memory_order_relaxed);

        if ((v & depthMask) == 0)
            readerBarrier();
       #endif

        return i;
    }

    void exitRead (int i) noexcept
    {
        if (i == sharedIndex)
        {
            exitShared();
            return;
        }

        auto& w = words[i];
        const auto v = w.load (std::memory_order_relaxed);
        w.store ((v & depthMask) == 1 ? v - 1 + oneEndedSection : v - 1, std::memory_order_release);
    }

    static constexpr int unclaimedIndex = -2;

    // Constant-initialised, so every use reads it directly (no initialisation check).
    static inline thread_local int threadIndex = unclaimedIndex;

    // Per-thread word: the low 16 bits count the thread's nested sections, the rest counts
    // its outermost sections ended (so a writer can tell a new section from the old one).
    static constexpr uint64_t depthMask = 0xffff;
    static constexpr uint64_t oneEndedSection = 0x10000;

    // The index of threads beyond maxThreads: they count in sharedReaders.
    static constexpr int sharedIndex = -1;

    std::atomic<uint64_t> words[maxThreads];
    std::atomic<int> sharedReaders { 0 };
};

} // namespace quor
