#pragma once

#include "core/main_controller/ControlledObject.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <atomic>
#include <memory>

namespace quor::ScriptingObjects
{

/** "Timer" (Engine.createTimerObject): calls a script function periodically and doubles as a
    stop-watch. The internal timer fires on the message thread and only queues the call; the
    function runs later on the scripting thread with `this` bound to the timer object.

    Threads:
    - script methods: the thread that runs the script;
    - ticks: the message thread. The callback holder is shared: setTimerCallback builds the
      new holder and swaps it in under holderLock, and a tick takes its own reference under
      the same lock, so a tick never reads a holder that is being replaced;
    - the counter start is an atomic written by startTimer/resetCounter.
*/
class TimerObject : public ConstScriptingObject,
                    public ControlledObject
{
public:
    explicit TimerObject (ProcessorWithScriptingContent* owner);
    ~TimerObject() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Timer"); return id; }

    bool isTimerRunning() const;

    /** Intervals of 10 ms or less fail with "Go easy on the timer" and change nothing. */
    void startTimer (int intervalMs);
    void stopTimer();
    void setTimerCallback (juce::var function);
    void resetCounter();

    /** Milliseconds since the last start or reset, modulo 2^32: never negative. */
    juce::int64 getMilliSecondsSinceCounterReset() const;

    void mainControllerIsDeleted() override { internalTimer.stopTimer(); }

    /** The message-thread tick: queues the function, or stops when it is gone. */
    void tick();

private:
    struct InternalTimer : public juce::Timer
    {
        explicit InternalTimer (TimerObject& o) : owner (o) {}
        void timerCallback() override { owner.tick(); }
        TimerObject& owner;
    };

    std::shared_ptr<WeakCallbackHolder> getCallback() const;

    std::atomic<juce::uint32> counterStart { juce::Time::getMillisecondCounter() };
    InternalTimer internalTimer { *this };
    mutable juce::SpinLock holderLock;
    std::shared_ptr<WeakCallbackHolder> callback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TimerObject)
};

} // namespace quor::ScriptingObjects
