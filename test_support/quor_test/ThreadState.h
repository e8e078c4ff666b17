#pragma once

#include <functional>

namespace quor::test
{

/** The calling thread's id as the kernel knows it (Linux). */
int currentKernelThreadId() noexcept;

/** True while that thread of this process sleeps in the kernel: it waits on a lock, an
    event or a condition (Linux: its state in /proc is S or D). A test that holds something
    another thread must wait for uses it to learn that the thread now waits, without a fixed
    time; the other thread must not sleep for anything else meanwhile (spin or yield instead). */
bool isThreadAsleep (int kernelThreadId);

/** Waits, yielding (so the caller never sleeps and never looks asleep to isThreadAsleep),
    until the condition holds; false when hangTimeoutMs passed first. */
bool waitWhileOthersRun (const std::function<bool()>& condition);

} // namespace quor::test
