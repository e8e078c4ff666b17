/*
 * Runs a script function at intervals and measures elapsed time. The script sets a function and
 * starts the timer; each tick then fetches the current holder and calls it, or stops the timer.
 * Starting also restarts the counter, while stopping leaves it counting.
 */
#include "scripting/api_objects/TimerObject.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"

namespace quor::ScriptingObjects
{

TimerObject::TimerObject (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      ControlledObject (api_owner::getMainController (owner), true),
      callback (std::make_shared<WeakCallbackHolder> (owner, this, juce::var::undefined(), 0))
{
    using T = TimerObject;
    api_wrapper::add<&T::isTimerRunning> (*this, "isTimerRunning");
    api_wrapper::add<&T::startTimer> (*this, "startTimer");
    api_wrapper::add<&T::stopTimer> (*this, "stopTimer");
    api_wrapper::add<&T::setTimerCallback> (*this, "setTimerCallback");
    api_wrapper::add<&T::resetCounter> (*this, "resetCounter");
    api_wrapper::add<&T::getMilliSecondsSinceCounterReset> (*this, "getMilliSecondsSinceCounterReset");
}

TimerObject::~TimerObject()
{
    // Ticks call into this object, so they end before its members go.
    internalTimer.stopTimer();
    masterReference.clear();
}

bool TimerObject::isTimerRunning() const
{
    // JUCE reports an interval of 0 for a stopped timer.
    return internalTimer.getTimerInterval() > 0;
}

void TimerObject::startTimer (int intervalMs)
{
    // 11 is the smallest interval accepted.
    if (intervalMs <= 10)
        throw juce::String ("Go easy on the timer");

    internalTimer.startTimer (intervalMs);
    resetCounter();
}

void TimerObject::stopTimer()
{
    internalTimer.stopTimer();
}

void TimerObject::setTimerCallback (juce::var function)
{
    auto next = std::make_shared<WeakCallbackHolder> (getOwner(), this, function, 0);
    next->holdStrongReference();
    next->setThisObjectFromPointer (this);
    next->addDebugSource (this, "onTimerCallback");

    // Declared outside the lock's scope: if this is the last reference, the old holder is
    // destroyed after the spin lock is released.
    std::shared_ptr<WeakCallbackHolder> previous;

    {
        const juce::SpinLock::ScopedLockType sl (holderLock);
        previous = std::exchange (callback, next);
    }
}

std::shared_ptr<WeakCallbackHolder> TimerObject::getCallback() const
{
    const juce::SpinLock::ScopedLockType sl (holderLock);
    return callback;
}

void TimerObject::resetCounter()
{
    counterStart = juce::Time::getMillisecondCounter();
}

juce::int64 TimerObject::getMilliSecondsSinceCounterReset() const
{
    // Unsigned subtraction survives the counter's wrap: start 4294967290, now 10 gives 16.
    // Widening comes only afterwards.
    const juce::uint32 elapsed = juce::Time::getMillisecondCounter() - counterStart.load();
    return (juce::int64) elapsed;
}

void TimerObject::tick()
{
    auto holder = getCallback();

    if (holder != nullptr && holder->isCallable() && getOwner() != nullptr && getOwner()->getCurrentScriptEngine() != nullptr)
    {
        holder->call (nullptr, 0);
        return;
    }

    // A function set after this does not restart the timer; startTimer must be called again.
    internalTimer.stopTimer();
}

} // namespace quor::ScriptingObjects
