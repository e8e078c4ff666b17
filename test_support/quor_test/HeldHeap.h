#pragma once

#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator interface (their runtime defines it; GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quor::test
{

/** True where the heap figures below come from glibc's allocator. Under the address or
    thread sanitizer the sanitizer's allocator keeps its own books, and mallinfo2 reads
    nothing a test could compare. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool heapIsGlibcs = false;
#else
inline constexpr bool heapIsGlibcs = true;
#endif

/** The bytes the process's heap holds now: blocks in use in the arenas plus the large blocks
    mapped on their own. */
inline long long heldHeapBytes() noexcept
{
    const auto info = mallinfo2();
    return (long long) (info.uordblks + info.hblkhd);
}

/** The bytes the program's allocations hold now, by the books of the allocator in use:
    glibc's (heldHeapBytes) in a normal build, the sanitizer's own count under a sanitizer.
    A test that must measure memory in both builds reads this. */
inline long long allocatedBytes() noexcept
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return (long long) __sanitizer_get_current_allocated_bytes();
#else
    return heldHeapBytes();
#endif
}

} // namespace quor::test
