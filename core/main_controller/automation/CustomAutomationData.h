#pragma once

#include "core/main_controller/ControlledObject.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "tools/dispatch/DispatchTypes.h"
#include "tools/dispatch/SingleValueSource.h"
#include "tools/events/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

namespace quor
{

class Processor;

/** One custom automation slot: a named, ranged float value that is not a processor
    attribute, the single meeting point of host parameters, MIDI controllers, macros,
    presets and script calls for that value. Every value it receives is sanitised, clamped
    to its range, snapped to its step and forwarded to its connections: processor
    attributes, global cables and earlier slots ("meta" connections).

    Built once from one element of the definition array the interface script hands over
    ("ID", "min", "max", "middlePosition", "stepSize", "allowMidiAutomation",
    "allowHostAutomation", "connections"). Construction never fails: a faulty definition
    leaves its message in getLastResult() ("No ID" wins over every other error).

    Deliberate deviations from the plain reading of the format:
    - a reversed "min"/"max" pair is swapped, non-finite numbers fall back to the defaults
      and a negative step counts as 0;
    - a "middlePosition" not strictly inside the range is ignored (skew 1) and logged,
      instead of giving a skew of zero, infinity or NaN;
    - cable connections map values through the slot's own range in both directions, so a
      slot of 20..20000 sends 0..1 over its cable instead of a value clamped to 0..1.

    Thread contract: call() runs on the calling thread (message, script, cable-delivering or
    audio thread) and neither allocates nor locks except inside the targets it reaches
    (a cable's target lock) and its synchronous value listeners; lastValue is an atomic. The
    definition fields change only through takeDefinitionFrom, under the controller's audio
    lock (CustomAutomationSlots). The owner list is replaced as a whole.
*/
class CustomAutomationData : public juce::ReferenceCountedObject,
                             public ControlledObject,
                             public dispatch::SourceOwner
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CustomAutomationData>;
    using List = juce::ReferenceCountedArray<CustomAutomationData>;

    /** One target of the slot's values. */
    class ConnectionBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ConnectionBase>;

        virtual bool isValid() const = 0;
        virtual void call (float value, dispatch::DispatchType n) = 0;
        virtual juce::String getDisplayName() const = 0;

        /** The target's current value; 0 when the connection is not valid. */
        virtual float getLastValue() const = 0;
    };

    class ProcessorConnection;
    class CableConnection;
    class MetaConnection;

    /** Returns false for connections a call should skip. */
    using ConnectionFilter = std::function<bool (const ConnectionBase*)>;

    /** previousSlots: the slots defined before this one (meta connections may only name those). */
    CustomAutomationData (const List& previousSlots, MainController* mc, int index, const juce::var& definition);
    ~CustomAutomationData() override;

    /** Sanitises, clamps and snaps the value, stores it and, unless n is dontDispatch, hands it
        to every connection the filter lets through, in definition order. */
    void call (float newValue, dispatch::DispatchType n, const ConnectionFilter& filter = {});

    /** Tells its listeners (index, value) of every value the slot takes: on the calling
        thread for a synchronous dispatch, else later on the message thread (the send only
        stores the values and wakes an updater). Listeners are added on the script or the
        message thread. */
    LambdaBroadcaster<int, float> valueBroadcaster;

    /** Takes over the other slot's definition (range, flags, connections, result); the id,
        index, value and listeners stay. Called under the controller's audio lock. */
    void takeDefinitionFrom (CustomAutomationData& other);

    /** Takes the value back from one connection (the index is clamped to the list); the value
        is stored without range clamping. Nothing happens without connections. */
    void updateFromConnectionValue (int preferredIndex);

    /** Builds one connection from its definition object; throws a juce::String with the
        error text when the target cannot be found or the object names no known target. */
    static ConnectionBase::Ptr createConnection (const List& previousSlots, MainController* mc,
                                                 CustomAutomationData& owner, const juce::var& connectionObject);

    /** The slot as a dispatch source: every stored value (a call that dispatches, a value taken
        back from a connection) goes out to its value listeners (the host parameter, script
        components, preset callbacks). Null without a controller. */
    dispatch::SingleValueSource<float>* getValueSource() const noexcept { return valueSource.get(); }

    /** The source leaves the controller's dispatch manager before the manager goes (a host
        parameter may keep the slot alive past the controller); its listeners are gone by then. */
    void mainControllerIsDeleted() override { valueSource.reset(); }

    int getIndex() const noexcept { return index; }
    const juce::String& getId() const noexcept { return id; }
    float getLastValue() const noexcept { return lastValue.load(); }
    bool isMidiAutomationAllowed() const noexcept { return allowMidiAutomation; }
    bool isHostAutomationAllowed() const noexcept { return allowHostAutomation; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }
    const juce::Result& getLastResult() const noexcept { return lastResult; }
    int getNumConnections() const noexcept { return connectionList.size(); }
    ConnectionBase* getConnection (int i) const noexcept { return connectionList[i].get(); }

    /** The range value of a normalised position (0..1); the start for a degenerate range. */
    static float convertFrom0to1 (const juce::NormalisableRange<float>& r, double normalised) noexcept;

    /** The normalised position (0..1) of a value; 0 for a degenerate range. */
    static double convertTo0to1 (const juce::NormalisableRange<float>& r, float value) noexcept;

