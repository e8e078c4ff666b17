#pragma once

#include "core/main_controller/automation/CustomAutomationData.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting_base/debug/DoubleClickSelection.h"
#include "scripting/content/ModulationPopupData.h"
#include "scripting/content/ScriptComponentEditHandle.h"
#include "scripting/display/MouseListenerRegistration.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/PropertyChangeRelay.h"
#include "tools/helpers/RestorableObject.h"
#include "tools/helpers/ValueToTextConverter.h"
#include "tools/threading/ReadWriteSpinLock.h"
#include "tools/threading/ThreadScopedFlag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quor
{

namespace ScriptingApi { class Content; }

/** Base of every component an interface script creates (knob, button, label, combo box ...).

    Properties: an ordered list of property ids (the 27 base ids, then the type's own) with a
    default per id. The values live in the component's "Component" tree inside the content's
    "ContentProperties" tree; only values that differ from their default are stored (the
    position and size stay once set), so the tree is the compact saved layout and the
    display learns of every change through the tree's listeners.

    Value: one juce::var per component. setValue stores it without a control callback;
    changed() runs the control callback through the owning processor (the content holder
    decides on which thread the script function runs).

    Script methods: the base registers the 34 shared methods (set, get, getValue, changed,
    setControlCallback ...); types add their own.

    Threads:
    - properties, their defaults and their tree: written on the scripting thread (script
      methods, onInit) and on the message thread (restores, a style-sheet look's colours),
      read on any thread (the interface's widgets, saves, a script on the audio thread).
      Every write holds the write side of the property lock (the owning content's, shared by
      all its components; see ScriptingApi::Content::getPropertyLock) around the change
      alone, every read here holds the read side for the read alone. Listeners registered
      with the relays (getPropertyChangeRelay, getStyleSheetChangeRelay) and the content's
      layout watcher are told on the writing thread once the write side is let go
      (valuetree::GuardedTreeWrite), so no reader waits for a listener and a listener may wait
      for another lock; a listener registered on the tree itself still runs inside the write.
      The style-sheet properties ("ComponentStyleSheetProperties") are kept the same way.
    - the value: any thread; every write and every read takes valueLock (a spin lock that
      never sleeps, so the audio thread may set values).
    - what host and audio threads read of the properties (isPluginParameter, radioGroup,
      the macro index, whether a control callback is set, the link target) is mirrored into
      atomics whenever the property changes.
*/
class ScriptComponent : public RestorableObject,
                        public ConstScriptingObject,
                        public AssignableObject,
                        public SelectableByDoubleClick
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptComponent>;

    /** The base property ids by index (their position in the id list). */
    enum Properties
    {
        text = 0, visible, enabled, locked, x, y, width, height, min, max, defaultValue, tooltip,
        bgColour, itemColour, itemColour2, textColour, macroControl, saveInPreset, isPluginParameter,
        pluginParameterName, isMetaParameter, linkedTo, automationID, useUndoManager, parentComponent,
        processorId, parameterId, numBaseProperties
    };

    /** The owning content's tree for the name is used as property tree (a fresh one for
        an empty name); x and y come from the creating call. */
    ScriptComponent (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                     const juce::Identifier& name, int x, int y, int numConstants = 0);
    ~ScriptComponent() override;

    juce::Identifier getName() const noexcept { return name; }
    ScriptingApi::Content* getOwningContent() const noexcept { return content; }
    juce::ValueTree getPropertyValueTree() const { return propertyTree; }

    /** Where listeners of this component's own property changes register when they are made
        and freed on another thread than the one writing (the interface's widgets and their
        looks): they never touch the tree's own listener list, which a script thread may be
        walking. */
    const valuetree::PropertyChangeRelay::Ptr& getPropertyChangeRelay() const noexcept { return propertyRelay; }
    const valuetree::PropertyChangeRelay::Ptr& getStyleSheetChangeRelay() const noexcept { return styleSheetRelay; }

    // Properties ==================================================================

    juce::Identifier getIdFor (int index) const { return propertyIds[index]; }
    int getNumIds() const { return propertyIds.size(); }
    int getIndexForId (const juce::Identifier& id) const { return propertyIds.indexOf (id); }
    bool isPropertyHidden (const juce::Identifier& id) const { return hiddenPropertyIds.contains (id); }

    /** The tree's value, else the default, else void (any thread, under the property lock). */
    juce::var getPropertyValue (const juce::Identifier& id) const;

    /** Whether the tree holds a value for the id (one that differs from its default, or a
        position); any thread. */
    bool hasStoredProperty (const juce::Identifier& id) const;

    /** The lock of this component's property state: its content's, or its own for a
        component without a content. */
    ReadWriteSpinLock& getPropertyLock() const noexcept { return *propertyLock; }
    juce::var getPropertyValueAt (int index) const { return getPropertyValue (getIdFor (index)); }

    /** Stores one property; a value equal to its default is removed instead (except the
        position and size). Without notification a property the tree already holds is
        replaced silently. */
    void setPropertyValue (int index, const juce::var& newValue, juce::NotificationType notification);

    void setDefaultValue (int index, const juce::var& value);
    juce::var getDefaultValueFor (const juce::Identifier& id) const;

    /** The property setter with side effects (macroControl, linkedTo, parentComponent,
        visible); types override it for their own ids and call this for the rest. */
    virtual void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                       juce::NotificationType notification);

    /** Runs handlePropertyChange with the current value (tree, else default). */
    void initPropertyFromTreeOrDefault (int index, bool skip = false);

    /** Applies the object's known properties: early ids first, then in id order. */
    void setPropertiesFromObject (const juce::var& object);

    /** The names of the ids that are not hidden, in order. */
    juce::StringArray getAllPropertyNames() const;

    virtual juce::StringArray getPropertyOptions (const juce::Identifier& id) const;

    juce::Rectangle<int> getPosition() const;

    /** The script's set(): refuses unknown ids and hostile values with a thrown script
        error (see checkScriptPropertyValue); during onInit it stores without notification. */
    void setScriptProperty (const juce::String& propertyName, const juce::var& newValue);

    /** The refusal text for a value a script may not store, empty when it may: non-finite
        numbers, arrays, objects and functions, texts over maxPropertyTextLength. */
    static juce::String checkScriptPropertyValue (const juce::var& value);
    static constexpr int maxPropertyTextLength = 65536;

    // Value =======================================================================

    virtual juce::var getValue() const;

    /** Stores the value (and passes it on to the components linked to this one); no
        control callback runs. */
    virtual void setValue (const juce::var& newValue);

    virtual void setValueNormalized (double normalizedValue) { setValue (normalizedValue); }
    virtual double getValueNormalized() const { return parser_text::toDouble (getValue()); }

    /** Runs the control callback with the current value (see the .cpp for the rules). */
    virtual void changed();

    /** The value of a reset; the base stores the integer 0. */
    virtual void restoreDefaultValue() { setValue (0); }

    // Writes during a recompile ===================================================
    //
    // A recompile keeps the values before it and restores them after onInit, while host,
    // audio and interface threads may go on writing. Every write through the content holder
    // is counted, so the restore can tell which controls were written after the keep and
    // leave those as they are: the later write wins whatever the interleaving.

    /** While a scope of it lives on the calling thread, every value stored (by this
        component or one it passes its value to) counts as a write. The content holder's
        value store holds one around each change. */
    static const ThreadScopedFlag& getCountedWriteFlag() noexcept;

    /** While a scope of it lives on the calling thread, the stores are the restore of kept
        values: a component written since markValueKept refuses them (checked and stored
        under the value lock, so no write slips in between), and they are not counted. */
    static const ThreadScopedFlag& getKeptValueRestoreFlag() noexcept;

    /** When the values are kept for a recompile: later counted writes make
        wasWrittenSinceKept true. Taken before the value is read. Any thread. */
    void markValueKept();

    /** Whether a counted write came after markValueKept. Any thread. */
    bool wasWrittenSinceKept() const;

    /** True on a thread restoring kept values when this component was written since the
        keep: the restore leaves its value, and what that write sent on, as they are. */
    bool keepsLaterWrite() const { return getKeptValueRestoreFlag().isSetOnThisThread() && wasWrittenSinceKept(); }

    /** Accepts an inline function with exactly two parameters, or clears the callback with
        undefined or an empty value; anything else is reported and changes nothing. */
    void setControlCallback (const juce::var& controlFunction);
    juce::var getCustomControlCallback() const;
    bool hasCustomControlCallback() const noexcept { return hasControlCallbackFlag.load(); }

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& controlTree) override;

    /** Before a recompile: drops a pending control callback and the local look-and-feel. */
    virtual void resetBeforeRecompile();

    /** Drops every script value the component holds (control callback included). */
    void cleanScriptReferences();

    // Types =======================================================================

    /** How a host parameter of this control shows and parses values; inactive in the base. */
    virtual ValueToTextConverter getValueToTextConverter() const;
    virtual bool canBeHostParameter() const { return false; }
    virtual bool canBeClicked() const { return (bool) getPropertyValueAt (enabled); }
    virtual void hideUnusedProperties();
    virtual bool isVisibleInTree (bool checkParents) const;

    /** The (property index, value) pairs a link takes over; undefined values take the
        target's value. */
    virtual juce::Array<std::pair<int, juce::var>> getLinkedPropertyDefaults() const;

    // Connections read by the content holder on any thread ========================

    bool isPluginParameterNow() const noexcept { return pluginParameterFlag.load(); }
    int getRadioGroupNow() const noexcept { return radioGroupValue.load(); }
    int getConnectedMacroIndex() const noexcept { return connectedMacroIndex.load(); }
    void setConnectedMacroIndex (int index) noexcept { connectedMacroIndex.store (index); }

    /** Set, on the handing thread only, while the holder hands this component's value to its macro. */
    ThreadScopedFlag inMacroCallback;

    /** Set, on the handing thread only, while the holder hands this component's value to its
        connected module: a module attribute that leads back to this component (the control
        itself, or a ring of controls) sets its value again but never re-enters that step. */
    ThreadScopedFlag inModuleStep;

    /** The component named by linkedTo, when alive. */
    ScriptComponent* getLinkedComponent() const;

    ScriptComponent* getParentScriptComponent() const;

    /** This component in the interface designer's selection (made on first use; message
        thread). */
    EditableScriptComponent* getEditHandle() const;

    /** A watch-table double-click: clears the designer's selection of the owning processor
        and selects this component (message thread). */
    void selectForEditing() override;

    /** Set by changed(), cleared by delivery and by resetBeforeRecompile. */
    bool isControlCallbackPending() const noexcept { return controlCallbackPending.load(); }

    /** The content's dispatcher tick: runs a pending control callback (message thread). */
    void deliverPendingControlCallback();

    /** A request the audio thread left for the content's dispatcher tick (a panel's repaint):
        set lock-free, delivered on the message thread. */
    virtual bool hasDeferredRequest() const { return false; }
    virtual void deliverDeferredRequest() {}

    /** sendRepaintMessage: counted here; a panel also repaints. */
    virtual void onRepaintRequest() {}

    /** The script's sendRepaintMessage: counts the request, tells the wrappers (through the
        pooled updater) and runs onRepaintRequest. Any thread but the audio thread. */
    void sendRepaintMessage();

    /** The modulation target's data for this control (see ModulationPopupData); setting
        replaces the previous one, null clears it. Any thread (a spin lock over the pointer). */
    void setModulationData (ModulationPopupData::Ptr newData);
    ModulationPopupData::Ptr getModulationData() const;

    // Script-facing state of the shared methods ===================================

    /** The wrappers of this component: told of z-level changes (setZLevel) and focus
        requests (grabFocus, loseFocus). Called on the thread of the script call; each
        listener moves its widget work to the message thread itself. */
    struct ZLevelListener
    {
        virtual ~ZLevelListener() { masterReference.clear(); }
        virtual void zLevelChanged (int newLevel) = 0;
        virtual void wantsToLoseFocus() = 0;
        virtual void wantsToGrabFocus() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ZLevelListener)
    };

    /** Each listener once; held weakly. Message thread (the list has its own lock, so a
        script call on the scripting thread may walk it meanwhile). */
    void addZLevelListener (ZLevelListener* l);
    void removeZLevelListener (ZLevelListener* l);
    int getNumZLevelListeners() const;

    int getZLevel() const noexcept { return currentZLevel.load(); }
    int getPseudoStateFlags() const noexcept { return pseudoStateFlags.load(); }
    int getKeyCatchMode() const noexcept { return keyCatchMode.load(); }

    /** A copy of the keys setConsumedKeyPresses registered (any thread). */
    juce::Array<juce::KeyPress> getConsumedKeyPresses() const;

    /** Whether a key-press callback is set whose function and engine are alive. */
    bool hasKeyPressCallback() const;

    /** A key press on the widget (message thread): with a live key-press callback, a key
        that consumedKeyPresses lists or any key when keyCatchMode is not 0 queues the
        callback with the key's event object on the script thread pool. True when the key
        is consumed: it is listed, or keyCatchMode is 1. */
    bool handleKeyPress (const juce::KeyPress& key);

    /** The widget gained or lost the keyboard focus (message thread): the key-press callback
        runs with a focus event object. It runs at once when the script lock is free, else it
        is queued on the script thread pool (the message thread never runs the engine while
        the scripting thread does). A script error is dropped. */
    void handleFocusChange (bool hasFocus);

    /** Carries repaint requests (sendRepaintMessage) and pseudo-state changes to the
        wrappers; asynchronous delivery on the message thread (through the controller's
        pooled updater, so a send from the audio thread only marks the value). */
    LambdaBroadcaster<bool> repaintBroadcaster;

    /** Carries (visible, milliseconds) fade requests (fadeComponent) to the wrappers;
        delivered like repaintBroadcaster. */
    LambdaBroadcaster<bool, int> fadeBroadcaster;
    juce::ValueTree getStyleSheetProperties() const { return styleSheetProperties; }

    /** Readies the component for a style-sheet look-and-feel (message thread, under the script
        lock, before the look-and-feel is built): makes the "ComponentStyleSheetProperties" tree,
        writes the defaults of "bgColour", "itemColour", "itemColour2" and "textColour" into the
        property tree where it lacks them (they stay there from now on), and gives the tree the
        class "." + the lower-case type name when it has no "class". Returns that tree. */
    juce::ValueTree prepareStyleSheetLookAndFeel();

    juce::var getLocalLookAndFeel() const { return localLookAndFeel; }

    /** Keeps a script look-and-feel object for this component and those below it; any
        other value clears it on this component only. Script thread. */
    void setLocalLookAndFeel (const juce::var& lafObject);

    // AssignableObject: knob["x"] reads and stores a property without side effects.
    juce::var getAssignedValue (int index) const override { return getPropertyValueAt (index); }
    void assign (int index, juce::var newValue) override;
    int getCachedIndex (const juce::var& indexExpression) const override;

    juce::Identifier getObjectName() const override { return {}; }
    juce::String getDebugName() const override { return name.toString(); }
    juce::String getDebugValue() const override { return getValue().toString(); }

    static const juce::Identifier& getTypeIdentifier();
    static const juce::Identifier& getIdIdentifier();

