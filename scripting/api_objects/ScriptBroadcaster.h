#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/api/WeakCallbackHolder.h"
#include "scripting/display/MouseListenerRegistration.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <atomic>
#include <memory>

namespace quor
{
class ScriptComponent;
}

namespace quor::ScriptingObjects
{

/** "Broadcaster": a script object that ties events together. It owns a fixed list of named
    arguments with their current values; sources (mouse events of components, ...) and the
    send methods deliver new values, and the broadcaster calls its targets (script functions,
    ...) with the whole list, at once on the calling thread or later as one job of the
    script thread pool.

    Built here: the core (metadata, the four ways of construction, the send pipeline with its
    change check, bypass, queue, realtime and forced-synchronous modes, delayed messages and
    delayed calls, dot access to the arguments), the script-function target (addListener)
    and the mouse-event source (attachToComponentMouseEvents). The other sources and targets
    raise the shared "not available in this build" error.

    Deliberate deviations from the older behaviour:
    - A send with fewer values than arguments is reported and the missing values are
      undefined (so no target is called); it never reads past the given array.
    - The realtime path writes the values under the write side of the values lock too.
    - Every mouse event is delivered with its own values: a press and a release that both
      arrive before the script thread runs reach the targets as two calls, in order.

    Threads:
    - script methods: the thread that runs the script (under the script lock);
    - the mouse source calls in on the message thread (under the script lock); the
      message then runs as a job of the script thread pool;
    - lastValues is guarded by lastValuesLock (writers take the write side, readers the
      read side); asyncPending is atomic; delayedCall is replaced under delayLock;
    - the delay timers fire on the message thread; jobs and delayed calls hold the
      broadcaster weakly and do nothing once it is gone.
*/
class ScriptBroadcaster : public ConstScriptingObject,
                          public WeakCallbackHolder::CallableObject,
                          public AssignableDotObject,
                          public MouseListenerRegistration::Listener,
                          private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptBroadcaster>;

    /** The description of a broadcaster or of one of its items. Two metadata are equal when
        the hashes of their ids are. */
    struct Metadata
    {
        Metadata();

        /** Strict parsing (targets, removal, the broadcaster) reports a missing or empty id
            in `r`; lenient parsing (sources) does not. */
        Metadata (const juce::var& description, bool strict);

        bool operator== (const Metadata& other) const noexcept { return hash == other.hash; }

        juce::var toJSON() const;

        juce::Result r = juce::Result::ok();
        juce::String comment;
        juce::Identifier id;
        juce::int64 hash = 0;
        juce::uint32 colour = 0;
        int priority = 0;
        juce::Array<juce::Identifier> tags;
        bool visible = true;
    };

    /** The base of every source and target: its metadata. */
    struct ItemBase
    {
        explicit ItemBase (const Metadata& m) : metadata (m) {}
        virtual ~ItemBase() = default;

        virtual juce::Identifier getItemId() const = 0;

        Metadata metadata;
    };

    /** Something the broadcaster calls with its values. */
    struct TargetBase : public ItemBase
    {
        TargetBase (const juce::var& object, const Metadata& m) : ItemBase (m), targetObject (object) {}

        /** Calls the target with the values; the first failing target stops a send. */
        virtual juce::Result callSync (const juce::Array<juce::var>& args) = 0;

        juce::var targetObject;
        bool enabled = true;

        JUCE_DECLARE_WEAK_REFERENCEABLE (TargetBase)
    };

    /** Something that calls the broadcaster. */
    struct ListenerBase : public ItemBase
    {
        using ItemBase::ItemBase;

        virtual int getNumInitialCalls() const { return 0; }
        virtual juce::Array<juce::var> getInitialArgs (int /*callIndex*/) const { return {}; }

