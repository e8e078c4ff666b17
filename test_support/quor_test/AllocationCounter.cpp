// Replaces the global allocation functions of every test program that uses
// ScopedAllocationCounter (the linker pulls this file in only then), so that a test can
// count the allocations of one thread. Everything else behaves as the default ones.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace quor::test
{
namespace allocation_counter_detail
{
thread_local int numAllocations = 0;
thread_local int numActiveCounters = 0;

void count() noexcept
{
    if (numActiveCounters > 0)
        ++numAllocations;
}

void* allocate (std::size_t size)
{
    count();

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    count();
    const auto a = static_cast<std::size_t> (alignment);
    const auto rounded = (size + a - 1) / a * a;

    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace allocation_counter_detail

ScopedAllocationCounter::ScopedAllocationCounter() noexcept : startCount (allocation_counter_detail::numAllocations)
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

} // namespace quor::test


void* operator new (std::size_t size) { return quor::test::allocation_counter_detail::allocate (size); }
void* operator new[] (std::size_t size) { return quor::test::allocation_counter_detail::allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return quor::test::allocation_counter_detail::allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return quor::test::allocation_counter_detail::allocateAligned (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return quor::test::allocation_counter_detail::allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return quor::test::allocation_counter_detail::allocate (size); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
