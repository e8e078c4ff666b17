#pragma once

#include <malloc.h>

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

} // namespace quor::test
