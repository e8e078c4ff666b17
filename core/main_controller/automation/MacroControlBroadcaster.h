#pragma once

#include "core/main_controller/ControlledObject.h"
#include "tools/containers/WeakRegistrationList.h"
#include "tools/dispatch/DispatchTypes.h"
#include "tools/helpers/RestorableObject.h"
#include "tools/helpers/ValueToTextConverter.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <vector>

namespace quor
{

class Processor;

/** The engine's eight macro controls: named values of 0 to 127 that each drive any number
    of connected parameters (processor attributes or custom automation slots) through the
    connection's own range, with inversion. Saved as the "macro_controls" tree.

    The root synth chain derives from it. The broadcaster needs only a Processor view of its
    owner: it finds restored targets by processor id below the owner (the owner first) and
    sends the owner's change message (other slot 1, asynchronous) when a macro changes.

    Notifications take dispatch::DispatchType: dontDispatch sends nothing, allQueues and
    sync deliver connection changes at once, async posts them to the message thread.

    Thread contract:
    - Each macro's connection list has its own ReadWriteSpinLock. setValue (also on the audio
      thread, when a MIDI controller drives a macro) reads under it; adding, removing and
      restoring hold the write side only for the list change, and delete removed
      connections after leaving it, so a reader never waits on a deletion.
    - Connections are added, removed and restored on the message or the loading thread.
    - The listener list and synchronous deliveries are serialised by the listener lock;
      asynchronous deliveries hold only weak references, so a broadcaster, listener or
      processor deleted meanwhile is skipped.
*/
class MacroControlBroadcaster
{
public:
    static constexpr int numMacros = 8;

    /** A stored macro with more connections than this keeps the first ones (logged). */
    static constexpr int maxRestoredConnections = 256;

    /** One connection of a macro to a parameter. */
    class MacroControlledParameterData : public RestorableObject,
                                         public ControlledObject
    {
    public:
        using Range = juce::NormalisableRange<double>;

        /** A default connection (read-only, no processor), for restoring. */
        explicit MacroControlledParameterData (MainController* mc);

        MacroControlledParameterData (Processor* p, int parameterIndex, const juce::String& parameterName,
                                      const ValueToTextConverter& converter, const Range& range, bool readOnly);

        /** The target value for a normalised macro position (inversion and range applied). */
        float getParameterValueFor (double normalisedValue) const;

        /** Maps the position and sets the target (slot or attribute). */
        void setParameterValue (double normalisedValue);

        /** True for a custom automation connection whose slot index names the slot with that id. */
        bool matchesCustomAutomation (const juce::String& slotId) const;

        // The setters below are plain field writes: on a connection that a macro already
        // holds, change them through MacroControlData::setConnectionRange / setConnectionInverted,
        // which hold the macro's write lock against the audio thread.

        Processor* getProcessor() const noexcept { return processor.get(); }
        int getParameter() const noexcept { return parameterIndex; }
        const juce::String& getParameterName() const noexcept { return parameterName; }
        Range getParameterRange() const noexcept { return parameterRange; }
        Range getFullRange() const noexcept { return fullRange; }
        const ValueToTextConverter& getConverter() const noexcept { return converter; }
        void setRangeStart (double start) noexcept { parameterRange.start = start; }
        void setRangeEnd (double end) noexcept { parameterRange.end = end; }
        bool isCustomAutomation() const noexcept { return customAutomation; }
        void setIsCustomAutomation (bool isCustom) noexcept { customAutomation = isCustom; }
        bool isInverted() const noexcept { return inverted; }
        void setInverted (bool shouldBeInverted) noexcept { inverted = shouldBeInverted; }
        bool isReadOnly() const noexcept { return readOnly; }

        /** "controlled_parameter" with the keys in their stored order. */
        juce::ValueTree saveToValueTree() const override;

        /** Reads the keys (non-finite numbers fall back to the defaults, reversed ranges are
            put in order), finds the processor below the macro owner and repairs an index
            whose attribute no longer has the stored name. */
        void loadFromValueTree (const juce::ValueTree& v) override;

        /** The owner below which restored processors are looked up (the broadcaster's owner). */
        void setLookupRoot (Processor* root);

    private:
        juce::String processorId;
        int parameterIndex = -1;
        juce::String parameterName;
        ValueToTextConverter converter;
        juce::WeakReference<Processor> processor;
        Range fullRange;
        Range parameterRange;
        bool inverted = false;
        bool readOnly = true;
        bool customAutomation = false;
        juce::WeakReference<Processor> lookupRoot;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MacroControlledParameterData)
    };

