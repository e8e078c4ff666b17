/*
 * Runs functions for a target on the message thread, directly when that is possible and otherwise
 * from a queue. canDispatch holds work back while the engine is active but not running, unless the
 * host is idle. Queued jobs wait for dispatchPendingJobs, which skips targets that no longer
 * exist. A separate list of weakly held listeners is told about preset loads.
 */
#include "LockFreeDispatcher.h"

#include "core/main_controller/MainController.h"

namespace quor
{

LockFreeDispatcher::PresetLoadListener::~PresetLoadListener()
{
    masterReference.clear();
}

Dispatchable::Status LockFreeDispatcher::Job::run()
{
    if (status == Dispatchable::Cancelled)
        return status;

    auto* t = target.get();

    // A job whose target is gone counts as done, so the dispatch pass goes on to the next one.
    if (t == nullptr)
    {
        status = Dispatchable::OK;
        return status;
    }

    status = callGuarded (function, t);
    return status;
}

LockFreeDispatcher::LockFreeDispatcher (MainController& owner) : mc (owner)
{
    startTimer (timerIntervalMs);
}

LockFreeDispatcher::~LockFreeDispatcher()
{
    // The timer stops first, so that no callback comes while the queue is being emptied.
    stopTimer();
    clearQueue();
    pendingRelease = juce::var();
    masterReference.clear();
}

// Turns an AbortSignal into the Aborted status; other exceptions pass through to the caller. An
// empty function gives NotExecuted.
Dispatchable::Status LockFreeDispatcher::callGuarded (const Dispatchable::Function& f, Dispatchable* target)
{
    if (! f)
        return Dispatchable::NotExecuted;

    try
    {
        return f (target);
    }
    catch (const AbortSignal&)
    {
        return Dispatchable::Aborted;
    }
}

bool LockFreeDispatcher::canDispatch() const noexcept
{
    const auto& k = mc.getKillStateHandler();
    // An inactive engine lets jobs through. An active one in Suspended or ShutdownRequested does
    // not, until the host counts as idle.
    return ! (k.isActive() && ! k.isAudioRunning()) || k.hostIsIdle();
}

// True only when the function ran here and returned OK. False covers a queued job, a dropped one
// and a failed one alike, so callers that must know about queueing use queueForMessageThread.
bool LockFreeDispatcher::runOnMessageThread (Dispatchable* target, const Dispatchable::Function& f)
{
    if (target == nullptr)
        return false;

    // The kill-state handler knows the message thread without JUCE's lock (the audio thread calls this).
    if (canDispatch() && mc.getKillStateHandler().isMessageThread())
    {
        // The old value is put back instead of false, so a nested call does not end the outer
        // dispatch early.
        const auto previous = std::exchange (inDispatch, true);
        const auto status = callGuarded (f, target);
        inDispatch = previous;

        // NotExecuted falls through to the queue, which gives the function another chance in a
        // later pass.
        if (status != Dispatchable::NotExecuted)
            return status == Dispatchable::OK;
    }

    if (! jobs.push (Job (target, f)))
        numDropped.fetch_add (1);

    return false;
}

bool LockFreeDispatcher::queueForMessageThread (Dispatchable* target, const Dispatchable::Function& f)
{
    if (target == nullptr)
        return false;

    if (jobs.push (Job (target, f)))
        return true;

    numDropped.fetch_add (1);
    return false;
}

void LockFreeDispatcher::dispatchPendingJobs()
{
    if (! canDispatch())
        return;

    const auto previous = std::exchange (inDispatch, true);

    Job job;

    while (jobs.pop (job))
    {
        if (job.run() == Dispatchable::Aborted)
            break; // the aborting job is gone; the ones behind it wait for the next pass
    }

    pendingRelease = juce::var();

    inDispatch = previous;
}

void LockFreeDispatcher::clearQueue()
{
    Job job;

    while (jobs.pop (job))
        job.status = Dispatchable::Cancelled;
}

void LockFreeDispatcher::addPresetLoadListener (PresetLoadListener* l)
{
    if (l == nullptr)
        return;

    // A listener added twice is listed once, yet each call notifies it straight away.
    presetLoadListeners.addIfNotAlreadyThere (l);
    l->presetLoaded();
}

void LockFreeDispatcher::removePresetLoadListener (PresetLoadListener* l)
{
    // Counts down so that removing an entry does not shift one that is still to be checked.
    for (int i = presetLoadListeners.size(); --i >= 0;)
        if (presetLoadListeners.getReference (i).get() == l)
            presetLoadListeners.remove (i); // shrinks storage above twice the size, never below 8 slots
}

void LockFreeDispatcher::sendPresetLoadMessage()
{
    // Iterates over a copy, so a callback may add or remove listeners. One deleted meanwhile reads
    // as null, because its destructor clears its master reference.
    auto copy = presetLoadListeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->presetLoaded();
}

} // namespace quor
