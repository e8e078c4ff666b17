// Counts the heap allocations of one thread for ScopedAllocationCounter, and the bytes they
// hold for ScopedHeapPeak.
//
// Without a sanitizer, this file defines the C allocation functions of the test program
// and forwards each to the C library's own allocator (glibc exports it as __libc_*), so
// blocks stay glibc's and its free, malloc_usable_size and realloc keep working on them.
// operator new is not replaced: the C++ library's operator new calls malloc (and
// aligned_alloc for over-aligned types), which are these. Under the address or thread
// sanitizer the sanitizer owns malloc, and its allocation hook does the counting.
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <malloc.h>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QUOR_ALLOCATIONS_FROM_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define QUOR_ALLOCATIONS_FROM_SANITIZER 1
 #endif
#endif

#if ! defined (__GLIBC__) && ! defined (QUOR_ALLOCATIONS_FROM_SANITIZER)
 #error "The allocation counter forwards to glibc's allocator; port it before using another C library"
#endif

namespace quor::test
{
namespace allocation_counter_detail
{
// initial-exec: reading these must never call into the dynamic loader (which may allocate)
// from inside malloc itself.
__attribute__ ((tls_model ("initial-exec"))) thread_local int numAllocations = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local int numActiveCounters = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local int numFrees = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local int numActivePeaks = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local long long heldBytes = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local long long peakBytes = 0;

inline void count() noexcept
{
    if (numActiveCounters > 0)
        ++numAllocations;
}

inline void countFree (const volatile void* block) noexcept
{
    if (block != nullptr && numActiveCounters > 0)
        ++numFrees;
}

/** Follows the bytes this thread holds while a peak is counted: delta is the usable size of a
    block taken (positive) or given back (negative). */
inline void countBytes (long long delta) noexcept
{
    if (numActivePeaks == 0)
        return;

    heldBytes += delta;

    if (heldBytes > peakBytes)
        peakBytes = heldBytes;
}
} // namespace allocation_counter_detail

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocation_counter_detail::numAllocations), startFreeCount (allocation_counter_detail::numFrees)
{
    ++allocation_counter_detail::numActiveCounters;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    --allocation_counter_detail::numActiveCounters;
}

int ScopedAllocationCounter::getNumAllocations() const noexcept
{
    return allocation_counter_detail::numAllocations - startCount;
}

int ScopedAllocationCounter::getNumFrees() const noexcept
{
    return allocation_counter_detail::numFrees - startFreeCount;
}

// The peak of an outer counter is kept aside while an inner one counts from where the thread
// stands, and merged back when the inner one ends.
ScopedHeapPeak::ScopedHeapPeak() noexcept
    : startBytes (allocation_counter_detail::heldBytes), outerPeak (allocation_counter_detail::peakBytes)
{
    allocation_counter_detail::peakBytes = startBytes;
    ++allocation_counter_detail::numActivePeaks;
}

ScopedHeapPeak::~ScopedHeapPeak() noexcept
{
    --allocation_counter_detail::numActivePeaks;

    if (outerPeak > allocation_counter_detail::peakBytes)
        allocation_counter_detail::peakBytes = outerPeak;
}

long long ScopedHeapPeak::getPeakBytes() const noexcept
{
    return allocation_counter_detail::peakBytes - startBytes;
}

} // namespace quor::test

#if defined (QUOR_ALLOCATIONS_FROM_SANITIZER)

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void countSanitizerAllocation (const volatile void*, std::size_t) { quor::test::allocation_counter_detail::count(); }
void countSanitizerFree (const volatile void* block) { quor::test::allocation_counter_detail::countFree (block); }

// The sanitizer runs its hooks on the allocating (freeing) thread, for malloc and operator
// new (free and operator delete) alike.
const int sanitizerHookInstalled = __sanitizer_install_malloc_and_free_hooks (countSanitizerAllocation, countSanitizerFree);
} // namespace

bool quor::test::ScopedHeapPeak::isAvailable() noexcept { return false; }

#else

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);
}

bool quor::test::ScopedHeapPeak::isAvailable() noexcept { return true; }

namespace
{
using quor::test::allocation_counter_detail::count;

/** What a block taken or given back adds to the bytes this thread holds (nothing is looked
    up while no peak is counted). */
long long usableSize (void* block) noexcept
{
    return block != nullptr && quor::test::allocation_counter_detail::numActivePeaks > 0 ? (long long) malloc_usable_size (block) : 0;
}

void* countTaken (void* block) noexcept
{
    quor::test::allocation_counter_detail::countBytes (usableSize (block));
    return block;
}

/** realloc for the byte count: the old block's size goes when it moves or is freed (size 0),
    stays when the call fails. */
void* reallocCounted (void* block, std::size_t size) noexcept
{
    const auto oldSize = usableSize (block);
    void* result = __libc_realloc (block, size);

    if (result != nullptr || size == 0)
        quor::test::allocation_counter_detail::countBytes (usableSize (result) - oldSize);

    return result;
}

constexpr bool isPowerOfTwo (std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }
} // namespace

extern "C"
{
void* malloc (std::size_t size) noexcept
{
    count();
    return countTaken (__libc_malloc (size));
}

void* calloc (std::size_t numElements, std::size_t elementSize) noexcept
{
    count();
    return countTaken (__libc_calloc (numElements, elementSize));
}

void* realloc (void* block, std::size_t size) noexcept
{
    count();
    return reallocCounted (block, size);
}

void* reallocarray (void* block, std::size_t numElements, std::size_t elementSize) noexcept
{
    count();

    if (elementSize != 0 && numElements > SIZE_MAX / elementSize)
    {
        errno = ENOMEM;
        return nullptr;
    }

    return reallocCounted (block, numElements * elementSize);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    count();
    return countTaken (__libc_memalign (alignment, size));
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    count();

    if (! isPowerOfTwo (alignment))
    {
        errno = EINVAL;
        return nullptr;
    }

    return countTaken (__libc_memalign (alignment, size));
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    count();

    if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;

    const int savedErrno = errno;
    void* block = countTaken (__libc_memalign (alignment, size));
    errno = savedErrno;

    if (block == nullptr)
        return ENOMEM;

    *result = block;
    return 0;
}

void* valloc (std::size_t size) noexcept
{
    count();
    return countTaken (__libc_valloc (size));
}

void* pvalloc (std::size_t size) noexcept
{
    count();
    return countTaken (__libc_pvalloc (size));
}

void free (void* block) noexcept
{
    quor::test::allocation_counter_detail::countFree (block);
    quor::test::allocation_counter_detail::countBytes (-usableSize (block));
    __libc_free (block);
}
}

#endif
