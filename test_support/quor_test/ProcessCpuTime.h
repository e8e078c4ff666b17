#pragma once

#include <ctime>
#include <sys/types.h>

namespace quor::test
{

/** The processor time a running process (all its threads) has spent so far, in seconds, or -1
    once it has ended or cannot be read. A time limit on a child process meant against a hang
    counts this, not the wall clock, which a loaded machine stretches. */
inline double processSeconds (pid_t pid)
{
    clockid_t clock {};

    if (pid <= 0 || clock_getcpuclockid (pid, &clock) != 0)
        return -1.0;

    timespec t {};

    if (clock_gettime (clock, &t) != 0)
        return -1.0;

    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

} // namespace quor::test
