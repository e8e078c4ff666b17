#include "ThreadIdentity.h"

#include <atomic>

namespace quor
{

namespace
{
// Constant-initialised: no guard, no constructor or destructor to run at a thread's first use.
thread_local ThreadIdentity::Number numberOfThisThread = ThreadIdentity::none;
} // namespace

ThreadIdentity::Number ThreadIdentity::current() noexcept
{
    static std::atomic<Number> lastNumber { none };

    if (numberOfThisThread == none)
        numberOfThisThread = lastNumber.fetch_add (1, std::memory_order_relaxed) + 1;

    return numberOfThisThread;
}

} // namespace quor
