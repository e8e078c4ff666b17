#pragma once

#include <functional>
#include <juce_events/juce_events.h>

namespace quor::test
{

/** Runs the message loop on the calling (message) thread for the given time, so
    that callAsync messages, timers and async updaters are delivered. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time-out passes.
    Returns whether the condition held. It returns as soon as the condition holds, so the
    default time-out is only a guard against a hang, long enough that a loaded machine
    never reaches it while the condition is on its way. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 30000);

/** True when the test process can open windows (an X display is named: XDisplayName::isNamed). */
bool hasDisplay();

/** True when the test command asks that tests needing a display fail without one
    (QUOR_REQUIRE_DISPLAY=1, set by scripts/test.sh, which runs them under xvfb-run). */
bool isDisplayRequired();

enum class DisplayCheck { run, skip, fail };

/** What a test that needs a display does: run with one; without one, fail when the test
    command requires a display, else skip. */
DisplayCheck checkDisplay (bool available, bool required) noexcept;

} // namespace quor::test

/** For tests that open windows: skips the test when no display can be had, unless the test
    command requires one (scripts/test.sh does), in which case the test fails instead, so a
    machine without a display never passes these tests by skipping them. */
#define QUOR_SKIP_WITHOUT_DISPLAY()                                                                               \
    switch (quor::test::checkDisplay (quor::test::hasDisplay(), quor::test::isDisplayRequired()))          \
    {                                                                                                      \
        case quor::test::DisplayCheck::skip: GTEST_SKIP() << "no X display: run the tests under xvfb-run"; \
        case quor::test::DisplayCheck::fail: FAIL() << "no X display, but the test command requires one";  \
        case quor::test::DisplayCheck::run: break;                                                         \
    }
