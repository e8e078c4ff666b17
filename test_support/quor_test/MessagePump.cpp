#include "MessagePump.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace quor::test
{

void pumpMessages (int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    jassert (mm->isThisTheMessageThread());
    mm->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        pumpMessages (5);
    }

    return true;
}

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

} // namespace quor::test
