#pragma once

#include "scripting/api_objects/ScriptBroadcaster.h"

#include "core/processors/EqEventSource.h"
#include "core/processors/Processor.h"
#include "core/processors/ScriptableSampler.h"
#include "tools/complex_data/ComplexDataUIBase.h"
#include "tools/events/SafeChangeBroadcaster.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <atomic>
#include <memory>

namespace quor::ScriptingApi
{
class Content;
}

namespace quor::ScriptingObjects
{

/* The targets and sources of the script broadcaster. Every item is owned by its
   broadcaster's lists; items that outlive a call (listeners registered with components,
   modules, data objects and engine broadcasters) hold the broadcaster weakly and do nothing
   once it is gone.

   Threads: items are made and removed on the scripting thread (by the attach, add and
   remove methods); a removed item dies there, or on the thread of a send that was calling
   it meanwhile, once that send is done. Targets are called on the thread that calls the targets (the script
   thread for asynchronous messages, the sender's thread for synchronous ones). Sources are
   called on the thread that notifies them (named at each class) and only send through the
   broadcaster; each notification builds its own message. */

//==============================================================================
// Targets

/** addListener: a script function called with the values, `this` = the target object. In
    realtime mode an ordinary (not inline) function is not called on a thread other than the
    scripting thread: the call is posted to the script thread pool (reported once). */
struct ScriptBroadcaster::ScriptTarget : public TargetBase
{
    ScriptTarget (ScriptBroadcaster& owner, const juce::var& object, const Metadata& m, const juce::var& function);

    juce::Identifier getItemId() const override { return "Script Callback"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override { registerMapItem (f, MapItemKind::primitiveArray); }
    juce::Result callSync (const juce::Array<juce::var>& args) override;

    /** The target object's elements when it is an array holding an object or an array. */
    juce::Array<juce::var> createChildArray() const override;

    WeakCallbackHolder scriptFunction;
    juce::WeakReference<ScriptBroadcaster> owner;
    const bool functionIsRealtimeSafe;
    bool postedCallReported = false;
};

/** addDelayedListener with a delay above 0: each call replaces the pending delayed call, which
    posts the script function with the values of the latest message once the delay passed.
    Pending calls are released on the message thread, where their timers fire. */
struct ScriptBroadcaster::DelayedItem : public TargetBase
{
    DelayedItem (ScriptBroadcaster& owner, const juce::var& object, const Metadata& m, const juce::var& function, int delayMs);
    ~DelayedItem() override;

    juce::Identifier getItemId() const override { return "Delayed Callback"; }
    juce::Result callSync (const juce::Array<juce::var>& args) override;

    /** True while a call waits for its delay. */
    bool isWaiting() const;

    const int delayMilliseconds;
    juce::var scriptFunction;
    std::unique_ptr<DelayedFunction> pendingCall; // replaced under the owner's delayLock
    juce::WeakReference<ScriptBroadcaster> owner;
};

/** addComponentValueListener: sets the value of the components (the last message value, or
    what the transform function returns for each component index). */
struct ScriptBroadcaster::ComponentValueItem : public TargetBase
{
    ComponentValueItem (ScriptBroadcaster& owner, const juce::var& components, const Metadata& m, const juce::var& transform);

    juce::Identifier getItemId() const override { return "ComponentValue"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override { registerMapItem (f, MapItemKind::componentValue); }
    juce::Result callSync (const juce::Array<juce::var>& args) override;

    std::unique_ptr<WeakCallbackHolder> transformFunction;
};

/** addComponentRefreshListener: refreshes the components in one of five ways. */
struct ScriptBroadcaster::ComponentRefreshItem : public TargetBase
{
    enum RefreshMode { repaint = 0, changed, updateValueFromProcessorConnection, loseFocus, resetValueToDefault, noAction };

    /** When a component was refreshed last (juce::Time::getMillisecondCounter). */
    struct RefCountedTime : public juce::ReferenceCountedObject
    {
        std::atomic<juce::uint32> lastTime { 0 };
    };

    ComponentRefreshItem (const juce::var& components, const juce::String& refreshType, const Metadata& m);

