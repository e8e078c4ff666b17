#pragma once

#include <array>
#include <cstddef>

namespace quor
{

/** A fixed-capacity, unordered set of pointers for the audio path (a synth's active,
    pending-remove and to-be-started voices and sounds).

    Pushing a pointer that is already present does nothing. Removal moves the last element
    into the freed slot, so the order is not kept. Every one of the Capacity slots is
    usable; a push onto a full stack is refused (returns false) instead of overwriting a
    slot, so a tracked voice can never vanish from the stack.

    Thread contract: no lock, no allocation; it belongs to the object that declares it and
    is used on one thread at a time (the audio thread, or a thread holding the audio lock).
*/
template <class T, int Capacity = 256>
class FixedPointerStack
{
public:
    static constexpr int capacity = Capacity;

    /** False when the stack is full and the pointer is not in it (nothing changes). */
    bool push (T* p) noexcept
    {
        if (p == nullptr)
            return false;

        if (contains (p))
            return true;

        if (count >= Capacity)
            return false;

        items[(size_t) count++] = p;
        return true;
    }

    /** Moves the last element into the freed slot; false when the pointer was not here. */
    bool remove (const T* p) noexcept
    {
        const auto index = indexOf (p);

        if (index < 0)
            return false;

        items[(size_t) index] = items[(size_t) (count - 1)];
        items[(size_t) (--count)] = nullptr;
        return true;
    }

    /** Keeps the first n elements (n below 0 empties the stack). */
    void truncate (int n) noexcept
    {
        while (count > (n < 0 ? 0 : n))
            items[(size_t) (--count)] = nullptr;
    }

    void clear() noexcept { truncate (0); }

    /** Zeroes every slot, used or not. */
    void clearQuick() noexcept
    {
        items.fill (nullptr);
        count = 0;
    }

    int indexOf (const T* p) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (items[(size_t) i] == p)
                return i;

        return -1;
    }

    bool contains (const T* p) const noexcept { return indexOf (p) != -1; }
    bool isEmpty() const noexcept { return count == 0; }
    bool isFull() const noexcept { return count >= Capacity; }
    int size() const noexcept { return count; }

    /** Null outside 0 ... size() - 1. */
    T* operator[] (int index) const noexcept { return index >= 0 && index < count ? items[(size_t) index] : nullptr; }
    T* getLast() const noexcept { return count > 0 ? items[(size_t) (count - 1)] : nullptr; }

    T* const* begin() const noexcept { return items.data(); }
    T* const* end() const noexcept { return items.data() + count; }

private:
    std::array<T*, (size_t) Capacity> items {};
    int count = 0;
};

} // namespace quor
