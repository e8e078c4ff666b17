#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace quor
{

/** A stable bottom-up merge sort of script values that stays inside the array whatever
    the comparison answers: every index it touches comes from the run bounds, never from
    a comparison, so an inconsistent or random comparator (a script's shuffle idiom)
    still yields a permutation of the input. Elements equal under `less` keep their order.

    `less (a, b)` may throw; the values are then left in some order but all present
    either in `values` or in the scratch buffer that is destroyed, so callers sort a copy
    when an error must leave the original intact.
*/
template <typename Less>
void stableMergeSort (juce::Array<juce::var>& values, Less&& less)
{
    const int n = values.size();

    if (n < 2)
        return;

    std::vector<juce::var> scratch ((size_t) n);
    juce::var* source = values.begin();
    juce::var* target = scratch.data();

    for (int width = 1; width < n; width *= 2)
    {
        for (int start = 0; start < n; start += 2 * width)
        {
            const int middle = juce::jmin (start + width, n);
            const int end = juce::jmin (start + 2 * width, n);
            int left = start, right = middle, out = start;

            while (left < middle && right < end)
                target[out++] = std::move (less (source[right], source[left]) ? source[right++] : source[left++]);

            while (left < middle)
                target[out++] = std::move (source[left++]);

            while (right < end)
                target[out++] = std::move (source[right++]);
        }

        std::swap (source, target);
    }

    if (source != values.begin())
        for (int i = 0; i < n; ++i)
            values.getReference (i) = std::move (source[i]);
}

} // namespace quor