    /** The mode of a refresh type text; noAction for an unknown one. */
    static int getRefreshMode (const juce::String& refreshType);

    juce::Identifier getItemId() const override { return "ComponentRefreshItem"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override { registerMapItem (f, MapItemKind::refreshBlink); }
    juce::Result callSync (const juce::Array<juce::var>& args) override;
    juce::Array<juce::var> createChildArray() const override;

    juce::ReferenceCountedArray<RefCountedTime> refreshTimes;
    const juce::String refreshTypeText;
    const int refreshMode;
};

/** addComponentPropertyListener: sets properties of the components, except on the component
    that sent the message (value 0). Only this target consults the enabled flag. */
struct ScriptBroadcaster::ComponentPropertyItem : public TargetBase
{
    ComponentPropertyItem (ScriptBroadcaster& owner, const juce::var& components, const juce::Array<juce::Identifier>& ids,
                           const Metadata& m, const juce::var& transform);

    juce::Identifier getItemId() const override { return "ComponentProperties"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override { registerMapItem (f, MapItemKind::componentProperty); }
    juce::Result callSync (const juce::Array<juce::var>& args) override;
    juce::Array<juce::var> createChildArray() const override;

    juce::Array<juce::Identifier> propertyIds;
    std::unique_ptr<WeakCallbackHolder> transformFunction;
};

/** attachToOtherBroadcaster puts one on each other broadcaster (the sender): it forwards the
    sender's messages to the receiver, optionally through a transform function.

    Both broadcasters are held weakly (the receiver is not kept as the target object, so two
    broadcasters forwarding to each other never keep each other alive). A message that has
    passed maxForwardDepth forwarding steps is not forwarded again. */
struct ScriptBroadcaster::OtherBroadcasterTarget : public TargetBase
{
    OtherBroadcasterTarget (ScriptBroadcaster& sender, ScriptBroadcaster& receiver, const juce::var& transform,
                            bool forwardSynchronously, const Metadata& m);

    juce::Identifier getItemId() const override { return "Other Broadcaster"; }
    juce::Result callSync (const juce::Array<juce::var>& args) override;
    juce::Array<juce::var> createChildArray() const override;

    const bool forwardSynchronously;
    juce::WeakReference<ScriptBroadcaster> sender, receiver;
    WeakCallbackHolder transformFunction;

private:
    juce::Result forward (ScriptBroadcaster& to, const juce::var& values);
};

/** addModuleParameterSyncer: sets one attribute of one module to the message's last value
    (NaN, infinite and denormal values set 0), with an asynchronous notification. */
struct ScriptBroadcaster::ModuleParameterSyncer : public TargetBase
{
    ModuleParameterSyncer (Processor& module, int attributeIndex, const Metadata& m);

    juce::Identifier getItemId() const override { return "ModuleParameterSyncer"; }
    juce::Result callSync (const juce::Array<juce::var>& args) override;
    juce::Array<juce::var> createChildArray() const override { return {}; }

    juce::WeakReference<Processor> module;
    const int attributeIndex;
};

//==============================================================================
// Component sources (message thread, or the thread that changes a component's tree)

/** attachToComponentValue: the broadcaster becomes the value listener of each component; the
    component calls it with (component, value). */
struct ScriptBroadcaster::ComponentValueListener : public ListenerBase
{
    ComponentValueListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& components, const Metadata& m);

    juce::Identifier getItemId() const override { return "ComponentValue"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override { registerMapItem (f, MapItemKind::componentValue); }
    int getNumInitialCalls() const override { return components.size(); }
    juce::Array<juce::var> getInitialArgs (int callIndex) const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    juce::Array<juce::WeakReference<ScriptComponent>> components;
};

/** attachToRadioGroup: the buttons of one radio group; the broadcaster sends the index of the
    button that turned on, and a message moves the group to its first value. */
struct ScriptBroadcaster::RadioGroupListener : public ListenerBase
{
    RadioGroupListener (ScriptBroadcaster& owner, int groupNumber, const Metadata& m);

