#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace quor
{

/** A bounded queue whose storage is allocated in full at construction.

    - push never allocates and never blocks: it returns false when the queue is full.
    - Several threads may push at the same time (the audio thread among them).
    - One thread pops (normally the message thread); pop removes the oldest element.

    Each cell carries a sequence number that tells producers and the consumer whose turn
    it is; a producer claims a cell with one compare-and-swap on the write position.
    The capacity is rounded up to a power of two, so at least the requested number of
    elements fit. Destroying the queue destroys the elements still inside.
*/
template <typename T>
class LockfreeQueue
{
public:
    explicit LockfreeQueue (size_t minimumCapacity)
        : capacity (roundUpToPowerOfTwo (minimumCapacity)),
          mask (capacity - 1),
          cells (new Cell[capacity])
    {
        for (size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    ~LockfreeQueue()
    {
        for (auto position = readPosition.load();; ++position)
        {
            auto& cell = cells[position & mask];

            if (cell.sequence.load() != position + 1)
                break;

            cell.element()->~T();
            cell.sequence.store (position + capacity);
        }
    }

    LockfreeQueue (const LockfreeQueue&) = delete;
    LockfreeQueue& operator= (const LockfreeQueue&) = delete;

    /** Any thread. Copies the element in; false when the queue is full. */
    bool push (const T& element) noexcept (std::is_nothrow_copy_constructible<T>::value)
    {
        return emplace (element);
    }

    bool push (T&& element) noexcept (std::is_nothrow_move_constructible<T>::value)
    {
        return emplace (std::move (element));
    }

    /** The consumer thread only. Moves the oldest element out; false when empty. */
    bool pop (T& result) noexcept (std::is_nothrow_move_assignable<T>::value)
    {
        auto position = readPosition.load (std::memory_order_relaxed);
        auto& cell = cells[position & mask];

        if (cell.sequence.load (std::memory_order_acquire) != position + 1)
            return false;

        readPosition.store (position + 1, std::memory_order_relaxed);
        auto* element = cell.element();
        result = std::move (*element);
        element->~T();
        cell.sequence.store (position + capacity, std::memory_order_release);
        return true;
    }

    /** The consumer thread: true when nothing is waiting (a concurrent push may follow). */
    bool isEmpty() const noexcept
    {
        const auto position = readPosition.load (std::memory_order_relaxed);
        return cells[position & mask].sequence.load (std::memory_order_acquire) != position + 1;
    }

    size_t getCapacity() const noexcept { return capacity; }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        alignas (T) unsigned char storage[sizeof (T)];

        T* element() noexcept { return std::launder (reinterpret_cast<T*> (storage)); }
    };

    template <typename Arg>
    bool emplace (Arg&& arg)
    {
        auto position = writePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = static_cast<intptr_t> (sequence) - static_cast<intptr_t> (position);

            if (difference == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    new (cell.storage) T (std::forward<Arg> (arg));
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false; // the consumer has not freed this cell yet: full
            }
            else
            {
                position = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    static size_t roundUpToPowerOfTwo (size_t n) noexcept
    {
        size_t result = 1;
        while (result < n)
            result <<= 1;
        return result;
    }

    const size_t capacity;
    const size_t mask;
    std::unique_ptr<Cell[]> cells;
    alignas (64) std::atomic<size_t> writePosition { 0 };
    alignas (64) std::atomic<size_t> readPosition { 0 };
};

} // namespace quor