    /** One macro: name, value, MIDI controller number and connections. */
    class MacroControlData : public RestorableObject,
                             public ControlledObject
    {
    public:
        MacroControlData (MacroControlBroadcaster& parent, int index);
        ~MacroControlData() override;

        /** Stores the value and applies it to every connection (value / 127, not clamped:
            the connection ranges clamp; a non-finite value counts as 0). Any thread, the
            audio thread included. */
        void setValue (float newValue);
        float getValue() const noexcept { return value.load(); }

        void setMidiController (int number) noexcept { midiController.store (number); }
        int getMidiController() const noexcept { return midiController.load(); }

        const juce::String& getMacroName() const noexcept { return name; }
        void setMacroName (const juce::String& newName) { name = newName; }
        int getMacroIndex() const noexcept { return macroIndex; }

        /** Appends a connection (after removing all but the first under the exclusive rule)
            and tells the listeners. */
        void addParameter (Processor* p, int parameterIndex, const juce::String& parameterName,
                           const ValueToTextConverter& converter, const MacroControlledParameterData::Range& range,
                           bool readOnly, bool isCustomAutomation, dispatch::DispatchType n);

        /** Removes the first connection with that name (and processor, when given). */
        void removeParameter (const juce::String& parameterName, const Processor* p, dispatch::DispatchType n);

        /** Changes the swept range or the inversion of one connection under the write lock;
            false for an index without a connection. */
        bool setConnectionRange (int index, double start, double end);
        bool setConnectionInverted (int index, bool shouldBeInverted);

        void removeParametersAt (juce::Array<int> indexes, dispatch::DispatchType n);
        void removeParameterAt (int index, dispatch::DispatchType n);
        void removeAllParametersOf (const Processor* p);

        /** The first connection to a live processor with that attribute (no lock: message thread). */
        MacroControlledParameterData* findConnectedParameter (const Processor* p, int parameterIndex) const;

        /** The connection at the index or null (no lock: message thread). */
        MacroControlledParameterData* getParameter (int index) const;

        int getNumParameters() const;
        bool hasDeadConnection (int index) const;

        /** Whether a connection of this macro drives that processor's parameter (read lock). */
        bool hasParameter (const Processor* p, int parameterIndex) const;
        bool isParameterConnected (const Processor* p, int parameterIndex) const { return hasParameter (p, parameterIndex); }

        /** Appends a connection restored from its saved tree ("controlled_parameter") and
            tells the listeners; returns it (null for a tree of another type). */
        MacroControlledParameterData* restoreConnection (const juce::ValueTree& savedConnection, dispatch::DispatchType n);

        /** "macro" with "name", "value", "midi_cc" and one child per live connection. */
        juce::ValueTree saveToValueTree() const override;

        /** Builds the new connection list apart, swaps it in, then applies the stored value
            to the new connections only. */
        void loadFromValueTree (const juce::ValueTree& v) override;

    private:
        friend class MacroControlBroadcaster;

        void appendConnection (std::unique_ptr<MacroControlledParameterData> c, dispatch::DispatchType n);

        MacroControlBroadcaster& parent;
        const int macroIndex;
        mutable ReadWriteSpinLock lock;
        juce::String name;
        std::atomic<float> value { 0.0f };
        std::atomic<int> midiController { -1 };
        juce::OwnedArray<MacroControlledParameterData> connections;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MacroControlData)
    };

    /** Hears connections being added and removed. */
    class MacroConnectionListener
    {
    public:
        virtual ~MacroConnectionListener() { masterReference.clear(); }

        /** On the thread that sends the change (the message thread for asynchronous changes). */
        virtual void onMacroConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (MacroConnectionListener)
    };

    /** One change of one connection: an element of the batches that tell the listeners about
        every connection at once, and what an undoable connection change did, each way. */
    struct ConnectionChangeRecord
    {
        int macroIndex = -1;
        juce::WeakReference<Processor> processor;
        int parameterIndex = -1;
        bool wasAdded = false;
    };

    /** owner: the processor that holds the macros (the root synth chain); not null. */
    explicit MacroControlBroadcaster (Processor* owner);
    virtual ~MacroControlBroadcaster();

    MacroControlData* getMacroControlData (int index) const;

    /** The first macro with a (non slot) connection to that attribute, or -1. */
    int findMacroForAttribute (const Processor* p, int parameterIndex) const;

    void setMacroControl (int macroIndex, float newValue, dispatch::DispatchType n);

    /** Moves a parameter onto one macro, so that a parameter belongs to at most one: finds the
        processor by id below the owner (nothing happens when there is none), removes the
        parameter's connection (by name) from every macro that has one, adds a read-only
        connection to the macro (dispatched synchronously) and sends the processor's and the
        owner's change message (other slot 1, asynchronous). macroIndex must be 0 ... 7.
        Message thread. */
    void connectAttributeToMacro (int macroIndex, const juce::String& processorId, int parameterIndex,
                                 const juce::String& parameterName, const ValueToTextConverter& converter,
                                 const MacroControlledParameterData::Range& range)
    {
        addControlledParameter (macroIndex, processorId, parameterIndex, parameterName, converter, range, nullptr);
    }

    /** connectAttributeToMacro, as one step of the undo manager when one is given: undoing it
        takes the new connection off the macro and gives the connections it replaced back to
        their macros, with their ranges, inversion and converters (told synchronously). Each
        way records one ConnectionChangeRecord per connection it adds or removes. A macro
        index outside 0 ... 7 or an unknown processor changes nothing. Message thread. */
    void addControlledParameter (int macroIndex, const juce::String& processorId, int parameterIndex,
                                 const juce::String& parameterName, const ValueToTextConverter& converter,
                                 const MacroControlledParameterData::Range& range, juce::UndoManager* undoManager);

    /** The lowest macro with a connection to the custom automation slot of that id (a
        connection whose processor is gone is skipped), or -1. */
    int getMacroIndexForCustomAutomation (const juce::String& slotId) const;

    /** Loads a freshly built macro's state: value 0 applied, connections gone, controller -1,
        and (without front-end macros) the default name. */
    void resetMacro (int index);
    void resetAllMacros();

    /** Adding and removing take constant time (every knob of an interface listens); a
        listener may remove itself or others while it is told of a change. */
    void addMacroConnectionListener (MacroConnectionListener* l);
    void removeMacroConnectionListener (MacroConnectionListener* l);

    void sendConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded, dispatch::DispatchType n);

    /** Posts one batch with a record per connection of every macro to the message thread. */
    void sendConnectionChangeForAll (bool wasAdded);

    /** Appends "macro_controls" with one "macro" child per macro to the parent. */
    void saveMacrosToValueTree (juce::ValueTree& parent) const;

    /** Restores macro i from child i of "macro_controls" (at most eight); macros without a
        child keep their state; a parent without the child changes nothing. */
    void loadMacrosFromValueTree (const juce::ValueTree& parent, bool loadValues);

    /** Only the stored values of the macros of "macro_controls". */
    void loadMacroValues (const juce::ValueTree& parent);

    Processor* getMacroOwner() const noexcept { return owner; }

    /** The owner's change message (other slot 1, asynchronous): lock- and allocation-free. */
    void sendMacroChangeMessage();

    /** The records of the last addControlledParameter step (performed, undone or redone). */
    const std::vector<ConnectionChangeRecord>& getLastConnectionChanges() const noexcept { return lastConnectionChanges; }

private:
    class ConnectionChange;

    void deliverConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded);

    juce::CriticalSection listenerLock;
    WeakRegistrationList<MacroConnectionListener> listeners;
    juce::OwnedArray<MacroControlData> macros;
    Processor* const owner;
    std::vector<ConnectionChangeRecord> lastConnectionChanges; // message thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (MacroControlBroadcaster)
    JUCE_DECLARE_NON_COPYABLE (MacroControlBroadcaster)
};

} // namespace quor