        /** Replays the source's current state into a target added later. */
        virtual juce::Result callItem (TargetBase* target) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ListenerBase)
    };

    /** addListener: a script function called with the values, `this` = the target object. */
    struct ScriptTarget : public TargetBase
    {
        ScriptTarget (ScriptBroadcaster& owner, const juce::var& object, const Metadata& m, const juce::var& function);

        juce::Identifier getItemId() const override { return "Script Callback"; }
        juce::Result callSync (const juce::Array<juce::var>& args) override;

        WeakCallbackHolder scriptFunction;
    };

    /** attachToComponentMouseEvents: registers the broadcaster as a mouse listener of each
        found component; the component's widget calls it with (component, event object). */
    struct MouseEventListener : public ListenerBase
    {
        MouseEventListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& components, int level, const Metadata& m);

        juce::Identifier getItemId() const override { return "MouseEvents"; }
        juce::Result callItem (TargetBase*) override { return juce::Result::ok(); }

        juce::Array<juce::WeakReference<ScriptComponent>> components;
    };

    /** One pending delayed call of a script function (callWithDelay). Message thread. */
    struct DelayedFunction : public juce::Timer
    {
        DelayedFunction (ScriptBroadcaster& owner, const juce::var& function, const juce::Array<juce::var>& args,
                         int delayMs, const juce::var& thisObject);
        ~DelayedFunction() override;

        void timerCallback() override;

        juce::Array<juce::var> args;
        WeakCallbackHolder function;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        std::atomic<bool> isBeingDestroyed { false };
    };

    /** The argument of Engine.createBroadcaster: {"id", "args"}, an object of defaults, an
        array of names or one default value. */
    ScriptBroadcaster (ProcessorWithScriptingContent* owner, const juce::var& definition);
    ~ScriptBroadcaster() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Broadcaster"); return id; }
    juce::String getDebugName() const override { return "Broadcaster"; }
    bool isRealtimeSafeTarget() const override { return realtimeMode; }

    // Script interface ===========================================================

    bool addListener (juce::var object, juce::var metadata, juce::var function);
    bool addDelayedListener (int delayMs, juce::var object, juce::var metadata, juce::var function);
    bool removeListener (juce::var metadata);
    bool removeSource (juce::var metadata);
    void removeAllListeners();
    void removeAllSources();
    void reset();
    void sendMessage (juce::var args, bool isSync);
    void sendMessageWithDelay (juce::var args, int delayMs);
    void sendAsyncMessage (juce::var args);
    void sendSyncMessage (juce::var args);
    void attachToComponentMouseEvents (juce::var components, juce::var callbackLevel, juce::var metadata);
    void callWithDelay (int delayMs, juce::var argArray, juce::var function);
    void setReplaceThisReference (bool shouldReplace) { replaceThisReference = shouldReplace; }
    void setEnableQueue (bool shouldUseQueue) { enableQueue = shouldUseQueue; }
    void setRealtimeMode (bool shouldUseRealtimeMode) { realtimeMode = shouldUseRealtimeMode; }
    void resendLastMessage (juce::var notification);
    void setBypassed (bool shouldBeBypassed, bool sendIfEnabled, juce::var notification);
    bool isBypassed() const { return bypassed; }
    void refreshContextMenuState() {}
    void setSendMessageForUndefinedArgs (bool shouldSend) { sendMessageForUndefinedArgs = shouldSend; }
    void setForceSynchronousExecution (bool shouldForce) { forceSynchronousExecution = shouldForce; }

    // The send pipeline ==========================================================

    /** Stores the values (one per argument) and delivers them: synchronously on this thread
        or as a job of the script thread pool. keepOwnCopy delivers this message with its own
        values even outside queue mode (mouse events). */
    void sendMessageInternal (const juce::var& args, bool isSync, bool keepOwnCopy = false);

    /** Calls every target in order with the values; stops at the first failure. */
    juce::Result sendToTargets (const juce::Array<juce::var>& args);

    int getNumArguments() const noexcept { return defaultValues.size(); }
    juce::Array<juce::var> getLastValues() const;
    const Metadata& getMetadata() const noexcept { return metadata; }
    int getNumTargets() const noexcept { return targets.size(); }
    int getNumSources() const noexcept { return sources.size(); }
    juce::Result getLastResult() const { return lastResult; }

    /** Error texts per item, delivered asynchronously (message thread) to its listeners. */
    LambdaBroadcaster<ItemBase*, juce::String> errorBroadcaster;

    /** The callback levels of the mouse source, by their texts ("No Callbacks" ... "All
        Callbacks"); -1 for an unknown text. */
    static int getMouseCallbackLevel (const juce::String& levelName);

    // CallableObject =============================================================

    juce::Result call (ScriptFunctionCaller* engine, const juce::var::NativeFunctionArgs& args, juce::var* result) override;
    bool isRealtimeSafe() const override { return realtimeMode; }
    bool allowRefCount() const override { return false; }
    juce::Identifier getCallId() const override;

    // AssignableDotObject ========================================================

    juce::var getDotProperty (const juce::Identifier& id) const override;
    bool assignToDotProperty (const juce::Identifier& id, const juce::var& newValue) override;

    // MouseListenerRegistration::Listener ========================================

    void mouseCallbackReceived (const juce::var& component, const juce::var& eventOrItemIndex) override;

private:
    void timerCallback() override;

    void initialiseItem (ItemBase* item);
    void initialiseTarget (TargetBase* target);
    void addTarget (TargetBase* target);
    void reportItemError (ItemBase* item, const juce::String& text);
    bool allValuesDefined (const juce::Array<juce::var>& args, bool emptyCountsAsDefined) const;
    juce::Array<ScriptComponent*> findComponents (const juce::var& componentIds) const;
    WeakCallbackHolder::CallableObjectManager* getCallableManager() const;

    bool forceSynchronousExecution = false;
    bool sendMessageForUndefinedArgs = false;
    Metadata metadata;
    bool bypassed = false;
    bool realtimeMode = false;
    bool enableQueue = false;
    bool forceSend = false;
    bool replaceThisReference = true;

    juce::CriticalSection delayLock;
    std::unique_ptr<DelayedFunction> delayedCall;
    std::atomic<bool> asyncPending { false };
    juce::var pendingDelayedMessage;

    juce::Array<juce::Identifier> argumentIds;
    mutable ReadWriteSpinLock lastValuesLock;
    juce::Array<juce::var> defaultValues;
    juce::Array<juce::var> lastValues;

    juce::OwnedArray<ListenerBase> sources;
    juce::OwnedArray<TargetBase> targets;
    juce::Result lastResult = juce::Result::ok();

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptBroadcaster)
};

} // namespace quor::ScriptingObjects
