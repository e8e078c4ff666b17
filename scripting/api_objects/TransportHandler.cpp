#include "scripting/api_objects/TransportHandler.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/CodeHandler.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/Processor.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/ScriptFunctions.h"

#include <cmath>

namespace quor::ScriptingApi
{

/** The name, argument count and boolean arguments of a callback kind. */
struct TransportHandler::SlotInfo
{
    const char* name;
    int numArgs;
    std::array<bool, 3> isBool; // which arguments the script sees as true / false
};

namespace
{
constexpr int numGridTempos = 19;

const TransportHandler::SlotInfo& getSlotInfo (int s)
{
    static const TransportHandler::SlotInfo infos[] = {
        { "onTempoChange", 1, { false, false, false } },
        { "onTransportChange", 1, { true, false, false } },
        { "onTimeSignatureChange", 2, { false, false, false } },
        { "onBeatChange", 2, { false, true, false } },
        { "onGridChange", 3, { false, false, true } },
    };

    return infos[s];
}

/** The bypass callback: one argument, true while bypassed. */
const TransportHandler::SlotInfo bypassInfo { "onGridChange", 1, { true, false, false } };
} // namespace

//==============================================================================
/** One registered function. It never changes after construction but for its stored
    values and pending flag: synchronous ones are called at once on the reporting thread
    unless another thread holds the script engine then (a first call: the report is kept
    and delivered afterwards); asynchronous ones keep the values in atomics and a pending
    flag that the interface updater's tick takes. */
class TransportHandler::Callback : public PooledUIUpdater::SimpleTimer
{
public:
    Callback (TransportHandler& h, const SlotInfo& slotInfo, const juce::var& f, bool isSynchronous)
        : SimpleTimer (getUpdater (h), false),
          info (slotInfo),
          synchronous (isSynchronous),
          handler (h),
          holder (h.getOwner(), &h, f, slotInfo.numArgs)
    {
        holder.addDebugSource (&h, info.name);

        if (synchronous)
        {
            auto* inlineFunction = dynamic_cast<ScriptRoot::InlineFunction::Object*> (f.getObject());

            if (inlineFunction == nullptr)
                throw juce::String ("Must use inline functions for synchronous callback");

            if (inlineFunction->getNumParameters() != info.numArgs)
                throw juce::String ("Parameter amount mismatch for callback. Expected " + juce::String (info.numArgs));

            if (auto* owner = h.getOwner())
                engine = dynamic_cast<QuorJavascriptEngine*> (owner->getCurrentScriptEngine());
        }

        holder.holdStrongReference();

        if (! synchronous)
            holder.setHighPriority (true);

        // Synchronous ones too: the tick delivers a report that the reporting thread had to
        // leave while another thread held the engine, when nobody else did so before.
        start();
    }

    ~Callback() override { detachFromUpdater(); }

    bool matches (const juce::var& f) const { return holder.matches (f); }

    /** The reporting thread (the audio thread inside the engine block); lock- and
        allocation-free there for inline functions. While another thread holds the engine
        (a first call of any slot of the handler, or any other run made off the audio thread
        through the engine's gate) the function does not run: the report stays pending with
        its values, and that thread or the tick delivers it afterwards. */
    void call (double a, double b, double c)
    {
        storeValues (a, b, c);

        if (! synchronous)
        {
            pending.store (true, std::memory_order_release);
            return;
        }

        auto* gate = getGate();

        if (gate == nullptr)
            return; // the engine is gone: the holder would call nothing

        const AudioRunGate::AudioScope audioRun (*gate);

        if (! audioRun.entered())
        {
            pending.store (true);
            return;
        }

        callNow ({ a, b, c });
    }

    /** The registering thread: the state that readState() gives, at once, without the
        audio lock (the engine blocks go on meanwhile). A synchronous function runs with the
        engine held through its gate: this waits for an audio-thread run in progress (within
        its time budget), keeps every audio-thread run of the engine out meanwhile, and
        repeats the call with the latest values while reports came in during it. */
    template <typename ReadState>
    void callWithCurrentState (ReadState&& readState)
    {
        auto* gate = synchronous ? getGate() : nullptr;

        if (gate == nullptr)
        {
            callNow (readState());
            return;
        }

        // Waits until it holds the engine: a waiting outside scope always enters.
        const AudioRunGate::OutsideScope outsideRun (*gate);
        jassert (outsideRun.entered());

        // A report kept before is older than the state read now.
        pending.store (false);
        callNow (readState());
        deliverPendingHeld();
    }

