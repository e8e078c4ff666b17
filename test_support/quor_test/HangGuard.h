#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quor::test
{

/** How long a test waits for a step that takes milliseconds before it calls the step hung:
    far beyond what a machine loaded to twice its cores adds, so reaching it means the step
    never came, not that the machine was busy. */
constexpr int hangTimeoutMs = 30000;

/** Stands in for a release that should never be needed, so that a test shows "the call
    returned before the thing it must not wait for was released" without bounding the call by
    the clock: the test blocks something (holds a lock, keeps a task or a script running),
    makes the call, and checks hasFired() is false. Should the call wait after all, the guard
    runs `rescue` (releasing what the test holds, stopping the script) after graceMs, again
    every few milliseconds until dismissed, so the call returns, the test fails instead of
    hanging, and nothing is left running.

    Threads: rescue runs on the guard's own thread; dismiss() and hasFired() from any thread.
    The destructor dismisses and joins. */
class HangGuard
{
public:
    explicit HangGuard (std::function<void()> rescue = {}, int graceMs = hangTimeoutMs);
    ~HangGuard();

    /** Ends the guard: rescue is not started again once this returns (the destructor waits
        for one that is running). */
    void dismiss();

    /** Whether the grace time passed before dismiss(). */
    bool hasFired() const noexcept { return fired.load(); }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool dismissed = false;
    std::atomic<bool> fired { false };
    std::thread thread;
};

} // namespace quor::test
