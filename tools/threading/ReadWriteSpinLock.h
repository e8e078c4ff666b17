#pragma once

#include <atomic>
#include <cstdint>

namespace quor
{

/** A reader-writer spin lock for small data that one thread changes rarely and
    other threads (the audio thread among them) read often.

    Readers announce themselves in a shared count and back off while the spin
    flag is taken; a writer claims the lock with its thread id, holds the spin
    flag for the whole write and waits until the readers have left. The lock never sleeps and never calls the operating
    system: it only spins with the processor's pause hint, so it is safe to take
    for short sections on the audio thread.

    - A disabled lock lets every reader and writer through.
    - The writing thread may read (and write again) inside its own write
      section: those nested entries pass through without counting.
    - Two threads that want to write at once are serialised: the second one
      spins until the first has released (writes are expected from one thread,
      but a stray second writer must not corrupt the data).

    Thread contract: any thread may read or write; all fields are atomics.
*/
class ReadWriteSpinLock
{
public:
    ReadWriteSpinLock() = default;

    /** Blocks (spinning) until the read side is held. Returns false when nothing
        was taken: the lock is disabled or the caller holds the write side. */
    bool enterRead() noexcept;

    /** One attempt at the read side; false when the spin flag was taken, the
        lock is disabled or the caller is the writer. */
    bool tryEnterRead() noexcept;

    /** Leaves a read side that enterRead or tryEnterRead returned true for. */
    void exitRead() noexcept;

    /** Waits for readers to leave and takes the spin flag. Only call after the
        writer id was claimed (ScopedWriteLock does both). */
    void enterWrite() noexcept;

    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }
    bool isEnabled() const noexcept { return enabled.load(); }

    void setWritePending (bool shouldBePending) noexcept { writePending.store (shouldBePending); }
    bool isWritePending() const noexcept { return writePending.load(); }

    int getNumReaders() const noexcept { return readerCount.load(); }
    bool writeAccessIsLocked() const noexcept { return writerThreadId.load() != 0; }
    bool writeAccessIsLockedByCurrentThread() const noexcept;

    /** A small non-zero id of the calling thread, stable for its life. */
    static int32_t currentThreadId() noexcept;

    struct ScopedReadLock
    {
        explicit ScopedReadLock (ReadWriteSpinLock& l) noexcept : lock (l), entered (l.enterRead()) {}
        ~ScopedReadLock() noexcept { if (entered) lock.exitRead(); }

        ScopedReadLock (const ScopedReadLock&) = delete;
        ScopedReadLock& operator= (const ScopedReadLock&) = delete;

        ReadWriteSpinLock& lock;
        const bool entered;
    };

    struct ScopedTryReadLock
    {
        explicit ScopedTryReadLock (ReadWriteSpinLock& l) noexcept : lock (l), entered (l.tryEnterRead()) {}
        ~ScopedTryReadLock() noexcept { if (entered) lock.exitRead(); }

        /** True when the caller may read: the read side was taken, the lock is
            disabled, or the caller is the writer. */
        bool ok() const noexcept { return entered || ! lock.isEnabled() || lock.writeAccessIsLockedByCurrentThread(); }

        ScopedTryReadLock (const ScopedTryReadLock&) = delete;
        ScopedTryReadLock& operator= (const ScopedTryReadLock&) = delete;

        ReadWriteSpinLock& lock;
        const bool entered;
    };

    struct ScopedWriteLock
    {
        explicit ScopedWriteLock (ReadWriteSpinLock& l) noexcept;
        ~ScopedWriteLock() noexcept;

        ScopedWriteLock (const ScopedWriteLock&) = delete;
        ScopedWriteLock& operator= (const ScopedWriteLock&) = delete;

        ReadWriteSpinLock& lock;
        bool entered = false;
    };

private:
    void acquireSpin() noexcept;
    bool claimWriter() noexcept;
    void releaseWrite() noexcept;

    std::atomic<int32_t> spinFlag { 0 };
    std::atomic<int32_t> readerCount { 0 };
    std::atomic<int32_t> writerThreadId { 0 };
    std::atomic<bool> enabled { true };
    std::atomic<bool> writePending { false };
};

} // namespace quor
