#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace quor
{

/** Calls a function once on the message thread after a delay, then deletes itself.

    Create it with new and let go: it owns itself. The delay is at least 1 ms. Capture weak
    references when the function touches objects that may die first. A call still waiting when
    JUCE shuts down is deleted unrun with JUCE's shutdown objects.

    Thread contract: construct on any thread; the function runs on the message thread.
*/
class DelayedFunctionCaller : private juce::Timer
{
public:
    DelayedFunctionCaller (std::function<void()> f, int delayMilliseconds);

private:
    struct Pending;

    ~DelayedFunctionCaller() override = default;
    void timerCallback() override;

    std::function<void()> function;
};

} // namespace quor
