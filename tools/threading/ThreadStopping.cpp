/*
 * Signals a worker to exit, then waits for it in two stages, logging between them.
 */
#include "tools/threading/ThreadStopping.h"

namespace quor
{

void stopThreadWithoutKilling (juce::Thread& thread, int reportAfterMs)
{
    thread.signalThreadShouldExit();
    thread.notify();

    // Clamped to zero because a negative time-out would wait forever and never reach the log.
    if (thread.waitForThreadToExit (juce::jmax (0, reportAfterMs)))
        return;

    juce::Logger::writeToLog ("Thread \"" + thread.getThreadName() + "\" has not ended "
                              + juce::String (reportAfterMs) + " ms after it was asked to: still waiting");
    thread.waitForThreadToExit (-1);
}

} // namespace quor