protected:
    /** Types append their own ids after the base ids, then set their defaults. */
    void addPropertyId (const juce::Identifier& id, const juce::var& defaultValue);
    void hidePropertyId (const juce::Identifier& id) { hiddenPropertyIds.addIfNotAlreadyThere (id); }
    void showPropertyId (const juce::Identifier& id) { hiddenPropertyIds.removeAllInstancesOf (id); }
    void addEarlyPropertyId (const juce::Identifier& id) { earlyPropertyIds.addIfNotAlreadyThere (id); }

    /** Writes a value straight into the tree with a change message when it changes. */
    void setTreeProperty (int index, const juce::var& newValue);

    /** Tells the tree's listeners that the property changed (a widget then reads it again),
        under the property lock's write side like every other change. */
    void sendPropertyChangeMessage (const juce::Identifier& id);

    /** Stores the value under the value lock and nothing else (types whose value means
        nothing to linked components or listeners). */
    void storeValueOnly (const juce::var& newValue);

    juce::Array<juce::Identifier> propertyIds, hiddenPropertyIds, earlyPropertyIds;
    juce::NamedValueSet defaultValues; // written under the property lock's write side

    // Cleared on the message thread (a style-sheet look keeps the colours in the tree), read
    // by the property setter on the scripting thread.
    std::atomic<bool> removePropertyIfDefault { true };