    juce::Identifier getItemId() const override { return "RadioGroup"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override { registerMapItem (f, MapItemKind::radioButton); }
    int getNumInitialCalls() const override { return 1; }
    juce::Array<juce::var> getInitialArgs (int) const override { return { currentIndex }; }
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    /** The position of the button among the buttons, -1 when it is none of them. */
    int indexOf (const juce::var& button) const;

    /** After a send: moves the group to the index (each button's value true or false). */
    void setSelectedIndex (int newIndex);

    int currentIndex = -1;
    const int groupNumber;
    juce::Array<juce::WeakReference<ScriptComponent>> buttons;

private:
    void updateIndexFromButtons();
};

/** attachToComponentVisibility: [component id, visible] whenever "visible" changes on a
    component or on one of its parents. */
struct ScriptBroadcaster::ComponentVisibilityListener : public ListenerBase
{
    ComponentVisibilityListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& components, const Metadata& m);

    juce::Identifier getItemId() const override { return "ComponentVisibility"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override { registerMapItem (f, MapItemKind::componentVisibility); }
    int getNumInitialCalls() const override { return watchers.size(); }
    juce::Array<juce::var> getInitialArgs (int callIndex) const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    struct VisibilityWatcher
    {
        VisibilityWatcher (ScriptBroadcaster& owner, ScriptComponent& c);

        /** Every "visible" of the component's tree and of its "Component" parents. */
        bool isVisible() const;
        juce::Array<juce::var> getMessage() const;

        juce::WeakReference<ScriptComponent> component;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::ValueTree componentTree;
        valuetree::RecursivePropertyListener listener;
    };

    juce::OwnedArray<VisibilityWatcher> watchers;
};

/** attachToComponentProperties: [component, property name, value] for every change of a
    listed property of a component. */
struct ScriptBroadcaster::ComponentPropertyListener : public ListenerBase
{
    ComponentPropertyListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& components,
                               const juce::Array<juce::Identifier>& ids, const Metadata& m);

    juce::Identifier getItemId() const override { return "ComponentProperties"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& f) override { registerMapItem (f, MapItemKind::componentProperty); }
    int getNumInitialCalls() const override { return watchers.size() * propertyIds.size(); }
    juce::Array<juce::var> getInitialArgs (int callIndex) const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    struct PropertyWatcher
    {
        PropertyWatcher (ScriptBroadcaster& owner, ScriptComponent& c, const juce::Array<juce::Identifier>& ids);

        juce::WeakReference<ScriptComponent> component;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        valuetree::PropertyListener listener;
    };

    juce::Array<juce::Identifier> propertyIds;
    juce::String missingPropertyId;
    juce::OwnedArray<PropertyWatcher> watchers;
};

/** attachToInterfaceSize: [width, height] of the script interface whenever it changes. */
struct ScriptBroadcaster::InterfaceSizeListener : public ListenerBase
{
    InterfaceSizeListener (ScriptBroadcaster& owner, ScriptingApi::Content* content, const Metadata& m);
    ~InterfaceSizeListener() override;

    juce::Identifier getItemId() const override { return "InterfaceSizeListener"; }
    int getNumInitialCalls() const override { return 1; }
    juce::Array<juce::var> getInitialArgs (int) const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override { return getLastSize(); }

    juce::Array<juce::var> getLastSize() const;

private:
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::WeakReference<ScriptingApi::Content> content;
    mutable juce::SpinLock sizeLock;
    juce::Array<juce::var> lastSize; // written by the size callback, read by the script thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (InterfaceSizeListener)
};

//==============================================================================
// Mouse sources (message thread, under the script lock)

/** attachToComponentMouseEvents: registers the broadcaster as a mouse listener of each
    found component; the component's widget calls it with (component, event object). */
struct ScriptBroadcaster::MouseEventListener : public ListenerBase
{
    MouseEventListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& components, int level, const Metadata& m);

    juce::Identifier getItemId() const override { return "MouseEvents"; }
    juce::Result callItem (TargetBase*) override { return juce::Result::ok(); }
    juce::Array<juce::var> createChildArray() const override;

