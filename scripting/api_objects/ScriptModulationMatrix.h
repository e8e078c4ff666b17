#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/presets/UserPresetStateManager.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "scripting/api_objects/ScriptCallbackSlot.h"
#include "scripting/content/ModulationPopupData.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/threading/ReadSectionTracker.h"

#include <atomic>
#include <vector>

namespace quor
{
class GlobalModulator;
class GlobalModulatorContainer;
class Modulator;
class Processor;
class ProcessorWithScriptingContent;
} // namespace quor

namespace quor::ScriptingObjects
{

/** "ScriptModulationMatrix" (Engine.createModulationMatrix): a user-editable modulation
    system over one global modulator container. The container's modulators are the
    sources; the script declares targets in onInit (module attributes with
    addParameterTarget, modulation chains with addModulatorTarget), each bound to an
    interface control. A connection joins one source and one target with an intensity, a
    value mode and an inversion flag; scripts edit them by source and target id, the
    controls' popups toggle them, the set is saved in user presets ("ModulationMatrix")
    and as one text (toBase64: a zstd frame in JUCE's memory-block text form), optionally
    through the controller's control undo manager, and every change may be reported to a
    script function (coalesced: one call carries the last change).

    Threads:
    - Edits and queries come from the scripting thread (script calls), the message thread
      (popups, undo, timers, saves) and the loading thread (preset loads). The source and
      target lists and every target's own edit-side state are guarded by one re-entrant
      lock (editLock) that every such entry point takes; the audio thread never takes it.
    - The audio thread reaches the matrix only through the parameter targets' cables
      (sendValue from the source's global cable): it reads each target's immutable cable
      snapshot inside a read section and writes atomics (see ParameterTargetData).
    - Connection events reach the script on the scripting thread (high priority), through
      the broadcaster's delivery on the message thread.
*/
class ScriptModulationMatrix : public ConstScriptingObject,
                               public ControlledObject,
                               public UserPresetStateManager
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptModulationMatrix>;

    enum class ConnectionEvent
    {
        Add = 0,
        Delete,
        Update,
        Intensity,
        ValueMode,
        Rebuild
    };

    enum ValueMode
    {
        Default = 0,
        Scale,
        Unipolar,
        Bipolar,
        Undefined
    };

    /** Bounds of outside input: the state text and its expansion, the connections one
        state may name, the slots one target may ask for per kind, and the targets. */
    static constexpr size_t maxStateTextBytes = 1 << 20;
    static constexpr size_t maxCompressedStateBytes = 512 * 1024;
    static constexpr size_t maxExpandedStateBytes = 4 * 1024 * 1024;
    static constexpr int maxConnections = 4096;
    static constexpr int maxSlotsPerKind = 64;
    static constexpr int maxTargets = 1024;

    class TargetDataBase;
    class ParameterTargetData;
    class ModulatorTargetData;
    class ParameterTargetCable;
    class MatrixUndoAction;

    /** One source: a modulator of the container and the global cable named after it, into
        which the container feeds the modulator's output. */
    struct SourceData : public ControlledObject
    {
        SourceData (MainController* mc, ScriptModulationMatrix& m, Modulator* mod);

        /** The modulator's id, empty once it is gone. */
        juce::String getId() const;

        juce::WeakReference<ScriptModulationMatrix> matrix;
        juce::WeakReference<Processor> modulator;
        nodeflow::routing::GlobalRoutingManager::Ptr manager;
        nodeflow::routing::GlobalRoutingManager::Cable::Ptr cable;
    };

    ScriptModulationMatrix (ProcessorWithScriptingContent* owner, const juce::String& containerId);
    ~ScriptModulationMatrix() override;

    juce::Identifier getObjectName() const override
    {
        static const juce::Identifier id ("ScriptModulationMatrix");
        return id;
    }

    // Script methods ===============================================================

    void addModulatorTarget (juce::var description);
    void addParameterTarget (juce::var description);
    void setNumModulationSlots (juce::var slotCounts);
    bool connect (juce::String sourceId, juce::String targetId, bool add);
    double getModValue (juce::var componentOrId);
    juce::var getConnectionData (juce::String componentId);
    void fromBase64 (juce::String state);
    juce::String toBase64();
    void setConnectionCallback (juce::var function);
    void updateConnectionData (juce::var records);
    void setEditCallback (juce::var function);
    juce::var getSourceList();
    juce::var getTargetList();
    juce::var getIntensitySliderData (juce::String sourceId, juce::String targetId);
    bool updateIntensity (juce::String sourceId, juce::String targetId, double value);
    juce::var getValueModeData (juce::String sourceId, juce::String targetId);
    bool updateValueMode (juce::String sourceId, juce::String targetId, juce::String modeName);
    juce::String getTargetId (juce::String componentId);
    juce::String getComponentId (juce::String targetId);
    bool canConnect (juce::String sourceId, juce::String targetId);
    void clearAllConnections();
    void setUseUndoManager (bool shouldUseUndoManager);

