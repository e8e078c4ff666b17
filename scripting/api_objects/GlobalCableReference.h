#pragma once

#include "nodeflow/core/InvertibleParameterRange.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/PooledUIUpdater.h"

#include <atomic>

namespace quor::ScriptingObjects
{

/** "GlobalCable" (GlobalRoutingManager.getCable): a script's reference to one named cable
    of the routing manager. It reads and writes the cable's value, normalised or in an input
    range of its own; it registers script functions that hear the values passing through the
    cable; and it connects the cable to macro controls, module attributes and the output of
    a global modulator. Several references to one cable each have their own range and
    callbacks; the cable lives as long as any of them.

    Callbacks:
    - synchronous ones run at once on the thread that sends the value (the audio thread
      among them) and are attached only for functions safe there (inline functions); an
      ordinary function registered synchronously is kept but never runs;
    - asynchronous ones store the newest value (a 32-bit float) and a pending flag on the
      sending thread; the engine's interface updater delivers it on its next tick to the
      scripting thread, so five values within one tick give one call with the last.

    The macro and module targets the connect calls make are owned by the cable
    (Cable::addOwnedTarget): they stay connected after the reference goes and are freed by a
    later connect call that replaces them or with the cable.

    Threads: script methods on the script's thread. The input range is written there and
    read by synchronous callbacks on any sending thread: it is published through a sequence
    counter (readers copy it again when a write overlapped), never locked. Attaching and
    detaching go through the cable's own lock.
*/
class GlobalCableReference : public ConstScriptingObject
{
public:
    using Cable = nodeflow::routing::GlobalRoutingManager::Cable;
    using CableTargetBase = nodeflow::routing::GlobalRoutingManager::CableTargetBase;

    GlobalCableReference (ProcessorWithScriptingContent* owner, Cable::Ptr cable);
    ~GlobalCableReference() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("GlobalCable"); return id; }

    double getValue() const;
    double getValueNormalised() const;
    void setValue (double inputWithinRange);
    void setValueNormalised (double normalisedInput);

    /** Range setters: a minimum equal to the maximum, or one that is no finite number, is a
        script error and the old range stays. A minimum above the maximum is a descending
        range (values map the other way round). */
    void setRange (double min, double max);
    void setRangeWithSkew (double min, double max, double midPoint);
    void setRangeWithStep (double min, double max, double stepSize);

    void registerCallback (juce::var callbackFunction, juce::var synchronous);
    bool deregisterCallback (juce::var callbackFunction);

    void connectToMacroControl (int macroIndex, bool macroIsTarget, bool filterRepetitions);
    void connectToGlobalModulator (juce::String lfoId, bool addToMod);
    void connectToModuleParameter (juce::String processorId, juce::var parameterIndexOrId, juce::var targetObject);

    Cable& getCable() const noexcept { return *cable; }

    /** The input range as the callbacks see it (any thread). */
    nodeflow::InvertibleParameterRange getInputRange() const noexcept;

    /** The value converted out of 0..1 into the input range (any thread). */
    double convertFromNormalised (double v) const noexcept;

    int getNumCallbacks() const noexcept { return callbacks.size(); }

private:
    class Callback;
    class DummyTarget;

    /** Replaces the range after the checks (script thread). */
    void setInputRange (double min, double max, double interval, double skew);

    Cable::Ptr cable;
    std::unique_ptr<DummyTarget> placeholder;
    juce::OwnedArray<Callback> callbacks;

    // The input range: written by the script thread between two increments of the
    // sequence (odd while a write runs), read by any thread.
    std::atomic<unsigned> rangeSequence { 0 };
    std::atomic<double> rangeStart { 0.0 }, rangeEnd { 1.0 }, rangeInterval { 0.0 }, rangeSkew { 1.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalCableReference)
};

} // namespace quor::ScriptingObjects