private:
    /** The methods every component has, registered in groups before the type's own. */
    void registerBaseMethods();
    void registerPropertyAndValueMethods();
    void registerLayoutMethods();
    void registerFocusAndKeyMethods();
    void registerStyleMethods();
    void updateAtomicMirrors (const juce::Identifier& id);
    void applyLink();
    bool reparent (const juce::String& parentName);
    void setColourProperty (int colourId, const juce::var& colour);
    void setPositionProperties (int newX, int newY, int newWidth, int newHeight);
    juce::var getChildComponentsArray() const;
    int getGlobalPosition (int index) const;
    void setZLevelByName (const juce::String& levelName);
    void setConsumedKeyPresses (const juce::var& keys);
    void setStyleSheetPseudoState (const juce::String& states);
    void setStyleSheetClass (const juce::String& classes);
    void setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type);
    void ensureStyleSheetProperties();
    void fadeComponent (bool shouldBeVisible, int milliseconds);

    /** getPropertyValue for a caller that holds the property lock already. */
    juce::var readPropertyValue (const juce::Identifier& id) const;

    const juce::Identifier name;
    ScriptingApi::Content* const content;
    const std::shared_ptr<ReadWriteSpinLock> propertyLock;
    juce::ValueTree propertyTree;
    valuetree::PropertyChangeRelay::Ptr propertyRelay;

    /** The one place a value is stored (under valueLock), counted or refused as the
        write flags of the calling thread say; false when refused. */
    bool storeValue (const juce::var& newValue);

    mutable ReadWriteSpinLock valueLock;
    juce::var value { 0.0 };
    juce::uint32 numCountedWrites = 0, countedWritesWhenKept = 0; // under valueLock

    juce::var customControlCallback;
    std::atomic<bool> hasControlCallbackFlag { false }, controlCallbackPending { false };
    std::atomic<bool> pluginParameterFlag { false };
    std::atomic<int> radioGroupValue { 0 }, connectedMacroIndex { -1 };

    // Links of all components form one graph, changed on the scripting thread and read by
    // host and audio threads under one process-wide spin lock (see the .cpp).
    juce::WeakReference<ScriptComponent> linkedComponent;
    juce::Array<juce::WeakReference<ScriptComponent>> linkedComponents;

    /** The links a chain through this component would have if it linked to the target:
        the target's chain above it, this link, and the longest chain of followers below.
        A value is passed down a chain one call level per link, so chains are kept far
        shorter than any thread's stack allows. Under the link graph lock. */
    int getLinkChainLengthWith (const ScriptComponent& target) const;
    int getFollowerChainLength() const;

    // Set on the scripting thread, read by the wrappers on the message thread.
    std::atomic<int> currentZLevel { 1 }, keyCatchMode { 1 }, pseudoStateFlags { 0 };
    bool keysRegistered = false;

    // The key list and the key-press holder are replaced on the scripting thread and read on
    // the message thread: both under keyLock (the holder as a counted copy).
    mutable juce::SpinLock keyLock;
    juce::Array<juce::KeyPress> consumedKeyPresses;
    std::shared_ptr<WeakCallbackHolder> keyPressCallback;
    void setKeyPressCallback (const juce::var& f);
    std::shared_ptr<WeakCallbackHolder> getKeyPressHolder() const;

    mutable juce::SpinLock zLevelListenerLock;
    juce::Array<juce::WeakReference<ZLevelListener>> zLevelListeners;
    void callZLevelListeners (const std::function<void (ZLevelListener&)>& f, bool firstOnly) const;

    juce::var localLookAndFeel;
    // Made with the component, with its relay: a widget's look listens to it from the
    // message thread while scripts write it, under the property lock like the properties.
    juce::ValueTree styleSheetProperties { "ComponentStyleSheetProperties" };
    valuetree::PropertyChangeRelay::Ptr styleSheetRelay;

