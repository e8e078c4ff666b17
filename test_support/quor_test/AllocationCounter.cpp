// Counts the heap allocations of one thread for ScopedAllocationCounter.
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

namespace
{
using quor::test::allocation_counter_detail::count;

constexpr bool isPowerOfTwo (std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }
} // namespace

extern "C"
{
void* malloc (std::size_t size) noexcept
{
    count();
    return __libc_malloc (size);
}

void* calloc (std::size_t numElements, std::size_t elementSize) noexcept
{
    count();
    return __libc_calloc (numElements, elementSize);
}

void* realloc (void* block, std::size_t size) noexcept
{
    count();
    return __libc_realloc (block, size);
}

void* reallocarray (void* block, std::size_t numElements, std::size_t elementSize) noexcept
{
    count();

    if (elementSize != 0 && numElements > SIZE_MAX / elementSize)
    {
        errno = ENOMEM;
        return nullptr;
    }

    return __libc_realloc (block, numElements * elementSize);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    count();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    count();

    if (! isPowerOfTwo (alignment))
    {
        errno = EINVAL;
        return nullptr;
    }

    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    count();

    if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;

    const int savedErrno = errno;
    void* block = __libc_memalign (alignment, size);
    errno = savedErrno;

    if (block == nullptr)
        return ENOMEM;

    *result = block;
    return 0;
}

void* valloc (std::size_t size) noexcept
{
    count();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size) noexcept
{
    count();
    return __libc_pvalloc (size);
}

void free (void* block) noexcept
{
    quor::test::allocation_counter_detail::countFree (block);
    __libc_free (block);
}
}

#endif