    juce::Array<juce::WeakReference<ScriptComponent>> components;
};

/** attachToContextMenu: gives the components a popup menu whose ticks, enabled states and
    texts come from a script function; the chosen item's index is sent.

    The menu reads only the cached states (under stateLock), never the script: the states are
    refreshed on the thread that sends (the scripting thread, or the thread that called the
    targets). */
struct ScriptBroadcaster::ContextMenuListener : public ListenerBase
{
    ContextMenuListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& components,
                         const juce::var& stateFunction, const juce::StringArray& items, bool useLeftClick, const Metadata& m);
    ~ContextMenuListener() override;

    juce::Identifier getItemId() const override { return "ContextMenu"; }
    juce::Result callItem (TargetBase*) override { return juce::Result::ok(); }

    /** Calls the state function ("active", "enabled", "text") for every item. */
    void refreshState();

    bool isTicked (int itemIndex) const;
    bool isEnabled (int itemIndex) const;
    juce::String getItemText (int itemIndex) const;

    const int itemCount;
    const juce::StringArray itemList;

private:
    juce::WeakReference<ScriptBroadcaster> owner;
    WeakCallbackHolder menuStateFunction;
    juce::Array<juce::WeakReference<ScriptComponent>> components;

    mutable juce::SpinLock stateLock;
    juce::Array<bool> activeStates, enabledStates;
    juce::StringArray itemTexts;
};

//==============================================================================
// Module sources (attribute and bypass changes arrive on the message thread)

/** attachToModuleParameter: [module id, parameter id, value] for every change of a watched
    attribute, the bypass state ("Bypassed", "Enabled") or a modulator's intensity. Ids that
    find no module and names the module does not know are reported and left out. */
struct ScriptBroadcaster::ModuleParameterListener : public ListenerBase
{
    struct ProcessorListener : public Processor::AttributeListener,
                               public Processor::BypassListener
    {
        ProcessorListener (ScriptBroadcaster& owner, Processor& module, const juce::Array<int>& indexes,
                           const juce::Identifier& specialParameter, bool sendsIndexes);
        ~ProcessorListener() override;

        void attributeChanged (Processor* p, int attributeIndex) override;
        void bypassStateChanged (Processor* p, bool isBypassed) override;

        int getNumInitialCalls() const;

        /** The initial message at the position within this module's calls. */
        juce::Array<juce::var> getInitialArgs (int localIndex) const;

        /** The special parameter first, then each parameter by name; stops at a failure. */
        juce::Result callItem (TargetBase& target) const;

        juce::String getModuleId() const;
        juce::var createChild() const;

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::WeakReference<Processor> module;
        juce::Array<int> parameterIndexes;
        juce::Array<juce::var> parameterIds;
        const juce::Identifier specialParameter;
        const bool sendsIndexes;

    private:
        void send (const juce::var& parameterId, float value) const;
        juce::var getSpecialValue() const;

        juce::Array<float> lastValues; // message thread only (the dispatch delivers there)

        JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorListener)
    };

    ModuleParameterListener (const Metadata& m) : ListenerBase (m) {}

    juce::Identifier getItemId() const override { return "ModuleParameter"; }
    int getNumInitialCalls() const override;
    juce::Array<juce::var> getInitialArgs (int callIndex) const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    juce::OwnedArray<ProcessorListener> listeners;
};

/** attachToProcessingSpecs: [sample rate, block size] after every prepare of the engine. */
struct ScriptBroadcaster::ProcessingSpecSource : public ListenerBase
{
    ProcessingSpecSource (ScriptBroadcaster& owner, MainController& mc, const Metadata& m);
    ~ProcessingSpecSource() override;

    juce::Identifier getItemId() const override { return "ProcessingSpecs"; }
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override { return getMessage(); }

    juce::Array<juce::var> getMessage() const;

private:
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::WeakReference<MainController> controller;
    mutable juce::SpinLock messageLock;
    juce::Array<juce::var> lastMessage; // the notifying thread writes, the script thread reads

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessingSpecSource)
};

/** attachToNonRealtimeChange: [is-non-realtime] whenever the engine switches, sent
    synchronously on the notifying thread (the broadcaster is in realtime mode). */
struct ScriptBroadcaster::NonRealtimeSource : public ListenerBase
{
    NonRealtimeSource (ScriptBroadcaster& owner, MainController& mc, const Metadata& m);
    ~NonRealtimeSource() override;

