#pragma once

#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "tools/events/PooledUIUpdater.h"

#include <array>
#include <atomic>
#include <functional>

namespace quor
{

class MainController;

/** The script callbacks of one script processor that stopped on the audio thread, until its
    next compile, and their way to the console.

    A callback run on the audio thread that fails or passes its budget ends with a fixed
    report (QuorJavascriptEngine::AudioRunReport). Recording it stops the callback: a time-out
    stops every audio-side callback of the processor, an error stops the callback that
    failed. A stopped callback is not run again until the next compile, so a callback that
    would fail at every event raises the interpreter's exception once, not once per event.

    Each callback keeps the first report of a compile in its own slot; recording copies the
    report into the slot and queues the slot's owner on the global pooled updater, so the
    audio thread neither allocates nor locks. The message thread forms each located text
    ("onNoteOn() - Line 3, column 5: ...") and hands it to the report function once: one
    console line per failing callback and compile, however often the events come.

    Threads: mayRun and record on the audio thread (lock- and allocation-free); clear while
    no audio-side callback runs (the compile, audio suspended); the texts and the reports on
    the message thread. */
class AudioCallbackStops : private PooledUIUpdater::Listener
{
public:
    using Report = QuorJavascriptEngine::AudioRunReport;

    static constexpr int maxCallbacks = 32;

    /** callbackName gives the name of a callback index; report receives each located text
        once (message thread). */
    AudioCallbackStops (MainController* mc, std::function<juce::String (int)> callbackName,
                        std::function<void (const juce::String&)> report);
    ~AudioCallbackStops() override;

    /** Whether the callback may run: nothing timed out and the callback has not failed. */
    bool mayRun (int callbackIndex) const noexcept;

    /** True after a callback passed its budget, until the next compile. */
    bool isTimedOut() const noexcept { return timedOut.load(); }

    /** True after any callback failed (or timed out), until the next compile. */
    bool hasAnyStop() const noexcept { return stoppedMask.load() != 0 || timedOut.load(); }

    /** Audio thread: stops the callback (every callback for a time-out) and records the
        report once per callback and compile. A report of kind none changes nothing. */
    void record (int callbackIndex, const Report& report) noexcept;

    /** Starts a compile's callbacks afresh: nothing stopped, nothing recorded. */
    void clear() noexcept;

    /** Message thread: the located text of the first recorded stop; empty when none. */
    juce::String getFirstText() const;

    /** Message thread: hands every recorded stop that was not reported yet to the report
        function, in callback order; gives how many it handed. */
    int reportNew();

private:
    void onPooledChange (PooledUIUpdater::Broadcaster*) override { reportNew(); }
    juce::String getText (int slotIndex) const;

    enum State : int { empty, writing, written, reported };

    struct Slot
    {
        std::atomic<int> state { empty };
        Report report;
    };

    std::function<juce::String (int)> callbackName;
    std::function<void (const juce::String&)> reportFunction;
    std::array<Slot, maxCallbacks> slots;
    std::atomic<juce::uint32> stoppedMask { 0 };
    std::atomic<bool> timedOut { false };
    std::atomic<int> firstSlot { -1 };
    PooledUIUpdater::Broadcaster sender;

    JUCE_DECLARE_NON_COPYABLE (AudioCallbackStops)
};

} // namespace quor
