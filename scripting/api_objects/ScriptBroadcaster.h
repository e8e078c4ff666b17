#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting_base/debug/ComponentWithPreferredSize.h"
#include "scripting/display/MouseListenerRegistration.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quor
{
class MainController;
class Processor;
class ScriptComponent;
}

namespace quor::ScriptingObjects
{

/** "Broadcaster": a script object that ties events together. It owns a fixed list of named
    arguments with their current values; sources and the send methods deliver new values, and
    the broadcaster calls its targets with the whole list, at once on the calling thread or
    later as one job of the script thread pool.

    This header holds the core (metadata, the four ways of construction, the send pipeline
    with its change check, bypass, queue, realtime and forced-synchronous modes, delayed
    messages and calls, dot access to the arguments) and the item bases. The concrete targets
    and sources (BroadcasterItems.h) are:
    - targets: script functions (addListener), delayed script functions, component values,
      refreshes and properties, module attributes, other broadcasters;
    - sources: component values, radio groups, visibility, properties and the interface size,
      mouse events and context menus, module attributes and bypass states, processing specs,
      the non-realtime state, complex data, routing matrices, script call sites, objects that
      use the broadcaster as their callback, other broadcasters. Sample maps and EQ events
      have their parsers but no module to listen to in this build.

    Deliberate deviations from the older behaviour:
    - A send with fewer values than arguments is reported and the missing values are
      undefined (so no target is called); it never reads past the given array.
    - The realtime path writes the values under the write side of the values lock too.
    - Every mouse event is delivered with its own values: a press and a release that both
      arrive before the script thread runs reach the targets as two calls, in order.
    - Sources that notify from engine threads build a new message per notification instead
      of writing into one shared array while the broadcaster copies it.
    - In realtime mode only inline functions run on the notifying thread; an ordinary script
      target is posted to the script thread pool instead (reported once).
    - Broadcasters that forward to each other in a cycle are cut after maxForwardDepth
      steps, synchronously and through the queue alike (one error per broadcaster).
    - Every script-error report is located and reaches the console, and so do item errors.

    Threads:
    - script methods: the thread that runs the script (under the script lock);
    - component and mouse sources call in on the message thread; module, data and engine
      sources on the thread that notifies (message thread for asynchronous dispatch);
    - lastValues is guarded by lastValuesLock (writers take the write side, readers the
      read side); asyncPending is atomic; delayedCall is replaced under delayLock;
    - the lists of targets and sources change on the script thread under itemLock; a reader
      on another thread (the debugger's display) takes it too and keeps copies (copyItems)
      or weak references, never an item. The items are shared: a removed item leaves its
      list, is marked removed and loses its weak references under the lock, and dies once
      the lock is released and no send holds it (an item may own the last reference to an
      object whose destructor waits for something that a holder of itemLock waits for: a
      pooled timer waits for the updater's tick, in which the display reads the targets);
    - a send copies the list of targets (and the sources it refreshes) under itemLock and
      calls them without it (a target runs script code, which may add and remove items),
      skipping those removed meanwhile; the realtime path, which never locks nor allocates,
      walks the list itself;
    - `enabled` of a target is atomic: the display switches it, sends on any thread read it;
    - each send and call returns the result of its own delivery; the last one, kept for
      diagnostics, is written under resultLock (tried only on the audio thread) into a
      buffer of fixed size, so that keeping it neither allocates nor frees;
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

        /** Adds the makers of the debug map's boxes for the item's children to the factory;
            nothing by default. */
        virtual void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory&) {}

        /** What the item is connected to, as the debug view lists it. */
        virtual juce::Array<juce::var> createChildArray() const = 0;

        Metadata metadata;

        /** Set under the items' lock when the item leaves its list: a send that copied the
            list before skips it from then on. */
        std::atomic<bool> removed { false };
    };

    /** Something the broadcaster calls with its values. */
    struct TargetBase : public ItemBase
    {
        TargetBase (const juce::var& object, const Metadata& m) : ItemBase (m), targetObject (object) {}

        /** Calls the target with the values; the first failing target stops a send. */
        virtual juce::Result callSync (const juce::Array<juce::var>& args) = 0;

        /** The elements of the target object when it is an array, else the object alone. */
        juce::Array<juce::var> createChildArray() const override;

        juce::var targetObject;
        std::atomic<bool> enabled { true }; // switched in the debugger display; a send skips a target that is off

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

        juce::Array<juce::var> createChildArray() const override { return {}; }

        JUCE_DECLARE_WEAK_REFERENCEABLE (ListenerBase)
    };

    // The targets and sources (BroadcasterItems.h) ==================================

    struct ScriptTarget;
    struct DelayedItem;
    struct ComponentValueItem;
    struct ComponentRefreshItem;
    struct ComponentPropertyItem;
    struct OtherBroadcasterTarget;
    struct ModuleParameterSyncer;

    struct ComponentValueListener;
    struct RadioGroupListener;
    struct ComponentVisibilityListener;
    struct ComponentPropertyListener;
    struct InterfaceSizeListener;
    struct MouseEventListener;
    struct ContextMenuListener;
    struct ModuleParameterListener;
    struct ProcessingSpecSource;
    struct NonRealtimeSource;
    struct ComplexDataListener;
    struct SamplemapListener;
    struct RoutingMatrixListener;
    struct EqListener;
    struct ScriptCallListener;
    struct DebugableObjectListener;
    struct OtherBroadcasterListener;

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

    /** The debugger's popup of a broadcaster (its targets, values and switches); the
        interface components define it and set the factory at start-up. */
    class Display;
    using DisplayFactory = juce::Component* (*) (ScriptBroadcaster& broadcaster, juce::Component* parent);
    static void setDisplayFactory (DisplayFactory f) noexcept;
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* parent) override;

    /** The kinds of boxes the display's map shows for the children of items. The boxes are
        interface components, above the script engine: they install one maker per kind at
        start-up (setMapItemCreator); the items only name the kind they want. The table is
        read and written through atomics, so any thread may install or read it. */
    enum class MapItemKind
    {
        componentValue,     // a script component: its text, type and value
        componentProperty,  // {"component", "properties"}: one live row per property
        componentVisibility,// a script component: its "visible" property
        primitiveArray,     // an array of plain values: one line per element
        refreshBlink,       // [component, refresh time, refresh type]: a light per refresh
        radioButton,        // a button of a radio group: its text and on state
        numKinds
    };

    /** Makes the box of one child (owned by the caller) or returns null when it does not
        handle the child; the updater is the one the display ticks on (may be null). */
    using MapItemCreator = ComponentWithPreferredSize* (*) (juce::Component* parent, const juce::var& child, PooledUIUpdater* updater);
    static void setMapItemCreator (MapItemKind kind, MapItemCreator f) noexcept;
    static MapItemCreator getMapItemCreator (MapItemKind kind) noexcept;

    /** Adds a creator to the factory that makes the kind's box with the factory's updater,
        through the maker installed when the box is made (nothing while none is). */
    static void registerMapItem (ComponentWithPreferredSize::BodyFactory& factory, MapItemKind kind);

    /** The debugger's breakpoint switch of this broadcaster; sending ignores it. Any thread. */
    std::atomic<bool> breakpointEnabled { false };

    // Script interface ===========================================================

    bool addListener (juce::var object, juce::var metadata, juce::var function);
    bool addDelayedListener (juce::var delayMs, juce::var object, juce::var metadata, juce::var function);
    bool addComponentPropertyListener (juce::var components, juce::var propertyIds, juce::var metadata, juce::var transform);
    bool addComponentValueListener (juce::var components, juce::var metadata, juce::var transform);
    bool addComponentRefreshListener (juce::var components, juce::var refreshType, juce::var metadata);
    bool addModuleParameterSyncer (juce::var moduleId, juce::var parameter, juce::var metadata);
    bool removeListener (juce::var metadata);
    bool removeSource (juce::var metadata);
    void removeAllListeners();
    void removeAllSources();
    void reset();
    void sendMessage (juce::var args, bool isSync);
    void sendMessageWithDelay (juce::var args, int delayMs);
    void sendAsyncMessage (juce::var args);
    void sendSyncMessage (juce::var args);
    void attachToComponentProperties (juce::var components, juce::var propertyIds, juce::var metadata);
    void attachToComponentMouseEvents (juce::var components, juce::var callbackLevel, juce::var metadata);
    void attachToComponentValue (juce::var components, juce::var metadata);
    void attachToComponentVisibility (juce::var components, juce::var metadata);
    void attachToRoutingMatrix (juce::var moduleIds, juce::var metadata);
    void attachToInterfaceSize (juce::var metadata);
    void attachToModuleParameter (juce::var moduleIds, juce::var parameterIds, juce::var metadata);
    void attachToNonRealtimeChange (juce::var metadata);
    void attachToRadioGroup (juce::var radioGroupIndex, juce::var metadata);
    void attachToComplexData (juce::var dataTypeAndEvent, juce::var moduleIds, juce::var dataIndexes, juce::var metadata);
    void attachToEqEvents (juce::var eqIds, juce::var eventTypes, juce::var metadata);
    void attachToContextMenu (juce::var components, juce::var stateFunction, juce::var items, juce::var metadata, juce::var useLeftClick);
    void attachToOtherBroadcaster (juce::var otherBroadcasters, juce::var transformFunction, juce::var forwardSynchronously, juce::var metadata);
    void attachToProcessingSpecs (juce::var metadata);
    void attachToSampleMap (juce::var samplerIds, juce::var eventTypes, juce::var metadata);
    void callWithDelay (int delayMs, juce::var argArray, juce::var function);
    void setReplaceThisReference (bool shouldReplace) { replaceThisReference = shouldReplace; }
    void setEnableQueue (bool shouldUseQueue) { enableQueue = shouldUseQueue; }
    void setRealtimeMode (bool shouldUseRealtimeMode) { realtimeMode = shouldUseRealtimeMode; }
    void resendLastMessage (juce::var notification);
    void setBypassed (bool shouldBeBypassed, bool sendIfEnabled, juce::var notification);
    bool isBypassed() const { return bypassed; }
    void refreshContextMenuState();
    void setSendMessageForUndefinedArgs (bool shouldSend) { sendMessageForUndefinedArgs = shouldSend; }
    void setForceSynchronousExecution (bool shouldForce) { forceSynchronousExecution = shouldForce; }

    /** The longest list of ids, indexes or items an attach or add method takes; longer lists
        are reported and cut. */
    static constexpr int maxListSize = 1024;

    /** How many broadcasters one message may pass through, one forwarding step each,
        before the chain is cut (a cycle of forwarding broadcasters). */
    static constexpr int maxForwardDepth = 32;

    /** The call-location record of the script engine: "sendMessage" and the argument ids
        are accepted; a location already recorded is refused. See ScriptCallListener. */
    bool addLocationForFunctionCall (const juce::Identifier& functionId, const juce::String& fileName, int charPosition);

    // The send pipeline ==========================================================

    /** Stores the values (one per argument) and delivers them: synchronously on this thread
        or as a job of the script thread pool. keepOwnCopy delivers this message with its own
        values even outside queue mode (mouse events). */
    juce::Result sendMessageInternal (const juce::var& args, bool isSync, bool keepOwnCopy = false);

    /** Calls every target in order with the values; stops at the first failure. */
    juce::Result sendToTargets (const juce::Array<juce::var>& args);

    int getNumArguments() const noexcept { return defaultValues.size(); }
    juce::Array<juce::var> getLastValues() const;
    const juce::Array<juce::var>& getDefaultValues() const noexcept { return defaultValues; }
    const juce::Array<juce::Identifier>& getArgumentIds() const noexcept { return argumentIds; }
    const Metadata& getMetadata() const noexcept { return metadata; }
    int getNumTargets() const;
    int getNumSources() const;
    /** The item at the index, or null (for tests and diagnostics on the script thread: the
        item dies when the script thread removes it). */
    TargetBase* getTarget (int index) const;
    ListenerBase* getSource (int index) const;
    /** The result of the last delivery on any thread (for diagnostics: a caller uses the
        result its own send or call returns). */
    juce::Result getLastResult() const;

    /** What a reader on another thread than the script thread (the debugger's display) may
        keep of one item: copied under the items' lock, it stays valid however the script
        thread changes the lists meanwhile. */
    struct ItemCopy
    {
        juce::WeakReference<TargetBase> target; // null for a source
        juce::var targetObject;
        bool enabled = true;
        juce::Identifier itemId;
        ComponentWithPreferredSize::BodyFactory boxes; // the makers of its map boxes
        juce::Array<juce::var> children;
    };

    /** Copies the sources and the targets in order; their boxes tick on `updater`. */
    void copyItems (std::vector<ItemCopy>& sourceCopies, std::vector<ItemCopy>& targetCopies, PooledUIUpdater* updater) const;

    /** Held by the script thread while it changes the lists (an item it removes dies after
        it is released), by a send while it copies the list, and by a reader on another thread
        while it reads an item it holds weakly (a removed item's weak references are cleared
        under it). */
    const juce::CriticalSection& getItemLock() const noexcept { return itemLock; }
    bool isRealtimeModeOn() const noexcept { return realtimeMode; }
    bool isQueueEnabled() const noexcept { return enableQueue; }
    bool isForcingSynchronousExecution() const noexcept { return forceSynchronousExecution; }

    /** The located script-error report of the broadcaster: the console gets the text with
        the running script's location; the operation goes on. */
    void reportScriptError (const juce::String& text) const;

    /** Posts a text to errorBroadcaster for the item (none for a null item) and writes it
        to the console. */
    void reportItemError (ItemBase* item, const juce::String& text);

    /** The first source of that kind, or null. Shared: the caller uses it after the lock is
        released, and script code it runs meanwhile may remove the source from the list. */
    template <class SourceType>
    std::shared_ptr<SourceType> getFirstSourceOfType() const
    {
        const juce::ScopedLock sl (itemLock);

        for (auto& s : sources)
            if (auto typed = std::dynamic_pointer_cast<SourceType> (s))
                return typed;

        return nullptr;
    }

    /** Appends a target without priority order and without an initial call (the forwarding
        target that attachToOtherBroadcaster puts on another broadcaster). */
    void appendTargetUnsorted (TargetBase* target);

    /** The script components a value names (ids, components or arrays of them; misses are
        dropped, at most maxListSize, the order kept). */
    juce::Array<ScriptComponent*> findComponents (const juce::var& componentIds) const;

    /** The processor with that id in this broadcaster's module tree, or null. */
    Processor* findModule (const juce::String& id) const;

    /** The main controller of the broadcaster's script processor, or null. */
    MainController* getMainController() const;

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

    /** An object took the broadcaster as its callback: a debug-object source is attached. */
    void registerCaller (DebugableObjectBase* caller, const juce::Identifier& callbackId) override;

    // AssignableDotObject ========================================================

    juce::var getDotProperty (const juce::Identifier& id) const override;
    bool assignToDotProperty (const juce::Identifier& id, const juce::var& newValue) override;

    // MouseListenerRegistration::Listener ========================================

    void mouseCallbackReceived (const juce::var& component, const juce::var& eventOrItemIndex) override;

