#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/TempoListener.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/PooledUIUpdater.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quor::ScriptingApi
{

/** "TransportHandler" (Engine.createTransportHandler): script callbacks for the engine's
    tempo, play state, time signature, beats and grid steps and the plug-in's bypass state,
    plus control of the engine clock (sync mode, internal clock, grid).

    Sample offsets (those startInternalClock and stopInternalClock take, the grid steps'
    timestamps) are the host's samples in the engine block, and inside the oversampled render
    (MIDI callbacks, timers) at the rate of the render's events, as the script's Message
    timestamps are there (MainController::getEventTimeFactor).

    Each musical event has a synchronous slot (an inline function with exactly the event's
    parameter count, run on the thread that reports the change: the audio thread while a
    block is processed) and an asynchronous slot (any function, run later on the scripting
    thread with the latest values). One function is never registered both ways.

    Threads: registrations and clock settings come from the scripting thread. The listener
    methods run on the audio thread inside the engine block, which holds the controller's
    audio lock. The slots are published as atomic pointers to callbacks that never change
    after construction: a registration builds the new callback, swaps the pointer under the
    audio lock (so no listener method is running) and deletes the old one afterwards, so
    audio never walks a list that changes. The asynchronous hand-over stores the values in
    atomics on the audio thread and raises a pending flag; the interface updater's tick
    (message thread) takes them and queues the call. The bypass callback is swapped the same
    way; it is delivered asynchronously too (see setOnBypass).

    A registration calls the tempo, play-state and signature functions at once with the
    current state, on the registering thread and without the audio lock, so the engine
    blocks go on while a slow function runs. A synchronous function's first call holds the
    script engine's audio-run gate (QuorJavascriptEngine::getAudioRunGate): meanwhile no
    audio-thread run of that engine starts, neither this handler's functions nor the
    processor's own callbacks. The audio thread never waits for it: a report of a
    synchronous slot is kept (values and a pending flag) and delivered when the first call
    ends, with the last values; what the tick finds still pending it delivers. Other
    skipped runs are counted and written to the console afterwards.
*/
class TransportHandler : public ConstScriptingObject,
                         public TempoListener,
                         public ControlledObject
{
public:
    enum Slot
    {
        TempoSlot = 0,
        TransportSlot,
        SignatureSlot,
        BeatSlot,
        GridSlot,
        numSlots
    };

    explicit TransportHandler (ProcessorWithScriptingContent* owner);
    ~TransportHandler() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("TransportHandler"); return id; }

    // Script methods
    void setOnTempoChange (juce::var sync, juce::var f);
    void setOnBeatChange (juce::var sync, juce::var f);
    void setOnGridChange (juce::var sync, juce::var f);
    void setOnSignatureChange (juce::var sync, juce::var f);
    void setOnTransportChange (juce::var sync, juce::var f);
    void setOnBypass (juce::var f);
    void setSyncMode (int syncMode);
    void startInternalClock (int timestamp);
    void stopInternalClock (int timestamp);
    void setEnableGrid (bool shouldBeEnabled, int tempoFactor);
    void sendGridSyncOnNextCallback();
    void stopInternalClockOnExternalStop (bool shouldStop);
    void setLinkBpmToSyncMode (bool shouldPrefer);
    bool isNonRealtime() const;

    // TempoListener (audio thread, or the adding thread for the initial report)
    void tempoChanged (double newTempo) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onBeatChange (int beatIndex, bool isNewBar) override;
    void onGridChange (int gridIndex, uint16_t timestamp, bool firstGridEventInPlayback) override;
    void onSignatureChange (int numerator, int denominator) override;

    /** Whether a slot holds a callback (for tests and the debugger). */
    bool hasCallback (Slot s, bool synchronous) const noexcept;

    class Callback;
    struct SlotInfo;

private:
    void registerCallback (Slot s, const juce::var& sync, const juce::var& f);
    void publish (std::atomic<Callback*>& slot, std::unique_ptr<Callback>& owner, std::unique_ptr<Callback> newCallback);
    void requestInternalClockState (int timestamp, bool start);
    void fire (Slot s, double a, double b, double c) noexcept;

    /** The registering thread, at the end of the outermost first call: runs the synchronous
        functions whose reports the audio thread kept meanwhile. */
    void deliverReportsKeptDuringFirstCall();

    /** Off the audio thread: writes to the console how many audio-thread runs of the
        script engine were skipped while a run of another thread held it. */
    void reportLostAudioRuns();

    std::atomic<double> tempo { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<int> numerator { 4 }, denominator { 4 };
    std::atomic<int> beatIndex { 0 }, gridIndex { 0 };
    std::atomic<bool> newBar { true }, firstGrid { false };
    std::atomic<int> gridTimestamp { 0 };

    std::array<std::atomic<Callback*>, numSlots> syncSlots {}, asyncSlots {};
    std::array<std::unique_ptr<Callback>, numSlots> syncOwners, asyncOwners;

    /** Runs f (a first call, or the tick's delivery of kept reports) keeping the callbacks
        that registrations inside it replace, the running one among them, until the
        outermost such call has ended. */
    template <typename Function>
    void keepReplacedCallbacksDuring (Function&& f);

    /** A registration calls its function at once, and the tick delivers kept reports; that
        function may register another one for the same slot. The callbacks replaced meanwhile
        are kept here. Only threads that run script code under the script lock (the
        registering thread, the tick) touch them. */
    int replacingCallDepth = 0;
    std::vector<std::unique_ptr<Callback>> replacedDuringCall;
    std::atomic<Callback*> bypassSlot { nullptr };
    std::unique_ptr<Callback> bypassOwner;

    /** The bypass broadcaster's target: it holds this weakly. */
    struct BypassTarget
    {
        explicit BypassTarget (TransportHandler& h) : handler (h) {}

        TransportHandler& handler;
        JUCE_DECLARE_WEAK_REFERENCEABLE (BypassTarget)
    };

    BypassTarget bypassTarget { *this };
    bool isMusicalListener = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TransportHandler)
};

} // namespace quor::ScriptingApi
