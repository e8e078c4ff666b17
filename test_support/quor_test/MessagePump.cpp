#include "MessagePump.h"
#include "XEventQueue.h"
#include "tools/platform/XDisplayName.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace quor::test
{

void pumpMessages (int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    jassert (mm->isThisTheMessageThread());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);

    // In short slices, each after a look for X events that wait in Xlib's queue unseen. Once
    // the loop has been told to quit it dispatches nothing more: pumping stops there.
    do
    {
        wakeForQueuedXEvents();

        if (! mm->runDispatchLoopUntil (juce::jlimit (0, 5, (int) (end - juce::Time::getMillisecondCounter()))))
            break;
    }
    while ((int) (end - juce::Time::getMillisecondCounter()) > 0);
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
    return XDisplayName::isNamed();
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
