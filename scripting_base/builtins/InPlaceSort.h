#pragma once

#include <utility>

namespace quor
{

/** Sorts [first, first + n) in place without allocating and without ever leaving the range,
    whatever `less` answers: every index comes from the range bounds and the heap structure,
    never from a comparison, so an inconsistent comparator (a script's) still yields a
    permutation of the input. Insertion sort for short ranges, heap sort otherwise
    (O(n log n) comparisons); the order of equal elements is not kept.

    `less (a, b)` may throw: the elements are then left in some order, all present.
*/
template <typename T, typename Less>
void inPlaceSort (T* first, int n, Less&& less)
{
    if (n < 2)
        return;

    constexpr int insertionSortLimit = 16;

    if (n <= insertionSortLimit)
    {
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && less (first[j], first[j - 1]); --j)
                std::swap (first[j], first[j - 1]);

        return;
    }

    const auto siftDown = [&] (int root, int end)
    {
        for (;;)
        {
            int child = 2 * root + 1;

            if (child >= end)
                return;

            if (child + 1 < end && less (first[child], first[child + 1]))
                ++child;

            if (! less (first[root], first[child]))
                return;

            std::swap (first[root], first[child]);
            root = child;
        }
    };

    for (int i = n / 2 - 1; i >= 0; --i)
        siftDown (i, n);

    for (int end = n - 1; end > 0; --end)
    {
        std::swap (first[0], first[end]);
        siftDown (0, end);
    }
}

} // namespace quor
