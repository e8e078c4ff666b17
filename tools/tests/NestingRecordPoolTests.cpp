#include "tools/threading/NestingRecordPool.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quor::nesting_record_pool_tests
{

struct Stack
{
    int entries[4] = {};
    int depth = 0;
};

using Pool = NestingRecordPool<Stack, 4>;

// Scopes nested on one thread share one record, which goes back to the pool when the
// outermost ends; a new thread's first scope takes a record without allocating or freeing.
TEST (NestingRecordPool, NestedScopesOnAThreadShareOneRecordUntilTheOutermostEnds)
{
    Stack* outer = nullptr;
    Stack* inner = nullptr;
    Stack* heldAfterInner = nullptr;
    Stack* heldAfterOuter = reinterpret_cast<Stack*> (1);
    int allocations = -1, frees = -1;

    std::thread ([&]
    {
        const test::ScopedAllocationCounter counter;
        outer = Pool::enter();
        inner = Pool::enter();
        Pool::leave();
        heldAfterInner = Pool::held();
        Pool::leave();
        heldAfterOuter = Pool::held();
        allocations = counter.getNumAllocations();
        frees = counter.getNumFrees();
    }).join();

    ASSERT_NE (outer, nullptr);
    EXPECT_EQ (inner, outer);
    EXPECT_EQ (heldAfterInner, outer) << "the outer scope still holds it";
    EXPECT_EQ (heldAfterOuter, nullptr) << "given back";
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

// More threads inside scopes at the same moment than the pool has records: the extra ones get
// none (counted) without allocating, every holder keeps its own record, and once the holders
// leave, a new thread gets one again.
TEST (NestingRecordPool, ThreadsBeyondThePoolGetNoRecordAndHoldersKeepTheirs)
{
    const int refusedBefore = Pool::getNumRefused();
    std::atomic<int> holding { 0 }, release { 0 }, clashes { 0 };
    std::vector<std::thread> holders;
    std::vector<Stack*> records (4, nullptr);

    for (int i = 0; i < 4; ++i)
        holders.emplace_back ([&, i]
        {
            records[(size_t) i] = Pool::enter();

            if (records[(size_t) i] != nullptr)
                records[(size_t) i]->entries[0] = i + 1;

            holding.fetch_add (1);

            while (release.load() == 0)
                std::this_thread::yield();

            if (records[(size_t) i] == nullptr || records[(size_t) i]->entries[0] != i + 1)
                clashes.fetch_add (1);

            if (records[(size_t) i] != nullptr)
            {
                records[(size_t) i]->entries[0] = 0;
                Pool::leave();
            }
        });

    while (holding.load() < 4)
        std::this_thread::yield();

    Stack* extra = reinterpret_cast<Stack*> (1);
    int allocations = -1;

    std::thread ([&]
    {
        const test::ScopedAllocationCounter counter;
        extra = Pool::enter();
        allocations = counter.getNumAllocations();
    }).join();

    EXPECT_EQ (extra, nullptr);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (Pool::getNumRefused(), refusedBefore + 1);

    release = 1;

    for (auto& t : holders)
        t.join();

    EXPECT_EQ (clashes.load(), 0) << "every holder kept its own record";

    Stack* afterwards = nullptr;
    std::thread ([&]
    {
        afterwards = Pool::enter();

        if (afterwards != nullptr)
            Pool::leave();
    }).join();

    EXPECT_NE (afterwards, nullptr);
}

} // namespace quor::nesting_record_pool_tests
