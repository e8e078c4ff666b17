/*
 * Keeps the requested interval apart from the running juce::Timer, so a start or stop made while
 * suspended takes effect on resume.
 */
#include "tools/events/SuspendableTimer.h"

namespace quor
{

SuspendableTimer::SuspendableTimer() : internal (*this) {}

SuspendableTimer::~SuspendableTimer()
{
    internal.stopTimer();
}

void SuspendableTimer::startTimer (int intervalMilliseconds)
{
    requestedInterval = intervalMilliseconds;

    if (! suspended)
        internal.startTimer (juce::jmax (1, intervalMilliseconds));
}

void SuspendableTimer::stopTimer()
{
    requestedInterval = -1;

    if (! suspended)
        internal.stopTimer();
}

void SuspendableTimer::setSuspended (bool shouldBeSuspended)
{
    // A repeated resume would otherwise restart the countdown of a running timer.
    if (suspended == shouldBeSuspended)
        return;

    suspended = shouldBeSuspended;

    // After startTimer (0) while suspended, the stored 0 differs from -1, so resuming runs at 1
    // ms.
    if (suspended)
        internal.stopTimer();
    else if (requestedInterval != -1)
        internal.startTimer (juce::jmax (1, requestedInterval));
}

} // namespace quor