public:
    /** The most links one chain of linked components may have. */
    static constexpr int maxLinkChainLength = 64;

    /** Throws a script error when linking this component to the named one would make a
        chain longer than maxLinkChainLength (the script's "set" asks before it links). */
    void checkLinkChainFor (const juce::String& targetName) const;

    // Value listener ===============================================================

    /** The one value listener of the component (a broadcaster), held weakly; setting it
        replaces the previous one, null clears it. Scripting thread. */
    void setValueListener (WeakCallbackHolder::CallableObject* listener);
    bool hasValueListener() const;

    /** Calls the value listener with (component, current value): at once, or, on the audio
        thread, from the content's next delivery tick on the message thread. Called by
        setValue; a report from inside a report of the same component on the same thread
        is dropped (a listener that sets the value it hears about). */
    void reportValueToListener();

    /** Whether an audio-thread report waits for the delivery tick. */
    bool isValueReportPending() const noexcept { return valueReportPending.load(); }

    /** The content's delivery tick (message thread): the waiting report. */
    void deliverPendingValueReport();

    /** Sets the value from the module attribute named by "processorId" and "parameterId"
        (the parameter names of quor::getParameterIndexForName: an attribute, "Intensity",
        "Bypass" or "Enabled"); nothing without such a module. Not on the audio thread. */
    void updateValueFromProcessorConnection();

    // Module and automation connections ===============================================

    /** The module named by "processorId" and the parameter index named by "parameterId":
        0 or more an attribute, -2 "Intensity", -3 "Bypass", -4 "Enabled", -1 none. */
    struct ProcessorConnection
    {
        juce::WeakReference<Processor> processor;
        int parameterIndex = -1;

        bool isConnected() const { return processor.get() != nullptr && parameterIndex != -1; }
    };

    /** A copy of the connection (any thread: under connectionLock, no allocation). */
    ProcessorConnection getProcessorConnection() const;

    /** Looks the module and the parameter up again from the two properties. Scripting or
        message thread (the module tree is searched). A connection that leads back to this
        component (its own script processor's attribute of this control, or a ring of controls
        through script processors' attributes) is refused with a console line: the component
        keeps no connection. */
    void resolveProcessorConnection();

    /** True when a change sent into the connection would come back to this component: the
        attribute is a control of a script processor (or the control that one links to), whose
        own connection leads on, within maxConnectionChain steps, to this component. */
    bool connectionLeadsBackHere (const ProcessorConnection& connection) const;

    /** The most controls a chain of module connections is followed through. */
    static constexpr int maxConnectionChain = 4096;

    /** The custom automation slot named by "automationID", or null. */
    CustomAutomationData::Ptr getCustomAutomationSlot() const;

    /** Looks the slot named by "automationID" up and listens to it (its values are stored
        with setValue, no control callback). A slot defined later is found by the next call.
        Scripting or message thread. */
    void resolveCustomAutomationSlot();

    // Global cable ===================================================================

    /** The link to a global cable (see GlobalCableConnection.h): made when "processorId"
        becomes "GlobalCable", dropped when it becomes anything else. */
    class GlobalCableConnection;

    bool hasGlobalCableConnection() const;

    /** Sends the value as it is to the attached cable (which clamps it to 0..1) with the
        connection as the sender; a value that is no normal finite number (0, subnormal,
        infinite, NaN) goes as 0. False when the component has no connection. Any thread:
        the cable reference is copied under cableConnectionLock and sent outside it. */
    bool sendValueToGlobalCable (double value);

    /** The attached cable's id, empty when there is none. */
    juce::String getGlobalCableId() const;

    /** The component's bounds in the interface: its position plus those of its parents. */
    juce::Rectangle<int> getGlobalBounds() const;

    // Child components ===============================================================

    /** Told on the message thread when child components that live only inside this one (a
        panel's child panels) were added or removed. */
    struct SubComponentListener
    {
        virtual ~SubComponentListener() { masterReference.clear(); }
        virtual void subComponentAdded (ScriptComponent* child) = 0;
        virtual void subComponentRemoved (ScriptComponent* child) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SubComponentListener)
    };

    /** Each listener once, held weakly. Message thread. */
    void addSubComponentListener (SubComponentListener* l);
    void removeSubComponentListener (SubComponentListener* l);

    /** Queues an added or removed event of the child (any thread); the listeners hear the
        queued events in order on the message thread, for the children still alive then. */
    void notifySubComponentChange (ScriptComponent* child, bool wasAdded);

    /** Counts of requests the display will take over (no wrappers exist yet). */
    std::atomic<int> numRepaintRequests { 0 }, numFadeRequests { 0 };

    /** Script listeners of this component's mouse events; the display attaches them to the
        widget at its next rebuild. Added on the scripting thread, copied on the message
        thread (under a spin lock). */
    void addMouseListener (const MouseListenerRegistration& r);
    void removeMouseListener (const MouseListenerRegistration::Listener* l);
    juce::Array<MouseListenerRegistration> getMouseListeners() const;

