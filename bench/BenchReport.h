#pragma once

#include <cstdio>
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

/** The rows of a bench's table of ratios: the name padded to nameWidth, the ratio, then its
    target ("target at most", with targetDecimals) or "(reported)" where the target is 0 or
    less; with markMissed, a row above its target ends in "NOT MET". */
struct RatioRows
{
    int nameWidth;
    int targetDecimals = 1;
    bool markMissed = false;

    void operator() (const char* name, double ratio, double target) const
    {
        std::printf ("%-*s %6.3f", nameWidth, name, ratio);

        if (target > 0.0)
            std::printf (" (target at most %.*f)%s\n", targetDecimals, target, markMissed && ratio > target ? "  NOT MET" : "");
        else
            std::printf (" (reported)\n");
    }
};

/** The machine's load average over the last minute, printed beside figures so a reader
    can judge their noise (-1 where the system does not tell). */
inline double loadAverage()
{
    double load[1] {};
    return getloadavg (load, 1) == 1 ? load[0] : -1.0;
}

} // namespace quor::bench