    /** A thread that may wait (the registering thread after a first call, the tick): runs
        a synchronous function with the reports that were kept for it, holding the engine.
        With wait = false it leaves them when another thread holds the engine (the tick
        comes again). */
    void deliverPending (bool wait)
    {
        auto* gate = getGate();

        if (! synchronous || gate == nullptr || ! pending.load())
            return;

        const AudioRunGate::OutsideScope outsideRun (*gate, wait);

        if (outsideRun.entered())
            deliverPendingHeld();
    }

    /** Message thread: the latest values of an asynchronous function go to the scripting
        thread; a synchronous one gets the reports that were kept for it, here, under the
        script lock as the other script runs of the message thread. The tick never waits for
        that lock (a compile on the scripting thread can hold it for long): while another
        thread holds it the report stays pending for the next tick. The function delivered
        may register another one for its slot: the callback it replaces (this one) stays
        until the delivery has returned. */
    void timerCallback() override
    {
        if (synchronous)
        {
            if (! pending.load())
                return;

            auto* mc = handler.getMainController();

            if (mc == nullptr)
                return;

            const LockHelpers::ScopedTypeLock scriptLock (mc, LockHelpers::ScriptLock, LockHelpers::ScopedTypeLock::TryOnly {});

            if (! scriptLock.mayRun())
                return;

            auto& h = handler; // this callback may be replaced during the delivery
            h.keepReplacedCallbacksDuring ([this] { deliverPending (false); });
            h.reportLostAudioRuns();
            return;
        }

        if (! pending.exchange (false, std::memory_order_acquire))
            return;

        juce::var args[3];
        makeArgs (loadValues(), args);
        holder.call (args, info.numArgs);
    }

    AudioRunGate* getGate() const noexcept
    {
        auto* e = engine.get();
        return e != nullptr ? &e->getAudioRunGate() : nullptr;
    }

    const SlotInfo& info;
    const bool synchronous;

private:
    static PooledUIUpdater* getUpdater (TransportHandler& h)
    {
        auto* mc = h.getMainController();
        return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
    }

    /** How often a run holding the engine repeats the function for reports that came in
        meanwhile. A report after the last round stays pending for the tick: the function
        always gets the last values, and a thread whose reports keep coming is never kept
        in the loop. */
    static constexpr int maxHeldRounds = 4;

    /** The engine is held by the calling thread. */
    void deliverPendingHeld()
    {
        for (int round = 0; round < maxHeldRounds && pending.exchange (false); ++round)
            callNow (loadValues());
    }

    void storeValues (double a, double b, double c) noexcept
    {
        values[0].store (a, std::memory_order_relaxed);
        values[1].store (b, std::memory_order_relaxed);
        values[2].store (c, std::memory_order_relaxed);
    }

    std::array<double, 3> loadValues() const noexcept
    {
        return { values[0].load (std::memory_order_relaxed), values[1].load (std::memory_order_relaxed),
                 values[2].load (std::memory_order_relaxed) };
    }

    void callNow (const std::array<double, 3>& v)
    {
        juce::var args[3];
        makeArgs (v, args);
        holder.callSync (args, info.numArgs);
    }

    void makeArgs (const std::array<double, 3>& v, juce::var* args) const
    {
        for (int i = 0; i < info.numArgs; ++i)
        {
            const auto value = v[(size_t) i];

            if (info.isBool[(size_t) i])
                args[i] = value != 0.0;
            else if (i == 0 && &info == &getSlotInfo (TempoSlot))
                args[i] = value;
            else
                args[i] = (int) value;
        }
    }

    TransportHandler& handler;
    WeakCallbackHolder holder;
    juce::WeakReference<QuorJavascriptEngine> engine; // synchronous ones: the engine their function runs in
    std::array<std::atomic<double>, 3> values {};