    // UserPresetStateManager =======================================================

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;
    juce::Identifier getStateId() const override { return stateId(); }
    void resetState() override { clearAllConnections(); }

    static const juce::Identifier& stateId();

    // What targets, popups and undo actions use ===================================

    void sendConnectionEvent (const juce::String& sourceId, const juce::String& targetId, ConnectionEvent e);
    void refreshSourceStates();

    int getSourceIndex (const juce::String& sourceId) const;
    nodeflow::routing::GlobalRoutingManager::Cable* getSourceCable (const juce::String& sourceId) const;
    Modulator* getSourceModulator (const juce::String& sourceId) const;
    const juce::OwnedArray<SourceData>& getSources() const noexcept { return sources; }
    GlobalModulatorContainer* getContainer() const;
    int getDefaultSlotCount (int kind) const noexcept { return defaultSlotCounts[(size_t) juce::jlimit (0, 2, kind)]; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    ProcessorWithScriptingContent* getScriptProcessor() const;
    Processor* getRootProcessor() const;

    /** The edit callback holder, or null without a live function. */
    std::shared_ptr<WeakCallbackHolder> getLiveEditCallback() const;

    bool connectDirect (const juce::String& sourceId, const juce::String& targetId, bool add);
    bool setIntensityDirect (const juce::String& sourceId, const juce::String& targetId, float value);
    bool setValueModeDirect (const juce::String& sourceId, const juce::String& targetId, const juce::String& modeName);
    void updateConnectionDataDirect (const juce::var& records);
    void clearAllDirect();

    /** The one lock of the edit side (see the class description). */
    juce::CriticalSection& getEditLock() const noexcept { return editLock; }

    static juce::String getValueModeName (int mode);
    static ValueMode getValueModeFromName (const juce::String& name);
    static float getIntensityFromJSON (const juce::var& record);
    static juce::String getEventName (int event);

    /** The bounded reader of the text state: JUCE's memory-block text (at most
        maxStateTextBytes of text, maxCompressedStateBytes of bytes), one zstd frame that
        expands to at most maxExpandedStateBytes, a "ModulationMatrix" tree of at most
        maxConnections children. An empty text gives an empty state. Pure; the fuzz target's
        entry. */
    static juce::Result readStateText (const juce::String& text, juce::ValueTree& result);

    /** The state tree of the records (one "Connection" child each, properties copied). */
    static juce::ValueTree recordsToTree (const juce::var& records);

    int getNumTargets() const;
    TargetDataBase* getTarget (int index) const;

private:
    /** Under the edit lock: applies edit to the targets of that id in order until one
        reports a change, and sends the event for it. False for an unknown source. */
    template <class Edit>
    bool editFirstTarget (const juce::String& sourceId, const juce::String& targetId, ConnectionEvent event, Edit&& edit);

    /** Under the edit lock: the query's answer for the first target of that id; empty for an
        unknown source or target. */
    template <class Query>
    juce::var queryFirstTarget (const juce::String& sourceId, const juce::String& targetId, Query&& query) const;

    struct ScopedRestoreGuard;

    template <class Kind>
    void addTarget (const juce::var& description);
    void checkOnInit() const;
    void buildSources (const juce::String& containerId);
    void onConnectionEvent (const juce::String& sourceId, const juce::String& targetId, int event);
    bool performOrRun (MatrixUndoAction* action);
    juce::var collectConnectionData (const juce::String& componentId) const;
    bool setIntensityChecked (const juce::String& sourceId, const juce::String& targetId, double value);

    mutable juce::CriticalSection editLock;
    juce::WeakReference<Processor> container;
    juce::OwnedArray<SourceData> sources;
    juce::OwnedArray<TargetDataBase> targets;
    std::array<int, 3> defaultSlotCounts { { 0, 0, 0 } };
    juce::UndoManager* undoManager = nullptr;
    bool restoring = false;

    LambdaBroadcaster<juce::String, juce::String, int> connectionBroadcaster;
    ScriptCallbackSlot connectionCallback, editCallback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptModulationMatrix)
    JUCE_DECLARE_NON_COPYABLE (ScriptModulationMatrix)
};

/** What the matrix asks of every target: its ids, its control, its range, and the
    per-source operations. Built, initialised and edited under the matrix's edit lock; the
    interface timer (message thread, the controller's pooled updater) runs while the target
    has a connection and repaints the control when the shown value changes. */
class ScriptModulationMatrix::TargetDataBase : public PooledUIUpdater::SimpleTimer
{
public:
    explicit TargetDataBase (ScriptModulationMatrix& m);
    ~TargetDataBase() override;