private:
    void readDefinition (const juce::var& definition);
    void buildConnections (const List& previousSlots, const juce::var& connections);
    float sanitiseAndSnap (float v) const noexcept;

    const int index;
    juce::String id;
    std::atomic<float> lastValue { 0.0f };
    bool allowMidiAutomation = true;
    bool allowHostAutomation = true;
    juce::NormalisableRange<float> range;
    juce::Result lastResult = juce::Result::ok();
    juce::ReferenceCountedArray<ConnectionBase> connectionList;
    std::unique_ptr<dispatch::SingleValueSource<float>> valueSource;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CustomAutomationData)
    JUCE_DECLARE_NON_COPYABLE (CustomAutomationData)
};

/** Sets one attribute of a processor held by weak reference; "Dangling connection" once the
    processor is gone. */
class CustomAutomationData::ProcessorConnection : public ConnectionBase
{
public:
    ProcessorConnection (Processor* p, int parameterIndex);

    bool isValid() const override;
    void call (float value, dispatch::DispatchType n) override;
    juce::String getDisplayName() const override;
    float getLastValue() const override;

private:
    juce::WeakReference<Processor> processor;
    const int parameterIndex;
};

/** Sends the slot's value over a global cable and hears the cable's values from elsewhere.
    isSending keeps a value that came from the cable from being sent back into it. */
class CustomAutomationData::CableConnection : public ConnectionBase,
                                              public nodeflow::routing::GlobalRoutingManager::CableTargetBase
{
public:
    using Cable = nodeflow::routing::GlobalRoutingManager::Cable;

    CableConnection (Cable::Ptr cable, const juce::NormalisableRange<float>& slotRange);
    ~CableConnection() override;

    /** Values from the cable reach the owner only once this is set (after every connection
        of the slot was built). */
    void setOwner (CustomAutomationData* o) { owner = o; }

    bool isValid() const override { return cable != nullptr; }
    void call (float value, dispatch::DispatchType n) override;
    juce::String getDisplayName() const override;
    float getLastValue() const override;

    void sendValue (double normalisedValue) override;
    juce::String getTargetId() const override { return "Automation"; }

private:
    const juce::NormalisableRange<float> range;
    Cable::Ptr cable;
    juce::WeakReference<CustomAutomationData> owner;
    std::atomic<bool> isSending { false };
};

/** Forwards every value to an earlier slot. */
class CustomAutomationData::MetaConnection : public ConnectionBase
{
public:
    explicit MetaConnection (CustomAutomationData::Ptr t) : target (std::move (t)) {}

    bool isValid() const override { return target != nullptr; }
    void call (float value, dispatch::DispatchType n) override;
    juce::String getDisplayName() const override;
    float getLastValue() const override;

private:
    CustomAutomationData::Ptr target;
};

} // namespace quor
