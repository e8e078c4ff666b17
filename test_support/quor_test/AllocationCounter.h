#pragma once

namespace quor::test
{

/** Counts the heap allocations made by the calling thread while it exists, so that a
    test can show a real-time path never allocates.

    Every way onto the C heap counts: operator new (all forms), malloc, calloc, realloc,
    reallocarray, posix_memalign, aligned_alloc, memalign, valloc and pvalloc. JUCE's
    containers (HeapBlock, MidiBuffer, AudioBuffer, Array) allocate with malloc, calloc
    and realloc, so counting operator new alone would miss them. A call that asks for
    memory counts even when it returns the block in place (realloc to the same size):
    the real-time path must not enter the allocator at all. Frees (free, and operator
    delete, which calls it) are counted apart: a real-time path must not give memory back
    either, as free takes the allocator's locks too. In the plain build a realloc counts as
    one allocation only, also when it moves the block and frees the old one inside the C
    library, and realloc to size 0 (which frees) counts as an allocation, not a free; the
    sanitizers' hooks may count the free of a moved block too. Either way a real-time path
    that reallocs shows a count above zero.

    How: the test programs that link the test support define these C functions and
    forward them to the C library's own allocator (the linker pulls the definitions in
    with this class). Under the address or thread sanitizer, which own the allocator,
    the count comes from the sanitizer's allocation hook instead.

    Thread contract: the count is per thread; counters on other threads see nothing of
    this one's allocations. Counters may nest.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    /** The allocations made on this thread since this counter was created. */
    int getNumAllocations() const noexcept;

    /** The blocks this thread gave back (free of a non-null block) since this counter was
        created. */
    int getNumFrees() const noexcept;

private:
    const int startCount;
    const int startFreeCount;
};

} // namespace quor::test
