#include "DelayedFunctionCaller.h"

#include <set>

namespace quor
{
// The calls still waiting for their timer. JUCE's timers never delete their owners, so a call
// still pending when the program shuts JUCE down would never be freed: this list, deleted with
// JUCE's other shutdown objects on the message thread, deletes them unrun. It is made after
// the first timer has started, so it goes before JUCE's timer thread, which the calls' timers
// still need when they stop.
struct DelayedFunctionCaller::Pending : public juce::DeletedAtShutdown
{
    ~Pending() override
    {
        for (;;)
        {
            DelayedFunctionCaller* call = nullptr;

            {
                const juce::ScopedLock sl (lock);

                if (calls.empty())
                    break;

                call = *calls.begin();
                calls.erase (calls.begin());
            }

            delete call;
        }

        clearSingletonInstance();
    }

    juce::CriticalSection lock;
    std::set<DelayedFunctionCaller*> calls;

    JUCE_DECLARE_SINGLETON (Pending, false)
};

JUCE_IMPLEMENT_SINGLETON (DelayedFunctionCaller::Pending)

DelayedFunctionCaller::DelayedFunctionCaller (std::function<void()> f, int delayMilliseconds)
    : function (std::move (f))
{
    startTimer (juce::jmax (1, delayMilliseconds));

    auto* pending = Pending::getInstance();
    const juce::ScopedLock sl (pending->lock);
    pending->calls.insert (this);
}

void DelayedFunctionCaller::timerCallback()
{
    stopTimer();

    if (auto* pending = Pending::getInstanceWithoutCreating())
    {
        const juce::ScopedLock sl (pending->lock);
        pending->calls.erase (this);
    }

    if (function)
        function();

    delete this;
}

} // namespace quor
