/*
 * Leases stack up in one preallocated array: each takes the slots above `used`, and its destructor
 * clears them and lowers the mark again.
 */
#include "scripting_base/builtins/SortScratch.h"

namespace quor
{

SortScratch::SortScratch() : slots (new juce::var[(size_t) (2 * maxValues)]) {}

SortScratch::~SortScratch() = default;

SortScratch::Lease::Lease (SortScratch& scratch, int n) noexcept : owner (scratch)
{
    const auto self = juce::Thread::getCurrentThreadId();
    auto expected = juce::Thread::ThreadID (nullptr);

    // A nested lease finds its own thread as holder and skips the exchange, which succeeds only
    // from null.
    if (owner.holder.load (std::memory_order_acquire) != self
        && ! owner.holder.compare_exchange_strong (expected, self, std::memory_order_acq_rel))
    {
        busy = true;
        return;
    }

    claimed = true;
    ++owner.leases;

    // Widened so that doubling a large n can't overflow. With 6000 of 8192 slots used, n = 1096
    // fits and 1097 is refused, though that lease still counts in `leases`.
    if (n < 0 || 2 * (juce::int64) n > 2 * (juce::int64) maxValues - owner.used)
        return;

    size = 2 * n;
    copy = owner.slots.get() + owner.used;
    merge = copy + n;
    owner.used += size;
}

SortScratch::Lease::~Lease()
{
    if (! claimed)
        return;

    // The slots go back empty: the scratch keeps no value alive after its sort.
    for (int i = 0; i < size; ++i)
        copy[i] = juce::var();

    owner.used -= size;

    // The release store makes the cleared slots and plain counters visible to the next thread that
    // claims.
    if (--owner.leases == 0)
        owner.holder.store (nullptr, std::memory_order_release);
}

} // namespace quor
