#pragma once

#include "core/main_controller/Dispatchable.h"
#include "tools/events/LockfreeQueue.h"

#include <juce_events/juce_events.h>

namespace quor
{

class MainController;

/** Runs work on the message thread for a target that may die meanwhile.

    On the message thread the function runs at once; from any other thread it is queued
    without a lock and runs on a later pass of a 30 ms message-thread timer, only while its
    target still exists. Nothing is dispatched while the kill-state handler holds the audio
    suspended, unless the host has stopped calling the audio callback (then the audio can
    never come back by itself, and message-thread work must not stall).

    Thread contract: runOnMessageThread may be called from any thread (the audio thread
    included: the queue is preallocated, although copying a large function object may
    allocate); passes, clearing and the preset-load listeners belong to the message thread.
*/
class LockFreeDispatcher : private juce::Timer
{
public:
    static constexpr int queueCapacity = 1024;
    static constexpr int timerIntervalMs = 30;

    /** Thrown by a dispatched function to end the current pass; the remaining jobs wait. */
    struct AbortSignal {};

    /** Interface objects that rebuild after a preset (or module tree) was loaded. A dead
        listener left in the list is skipped. */
    class PresetLoadListener
    {
    public:
        virtual ~PresetLoadListener();
        virtual void presetLoaded() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (PresetLoadListener)
    };

    /** One queued call. */
    struct Job
    {
        Job() = default;
        Job (Dispatchable* t, Dispatchable::Function f) : target (t), function (std::move (f)) {}

        /** Cancelled jobs answer Cancelled; a job whose target is gone answers OK uncalled. */
        Dispatchable::Status run();

        Dispatchable::Status status = Dispatchable::NotExecuted;
        juce::WeakReference<Dispatchable> target;
        Dispatchable::Function function;
    };

    explicit LockFreeDispatcher (MainController& owner);
    ~LockFreeDispatcher() override;

    /** True when the function ran now and answered OK. Only a direct call that answered
        NotExecuted is queued again (one that aborted or cancelled itself already had its
        say). A null target counts as gone on every path: nothing runs, nothing is queued. */
    bool runOnMessageThread (Dispatchable* target, const Dispatchable::Function& f);

    /** Queues the function for a later pass even on the message thread (work that must not
        run inside its caller, such as deleting what the caller may still use). False when the
        queue was full (the function is then destroyed here) or the target is null. */
    bool queueForMessageThread (Dispatchable* target, const Dispatchable::Function& f);

    /** False only while the kill-state handler is active, the audio is not running and the
        host still delivers blocks (an idle host does not hold dispatching back). */
    bool canDispatch() const noexcept;

    /** Cancels every queued job (none runs; their functions are destroyed here, which frees
        what they own). Message thread. */
    void clearQueue();

    /** Holds one reference-counted object whose last reference must be dropped on the message
        thread; the next pass (or the destructor) releases it. Called while the audio is
        suspended, when no pass runs. */
    void setPendingRelease (const juce::var& objectToRelease) { pendingRelease = objectToRelease; }
    bool hasPendingRelease() const noexcept { return ! pendingRelease.isVoid(); }

    /** Adds the listener once and calls its presetLoaded at once (also when it was already
        listed), so it builds from the current state. Message thread. */
    void addPresetLoadListener (PresetLoadListener* l);

    /** Removes every entry of the listener (walking from the end); the list's storage
        shrinks when it is more than twice as large as needed (never below 8 slots). */
    void removePresetLoadListener (PresetLoadListener* l);

    int getNumPresetLoadListeners() const noexcept { return presetLoadListeners.size(); }

    /** Calls every live preset-load listener. Message thread. */
    void sendPresetLoadMessage();

    /** Jobs lost because the queue was full. */
    int getNumDroppedJobs() const noexcept { return numDropped.load(); }

    /** One dispatch pass (the timer's work); public for tests that pump by hand. */
    void dispatchPendingJobs();

private:
    void timerCallback() override { dispatchPendingJobs(); }

    static Dispatchable::Status callGuarded (const Dispatchable::Function& f, Dispatchable* target);

    MainController& mc;
    juce::var pendingRelease;
    juce::Array<juce::WeakReference<PresetLoadListener>> presetLoadListeners;
    LockfreeQueue<Job> jobs { queueCapacity };
    bool inDispatch = false;
    std::atomic<int> numDropped { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (LockFreeDispatcher)
    JUCE_DECLARE_NON_COPYABLE (LockFreeDispatcher)
};

} // namespace quor