    // Values stored that the function has not had yet. The values are stored before the flag
    // is raised, and the flag taken before they are read: the last values always arrive.
    std::atomic<bool> pending { false };
};

//==============================================================================
TransportHandler::TransportHandler (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 6),
      ControlledObject (api_owner::getMainController (owner))
{
    int i = 0;

    for (const auto& name : EngineClock::getSyncModeNames())
        addConstant (name, i++);

    using T = TransportHandler;
    api_wrapper::add<&T::setOnTempoChange> (*this, "setOnTempoChange");
    api_wrapper::add<&T::setOnBeatChange> (*this, "setOnBeatChange");
    api_wrapper::add<&T::setOnGridChange> (*this, "setOnGridChange");
    api_wrapper::add<&T::setOnSignatureChange> (*this, "setOnSignatureChange");
    api_wrapper::add<&T::setOnTransportChange> (*this, "setOnTransportChange");
    api_wrapper::add<&T::setOnBypass> (*this, "setOnBypass");
    api_wrapper::add<&T::setSyncMode> (*this, "setSyncMode");
    api_wrapper::add<&T::startInternalClock> (*this, "startInternalClock");
    api_wrapper::add<&T::stopInternalClock> (*this, "stopInternalClock");
    api_wrapper::add<&T::setEnableGrid> (*this, "setEnableGrid");
    api_wrapper::add<&T::sendGridSyncOnNextCallback> (*this, "sendGridSyncOnNextCallback");
    api_wrapper::add<&T::stopInternalClockOnExternalStop> (*this, "stopInternalClockOnExternalStop");
    api_wrapper::add<&T::setLinkBpmToSyncMode> (*this, "setLinkBpmToSyncMode");
    api_wrapper::add<&T::isNonRealtime> (*this, "isNonRealtime");

    if (auto* mc = getMainController())
    {
        tempo.store (mc->getBpm());
        mc->addTempoListener (this); // reports tempo, signature and transport at once
    }
}

TransportHandler::~TransportHandler()
{
    if (auto* mc = getMainController())
    {
        mc->getPluginBypassHandler().bypassBroadcaster.removeListener (bypassTarget);
        mc->removeTempoListener (this);
        mc->removeMusicalUpdateListener (this);
    }

    // Off the lists first: then no listener method can reach the callbacks any more.
    {
        const LockHelpers::ScopedTypeLock audioLock (getMainController(), LockHelpers::AudioLock, getMainController() != nullptr);

        for (auto& s : syncSlots)
            s.store (nullptr);

        for (auto& s : asyncSlots)
            s.store (nullptr);

        bypassSlot.store (nullptr);
    }

    masterReference.clear();
}

//==============================================================================
void TransportHandler::publish (std::atomic<Callback*>& slot, std::unique_ptr<Callback>& owner, std::unique_ptr<Callback> newCallback)
{
    std::unique_ptr<Callback> old;

    {
        // The listener methods run under the audio lock: while it is held none of them reads
        // the slot, so the old callback can go once the lock is released.
        auto* mc = getMainController();
        const LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock, mc != nullptr);
        slot.store (newCallback.get(), std::memory_order_release);
        old = std::move (owner);
        owner = std::move (newCallback);
    }

    // Inside a call of a function the replaced callback may be the one running: it goes once
    // that call has ended.
    if (replacingCallDepth > 0 && old != nullptr)
        replacedDuringCall.push_back (std::move (old));
}

