#pragma once

#include <algorithm>
#include <ctime>
#include <pthread.h>

namespace quor::test
{

/** The processor time the calling thread spends in f, in seconds: the work a call does,
    whatever else the machine is busy with (parallel test processes, other builds), so a
    "refused quickly" check does not fail on a loaded machine. */
template <typename Function>
double threadSecondsFor (Function&& f)
{
    auto now = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    };

    const auto start = now();
    f();
    return now() - start;
}

/** The least processor time of a few runs of f on the calling thread, in seconds: a run
    that something else slowed (the first touch of fresh memory, a neighbour thrashing the
    caches) counts for nothing. */
template <typename Function>
double leastThreadSecondsFor (Function&& f, int runs = 3)
{
    double least = threadSecondsFor (f);

    for (int i = 1; i < runs; ++i)
        least = std::min (least, threadSecondsFor (f));

    return least;
}

/** The growth from one workload to a larger one: the least of runs timings of large over the
    least of small's, each a callable that runs its workload once and returns the seconds it
    counts. The two take turns, so a busy spell of a loaded machine (its caches shared with
    other processes) slows both alike instead of only the one measured during it. Each runs
    once more first, untimed: the first run of a large workload in a process meets memory
    the process has not used yet, and was up to three times as slow as the next ones (an
    object of 80,000 names converted to a tree, on a fresh machine). */
template <typename Small, typename Large>
double growthOfLeast (Small&& small, Large&& large, int runs = 3)
{
    double leastSmall = 1.0e9, leastLarge = 1.0e9;

    small();
    large();

    for (int i = 0; i < runs; ++i)
    {
        leastSmall = std::min (leastSmall, (double) small());
        leastLarge = std::min (leastLarge, (double) large());
    }

    return leastLarge / std::max (leastSmall, 1.0e-6);
}

/** How the work of f (size) grows with its size: the least thread time of f (size * factor)
    over that of f (size), the two taking turns (growthOfLeast). The ratio does not depend on
    the machine's speed, its load or a sanitizer's slowdown (but see
    sanitizerSearchGrowthFactor): work linear in the size gives about factor (a little less
    when a fixed part counts), quadratic work about factor squared. A growth check compares it
    with a bound between the two. */
template <typename Function>
double workGrowth (Function&& f, int size, int factor)
{
    return growthOfLeast ([&] { return threadSecondsFor ([&] { f (size); }); },
                          [&] { return threadSecondsFor ([&] { f (size * factor); }); });
}

/** The processor time another thread of this process (a pool's worker) has spent so far, in
    seconds, or -1 when it cannot be read (the thread has ended). A bound on the work a worker
    does for a request counts this, not the wall clock, which a loaded machine stretches. */
inline double threadSecondsOf (pthread_t thread)
{
    clockid_t clock {};
    timespec t {};

    if (pthread_getcpuclockid (thread, &clock) != 0 || clock_gettime (clock, &t) != 0)
        return -1.0;

    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** How many times slower the same work runs in a sanitizer build (the thread sanitizer
    checks every memory access, the address sanitizer every access and allocation): a bound
    on thread time meant against a slow algorithm, not against instrumentation, is
    multiplied by it. */
#if defined(__SANITIZE_THREAD__)
constexpr double sanitizerTimeFactor = 10.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double sanitizerTimeFactor = 3.0;
#else
constexpr double sanitizerTimeFactor = 1.0;
#endif

/** How much more than its factor a work growth may read in a sanitizer build, for work that
    calls memmem once per occurrence of a text: the runtime's memmem interceptor checks the
    whole remaining text on every call, a cost that grows with the text per call, so a linear
    replace of every character reads about 10 where 4 is linear (quadratic work of ours reads
    16 and more). The thread sanitizer's interceptor does the same and records every byte it
    checks in its shadow memory on top, which reads 27 on a loaded machine: its bound only
    keeps work worse than that from passing. A growth bound between linear and quadratic is
    multiplied by it. */
#if defined(__SANITIZE_THREAD__)
constexpr double sanitizerSearchGrowthFactor = 5.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double sanitizerSearchGrowthFactor = 1.5;
#else
constexpr double sanitizerSearchGrowthFactor = 1.0;
#endif

} // namespace quor::test
