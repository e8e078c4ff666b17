#include "ReadWriteSpinLock.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace quor
{

namespace
{
inline void pause() noexcept
{
   #if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    _mm_pause();
   #elif defined(__aarch64__)
    asm volatile ("yield");
   #endif
}

inline void pause (int times) noexcept
{
    for (int i = 0; i < times; ++i)
        pause();
}

// The back-off schedule shared by the spin flag and the reader drain: 5 tries in
// a row, then 10 tries with one pause after each, then tries 10 pauses apart.
template <typename Attempt>
void spinUntil (Attempt&& attempt) noexcept
{
    for (int i = 0; i < 5; ++i)
        if (attempt())
            return;

    for (int i = 0; i < 10; ++i)
    {
        if (attempt())
            return;
        pause();
    }

    while (! attempt())
        pause (10);
}
} // namespace

int32_t ReadWriteSpinLock::currentThreadId() noexcept
{
    static std::atomic<int32_t> nextId { 1 };
    thread_local const int32_t id = nextId.fetch_add (1);
    return id;
}

void ReadWriteSpinLock::acquireSpin() noexcept
{
    spinUntil ([this] { return spinFlag.exchange (1, std::memory_order_seq_cst) == 0; });
}

// A reader announces itself in the count first and then looks at the spin flag; a writer
// takes the flag first and then looks at the count. Both pairs are sequentially
// consistent, so at least one side sees the other: a reader that finds the flag taken
// withdraws and waits, a writer waits until the announced readers have left. A reader
// costs two atomic read-modify-writes (enter and leave).
static bool tryAnnounceReader (std::atomic<int32_t>& readerCount, const std::atomic<int32_t>& spinFlag) noexcept
{
    readerCount.fetch_add (1, std::memory_order_seq_cst);

    if (spinFlag.load (std::memory_order_seq_cst) == 0)
        return true;

    readerCount.fetch_sub (1, std::memory_order_release);
    return false;
}

// Ids start at 1, so with no writer the thread's own id (a thread-local lookup, a call in
// a shared library) is not needed: the common case of a reader on the audio thread. Inline,
// so that the readers below test the writer's id in place rather than through a call.
static inline bool isWriter (const std::atomic<int32_t>& writerThreadId) noexcept
{
    const auto writer = writerThreadId.load();
    return writer != 0 && writer == ReadWriteSpinLock::currentThreadId();
}

bool ReadWriteSpinLock::writeAccessIsLockedByCurrentThread() const noexcept
{
    return isWriter (writerThreadId);
}

bool ReadWriteSpinLock::enterRead() noexcept
{
    if (! enabled.load() || isWriter (writerThreadId))
        return false;

    while (! tryAnnounceReader (readerCount, spinFlag))
        spinUntil ([this] { return spinFlag.load (std::memory_order_acquire) == 0; });

    return true;
}

bool ReadWriteSpinLock::tryEnterRead() noexcept
{
    if (! enabled.load() || isWriter (writerThreadId))
        return false;

    return tryAnnounceReader (readerCount, spinFlag);
}

void ReadWriteSpinLock::exitRead() noexcept
{
    readerCount.fetch_sub (1, std::memory_order_release);
}

void ReadWriteSpinLock::enterWrite() noexcept
{
    while (readerCount.load (std::memory_order_acquire) > 0)
        pause (2);

    acquireSpin();
    spinUntil ([this] { return readerCount.load (std::memory_order_seq_cst) == 0; });
}

bool ReadWriteSpinLock::claimWriter() noexcept
{
    const auto self = currentThreadId();

    for (;;)
    {
        int32_t expected = 0;
        if (writerThreadId.compare_exchange_strong (expected, self))
            return true;

        if (expected == self)
            return false; // nested write on the writing thread: nothing to take

        // Another thread is writing: wait for it instead of writing alongside it.
        pause (10);
    }
}

void ReadWriteSpinLock::releaseWrite() noexcept
{
    writerThreadId.exchange (0);
    spinFlag.store (0, std::memory_order_release);
}

ReadWriteSpinLock::ScopedWriteLock::ScopedWriteLock (ReadWriteSpinLock& l) noexcept : lock (l)
{
    if (! lock.isEnabled())
        return;

    if (lock.claimWriter())
    {
        lock.enterWrite();
        entered = true;
    }
}

ReadWriteSpinLock::ScopedWriteLock::~ScopedWriteLock() noexcept
{
    lock.writePending.store (false);

    if (entered)
    {
        lock.releaseWrite();
        entered = false;
    }
}

} // namespace quor
