#pragma once

#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>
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
    - Capacity: the queue takes at least `capacity` elements at once (more while memory
      lasts). Its memory comes in segments, as producers need it: the first push makes the
      queue with a first segment of at most firstSegmentElements, later pushes add blocks of
      the library's block size when the held ones are full. Dequeued blocks go back to the
      queue's free list and are reused, so the memory held is the largest fill reached; an
      engine's queues that are never used (most of them in an instance without an editor)
      hold no memory, and a queue that only ever carries a few jobs holds one segment.
    - push: any thread but a real-time one (the first push, and a push into full segments,
      allocates), lock-free after the first.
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

    /** The most elements the first push reserves room for. */
    static constexpr size_t firstSegmentElements = 256;

    explicit ConcurrentTaskQueue (size_t minimumCapacity) : capacity (minimumCapacity) {}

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

    /** The number of elements the queue takes at once, at the least. */
    size_t getCapacity() const noexcept { return capacity; }

    /** Whether the first push has made the queue (and its first segment). */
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

        auto* made = new (std::nothrow) Queue (std::min (capacity, firstSegmentElements));
        queue.store (made, std::memory_order_release);
        return made;
    }

    const size_t capacity;
    std::atomic<Queue*> queue { nullptr };
    std::mutex makeLock;
    std::atomic<bool> hasItemsFlag { false };
};

} // namespace quor
