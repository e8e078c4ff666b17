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

/** The most heap memory the calling thread held above what it held at the start, while this
    exists: a test of a writer that must stream (bounded memory however large its input)
    reads the peak after the work.

    Each allocation adds the usable size of its block, each free of a block subtracts it (a
    block taken before the start and given back meanwhile counts against the figure, so the
    peak is never below 0). Blocks another thread takes are not seen.

    How: the same C functions ScopedAllocationCounter counts with, in the glibc build only
    (the sanitizers' hooks do not tell the size of a block given back); see isAvailable.

    Thread contract: per thread, as ScopedAllocationCounter. Peaks may nest; an outer one
    reads its figure after the inner ones ended.
*/
class ScopedHeapPeak
{
public:
    ScopedHeapPeak() noexcept;
    ~ScopedHeapPeak() noexcept;

    /** The most bytes this thread held above its start, since this was created. */
    long long getPeakBytes() const noexcept;

    /** False under the address or thread sanitizer, where the peak is not counted. */
    static bool isAvailable() noexcept;

private:
    const long long startBytes;
    const long long outerPeak;
};

} // namespace quor::test
