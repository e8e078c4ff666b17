#pragma once

#include "quor_test/ThreadCpuTime.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quor::test
{

/** What a bounded call gave: whether it returned within the wait, the processor time it took
    (its own thread's, so a loaded machine does not count against it) and its result. */
template <typename Result>
struct BoundedOutcome
{
    bool finished = false;
    double cpuSeconds = 0.0;
    Result value {};
};

/** Runs f on a thread of its own and waits for it to return, at most wallSeconds. A call that
    never ends (a parse loop that makes no progress) is reported as not finished instead of
    stalling the test program; its thread is then left behind, so f must own everything it
    uses (capture by value). */
template <typename Function>
auto runBounded (Function f, double wallSeconds = 300.0) -> BoundedOutcome<decltype (f())>
{
    using Result = decltype (f());

    struct Shared
    {
        std::mutex lock;
        std::condition_variable done;
        BoundedOutcome<Result> outcome;
    };

    auto shared = std::make_shared<Shared>();

    std::thread worker ([shared, f = std::move (f)]() mutable
    {
        Result value {};
        const auto seconds = threadSecondsFor ([&] { value = f(); });

        const std::lock_guard<std::mutex> l (shared->lock);
        shared->outcome = { true, seconds, std::move (value) };
        shared->done.notify_all();
    });

    std::unique_lock<std::mutex> l (shared->lock);
    const auto finished = shared->done.wait_for (l, std::chrono::duration<double> (wallSeconds),
                                                 [&] { return shared->outcome.finished; });
    auto outcome = shared->outcome;
    l.unlock();

    if (finished)
        worker.join();
    else
        worker.detach();

    return outcome;
}

} // namespace quor::test
