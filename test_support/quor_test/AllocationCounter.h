#pragma once

namespace quor::test
{

/** Counts the calls of operator new made by the calling thread while it exists.
    Used to show that real-time code paths do not allocate. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    int getNumAllocations() const noexcept;

private:
    const int startCount;
};

} // namespace quor::test
