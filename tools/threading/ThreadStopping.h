#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Stops a worker thread the safe way: asks it to exit and waits until it has, however long
    that takes. It never kills the thread.

    juce::Thread::stopThread (timeout) kills a thread that has not ended within the time-out: a
    killed thread may hold a lock (which then stays held) and, when the caller is a destructor,
    keeps running in an object that is freed under it. Workers that own a long job check
    threadShouldExit often enough that this wait is short; a wait longer than
    `reportAfterMs` is written to the log once, so a worker that forgets to check is seen.

    Threads: any thread but the worker itself (a thread cannot wait for its own end).
*/
void stopThreadWithoutKilling (juce::Thread& thread, int reportAfterMs = 2000);

} // namespace quor
