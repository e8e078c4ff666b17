/*
 * Stages a tick against a timer's destruction: the calling thread is held inside the gate's
 * callback while the worker destroys the timer. The atomics tickInside and deleteReturned carry
 * the order between the two threads.
 */
#include "quor_test/TimerDeathOnAWorker.h"

#include "quor_test/PooledTimerDoubles.h"

#include <atomic>
#include <thread>
#include <typeinfo>

namespace quor::test
{

juce::String destroyOnAWorkerDuringATick (PooledUIUpdater& updater, PooledUIUpdater::SimpleTimer& timer,
                                          std::function<void()> destroy)
{
    juce::StringArray faults;
    auto* raw = &timer;
    // Taken while the timer is whole, since the dynamic type changes as its destructors run.
    const std::type_info& madeAs = typeid (*raw);

    CallbackTimer gate (&updater, false);
    timer.stop();
    gate.start();
    timer.start();

    if (! timer.isTimerRunning())
        return "the timer did not start on the message thread";

    std::atomic<bool> tickInside { false }, deleteReturned { false };
    bool sawTheWait = false, wholeWhileWaiting = false, returnedDuringTheWalk = false;

    gate.onTick = [&]
    {
        tickInside.store (true);
        // A destruction that returns at once ends this wait early, and the second test keeps that
        // from counting as a wait seen.
        sawTheWait = waitWhileOthersRun ([&] { return updater.getNumTimersWaitingToDetach() > 0 || deleteReturned.load(); })
                     && ! deleteReturned.load();

        // The worker waits inside the timer's destructor: its dynamic type tells which
        // destructor it is in (the base's resets it to the base).
        if (sawTheWait)
            wholeWhileWaiting = typeid (*raw) == madeAs;

        returnedDuringTheWalk = deleteReturned.load();
    };

    std::thread worker ([&]
    {
        waitWhileOthersRun ([&] { return tickInside.load(); });
        destroy();
        deleteReturned.store (true);
    });

    // Joining before this tick would leave the worker waiting for a tickInside that nothing sets.
    updater.timerCallback();
    gate.onTick = nullptr;
    worker.join();

    // Checked first, because wholeWhileWaiting also stays false when no wait was seen.
    if (returnedDuringTheWalk || ! sawTheWait)
        faults.add ("its destruction on a worker did not wait for the tick's walk");
    else if (! wholeWhileWaiting)
        faults.add ("it waited for the tick only in the base destructor, after its own part was gone");

    return faults.joinIntoString ("; ");
}

} // namespace quor::test
