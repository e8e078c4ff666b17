/*
 * Runs timers either on real time or on a clock moved by hand. Each timer registers with its
 * ManualClock, which fires it from advance.
 */
#include "components/code_editor/EditorClock.h"

namespace mcl
{

ManualClock::~ManualClock()
{
    // Timers outlive the clock stopped; they do not fall back to real time.
    for (auto* t : timers)
    {
        t->clock = nullptr;
        t->running = false;
    }
}

void ManualClock::advance (int milliseconds)
{
    const auto end = now + juce::jmax (0, milliseconds);

    // Searches again after each tick, since a callback may start or stop timers. A 30 ms timer
    // advanced by 100 fires at 30, 60 and 90.
    for (;;)
    {
        EditorTimer* next = nullptr;

        for (auto* t : timers)
            if (t->running && t->due <= end && (next == nullptr || t->due < next->due))
                next = t;

        if (next == nullptr)
            break;

        now = next->due;
        // Set before firing, so that a restart inside the callback is not overwritten.
        next->due = now + juce::jmax (1, next->interval);
        next->fire();
    }

    now = end;
}

//==============================================================================
EditorTimer::EditorTimer (std::function<void()> callback) : onTick (std::move (callback)) {}

EditorTimer::~EditorTimer()
{
    setClock (nullptr);
    real.stopTimer();
}

void EditorTimer::setClock (ManualClock* newClock)
{
    if (newClock == clock)
        return;

    if (clock != nullptr)
        clock->timers.removeFirstMatchingValue (this);

    clock = newClock;
    real.stopTimer();

    if (clock != nullptr)
    {
        clock->timers.addIfNotAlreadyThere (this);
        // A running timer begins a full interval again when its clock changes.
        due = clock->now + juce::jmax (1, interval);
    }
    else if (running)
    {
        real.startTimer (interval);
    }
}

void EditorTimer::startTimer (int intervalMilliseconds)
{
    interval = juce::jmax (1, intervalMilliseconds);
    running = true;

    if (clock != nullptr)
        due = clock->now + interval;
    else
        real.startTimer (interval);
}

void EditorTimer::stopTimer()
{
    running = false;
    real.stopTimer();
}

void EditorTimer::fire()
{
    if (running && onTick)
        onTick();
}

} // namespace mcl
