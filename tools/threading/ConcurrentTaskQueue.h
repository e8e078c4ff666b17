#pragma once

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <functional>

namespace quor
{

struct MultithreadedQueueHelpers
{
    /** What a clearing function answers for each element it is handed. */
    enum class ReturnStatus
    {
        OK = 0,                ///< go on
        SkipFurtherExecutions, ///< no further calls, but keep emptying the queue
        AbortClearing          ///< stop emptying (the rest stays queued)
    };
};

/** An unbounded multi-producer queue over moodycamel's ConcurrentQueue, with a has-items
    flag that lets the consumer skip an empty queue without touching it.

    - push: any thread, lock-free; allocates only when the queue's blocks are full.
    - pop and clear: one consuming thread at a time.
    Producers use the library's implicit per-thread producers (no tokens), so elements of
    one producer come out in the order it pushed them; elements of different producers have
    no order between them.
*/
template <typename T>
class ConcurrentTaskQueue
{
public:
    using ClearFunction = std::function<MultithreadedQueueHelpers::ReturnStatus (T&)>;

    explicit ConcurrentTaskQueue (size_t initialCapacity) : queue (initialCapacity) {}

    /** Any thread. False only when the queue could not allocate. */
    bool push (T&& element)
    {
        const bool ok = queue.enqueue (std::move (element));
        hasItemsFlag.store (true);
        return ok;
    }

    /** Consumer. False when nothing was dequeued. */
    bool pop (T& element)
    {
        if (! hasItemsFlag.load())
            return false;

        if (queue.try_dequeue (element))
            return true;

        // A producer may have pushed between the failed dequeue and the store: look again.
        hasItemsFlag.store (false);

        if (queue.size_approx() > 0)
            hasItemsFlag.store (true);

        return false;
    }

    bool hasItems() const noexcept { return hasItemsFlag.load(); }

    size_t sizeApprox() const noexcept { return queue.size_approx(); }

    /** Consumer. Dequeues every element and hands it to the function (when given). */
    void clear (const ClearFunction& f = {})
    {
        bool callFunction = (bool) f;
        T element;

        while (pop (element))
        {
            if (! callFunction)
                continue;

            switch (f (element))
            {
                case MultithreadedQueueHelpers::ReturnStatus::OK: break;
                case MultithreadedQueueHelpers::ReturnStatus::SkipFurtherExecutions: callFunction = false; break;
                case MultithreadedQueueHelpers::ReturnStatus::AbortClearing: return;
            }
        }
    }

private:
    moodycamel::ConcurrentQueue<T> queue;
    std::atomic<bool> hasItemsFlag { false };
};

} // namespace quor
