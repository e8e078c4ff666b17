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

bool isDisplayRequired()
{
    const auto* required = std::getenv ("QUOR_REQUIRE_DISPLAY");
    return required != nullptr && juce::String (required).trim() == "1";
}

DisplayCheck checkDisplay (bool available, bool required) noexcept
{
    if (available)
        return DisplayCheck::run;

    return required ? DisplayCheck::fail : DisplayCheck::skip;
}

} // namespace quor::test