void TransportHandler::registerCallback (Slot s, const juce::var& sync, const juce::var& f)
{
    const bool synchronous = dispatch::getDispatchTypeFromScriptArgument (sync, false) == dispatch::DispatchType::sync;
    auto* mc = getMainController();

    if (s == BeatSlot || s == GridSlot)
    {
        if (f.isUndefined() || f.isVoid())
        {
            if (mc != nullptr)
            {
                const LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock);
                mc->removeMusicalUpdateListener (this);
            }

            isMusicalListener = false;
            return;
        }

        if (mc != nullptr && ! isMusicalListener)
        {
            mc->addMusicalUpdateListener (this);
            isMusicalListener = true;
        }
    }

    // One function is registered one way only.
    auto& otherSlot = synchronous ? asyncSlots[(size_t) s] : syncSlots[(size_t) s];
    auto& otherOwner = synchronous ? asyncOwners[(size_t) s] : syncOwners[(size_t) s];

    if (otherOwner != nullptr && otherOwner->matches (f))
        publish (otherSlot, otherOwner, nullptr);

    // A refused function throws here: the slot keeps its callback.
    auto callback = std::make_unique<Callback> (*this, getSlotInfo (s), f, synchronous);
    auto* created = callback.get();

    if (synchronous)
        publish (syncSlots[(size_t) s], syncOwners[(size_t) s], std::move (callback));
    else
        publish (asyncSlots[(size_t) s], asyncOwners[(size_t) s], std::move (callback));

    // The current state at once, on this thread. The audio lock is not held for it: the
    // engine blocks go on while the function runs, and lower locks that it asks for are
    // taken as usual. A synchronous function runs holding the script engine's gate, so no
    // audio-thread script run of the engine (this handler's other functions, the
    // processor's own callbacks) runs beside it; the reports kept meanwhile come afterwards.
    // The function may register another one for this slot: the callback it replaces stays
    // until the call has returned (or thrown).
    const bool outermost = replacingCallDepth == 0;

    keepReplacedCallbacksDuring ([&]
    {
        switch (s)
        {
            case TempoSlot:     created->callWithCurrentState ([this] { return std::array<double, 3> { tempo.load(), 0.0, 0.0 }; }); break;
            case TransportSlot: created->callWithCurrentState ([this] { return std::array<double, 3> { playing.load() ? 1.0 : 0.0, 0.0, 0.0 }; }); break;
            case SignatureSlot: created->callWithCurrentState ([this] { return std::array<double, 3> { (double) numerator.load(), (double) denominator.load(), 0.0 }; }); break;
            case BeatSlot:
            case GridSlot:
            case numSlots:      break;
        }

        if (outermost)
            deliverReportsKeptDuringFirstCall();
    });
}

template <typename Function>
void TransportHandler::keepReplacedCallbacksDuring (Function&& f)
{
    ++replacingCallDepth;
    const juce::ScopeGuard end { [this]
    {
        if (--replacingCallDepth == 0)
            replacedDuringCall.clear();
    } };

    f();
}

void TransportHandler::deliverReportsKeptDuringFirstCall()
{
    // While the first call held the engine the audio thread kept the reports of every
    // synchronous slot: they come now, with their last values. A function that throws here
    // leaves the others to the tick.
    for (auto& slot : syncSlots)
        if (auto* cb = slot.load (std::memory_order_acquire))
            cb->deliverPending (true);

    reportLostAudioRuns();
}

void TransportHandler::reportLostAudioRuns()
{
    auto* engine = api_owner::getEngine (getOwnerProcessor());
    auto* mc = getMainController();

    if (engine == nullptr || mc == nullptr)
        return;

    if (const auto lost = engine->getAudioRunGate().takeLostRuns(); lost > 0)
        mc->getConsoleHandler().writeToConsole (juce::String (lost) + " audio-thread script runs were skipped while a transport function ran on another thread",
                                                1, api_owner::asProcessor (getOwnerProcessor()));
}

void TransportHandler::setOnTempoChange (juce::var sync, juce::var f) { registerCallback (TempoSlot, sync, f); }
void TransportHandler::setOnBeatChange (juce::var sync, juce::var f) { registerCallback (BeatSlot, sync, f); }
void TransportHandler::setOnGridChange (juce::var sync, juce::var f) { registerCallback (GridSlot, sync, f); }
void TransportHandler::setOnSignatureChange (juce::var sync, juce::var f) { registerCallback (SignatureSlot, sync, f); }
void TransportHandler::setOnTransportChange (juce::var sync, juce::var f) { registerCallback (TransportSlot, sync, f); }

void TransportHandler::setOnBypass (juce::var f)
{
    publish (bypassSlot, bypassOwner, std::make_unique<Callback> (*this, bypassInfo, f, false));

    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // The bypass state arrives on the message thread; the function runs on the scripting
    // thread like every other asynchronous callback, never at the same time as its scripts.
    mc->getPluginBypassHandler().bypassBroadcaster.addListener (bypassTarget, [] (BypassTarget& t, bool bypassed)
    {
        if (auto* cb = t.handler.bypassSlot.load (std::memory_order_acquire))
            cb->call (bypassed ? 1.0 : 0.0, 0.0, 0.0);
    });
}