    juce::Identifier getItemId() const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

private:
    bool isNonRealtime() const;

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::WeakReference<MainController> controller;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NonRealtimeSource)
};

//==============================================================================
// Data sources

/** attachToComplexData: [module id, data index, value] for the events of complex data
    objects: the display index ("Type.Display") or the data's Base64 text (any other event). */
struct ScriptBroadcaster::ComplexDataListener : public ListenerBase
{
    /** The five data type names by type code ("Table" ... "DisplayBuffer"); -1 for another. */
    static int getDataTypeCode (const juce::String& typeName);

    struct Item : public ComplexDataUIUpdaterBase::EventListener
    {
        Item (ScriptBroadcaster& owner, ComplexDataUIBase& data, const juce::String& moduleId, int index, bool isDisplay);
        ~Item() override;

        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;

        juce::Array<juce::var> getCurrentMessage() const;

        const bool isDisplaySource;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        const ComplexDataUIBase::Ptr data;
        const juce::String moduleId;
        const int index;
    };

    ComplexDataListener (const juce::String& dataTypeAndEvent, const Metadata& m) : ListenerBase (m), itemId (dataTypeAndEvent) {}

    juce::Identifier getItemId() const override { return itemId; }
    int getNumInitialCalls() const override { return items.size(); }
    juce::Array<juce::var> getInitialArgs (int callIndex) const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    const juce::Identifier itemId;
    juce::OwnedArray<Item> items;
};

/** attachToSampleMap: [event name, sampler id, data] on the message thread, sent
    asynchronously, for each watched sampler: "SampleMapChanged" with the loaded map's
    reference text (empty for a change without one), "SamplesAddedOrRemoved" with the
    sample count, and "SampleChanged" with {"sound": a new "Sample", "id": the property's
    index, "value": the new value} for the watched properties. A sampler that is gone, or
    a broadcaster that is gone, sends nothing. */
struct ScriptBroadcaster::SamplemapListener : public ListenerBase
{
    enum EventKind { sampleMapChanged = 0, samplesAddedOrRemoved, sampleChanged, noEvent };

    /** The 25 sample properties by index ("ID" ... "NumQuarters"). */
    static const juce::StringArray& getSamplePropertyNames();

    /** One requested event: "SampleMapChanged" (0), "SamplesAddedOrRemoved" (1), an integer
        index of the property list (2, with the property name); anything else noEvent with an
        empty name. */
    static EventKind parseEventType (const juce::var& eventType, juce::String& propertyName);

    /** The listener of one sampler's sample map. */
    struct Item : public ScriptableSampler::SampleMapListener
    {
        Item (ScriptBroadcaster& owner, SamplemapListener& source, Processor& samplerModule);
        ~Item() override;

        void sampleMapWasChanged (const PoolReference& newMap) override;
        void samplePropertyWasChanged (ModulatorSynthSound* sound, const juce::Identifier& id, const juce::var& newValue) override;
        void sampleAmountChanged() override;

        juce::Array<juce::var> getMapMessage() const;
        juce::Array<juce::var> getAmountMessage() const;

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::WeakReference<Processor> module;
        juce::WeakReference<ScriptableSampler> sampler;
        const juce::String samplerId;
        const bool watchMap, watchAmount;
        const juce::StringArray watchedProperties;
        const juce::Array<int> watchedIndexes;
    };

    using ListenerBase::ListenerBase;

    juce::Identifier getItemId() const override { return "SampleMap"; }
    int getNumInitialCalls() const override;
    juce::Array<juce::var> getInitialArgs (int callIndex) const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    bool isWatched (EventKind kind) const { return watchedEvents.contains (kind); }

    juce::Array<EventKind> watchedEvents;
    juce::StringArray watchedProperties;
    juce::Array<int> watchedIndexes;
    juce::OwnedArray<Item> items;
};

/** attachToRoutingMatrix: [module id, matrix object] whenever the routing of a module changes
    (pooled change messages, message thread). */
struct ScriptBroadcaster::RoutingMatrixListener : public ListenerBase
{
    struct MatrixListener : public SafeChangeListener
    {
        MatrixListener (ScriptBroadcaster& owner, Processor& module);
        ~MatrixListener() override;

