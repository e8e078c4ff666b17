#pragma once

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <mutex>
#include <new>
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
    - The queue, with the initial capacity it was given, is made by the first push: an
      engine's queues that are never used (most of them in an instance without an editor)
      hold no memory. The capacity is reserved then in full, never lowered.
    - push: any thread but a real-time one (the first push allocates the queue), lock-free
      afterwards; allocates only when the queue's blocks are full.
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

    explicit ConcurrentTaskQueue (size_t initialCapacity) : capacity (initialCapacity) {}

    ~ConcurrentTaskQueue() { delete queue.load(); }

    /** Any thread but a real-time one. False only when the queue could not allocate. */
    bool push (T&& element)
    {
        auto* q = getOrMakeQueue();

        if (q == nullptr)
            return false;

        const bool ok = q->enqueue (std::move (element));
        hasItemsFlag.store (true);
        return ok;
    }

    /** Consumer. False when nothing was dequeued. */
    bool pop (T& element)
    {
        if (! hasItemsFlag.load())
            return false;

        // The flag is set only after a push, so the queue exists.
        auto* q = queue.load (std::memory_order_acquire);

        if (q == nullptr)
            return false;

        if (q->try_dequeue (element))
            return true;

        // A producer may have pushed between the failed dequeue and the store: look again.
        hasItemsFlag.store (false);

        if (q->size_approx() > 0)
            hasItemsFlag.store (true);

        return false;
    }

    bool hasItems() const noexcept { return hasItemsFlag.load(); }

    size_t sizeApprox() const noexcept
    {
        auto* q = queue.load (std::memory_order_acquire);
        return q != nullptr ? q->size_approx() : 0;
    }

    /** Whether the first push has made the queue (and reserved its capacity). */
    bool isAllocated() const noexcept { return queue.load (std::memory_order_acquire) != nullptr; }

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
    using Queue = moodycamel::ConcurrentQueue<T>;

    Queue* getOrMakeQueue()
    {
        if (auto* q = queue.load (std::memory_order_acquire))
            return q;

        // Producers that meet here make it once; the lock is taken only until it exists.
        const std::lock_guard<std::mutex> sl (makeLock);

        if (auto* q = queue.load (std::memory_order_acquire))
            return q;

        auto* made = new (std::nothrow) Queue (capacity);
        queue.store (made, std::memory_order_release);
        return made;
    }

    const size_t capacity;
    std::atomic<Queue*> queue { nullptr };
    std::mutex makeLock;
    std::atomic<bool> hasItemsFlag { false };
};

} // namespace quor