    void timerCallback() override;

    virtual float getModValue() const = 0;
    virtual void init (const juce::var& description);
    virtual ModulationPopupData::Ptr createPopupData();
    virtual bool canConnect (const juce::String& sourceId) const = 0;
    virtual bool connect (const juce::String& sourceId, bool add) = 0;
    virtual bool setIntensity (const juce::String& sourceId, float value) = 0;
    virtual juce::var getIntensitySliderData (const juce::String& sourceId) const = 0;
    virtual juce::var getValueModeData (const juce::String& sourceId) const = 0;
    virtual bool setValueMode (const juce::String& sourceId, ValueMode mode) = 0;
    virtual void clearConnections() = 0;
    virtual bool isConnectedOrAvailable (int sourceIndex, bool connectedQuery) const = 0;
    virtual bool isConnectedTo (const juce::String& sourceId) = 0;
    virtual bool updateFromJSON (const juce::var& record) = 0;
    virtual juce::var getConnectionData() const = 0;

    /** Whether the declaration found its module and control (operations skip it otherwise). */
    bool isUsable() const;

    void repaintComponent() const;

    juce::WeakReference<Processor> processor;
    int index = -1;
    juce::String targetId;
    juce::WeakReference<ScriptModulationMatrix> matrix;
    juce::String componentId;
    juce::var component;
    float lastModValue = 0.0f;
    std::atomic<float> baseValue { 0.0f };
    nodeflow::InvertibleParameterRange range;

protected:
    /** The error report of the matrix (no effect when it is gone). */
    void report (const juce::String& message) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TargetDataBase)
};

/** The receiving end of one connection of a parameter target: listed in the source's
    global cable, it stores the source's value and has the target recompute.

    Threads: sendValue runs on the thread that writes the source cable (the audio thread
    while the container renders). value is written only there; intensity, inverted and mode
    are written under the matrix's edit lock and read by any thread: all atomics. */
class ScriptModulationMatrix::ParameterTargetCable : public nodeflow::routing::GlobalRoutingManager::CableTargetBase,
                                                     public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterTargetCable>;

    ParameterTargetCable (ParameterTargetData& ownerTarget, const juce::String& source);

    juce::String getTargetId() const override { return "Modulation Matrix Parameter Target"; }
    void sendValue (double v) override;

    const juce::String sourceId;

    /** The source cable this cable was added to (kept so it can be taken out again even
        when the source modulator is gone). Edit side only. */
    nodeflow::routing::GlobalRoutingManager::Cable::Ptr sourceCable;

    std::atomic<double> value { 1.0 };
    std::atomic<double> intensity { 1.0 };
    std::atomic<bool> inverted { false };
    std::atomic<int> mode { (int) Default };

    /** The target removes every cable from its source cable before it goes, so this
        plain pointer never dangles while a send can reach the cable. */
    ParameterTargetData& owner;
};

/** A target that modulates one module attribute in normalised space: the control's value
    is the base; every connected source adds (Unipolar, Bipolar, clamped) or multiplies
    (Scale) its value in connection order; the result, mapped into the control's range, is
    set on the module without notification (the interface follows through the timer).

    Threads: the edit side (cables, under the matrix's edit lock) publishes an immutable
    snapshot of plain cable pointers through an atomic pointer; updateValue, which any
    thread may run (audio through sendValue, script and message threads after edits and
    control changes), walks the snapshot inside a read section. A writer publishes a new
    snapshot, waits for the readers of the old one (ReadSectionTracker) and only then
    frees it and releases the removed cables, which it first took out of their source
    cables (so no send reaches them). updateValue itself neither locks nor allocates. */
class ScriptModulationMatrix::ParameterTargetData : public TargetDataBase
{
public:
    explicit ParameterTargetData (ScriptModulationMatrix& m);
    ~ParameterTargetData() override;

    float getModValue() const override;
    void init (const juce::var& description) override;
    ModulationPopupData::Ptr createPopupData() override;
    bool canConnect (const juce::String& sourceId) const override;
    bool connect (const juce::String& sourceId, bool add) override;
    bool setIntensity (const juce::String& sourceId, float value) override;
    juce::var getIntensitySliderData (const juce::String& sourceId) const override;
    juce::var getValueModeData (const juce::String& sourceId) const override;
    bool setValueMode (const juce::String& sourceId, ValueMode mode) override;
    void clearConnections() override;
    bool isConnectedOrAvailable (int sourceIndex, bool connectedQuery) const override;
    bool isConnectedTo (const juce::String& sourceId) override;
    bool updateFromJSON (const juce::var& record) override;
    juce::var getConnectionData() const override;

    /** Recomputes and sets the attribute (see the class description for its threads). */
    void updateValue() noexcept;

