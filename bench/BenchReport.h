#pragma once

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

} // namespace quor::bench