private:
    /** Delivers the queued child events on the message thread (see notifySubComponentChange). */
    struct SubComponentNotifier : public juce::AsyncUpdater
    {
        explicit SubComponentNotifier (ScriptComponent& o) : owner (o) {}
        ~SubComponentNotifier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

        ScriptComponent& owner;
        juce::CriticalSection lock;
        juce::Array<std::pair<juce::WeakReference<ScriptComponent>, bool>> pending;
    };

    SubComponentNotifier subComponentNotifier { *this };
    juce::Array<juce::WeakReference<SubComponentListener>> subComponentListeners; // message thread

    mutable juce::SpinLock mouseListenerLock;
    juce::Array<MouseListenerRegistration> mouseListeners;

    mutable juce::SpinLock modulationDataLock;
    ModulationPopupData::Ptr modulationData;

    // Replaced on the scripting or message thread (property changes), read by the thread
    // that dispatches a change; the pointer under the spin lock, the connection destroyed
    // outside it.
    mutable juce::SpinLock cableConnectionLock;
    std::unique_ptr<GlobalCableConnection> cableConnection;
    void updateGlobalCableConnection (const juce::Identifier& id, const juce::var& newValue);

    mutable juce::SpinLock connectionLock;
    ProcessorConnection processorConnection;
    CustomAutomationData::Ptr customAutomationSlot;
    MainController* getMainControllerOfOwner() const;
    mutable EditableScriptComponent::Ptr editHandle;
    void attachToAutomationSlot (CustomAutomationData::Ptr slot);

    mutable juce::SpinLock valueListenerLock;
    juce::WeakReference<WeakCallbackHolder::CallableObject> valueListener;
    std::atomic<bool> valueReportPending { false };
    ThreadScopedFlag reportingValue;

public:

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptComponent)
    JUCE_DECLARE_NON_COPYABLE (ScriptComponent)
};

/** A component type and its object name, Derived::typeName ("ScriptButton", ...): the name
    scripts, the component factory and saved trees know the type by, given once per type.
    Derived names it as its base and constructs it as it would Base (ScriptComponent or a
    class derived from it). */
template <class Derived, class Base = ScriptComponent>
class NamedScriptComponent : public Base
{
public:
    using Base::Base;

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier id (Derived::typeName);
        return id;
    }

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
};

} // namespace quor
