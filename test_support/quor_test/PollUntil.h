#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor::test
{

/** Checks the condition every few milliseconds until it holds or the time is up; whether it
    held. For conditions another thread makes true (no message loop runs meanwhile: see
    pumpUntil for those that need one). */
inline bool pollUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

} // namespace quor::test
