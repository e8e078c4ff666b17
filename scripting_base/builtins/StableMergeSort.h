#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace quor
{

/** A stable bottom-up merge sort of the n script values at `values`, with room for n more at
    `scratch` (void values on entry; values moved out of on return), that stays inside the two ranges whatever
    the comparison answers: every index it touches comes from the run bounds, never from
    a comparison, so an inconsistent or random comparator (a script's shuffle idiom)
    still yields a permutation of the input. Elements equal under `less` keep their order.

    `checkpoint()` runs once every 4096 elements filled, moved or compared, also while the
    scratch buffer is filled (touching the pages of a large buffer takes a noticeable time on
    its own): it may throw to stop a long sort. `less (a, b)` may throw too; the values are then
    left in some order but all present either in `values` or in the scratch buffer that is
    destroyed, so callers sort a copy when an error must leave the original intact.
*/
template <typename Less, typename Checkpoint>
void stableMergeSort (juce::var* values, int n, juce::var* scratch, Less&& less, Checkpoint&& checkpoint)
{
    if (n < 2)
        return;

    unsigned int work = 0;
    auto tick = [&work, &checkpoint]
    {
        if ((++work & 4095u) == 0)
            checkpoint();
    };

    juce::var* source = values;
    juce::var* target = scratch;

    for (int width = 1; width < n; width *= 2)
    {
        for (int start = 0; start < n; start += 2 * width)
        {
            const int middle = juce::jmin (start + width, n);
            const int end = juce::jmin (start + 2 * width, n);
            int left = start, right = middle, out = start;

            while (left < middle && right < end)
            {
                target[out++] = std::move (less (source[right], source[left]) ? source[right++] : source[left++]);
                tick();
            }

            while (left < middle)
            {
                target[out++] = std::move (source[left++]);
                tick();
            }

            while (right < end)
            {
                target[out++] = std::move (source[right++]);
                tick();
            }
        }

        std::swap (source, target);
    }

    if (source != values)
    {
        for (int i = 0; i < n; ++i)
        {
            values[i] = std::move (source[i]);
            tick();
        }
    }
}

/** The same sort of an array, with a scratch buffer of its own. */
template <typename Less, typename Checkpoint>
void stableMergeSort (juce::Array<juce::var>& values, Less&& less, Checkpoint&& checkpoint)
{
    const int n = values.size();

    if (n < 2)
        return;

    unsigned int work = 0;

    std::vector<juce::var> scratch;
    scratch.reserve ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        scratch.emplace_back();

        if ((++work & 4095u) == 0)
            checkpoint();
    }

    stableMergeSort (values.begin(), n, scratch.data(), std::forward<Less> (less), std::forward<Checkpoint> (checkpoint));
}

template <typename Less>
void stableMergeSort (juce::Array<juce::var>& values, Less&& less)
{
    stableMergeSort (values, std::forward<Less> (less), [] {});
}

/** The values sorted, as a new array (an error thrown by `less` or `checkpoint` leaves the
    original as it was). The copy is made with the same checkpoints as the sort. */
template <typename Less, typename Checkpoint>
juce::Array<juce::var> sortedCopy (const juce::Array<juce::var>& values, Less&& less, Checkpoint&& checkpoint)
{
    juce::Array<juce::var> copy;
    copy.ensureStorageAllocated (values.size());

    for (int i = 0; i < values.size(); ++i)
    {
        copy.add (values.getReference (i));

        if ((i & 4095) == 4095)
            checkpoint();
    }

    stableMergeSort (copy, std::forward<Less> (less), std::forward<Checkpoint> (checkpoint));
    return copy;
}

} // namespace quor
