#pragma once

#include "scripting/content/ChildIdIndex.h"
#include "scripting_base/api/ScriptObjectOwner.h"
#include "scripting_base/api/ScriptSoftError.h"
#include "tools/events/LockfreeAsyncUpdater.h"
#include "tools/events/LockfreeQueue.h"
#include "tools/events/SuspendableTimer.h"
#include "tools/threading/ThreadScopedFlag.h"

#include <juce_data_structures/juce_data_structures.h>
#include <atomic>
#include <functional>

namespace juce { class AudioProcessor; }

namespace quor
{

class ScriptFunctionCaller;
class JavascriptProcessor;
class ScriptComponent;
class UserPresetHandler;
namespace ScriptingApi { class Content; }

/** The part of a script-driven processor that owns its script interface.

    It owns the `ScriptingApi::Content` (createContent), exposes its controls as indexed
    values (the processor's attributes and host parameters), decides what a control change
    does (dispatchControlChange: host parameter, macro, the control's own callback or the
    processor's onControl callback), keeps radio groups exclusive and saves and restores
    the control values with the processor's tree.

    Where script callbacks run (the rule every path keeps):
    - on the scripting thread: at once, under the script lock;
    - on the message thread: as a high-priority task of the script thread pool
      (addScriptJob); only without a pool at once under the script lock;
    - on every other thread (host automation, the audio thread, loaders): the value is set
      at once, and the callback goes into a preallocated lock-free queue; a lock-free
      trigger moves it to the pool from the message thread. Nothing on these threads ever
      waits for the script lock or allocates. A full queue drops the call and counts it
      (getNumDroppedControlCallbacks; the next delivery reports the count);
    - within a ScopedQueuedCallbacks, on every thread but the scripting thread, the message
      thread included: into that queue, behind what other threads queued before, so that
      nothing waits for the script lock and the order holds.

    What the real script processor provides (virtuals with defaults; tests derive too):
    the engine (getCurrentScriptEngine), the pool (addScriptJob), the thread kind
    (getCallingThread), the script lock (getScriptLock), the onControl callback slot,
    callback error reporting, macros and the preset tree.

    Threads: createContent, save and restore on the message or loading thread while no
    script runs; setComponentValue/getComponentValue from any thread; the echo flags and
    the drop counter are atomics.
*/
class ProcessorWithScriptingContent : public ScriptObjectOwner,
                                      public SuspendableTimer::Manager
{
public:
    /** The engine suspends or resumes its interface timers (no editor open): the script's
        suspend-timer callback hears it (Content.setSuspendTimerCallback). Message thread. */
    void onSuspendStateChange (bool shouldBeSuspended) override;

    /** How the processor classifies the calling thread (the kill-state handler's kinds). */
    enum class CallingThread
    {
        Message,
        Loading,
        Audio,
        Scripting,
        Other
    };

    /** Two flags that keep host parameters and script controls from echoing each other.
        Each holds per call: it is set on the calling thread for the length of a scope, so
        calls on other threads (a host's automation thread, the message thread, the script
        thread) never see it or undo it. */
    struct HostParameterFlags
    {
        /** Set while a host value is applied or sent to the host: the change is not sent back. */
        ThreadScopedFlag applyingHostValue;

        /** Set while a script's changed() runs: host updates go out later, on the message thread. */
        ThreadScopedFlag insideChanged;

        bool shouldNotifyHost() const noexcept { return ! applyingHostValue.isSetOnThisThread(); }
        bool shouldDeferHostUpdates() const noexcept { return insideChanged.isSetOnThisThread(); }
    };

    static constexpr int controlQueueCapacity = 1024;

    ProcessorWithScriptingContent();
    virtual ~ProcessorWithScriptingContent();

    // Services the script processor provides =====================================

    // getCurrentScriptEngine and addScriptJob: see ScriptObjectOwner.

    /** The default knows only the message thread; processors map the kill-state handler.
        Called on every thread, the audio thread included: must not lock or allocate. */
    virtual CallingThread getCallingThread() const;

    /** The main controller's script lock; the default is a lock of this holder. */
    virtual juce::CriticalSection& getScriptLock() const { return ownScriptLock; }

    /** The engine callback index of onControl; -1 when the processor has none. */
    virtual int getControlCallbackSlot() const { return -1; }

    /** Whether the onControl snippet has code. Called on every thread: lock- and allocation-free. */
    virtual bool isControlCallbackActive() const { return getControlCallbackSlot() >= 0; }

    /** Where errors of control callbacks go; the default keeps the last one. */
    virtual void reportCallbackResult (const juce::Result& r);

    /** A script object's soft error: from the audio thread its record waits in a lock-free
        queue that the message thread drains into writeSoftError; from any other thread it
        is written at once. */
    bool reportSoftError (const ScriptSoftError& error) override;

    /** Where soft errors are written (never on the audio thread); the default is the debug log. */
    virtual void writeSoftError (const juce::String& text);

    /** The queue of the audio thread's soft errors (tests drain it directly). */
    ScriptSoftErrorQueue& getSoftErrorQueue() noexcept { return softErrors; }

    /** Sets a macro slot to a value 0..127; false when there is no such macro. Called on the
        thread of the control change (the audio thread included). */
    virtual bool setMacroValue (int /*macroIndex*/, float /*value*/) { return false; }

    /** The processor id written into preset entries ("Processor"). */
    virtual juce::String getIdForPresets() const { return "Interface"; }

    /** The controller's tree of stored presets (children with "FileName"); none by default. */
    virtual juce::ValueTree getPresetTree() const { return {}; }

    /** The folder preset files with relative names are written to. */
    virtual juce::File getPresetFolder() const { return {}; }

    /** Set by makeFrontInterface, on the script thread during a compile; read on any thread
        (the interface panel looks for the front interface on the message thread). */
    virtual void setIsFrontInterface (bool shouldBe) { frontInterface.store (shouldBe); }
    bool isFrontInterface() const noexcept { return frontInterface.load(); }

    // The content and its controls as indexed values ============================

    /** Makes a new content for this holder (releasing the old one); derived constructors
        call it after their own members. */
    void createContent();
    ScriptingApi::Content* getScriptingContent() const noexcept { return content.get(); }

    /** The value of component i as float; 1.0 without content or component. Any thread. */
    float getComponentValue (int index) const;

    /** Sets component i (or its link target) and dispatches the change. Any thread. */
    void setComponentValue (int index, float newValue);

    int getComponentIndexForName (const juce::Identifier& name) const;

    /** The component's name, or before onInit the "id" stored at that position. */
    juce::Identifier getComponentNameForIndex (int index) const;

    /** Component entries of the property tree at every depth. */
    int countContentComponents() const;

    /** The non-empty "pluginParameterName" of component i, else empty. */
    juce::String getPluginParameterName (int index) const;

    /** The "value" restored for that control name; void when none. */
    juce::var getSavedComponentValue (const juce::Identifier& name) const;

    /** Appends the content's "Content" tree to the processor tree. */
    void saveControlValues (juce::ValueTree& processorTree) const;

    /** Takes the processor tree's "Content" child (checked) and restores the controls from
        it. A damaged child is refused with an error and the current values stay. With the
        script's own user-preset model (getCustomPresetModel): the model's "CustomJSON" state
        is restored from the processor tree when the model keeps a persistent object, and
        nothing is restored otherwise. */
    juce::Result restoreControlValues (const juce::ValueTree& processorTree);

    /** Before a recompile: the current control values become the values restored after it
        (only when the content has components). With the script's own user-preset model: the
        model's state is written into a fresh "Content" tree when it keeps a persistent
        object, and no values are kept otherwise. A control written through setComponentValue
        (on any thread) after this call keeps that write: the restore leaves it alone. */
    void keepControlValuesForRecompile();

    /** The user-preset handler whose custom data model (the script's own, instead of the
        control values) this holder's values follow: only the front interface of a controller
        that switched the model on; null otherwise. */
    virtual UserPresetHandler* getCustomPresetModel() const { return nullptr; }

    /** Replaces the values restored after the next compile (a processor tree's saved
        "Content"); controls written after this call keep their write, as after a keep. */
    void setValuesToRestore (const juce::ValueTree& values);

    /** After onInit: the restored values are delivered (controls set, callbacks run), except
        to controls written since they were kept. With the script's own user-preset model,
        its persistent object's state is read back instead. */
    juce::Result restoreControlValuesAfterCompile();

    /** "UIData" with the content's "ContentProperties" (device "Desktop"). */
    void saveContentProperties (juce::ValueTree& processorTree) const;

    /** Restores "UIData"'s "ContentProperties" (checked) and rebuilds the components. */
    juce::Result restoreContentProperties (const juce::ValueTree& processorTree);

    // Control changes ============================================================

    /** The control-change dispatch (see the class comment for the threads). */
    virtual void dispatchControlChange (ScriptComponent* component, const juce::var& value);

    /** The connection steps of a control change: the module parameter named by the control's
        "processorId" and "parameterId" (an attribute, "Intensity", "Bypass", "Enabled"), then
        the custom automation slot named by "automationID". True when the change went there
        (the script's callbacks do not hear it then). Any thread: the audio thread only sets
        the module's atomics. */
    bool sendToConnectedModule (ScriptComponent& component, const juce::var& value);
    bool sendToAutomationSlot (ScriptComponent& component, const juce::var& value);

    /** How many control callbacks have finished running (on whichever thread ran them). A
        caller that changed a control waits for this to grow instead of for a fixed time. */
    int getNumFinishedControlCallbacks() const noexcept { return numFinishedControlCallbacks.load(); }

    /** Whether a change of the component runs a control callback (its own, or onControl). */
    bool runsControlCallbackFor (const ScriptComponent& component) const;
    void controlCallback (ScriptComponent* component, const juce::var& value) { dispatchControlChange (component, value); }

    /** Run the component's own callback / the onControl callback at once, under the script
        lock. Only the scripting thread (and the message thread without a pool) calls these. */
    void runComponentCallback (ScriptComponent* component, const juce::var& value, juce::Result* result);
    void runOnControlCallback (ScriptComponent* component, const juce::var& value, juce::Result* result);

    bool isScriptExecutionActive() const noexcept { return scriptExecutionActive.load(); }

    /** Runs the queued control callbacks (the consumer of the queue; under the script lock). */
    void runQueuedControlCallbacks();

    /** Runs the queued control callbacks on the calling thread only when that is no audio
        thread and the script lock is free at once; true when it ran them. Otherwise they stay
        for the queue's own trigger (which every queued change set), which runs them on the
        script thread. For host calls that settle the queue and may come on any thread. */
    bool tryToRunQueuedControlCallbacks();

    int getNumDroppedControlCallbacks() const noexcept { return numDroppedCallbacks.load(); }
    juce::Result getLastCallbackResult() const;

    // Host parameters ============================================================

    HostParameterFlags& getHostParameterFlags() noexcept { return hostFlags; }

    /** True while a control callback asked for on any thread but the audio thread must run
        at once under the script lock instead of as a script-thread task (see the script
        processor: while its controller builds the module tree or restores a host state, so
        that both are in effect, in order, when they return). False by default. */
    virtual bool shouldRunCallbacksInPlace() const { return false; }

    /** While one exists, every control callback asked for on any thread but the scripting
        thread goes into the lock-free queue, the message thread's too, even where it would
        run in place (shouldRunCallbacksInPlace): a host state restored while another thread
        holds the script lock then waits for nothing, and its callbacks run after the changes
        queued before it, in order. Nests; any thread. */
    class ScopedQueuedCallbacks
    {
    public:
        explicit ScopedQueuedCallbacks (ProcessorWithScriptingContent& h) : holder (h) { holder.queuedCallbackScopes.fetch_add (1); }
        ~ScopedQueuedCallbacks() { holder.queuedCallbackScopes.fetch_sub (1); }

    private:
        ProcessorWithScriptingContent& holder;
        JUCE_DECLARE_NON_COPYABLE (ScopedQueuedCallbacks)
    };

    bool areCallbacksQueued() const noexcept { return queuedCallbackScopes.load() > 0; }

    /** The plug-in processor whose parameters mirror the controls (set when they are made). */
    void setHostProcessor (juce::AudioProcessor* p) noexcept { hostProcessor.store (p); }
    juce::AudioProcessor* getHostProcessor() const noexcept { return hostProcessor.load(); }

    /** The parameter handler view: attribute i is component i. */
    struct ContentParameterHandler
    {
        explicit ContentParameterHandler (ProcessorWithScriptingContent& h) : holder (h) {}
        juce::Identifier getParameterId (int index) const { return holder.getComponentNameForIndex (index); }
        int getParameterIndexForId (const juce::Identifier& id) const { return holder.getComponentIndexForName (id); }
        int getNumParameters() const { return holder.countContentComponents(); }
        void setParameter (int index, float v) { holder.setComponentValue (index, v); }
        float getParameter (int index) const { return holder.getComponentValue (index); }
        ProcessorWithScriptingContent& holder;
    };

    ContentParameterHandler& getParameterHandler() noexcept { return parameterHandler; }

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithScriptingContent)

private:
    struct QueuedControlChange
    {
        int componentIndex = -1;
        double value = 0.0;
        bool isNumber = true;      // false: the callback takes the component's value when it runs
        juce::uint32 listGeneration = 0;
    };

