#pragma once

#include "quor_test/ThreadState.h"
#include "tools/events/PooledUIUpdater.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace quor::test
{

/** Runs `destroy`, which destroys `timer` (or the object that owns it), on a worker thread
    while a tick of `updater`, run on the calling (message) thread, is inside its walk: a gate
    timer registered before it holds the tick until the worker waits in the timer's
    detachFromUpdater. Returns what went wrong, empty when nothing did:
    - the destruction returned while the tick was still walking (it must wait for the walk);
    - the detach came from the base destructor only, when the timer's derived part was gone
      already (its dynamic type was no longer the one it was made as).
    The timer is started again first, so that it comes after the gate in the walk. */
juce::String destroyOnAWorkerDuringATick (PooledUIUpdater& updater, PooledUIUpdater::SimpleTimer& timer,
                                          std::function<void()> destroy);

} // namespace quor::test