    int getNumCables() const { return cables.size(); }

    std::atomic<int> defaultMode { (int) Scale };
    std::atomic<float> lastValue { 0.0f };

private:
    struct Snapshot
    {
        std::vector<ParameterTargetCable*> cables;
    };

    ParameterTargetCable* findCable (const juce::String& sourceId) const;
    int getEffectiveMode (const ParameterTargetCable& c) const noexcept;

    /** Publishes the current edit-side list and frees what no reader can hold any more. */
    void publish (ParameterTargetCable::Ptr removed = nullptr);
    void detach (ParameterTargetCable& c);

    juce::ReferenceCountedArray<ParameterTargetCable> cables;
    std::atomic<Snapshot*> snapshot { nullptr };
    ReadSectionTracker readers;
    std::vector<std::unique_ptr<Snapshot>> retiredSnapshots;
    juce::ReferenceCountedArray<ParameterTargetCable> retiredCables;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterTargetData)
};

/** A target that fills one modulation chain of a module with slot modulators (global
    modulators that mirror a source once connected): connecting a source takes a free slot
    of its kind; intensity and value mode become the slot's intensity and bipolar flag. A
    filter's frequency chain (chain 0 of a "PolyphonicFilter") has a second set of slots
    in its bipolar frequency chain (chain 2) for the additive modes.

    Threads: the edit lock of the matrix, like every target; the slots modulate in their
    chains on the audio thread and the target never touches audio data. */
class ScriptModulationMatrix::ModulatorTargetData : public TargetDataBase
{
public:
    enum ChainMode
    {
        GainChain = 0,
        PitchChain,
        PanChain,
        GlobalChain,
        FilterFrequencyChain,
        Uninitialised
    };

    explicit ModulatorTargetData (ScriptModulationMatrix& m);
    ~ModulatorTargetData() override { detachFromUpdater(); }

    float getModValue() const override;
    void init (const juce::var& description) override;
    ModulationPopupData::Ptr createPopupData() override;
    bool canConnect (const juce::String& sourceId) const override;
    bool connect (const juce::String& sourceId, bool add) override;
    bool setIntensity (const juce::String& sourceId, float value) override;
    juce::var getIntensitySliderData (const juce::String& sourceId) const override;
    juce::var getValueModeData (const juce::String& sourceId) const override;
    bool setValueMode (const juce::String& sourceId, ValueMode mode) override;
    void clearConnections() override;
    bool isConnectedOrAvailable (int sourceIndex, bool connectedQuery) const override;
    bool isConnectedTo (const juce::String& sourceId) override;
    bool updateFromJSON (const juce::var& record) override;
    juce::var getConnectionData() const override;

    /** Calls f (slot modulator, is additive) for the slots of the source's kind (all kinds
        for null) in kind and slot order; stops at and returns true on the first true. */
    bool forEachSlot (const Modulator* source, const std::function<bool (Modulator&, bool additive)>& f) const;

    juce::WeakReference<Processor> uiModulator;
    int chainMode = Uninitialised;
    std::array<juce::Array<juce::WeakReference<Processor>>, 3> slots, addSlots;
    std::array<juce::Array<int>, 3> slotModes;

private:
    Processor* getChain() const;
    Modulator* findSlotConnectedTo (const Modulator* source, bool* additive = nullptr) const;
    float getInterfaceIntensity (Modulator& slot, bool additive) const;
    void setInterfaceIntensity (Modulator& slot, bool additive, float u) const;
    juce::String getSlotModeName (Modulator& slot) const;
    juce::String getConnectionText (const juce::String& sourceId) const;
    bool isProtectedSlot (int kind, int position) const;
    void readSlotCounts (const juce::var& description, std::array<int, 3>& counts) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorTargetData)
};

/** One undoable matrix call (see the matrix's script methods): a weak reference to the
    matrix, the type and the old and new values. Does nothing (and fails) once the matrix
    is gone. */
class ScriptModulationMatrix::MatrixUndoAction : public juce::UndoableAction
{
public:
    enum Type
    {
        ClearAll = 0,
        AddConnection,
        RemoveConnection,
        SetIntensity,
        SetValueMode,
        ApplyRecords
    };

    MatrixUndoAction (ScriptModulationMatrix& m, int actionType, const juce::var& oldValue, const juce::var& newValue,
                      const juce::String& source, const juce::String& target);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }

private:
    juce::WeakReference<ScriptModulationMatrix> matrix;
    const int type;
    const juce::var oldValue, newValue;
    const juce::String sourceId, targetId;
};

/** The Engine's factory: a new matrix over the container for the calling processor. */
juce::var createModulationMatrix (ProcessorWithScriptingContent* owner, const juce::String& containerId);

} // namespace quor::ScriptingObjects
