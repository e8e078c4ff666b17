#include "DelayedFunctionCaller.h"

namespace quor
{

DelayedFunctionCaller::DelayedFunctionCaller (std::function<void()> f, int delayMilliseconds)
    : function (std::move (f))
{
    startTimer (juce::jmax (1, delayMilliseconds));
}

void DelayedFunctionCaller::timerCallback()
{
    stopTimer();

    if (function)
        function();

    delete this;
}

} // namespace quor