    struct QueueTrigger : public LockfreeAsyncUpdater
    {
        explicit QueueTrigger (ProcessorWithScriptingContent& h) : holder (h) {}
        void handleAsyncUpdate() override;
        ProcessorWithScriptingContent& holder;
    };

    void setComponentValueLocked (int index, float newValue);
    void sendToHost (ScriptComponent& component, const juce::var& value);
    void runScriptCallback (ScriptComponent* component, const juce::var& value);
    juce::Result runCallbackInPlace (ScriptComponent* component, const juce::var& value);
    void moveQueueToPool();

    juce::ReferenceCountedObjectPtr<ScriptingApi::Content> content;
    juce::ValueTree restoredValues { "Content" };
    mutable ChildIdIndex savedValuesById;   // of restoredValues, made on the first lookup
    std::atomic<bool> scriptExecutionActive { false };
    std::atomic<bool> frontInterface { false };

    HostParameterFlags hostFlags;
    std::atomic<juce::AudioProcessor*> hostProcessor { nullptr };

    LockfreeQueue<QueuedControlChange> controlQueue { (size_t) controlQueueCapacity };
    std::atomic<int> numDroppedCallbacks { 0 }, numReportedDrops { 0 };
    std::atomic<int> numFinishedControlCallbacks { 0 };
    std::atomic<int> queuedCallbackScopes { 0 };
    QueueTrigger queueTrigger { *this };

    ScriptSoftErrorQueue softErrors { [this] (const juce::String& text) { writeSoftError (text); } };

    mutable juce::CriticalSection ownScriptLock, resultLock;
    juce::Result lastCallbackResult = juce::Result::ok();
    ContentParameterHandler parameterHandler { *this };
};

} // namespace quor
