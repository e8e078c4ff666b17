#pragma once

#include <juce_events/juce_events.h>

namespace quor
{

/** A message-thread timer whose running state survives a "suspended" switch.

    Starting or stopping while suspended only records the request; resuming restores
    exactly the last request (restarting with its interval, or staying off after a
    stop). The engine suspends its interface timers while no editor is open.

    Thread contract: message thread only, like juce::Timer.
*/
class SuspendableTimer
{
public:
    /** Implemented by objects that own timers of their own and must hear when the
        engine suspends or resumes its interface timers. */
    class Manager
    {
    public:
        virtual ~Manager() = default;
        virtual void onSuspendStateChange (bool shouldBeSuspended) = 0;
    };

    SuspendableTimer();
    virtual ~SuspendableTimer();

    /** Records the interval; starts the internal timer unless suspended (intervals below 1 run at 1 ms). */
    void startTimer (int intervalMilliseconds);

    /** Forgets the interval; stops the internal timer unless suspended. */
    void stopTimer();

    /** Does nothing when already in that state; suspending stops the internal timer,
        resuming restarts it with the last requested interval when there is one. */
    void setSuspended (bool shouldBeSuspended);

    bool isSuspended() const noexcept { return suspended; }

    /** The last requested interval, or -1 when stopped or never started. */
    int getRequestedInterval() const noexcept { return requestedInterval; }

    /** True when the internal timer actually runs (requested and not suspended). */
    bool isTimerRunning() const noexcept { return internal.isTimerRunning(); }

    virtual void timerCallback() = 0;

private:
    struct Internal : juce::Timer
    {
        explicit Internal (SuspendableTimer& o) : owner (o) {}
        void timerCallback() override { owner.timerCallback(); }
        SuspendableTimer& owner;
    };

    Internal internal;
    bool suspended = false;
    int requestedInterval = -1;

    JUCE_DECLARE_NON_COPYABLE (SuspendableTimer)
};

} // namespace quor
