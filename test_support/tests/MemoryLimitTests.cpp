// The address-space limit that the hostile-input tests run their work under: it must stop
// an allocation past the headroom, yet let a pool of threads start and allocate a little,
// whichever of them the scheduler runs first (each new thread used to reserve a malloc
// arena of 64 MB against the limit). Each thread's stack (8 MB) counts against it too.
#include "quor_test/MemoryLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using quor::test::canLimitMemory;
using quor::test::runsWithinMemory;

/** Starts numThreads threads that each allocate and touch bytesEach and hold it until
    every thread has allocated (so the blocks all exist at once), and joins them; throws
    when a thread could not start or an allocation failed. */
void allocateOnThreads (int numThreads, std::size_t bytesEach)
{
    std::atomic<int> failures { 0 }, allocated { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&]
        {
            auto* p = static_cast<char*> (std::malloc (bytesEach));

            if (p != nullptr)
                std::memset (p, 1, bytesEach);
            else
                ++failures;

            ++allocated;

            while (allocated.load() < numThreads)
                std::this_thread::yield();

            std::free (p);
        });

    for (auto& t : threads)
        t.join();

    if (failures > 0)
        throw std::runtime_error ("allocation failed");
}

TEST (MemoryLimit, StopsWhatPassesTheHeadroomAndLetsAThreadPoolWorkWithinIt)
{
    if (! canLimitMemory())
        GTEST_SKIP() << "no address-space limit under a sanitizer";

    constexpr std::size_t MB = 1 << 20;

    struct Case { const char* what; std::size_t headroom; std::function<void()> work; bool withinLimit; };
    const Case cases[] = {
        { "one block below the headroom", 256 * MB, [] { allocateOnThreads (1, 64 * MB); }, true },
        { "one block past the headroom", 64 * MB, [] { allocateOnThreads (1, 256 * MB); }, false },
        { "24 threads, 4 kB each", 512 * MB, [] { allocateOnThreads (24, 4096); }, true },
        { "24 threads, 4 MB each", 512 * MB, [] { allocateOnThreads (24, 4 * MB); }, true },
        { "24 threads, 64 MB each", 512 * MB, [] { allocateOnThreads (24, 64 * MB); }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runsWithinMemory (c.headroom, c.work), c.withinLimit) << c.what;
}
} // namespace
