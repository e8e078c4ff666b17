#pragma once

#include "tools/events/PooledUIUpdater.h"

#include <functional>

namespace quor::test
{

/** An updater that ticks only when told to (its own timer stays suspended), so that a tick
    happens exactly where a test puts it, on the thread that calls tick(). */
struct ManualUpdater : public PooledUIUpdater
{
    ManualUpdater() { setSuspended (true); }
    void tick() { timerCallback(); }
};

/** A timer of an updater that runs onTick, when set, on each tick; like every derived timer
    it detaches first in its destructor. */
struct CallbackTimer : public PooledUIUpdater::SimpleTimer
{
    using SimpleTimer::SimpleTimer;
    ~CallbackTimer() override { detachFromUpdater(); }

    void timerCallback() override
    {
        if (onTick)
            onTick();
    }

    std::function<void()> onTick;
};

} // namespace quor::test
