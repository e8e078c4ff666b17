#pragma once

#include <functional>
#include <juce_events/juce_events.h>

namespace quor::test
{

/** Runs the message loop on the calling (message) thread for the given time, so
    that callAsync messages, timers and async updaters are delivered. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time-out passes.
    Returns whether the condition held. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000);

/** True when the test process can open windows (an X display is reachable). */
bool hasDisplay();

} // namespace quor::test

/** Skips the current test when no display can be had (run under xvfb-run -a). */
#define QUOR_SKIP_WITHOUT_DISPLAY()                                   \
    if (! quor::test::hasDisplay())                                   \
        GTEST_SKIP() << "no X display: run the tests under xvfb-run"
