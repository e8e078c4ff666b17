/*
 * Polls an atomic flag on timer ticks and turns it into handler calls.
 */
#include "tools/events/LockfreeAsyncUpdater.h"

namespace quor
{

LockfreeAsyncUpdater::LockfreeAsyncUpdater()
{
    pimpl.startTimer (pollIntervalMilliseconds);
}

LockfreeAsyncUpdater::~LockfreeAsyncUpdater()
{
    pimpl.dirty.store (false);
    pimpl.stopTimer();
}

void LockfreeAsyncUpdater::TimerPimpl::timerCallback()
{
    bool expected = true;

    // Clears the flag before the call, so a trigger made during handling stays pending for a later
    // tick.
    if (dirty.compare_exchange_strong (expected, false))
        owner.handleAsyncUpdate();
}

} // namespace quor
