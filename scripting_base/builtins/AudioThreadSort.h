#pragma once

#include "scripting_base/api/ScriptMethodError.h"
#include "scripting_base/builtins/SortScratch.h"
#include "scripting_base/builtins/StableMergeSort.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"

namespace quor
{

/** The sort of a script array on a run that stops quietly (an audio-thread callback): the
    stable merge sort of stableMergeSort on a copy held in the engine's SortScratch, so nothing
    is allocated, thrown or locked, and the array takes the sorted values only when the sort
    completed. It answers false when it did not: an array larger than the scratch's free room,
    the scratch in use on another audio thread, or an array that the comparator resized end the
    run with a located error (raiseMethodError); a comparison that ends the run (its error, or
    the run past its budget) leaves the rest of the sort unasked. In each case the array is as
    it was.

    Call only when RunScope::innermostRunStopsQuietly(); `less (a, b)` as for stableMergeSort.
*/
template <typename Less>
bool sortOnAudioThreadRun (juce::Array<juce::var>& array, Less&& less)
{
    using RunScope = QuorJavascriptEngine::RunScope;
    const int n = array.size();

    if (n < 2)
        return true;

    auto* scratch = RunScope::getInnermostSortScratch();
    jassert (scratch != nullptr);

    if (scratch == nullptr)
        return false;

    SortScratch::Lease lease (*scratch, n);

    if (! lease.isValid())
    {
        if (lease.wasBusy())
            raiseMethodError ("The array can't be sorted on this audio thread while another one sorts");
        else
            raiseMethodError (ScriptErrorText() << "Array too large to sort on the audio thread: " << n
                                                << " values (at most " << SortScratch::maxValues << ")");
        return false;
    }

    for (int i = 0; i < n; ++i)
        lease.copy[i] = array.getReference (i);

    bool stopped = false;

    stableMergeSort (lease.copy, n, lease.merge, [&] (const juce::var& a, const juce::var& b)
    {
        if (stopped || (stopped = RunScope::isInnermostRunStoppedQuietly()))
            return false; // the run has stopped: the rest of the sort is not asked

        return less (a, b);
    },
    [&]
    {
        stopped = stopped || RunScope::stopInnermostRunIfOverdue();
    });

    if (stopped || RunScope::isInnermostRunStoppedQuietly())
        return false;

    if (array.size() != n)
    {
        raiseMethodError ("The array was resized by its comparator while it was sorted");
        return false;
    }

    for (int i = 0; i < n; ++i)
        array.getReference (i) = std::move (lease.copy[i]);

    return true;
}

} // namespace quor
