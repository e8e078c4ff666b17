#pragma once

#include "ThreadCpuTime.h"

#include <juce_core/juce_core.h>

namespace quor::test
{

/** How the time of some work on one object (or tree node) grows from one of few names to one
    of many, for a check that the work takes time in proportion to the names where JUCE's
    juce::NamedValueSet, which compares a name it sets or finds with every name it holds, takes
    time growing with their square.

    The two objects hold 1,250 and 80,000 names, 64 times as many: the growth is 64 when each
    name costs the same and about 64 * 64 = 4,096 when each is compared with every one before
    it (a set built name by name through JUCE's set measured 2,800 to 3,400, on a quiet machine
    and on one loaded to twice its cores alike). The small object's names stay in the
    processor's own caches and the large one's in memory other processes share: with 26 such
    checks running at once on 15 cores, a name of the large object cost up to 7.4 times one of
    the small (a growth of 475). growthBound lies between the two, twice from each. With 10,000
    names against 80,000 the two ranges met (34 for work in proportion to the names, 64 for
    the square), and with 20,000 against 80,000 too (14 against 17).
    A square part that is small beside the rest of the work (a name-by-name set followed by a
    gzip of the object's text: 570) stays under the bound: no ratio of times tells it from
    the caches of a loaded machine. */
struct ManyNamesGrowth
{
    static constexpr int fewNames = 1250;
    static constexpr int manyNames = 80000;
    static constexpr double growthBound = 1024.0;

    /** Measures secondsFor (count), the thread seconds of the work on an object of count names,
        at both sizes (growthOfLeast). */
    template <typename SecondsFor>
    explicit ManyNamesGrowth (SecondsFor&& secondsFor)
    {
        growth = growthOfLeast ([&] { return fewSeconds = secondsFor (fewNames); },
                                [&] { return manySeconds = secondsFor (manyNames); });
    }

    bool isInProportion() const noexcept { return growth < growthBound; }

    /** "7.9 times as long for 80,000 names as for 1,250 (the last runs: 0.0001 s and 0.0090 s)" */
    juce::String figures() const;

    double growth = 0.0, fewSeconds = 0.0, manySeconds = 0.0;
};

} // namespace quor::test
