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
    spinUntil ([this] { return spinFlag.exchange (1, std::memory_order_acquire) == 0; });
}

bool ReadWriteSpinLock::enterRead() noexcept
{
    if (! enabled.load() || writerThreadId.load() == currentThreadId())
        return false;

    acquireSpin();
    readerCount.fetch_add (1, std::memory_order_acq_rel);
    spinFlag.store (0, std::memory_order_release);
    return true;
}

bool ReadWriteSpinLock::tryEnterRead() noexcept
{
    if (! enabled.load() || writerThreadId.load() == currentThreadId())
        return false;

    if (spinFlag.exchange (1, std::memory_order_acquire) != 0)
        return false;

    readerCount.fetch_add (1, std::memory_order_acq_rel);
    spinFlag.store (0, std::memory_order_release);
    return true;
}

void ReadWriteSpinLock::exitRead() noexcept
{
    readerCount.fetch_sub (1, std::memory_order_acq_rel);
}

void ReadWriteSpinLock::enterWrite() noexcept
{
    while (readerCount.load (std::memory_order_acquire) > 0)
        pause (2);

    acquireSpin();
    spinUntil ([this] { return readerCount.load (std::memory_order_acquire) == 0; });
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
