#pragma once

#include "tools/threading/ThreadScopedFlag.h"

#include <atomic>
#include <optional>

namespace quor
{

/** Keeps an engine's runs inside the engine block (on the audio thread, which must never
    wait) apart from a run that another thread makes while the audio goes on, such as the
    first call of a transport function made by its registration.

    - The audio side tries: while an outside run holds the gate, its run does not start
      (AudioScope::entered() is false) and the caller skips the work (a skipped report is
      delivered later by its owner; other work is counted as lost, see noteLostRun()).
    - The outside side waits: first for any other outside thread (OutsideScope) or gives
      up at once (OutsideScope with wait = false), then until no audio run is inside.
    - A thread already inside the gate, on either side, passes at once: an outside run
      made from inside an audio run (a registration on the audio thread) never waits for
      itself, and the calls nested in an outside run are not refused as audio runs.

    Threads: any. The audio side only touches atomics and a scope record on its own stack
    (ThreadScopedFlag): it never locks, allocates or throws, and nesting has no limit. The counters pair up as in Dekker's scheme
    (each side writes its own, then reads the other's, all sequentially consistent), so the
    two sides never run at once.
*/
class AudioRunGate
{
public:
    AudioRunGate() = default;

    /** An audio-thread run for its scope, when the gate lets it in. */
    class AudioScope
    {
    public:
        explicit AudioScope (AudioRunGate& gate) noexcept;
        ~AudioScope();

        bool entered() const noexcept { return isInside; }

    private:
        AudioRunGate& gate;
        bool counted = false, isInside = false;
        std::optional<ThreadScopedFlag::Scope> inside;

        AudioScope (const AudioScope&) = delete;
        AudioScope& operator= (const AudioScope&) = delete;
    };

    /** A run of a thread that may wait, for its scope: no audio run is inside meanwhile.
        With wait = false it gives up when another outside thread holds the gate. */
    class OutsideScope
    {
    public:
        explicit OutsideScope (AudioRunGate& gate, bool wait = true);

        /** The form that never waits at all: it gives up when another outside thread holds
            the gate or an audio run is inside (entered() is false then). */
        struct TryOnly {};
        OutsideScope (AudioRunGate& gate, TryOnly);
        ~OutsideScope();

        bool entered() const noexcept { return isInside; }

    private:
        AudioRunGate& gate;
        bool owns = false, isInside = false;
        std::optional<ThreadScopedFlag::Scope> inside;

        OutsideScope (const OutsideScope&) = delete;
        OutsideScope& operator= (const OutsideScope&) = delete;
    };

    /** Whether an outside run holds the gate now. */
    bool isHeldOutside() const noexcept { return outsideHeld.load(); }

    /** Counts a run of the audio side that was skipped and is not delivered later. */
    void noteLostRun() noexcept { lostRuns.fetch_add (1); }

    /** The runs counted by noteLostRun() since the last call, and zero from now on. */
    int takeLostRuns() noexcept { return lostRuns.exchange (0); }

    /** Whether the calling thread is inside this gate (on either side). */
    bool isInsideOnThisThread() const noexcept { return insideFlag.isSetOnThisThread(); }

private:
    ThreadScopedFlag insideFlag; // set on each thread for the life of its scopes that entered
    std::atomic<int> audioRunsInside { 0 };
    std::atomic<bool> outsideHeld { false };
    std::atomic<int> lostRuns { 0 };

    AudioRunGate (const AudioRunGate&) = delete;
    AudioRunGate& operator= (const AudioRunGate&) = delete;
};

} // namespace quor
