#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace quor
{

/** A fixed-capacity set of elements kept in the first `size()` slots of an
    array. Removing an element moves the last one into its slot, so removal is
    O(1) and the order is not kept. Free slots always hold a value-initialised
    (zeroed) element.

    Never allocates: safe on the audio thread. Not synchronised: one thread at a
    time uses an instance.
*/
template <typename ElementType, int Capacity = 128>
class UnorderedStack
{
public:
    static_assert (Capacity > 0, "an unordered stack needs room for at least one element");

    UnorderedStack() noexcept (std::is_nothrow_default_constructible_v<ElementType>) = default;

    /** Adds an element at the end; false (and nothing changes) when full. */
    bool insert (const ElementType& element) noexcept (std::is_nothrow_copy_assignable_v<ElementType>)
    {
        if (isFull())
            return false;

        data[(size_t) position++] = element;
        return true;
    }

    /** Removes the first element equal to the given one: the last element moves
        into its slot and the vacated last slot is zeroed. False (and nothing
        changes) when no element is equal. */
    bool removeElement (const ElementType& element) noexcept (std::is_nothrow_copy_assignable_v<ElementType>)
    {
        for (int i = 0; i < position; ++i)
            if (data[(size_t) i] == element)
                return removeElementAt (i);

        return false;
    }

    /** Removes the element at an index below size(), the same way as
        removeElement(). False for any other index. */
    bool removeElementAt (int index) noexcept (std::is_nothrow_copy_assignable_v<ElementType>)
    {
        if (index < 0 || index >= position)
            return false;

        --position;
        data[(size_t) index] = data[(size_t) position];
        data[(size_t) position] = ElementType {};
        return true;
    }

    /** Removes the first element for which the predicate holds (for example the
        first entry with a given key). False when none does. */
    template <typename Predicate>
    bool removeFirstMatch (Predicate&& predicate)
    {
        for (int i = 0; i < position; ++i)
            if (predicate (data[(size_t) i]))
                return removeElementAt (i);

        return false;
    }

    /** Zeroes the used slots and empties the stack. */
    void clear() noexcept (std::is_nothrow_copy_assignable_v<ElementType>)
    {
        for (int i = 0; i < position; ++i)
            data[(size_t) i] = ElementType {};

        position = 0;
    }

    int size() const noexcept { return position; }
    bool isEmpty() const noexcept { return position == 0; }
    bool isFull() const noexcept { return position == Capacity; }
    static constexpr int capacity() noexcept { return Capacity; }

    /** Any slot, used or free (free slots read as zeroed elements). */
    const ElementType& operator[] (int index) const noexcept { return data[(size_t) index]; }

    const ElementType* begin() const noexcept { return data.data(); }
    const ElementType* end() const noexcept { return data.data() + position; }

private:
    std::array<ElementType, (size_t) Capacity> data {};
    int position = 0;
};

} // namespace quor