bool TransportHandler::hasCallback (Slot s, bool synchronous) const noexcept
{
    return (synchronous ? syncSlots : asyncSlots)[(size_t) s].load() != nullptr;
}

//==============================================================================
void TransportHandler::setSyncMode (int syncMode)
{
    if (auto* mc = getMainController())
        mc->getEngineClock().setSyncMode (syncMode);
}

void TransportHandler::startInternalClock (int timestamp)
{
    requestInternalClockState (timestamp, true);
}

void TransportHandler::stopInternalClock (int timestamp)
{
    requestInternalClockState (timestamp, false);
}

void TransportHandler::requestInternalClockState (int timestamp, bool start)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // From a callback inside the engine block (a timer callback, say), the change happens in
    // the block being rendered and the listeners hear of it at once, not a block later. The
    // offset is the script's: inside the oversampled render at the rate of its events, where
    // the clock counts the host's samples.
    if (mc->getEngineClock().requestStateChange (juce::jmax (0, timestamp) / mc->getEventTimeFactor(), true, start))
        mc->processClockInsideBlock();
}

void TransportHandler::setEnableGrid (bool shouldBeEnabled, int tempoFactor)
{
    if (! juce::isPositiveAndBelow (tempoFactor, numGridTempos))
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Illegal tempo value. Use 1-18");
        return;
    }

    if (auto* mc = getMainController())
    {
        auto& clock = mc->getEngineClock();
        clock.setEnableGrid (shouldBeEnabled, tempoFactor);
        clock.updateGridLength();
    }
}

void TransportHandler::sendGridSyncOnNextCallback()
{
    if (auto* mc = getMainController())
        mc->getEngineClock().sendGridSyncOnNextCallback();
}

void TransportHandler::stopInternalClockOnExternalStop (bool shouldStop)
{
    if (auto* mc = getMainController())
        mc->getEngineClock().stopInternalClockOnExternalStop (shouldStop);
}

void TransportHandler::setLinkBpmToSyncMode (bool shouldPrefer)
{
    if (auto* mc = getMainController())
        mc->getEngineClock().setLinkBpmToSyncMode (shouldPrefer);
}

bool TransportHandler::isNonRealtime() const
{
    auto* mc = const_cast<TransportHandler*> (this)->getMainController();
    return mc != nullptr && mc->getSampleManager().isNonRealtime();
}

//==============================================================================
void TransportHandler::fire (Slot s, double a, double b, double c) noexcept
{
    if (auto* cb = syncSlots[(size_t) s].load (std::memory_order_acquire))
        cb->call (a, b, c);

    if (auto* cb = asyncSlots[(size_t) s].load (std::memory_order_acquire))
        cb->call (a, b, c);
}

void TransportHandler::tempoChanged (double newTempo)
{
    tempo.store (newTempo);
    fire (TempoSlot, newTempo, 0.0, 0.0);
}

void TransportHandler::onTransportChange (bool isPlaying, double)
{
    playing.store (isPlaying);
    fire (TransportSlot, isPlaying ? 1.0 : 0.0, 0.0, 0.0);
}

void TransportHandler::onBeatChange (int newBeatIndex, bool isNewBar)
{
    beatIndex.store (newBeatIndex);
    newBar.store (isNewBar);
    fire (BeatSlot, newBeatIndex, isNewBar ? 1.0 : 0.0, 0.0);
}

void TransportHandler::onGridChange (int newGridIndex, uint16_t timestamp, bool firstGridEventInPlayback)
{
    // The clock's offset is the host's; a step raised inside the oversampled render (a script
    // started the clock there) is heard at the rate of the render's events, as the script's
    // other offsets there are.
    auto* mc = getMainController();
    const auto offset = (int) timestamp * (mc != nullptr ? mc->getEventTimeFactor() : 1);

    gridIndex.store (newGridIndex);
    gridTimestamp.store (offset);
    firstGrid.store (firstGridEventInPlayback);
    fire (GridSlot, newGridIndex, offset, firstGridEventInPlayback ? 1.0 : 0.0);
}

void TransportHandler::onSignatureChange (int newNumerator, int newDenominator)
{
    numerator.store (newNumerator);
    denominator.store (newDenominator);
    fire (SignatureSlot, newNumerator, newDenominator, 0.0);
}

} // namespace quor::ScriptingApi