        void changeListenerCallback (SafeChangeBroadcaster*) override;
        juce::Array<juce::var> getMessage() const;

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::var matrixObject;
        juce::WeakReference<Processor> module;
    };

    using ListenerBase::ListenerBase;

    juce::Identifier getItemId() const override { return "RoutingMatrix"; }
    int getNumInitialCalls() const override { return matrices.size(); }
    juce::Array<juce::var> getInitialArgs (int callIndex) const override;
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    juce::OwnedArray<MatrixListener> matrices;
};

/** attachToEqEvents. No EQ with band events exists in this build, so the source never holds
    an EQ; its event list is read and checked. */
struct ScriptBroadcaster::EqListener : public ListenerBase
{
    /** "BandAdded", "BandRemoved", "BandSelected", "FFTEnabled". */
    static const juce::StringArray& getEventTypeNames();

    /** The listener of one equaliser: its callback sits in the equaliser's event broadcaster
        (called on the thread that changed the bands) and posts the watched events. */
    struct InternalListener
    {
        InternalListener (ScriptBroadcaster& owner, EqEventSource& eq, const juce::StringArray& events);
        ~InternalListener();

        void onEqEvent (const juce::String& eventName, const juce::var& value);

        juce::Array<juce::var> message;
        juce::WeakReference<EqEventSource> eq;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        const juce::StringArray watchedEvents;

        JUCE_DECLARE_WEAK_REFERENCEABLE (InternalListener)
    };

    using ListenerBase::ListenerBase;

    juce::Identifier getItemId() const override { return "EqListener"; }
    juce::Result callItem (TargetBase*) override { return juce::Result::ok(); }

    juce::StringArray watchedEvents;
    std::vector<std::unique_ptr<InternalListener>> listeners;
};

//==============================================================================
// Call sources (scripting thread)

/** The places in the scripts that call sendMessage or an argument of the broadcaster. */
struct ScriptBroadcaster::ScriptCallListener : public ListenerBase
{
    struct ScriptCallItem : public juce::ReferenceCountedObject
    {
        juce::WeakReference<Processor> processor;
        juce::Identifier functionId;
        juce::String fileName;
        int charPosition = 0;
    };

    ScriptCallListener();

    juce::Identifier getItemId() const override { return "ScriptFunctionCalls"; }
    juce::Result callItem (TargetBase*) override { return juce::Result::ok(); }
    juce::Array<juce::var> createChildArray() const override;

    /** False when the location is recorded already. */
    bool addLocation (Processor* processor, const juce::Identifier& functionId, const juce::String& fileName, int charPosition);

    juce::ReferenceCountedArray<ScriptCallItem> items;
};

/** A script object that uses the broadcaster as its callback; a target added later gets the
    last complete message. */
struct ScriptBroadcaster::DebugableObjectListener : public ListenerBase
{
    DebugableObjectListener (ScriptBroadcaster& owner, DebugableObjectBase* holder, const juce::Identifier& callbackId);

    juce::Identifier getItemId() const override { return callbackId; }
    juce::Result callItem (TargetBase* target) override;
    juce::Array<juce::var> createChildArray() const override;

    juce::WeakReference<DebugableObjectBase> holder;
    const juce::Identifier callbackId;
    juce::WeakReference<ScriptBroadcaster> broadcaster;
};

/** attachToOtherBroadcaster: the other broadcasters whose messages this one receives. */
struct ScriptBroadcaster::OtherBroadcasterListener : public ListenerBase
{
    OtherBroadcasterListener (const juce::Array<ScriptBroadcaster*>& others, const Metadata& m);

    juce::Identifier getItemId() const override { return "BroadcasterSource"; }
    int getNumInitialCalls() const override { return others.size(); }
    juce::Array<juce::var> getInitialArgs (int callIndex) const override;
    juce::Result callItem (TargetBase*) override { return juce::Result::ok(); }
    juce::Array<juce::var> createChildArray() const override;

    juce::Array<juce::WeakReference<ScriptBroadcaster>> others;
};

} // namespace quor::ScriptingObjects