private:
    void timerCallback() override;

    /** The forwarding steps behind the message delivered on this thread (0 for a message
        that was not forwarded); a scope raises it while a forwarded message is delivered. */
    struct ScopedForwardDepth
    {
        explicit ScopedForwardDepth (int depth) noexcept;
        ~ScopedForwardDepth();

        const int previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedForwardDepth)
    };

    static int getCurrentForwardDepth() noexcept;

    /** Reports once that a forwarding cycle was cut at this broadcaster. */
    void reportForwardCycle();

    using TargetList = std::vector<std::shared_ptr<TargetBase>>;
    using SourceList = std::vector<std::shared_ptr<ListenerBase>>;

    /** The lists as they are now, copied under the items' lock: the copies keep the items
        alive while the caller calls them without the lock. */
    TargetList copyTargetList() const;
    SourceList copySourceList() const;

    /** Under the items' lock, for an item that has just left its list: marks it removed and
        clears its weak references (a reader that holds one reads it under the lock). */
    static void retire (ItemBase& item);

    void initialiseItem (ItemBase* item);
    void initialiseTarget (TargetBase* target);
    void addTarget (TargetBase* target);
    void addSource (ListenerBase* source);
    void refreshSourcesAfterSend();
    bool allValuesDefined (const juce::Array<juce::var>& args, bool emptyCountsAsDefined) const;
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
    std::atomic<int> pendingForwardDepth { 0 };
    bool forwardCycleReported = false;
    juce::var pendingDelayedMessage;

    juce::Array<juce::Identifier> argumentIds;
    mutable ReadWriteSpinLock lastValuesLock;
    juce::Array<juce::var> defaultValues;
    juce::Array<juce::var> lastValues;

    juce::CriticalSection itemLock;
    SourceList sources;
    TargetList targets;

    /** The last delivery's result: failed or not, and the failure's text as UTF-8, cut to the
        buffer at a character's end. Written by copying bytes, so the audio thread keeps a
        result without allocating or freeing (a juce::Result replaced there would free the
        previous text). */
    static constexpr size_t maxKeptResultBytes = 512;
    juce::SpinLock resultLock;
    bool lastResultFailed = false;
    std::array<char, maxKeptResultBytes> lastResultText {};
    void keepResult (const juce::Result& r, bool mayWait);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptBroadcaster)
};

} // namespace quor::ScriptingObjects
