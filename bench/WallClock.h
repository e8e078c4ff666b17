#pragma once

#include <chrono>

namespace quor::bench
{

/** The wall-clock time f takes, in seconds: for work that waits on other threads, or figures
    that compare with what a user waits for. */
template <typename Function>
double wallSecondsFor (Function&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

} // namespace quor::bench
