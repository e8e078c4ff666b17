#pragma once

#include <cstdlib>
#include <iostream>

namespace quor::bench
{

/** Prints "what: ratio x" and the target when there is one (a target of 0 or less: none). */
inline void reportRatio (const char* what, double ratio, double target)
{
    std::cout << what << ": " << ratio << " x";

    if (target > 0.0)
        std::cout << " (target at most " << target << ")";

    std::cout << "\n";
}

/** The machine's load average over the last minute, printed beside figures so a reader
    can judge their noise (-1 where the system does not tell). */
inline double loadAverage()
{
    double load[1] {};
    return getloadavg (load, 1) == 1 ? load[0] : -1.0;
}

} // namespace quor::bench
