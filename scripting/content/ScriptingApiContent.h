#pragma once

#include "scripting_base/api/ReleasableScriptContent.h"
#include "scripting/content/ScreenshotListener.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ValueTreeUpdateWatcher.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/LockfreeAsyncUpdater.h"

#include <unordered_map>

namespace quor
{

class ScriptSlider;
class ScriptButton;
class ScriptLabel;
class ScriptComboBox;
class ScriptPanel;
class ScriptImage;
class ScriptMultipageDialog;

namespace ScriptingApi
{

/** The model of one script interface ("Content" in scripts): the ordered component list,
    the "ContentProperties" tree the components are built from, the interface size and the
    script methods that create and find components.

    Creation: components are made only while allowGuiCreation is set (from construction to
    the end of the first onInit, and during every later onInit). A name that exists is
    reused: the component moves to the new position and is handed back, so a recompile
    keeps the component objects, their values and their host parameters.

    Index: a component's position in the list is its attribute index in the owning
    processor and its host parameter's index; nothing reorders the list.

    Persistence: "ContentProperties" (layout, see restoreComponentTree) and "Content" (one
    "Control" per saved control, see saveToValueTree). Trees that come from outside are
    checked first (validateOutsideTree): wrong type, unknown child types, more than
    maxTreeDepth levels or maxTreeNodes nodes, or non-finite numbers are refused with an
    error and the current state is kept.

    Threads:
    - script methods, creation, lookups by name and persistence: the scripting thread (or
      the message thread while no script runs); the content takes no lock of its own there.
    - the component list is also read by host and audio threads (a control change by
      index). Changes of the list happen under the write side of componentListLock, those
      readers hold its read side for the whole change (see ProcessorWithScriptingContent).
    - pending control callbacks of changed() calls off the scripting thread are delivered by
      the content's 30 ms message-thread tick (a lock-free trigger).
*/
class Content : public ScriptingObject,
                public juce::DynamicObject,
                public RestorableObject,
                public ReleasableScriptContent,
                public ValueTreeUpdateWatcher::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Content>;

    // The component types by the names the rest of the system uses.
    using ScriptComponent = quor::ScriptComponent;
    using ScriptSlider = quor::ScriptSlider;
    using ScriptButton = quor::ScriptButton;
    using ScriptLabel = quor::ScriptLabel;
    using ScriptComboBox = quor::ScriptComboBox;
    using ScriptPanel = quor::ScriptPanel;
    using ScriptImage = quor::ScriptImage;
    using ScriptMultipageDialog = quor::ScriptMultipageDialog;

    /** The requests of sendDragAction: start a drag of a component (data: the description),
        paint the drag image again, name the component under the drag (into data). */
    enum class DragAction
    {
        start = 0,
        refreshImage = 2,
        componentUnderDrag = 3
    };

    /** Told (on the message thread) when the components were rebuilt. */
    struct RebuildListener
    {
        virtual ~RebuildListener() = default;
        virtual void contentWasRebuilt() = 0;

        /** True before the components are rebuilt, false after (on the rebuilding thread). */
        virtual void suspendStateChanged (bool /*isSuspended*/) {}

        /** A drag request of a script (see sendDragAction), on the thread of the script call;
            true when this listener took it. The listener moves widget work to the message
            thread and never waits for it. */
        virtual bool onDragAction (DragAction /*action*/, ScriptComponent* /*source*/, juce::var& /*data*/) { return false; }

        /** The interface should repaint itself. */
        virtual void repaintRequested() {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (RebuildListener)
    };

    /** The text input a script asks for (showModalTextInput), shared by the content and its
        shown interfaces; the display's TextInputData implements it. */
    struct TextInputDataBase : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<TextInputDataBase>;

        ~TextInputDataBase() override = default;

        /** Shows the input over the parent (message thread). */
        virtual void show (juce::Component* parent) = 0;

        /** Closes the input without calling back (a newer input replaced it; message thread). */
        virtual void dismiss() = 0;

        bool isDone() const noexcept { return done.load(); }
        juce::String getParentId() const { return parentId; }

    protected:
        juce::String parentId; // set at construction
        std::atomic<bool> done { false };
    };

    struct VisualGuide
    {
        juce::Rectangle<float> area;
        int type = 0;
        juce::Colour colour;
    };

    static constexpr int maxTreeDepth = 64;
    static constexpr int maxTreeNodes = 100000;

    /** The most components one interface holds. The console says when an interface reaches
        it and names the first component refused beyond it (once per onInit or rebuild). */
    static constexpr int maxComponents = 10000;

    explicit Content (ProcessorWithScriptingContent* owner);
    ~Content() override;

    // Creation and lookup =========================================================

    /** Creates a component of type T, or moves and returns the existing one of that name
        (null when it has another type); null outside onInit ("Tried to add a component
        after onInit()") and for a new name once the list holds maxComponents. */
    template <class T>
    T* addComponent (const juce::Identifier& name, int x, int y);

    ScriptComponent* getComponentAt (int index) const;
    ScriptComponent* getComponentWithName (const juce::Identifier& name) const;
    int getComponentIndex (const juce::Identifier& name) const;
    int getNumComponents() const noexcept { return components.size(); }

    /** Depth-first from the root: the first tree whose "id" equals the name. */
    juce::ValueTree getValueTreeForComponent (const juce::var& name) const;

    /** Calls f on the tree, then (when f returned true) walks the children; false as soon
        as f returned false anywhere. */
    static bool forEachValueTreeDepthFirst (const juce::ValueTree& tree, const std::function<bool (juce::ValueTree&)>& f);

    bool isInterfaceCreationAllowed() const noexcept { return allowGuiCreation; }
    /** Any thread: the interface's panels read it on the message thread while a compile on
        the scripting thread sets and clears it. */
    bool isInterfaceInitialised() const noexcept { return interfaceInitialised.load(); }

    /** Set by the script (setUseHighResolutionForPanels): panels paint at twice the scale. */
    bool isUsingHighResolutionForPanels() const noexcept { return useHighResolutionForPanels; }

    /** Around onInit: creation allowed from begin to end. */
    void beginInitialization();
    void endInitialization();

    // Size ========================================================================

    void makeFrontInterface (int newWidth, int newHeight);
    void makeFullScreenInterface();
    void setWidth (int newWidth);
    void setHeight (int newHeight);
    void setName (const juce::String& newName) { contentName = newName; }
    int getContentWidth() const noexcept { return width; }
    int getContentHeight() const noexcept { return height; }

    /** (width, height), sent when the size changes with both dimensions known. */
    LambdaBroadcaster<int, int> interfaceSizeBroadcaster;

    // Persistence =================================================================

    /** The tree of every component's properties (a "Component" tree per component, nested as
        the components are). Reading it on another thread than the scripting thread goes
        through getPropertyLock (or copyContentProperties). */
    juce::ValueTree getContentProperties() const;

    /** A deep copy of getContentProperties made under the property lock's read side: what a
        save or an export on any thread stores while a script writes properties. */
    juce::ValueTree copyContentProperties() const;

    /** The lock of the property trees: the content's tree and every component's tree in it.
        Writers (the components' property setters, the tree's own changes here) hold the
        write side around the change alone, in a valuetree::GuardedTreeWrite: the listeners
        that take part (the relays', the synchronous tree listeners, the layout watcher) are
        told once it is let go; readers on any other thread hold the read side only for the
        read (a value copied out, a tree copied). It spins and never sleeps (see
        ReadWriteSpinLock), so a script on the audio thread that reads a property waits at
        most for one store, never for a listener; the writing thread's own reads and writes
        inside its write pass through. Shared with the components and with their
        trees' relays, which outlive the content when a widget's look still holds one. */
    ReadWriteSpinLock& getPropertyLock() const noexcept { return *propertyLock; }
    const std::shared_ptr<ReadWriteSpinLock>& getSharedPropertyLock() const noexcept { return propertyLock; }

    /** Numbers of the number-property ids, in the tree and below, as finite 32-bit floats. */
    static void sanitizeNumberProperties (juce::ValueTree& tree);
    static const juce::Array<juce::Identifier>& getNumberPropertyIds();

    /** Builds components from a property tree, depth first (an unknown type skips its
        subtree). A component whose stored "parentComponent" differs from the tree it sits in
        moves there after the whole tree is built, in the order they were found; a move that
        would make a cycle, or nest deeper than maxTreeDepth, is refused with a message. */
    void restoreComponentTree (const juce::ValueTree& tree);

    /** Rebuilds every component from the property tree, keeping the control values. */
    void rebuildComponents();

    /** Makes a checked copy of the tree the property tree (and rebuilds when asked). A tree
        that fails validateOutsideTree is refused and the current one kept. */
    juce::Result setContentPropertyTree (const juce::ValueTree& newTree, bool rebuild);

    /** "Content" with one "Control" per component whose saveInPreset is set. */
    juce::ValueTree saveToValueTree() const override;

    /** Every component's ScriptComponent::markValueKept, before a recompile reads the values
        it restores after onInit (scripting thread). */
    void markControlValuesKept();

    /** Each saved component takes its "Control" child's value, or its default without one. */
    void loadFromValueTree (const juce::ValueTree& controlValues) override;

    /** loadFromValueTree, then every saved control's value is delivered (attribute change
        or control callback) and macros are set. A tree that fails validateOutsideTree is
        refused: the error comes back and nothing changes. */
    juce::Result restoreFromPresetTree (const juce::ValueTree& controlValues);

    /** "JSON..." texts parse as JSON (void when they do not); texts stay texts when asked;
        everything else becomes a finite 32-bit float (non-normal floats read as 0). */
    static juce::var cleanControlValue (const juce::var& value, bool keepStrings);

    /** Writes "Preset" XML with this content's "Content" child (replacing an earlier one of
        the same processor). An existing file that is not XML is left as it is and fails. */
    juce::Result storeAllControlsAsPreset (const juce::String& fileName, const juce::ValueTree& extraTree = {});

    /** Restores the "Content" of this processor from the preset tree entry of that file
        name; an unknown name or processor restores nothing and fails. */
    juce::Result restoreAllControlsFromPreset (const juce::String& fileName);

    /** Checks a tree from outside: root type, child types, depth, node count, and that its
        values are plain numbers, booleans or texts of a bounded size. */
    static juce::Result validateOutsideTree (const juce::ValueTree& tree, const juce::Identifier& rootType,
                                             const juce::Identifier& childType);

    /** Before a recompile: not initialised, every component's callbacks and pending calls
        dropped. */
    void cleanJavascriptObjects();
    void releaseScriptReferences() override { cleanJavascriptObjects(); }

    // Display-side lists ==========================================================

    void addRebuildListener (RebuildListener* l);
    void removeRebuildListener (RebuildListener* l);

    /** On the message thread at once, elsewhere asynchronously. */
    void notifyRebuild();

    const juce::Array<VisualGuide>& getVisualGuides() const noexcept { return visualGuides; }
    juce::String getContentName() const { return contentName; }
    juce::String getContentTooltip() const { return tooltip; }
    juce::var getValuePopupData() const { return valuePopupData; }

    /** Display objects that write screenshots and draw the visual guides; held weakly, each
        once. Added and removed on the message thread; createScreenshot and addVisualGuide
        call them on the script's thread under screenshotListenerLock (the calls only post). */
    void addScreenshotListener (ScreenshotListener* l);
    void removeScreenshotListener (ScreenshotListener* l);
    int getNumScreenshotListeners() const;

    /** createScreenshot: every live listener prepares, then waits until ready, then writes
        the area (a component's global bounds, or a rectangle) as "<fileName>.png" into the
        folder (created when missing). Nothing without listeners or without a folder. */
    void createScreenshot (const juce::var& area, const juce::File& folder, const juce::String& fileName);

    /** Offers the request to each live rebuild listener in turn until one takes it; false
        when none did. Any thread; the walk holds rebuildListenerLock, so a listener going on
        the message thread waits until the offer has passed it. */
    bool sendDragAction (DragAction action, ScriptComponent* source, juce::var& data);

    // Popups ======================================================================

    /** Registers a panel shown as popup: with closeOthers, every other listed panel is closed
        (closeAsPopup) and the list emptied first. A panel is listed once. Any thread (the
        list has its own lock; the closing calls run outside it). */
    void addPanelPopup (ScriptPanel* panel, bool closeOthers);
    void removePanelPopup (ScriptPanel* panel);
    int getNumPopupPanels() const;
    bool isPopupPanelListed (const ScriptPanel* panel) const;

    // Text input ==================================================================

    /** The newest text input of showModalTextInput, delivered on the message thread to the
        shown interfaces (the last one is kept for an interface that registers later). */
    LambdaBroadcaster<TextInputDataBase::Ptr> textInputBroadcaster;

    /** Makes the input the current one (the previous one is let go) and sends it. Script thread. */
    void showModalTextInput (const juce::var& properties, const juce::var& callback);
    TextInputDataBase::Ptr getCurrentTextInput() const;

    // Layout watcher ==============================================================

    /** The watcher of the property tree (made at the end of onInit and for a new tree, gone
        while onInit runs); null outside those times. Script thread. */
    ValueTreeUpdateWatcher* getUpdateWatcher() const noexcept { return updateWatcher.get(); }

    /** The watcher's report: the content has nothing to redo. */
    void valueTreeNeedsUpdate() override {}

    /** Whether the script registered any key press (setKeyPressCallback); any thread. */
    bool hasKeyPressCallbacks() const;

    /** A key press on the interface (message thread): the first registered entry whose key
        code (letters in either case) and modifier flags equal the key's queues its callback with the key's event
        object on the script thread pool and consumes the key. False without such an entry. */
    bool handleKeyPress (const juce::KeyPress& key);

    /** Marks a component's control callback for the next dispatcher tick (any thread). */
    void triggerPendingDelivery() noexcept { deliveryTrigger.triggerAsyncUpdate(); }

    /** The lock that guards the component list against host and audio readers. */
    ReadWriteSpinLock& getComponentListLock() const noexcept { return componentListLock; }

    /** Raised on every rebuild: queued control changes of an older list are dropped. */
    juce::uint32 getListGeneration() const noexcept { return listGeneration.load(); }

    ProcessorWithScriptingContent* getHolder() const { return getOwnerProcessor(); }

    /** The width and height a script may give the interface. */
    static constexpr int minScriptSize = 1, maxScriptSize = 8192;

    /** The longest delay of callAfterDelay (one hour). */
    static constexpr int maxCallDelayMs = 3600000;

    /** Tells the script's suspend-timer callback (setSuspendTimerCallback) that the
        interface timers were suspended (true) or resumed; queued on the script thread. */
    void callSuspendTimerCallback (bool isSuspended);

private:
    using ParentMoves = juce::Array<std::pair<ScriptComponent::Ptr, juce::String>>;
    void restoreComponentTree (const juce::ValueTree& tree, ParentMoves& moves);

    struct DeliveryTrigger : public LockfreeAsyncUpdater
    {
        explicit DeliveryTrigger (Content& c) : content (c) {}
        void handleAsyncUpdate() override;
        Content& content;
    };

    struct AsyncRebuild : public juce::AsyncUpdater
    {
        explicit AsyncRebuild (Content& c) : content (c) {}
        void handleAsyncUpdate() override;
        Content& content;
    };

    void registerScriptMethods();
    void registerComponentFactories(); // the add... methods, one per component type
    void registerInterfaceSetupMethods(); // tooltip, size, visual guides, front interface and name of the interface
    void registerComponentLookupMethods(); // finding components by name and setting their properties by name
    void registerControlPresetMethods(); // storing and restoring every control as a preset file
    void registerContentStateMethods(); // panel resolution, the content colour and clearing the content
    void registerKeyMethods(); // modifier keys and key-press callbacks of the interface
    void registerObjectFactories(); // the objects a script draws with: paths, SVGs, markdown, shaders, look-and-feels
    void registerEnvironmentMethods(); // the mouse state, timer suspension, screen bounds and delayed calls
    void registerPopupAndScreenshotMethods(); // the modal text input and screenshots of the interface
    void registerDragAndMouseQueries(); // what lies under a drag or the mouse
    void appendComponent (ScriptComponent* c);
    void clearComponents();
    void applySavedValue (const juce::Identifier& name);
    ScriptComponent* createComponentFromValueTree (const juce::ValueTree& tree);
    void deliverValue (int index, ScriptComponent& c, const juce::var& v);
    void addVisualGuide (const juce::var& data, const juce::var& colour);
    void notifyVisualGuidesChanged();
    void notifyRebuildListeners();
    void notifySuspendState (bool isSuspended);
    juce::var getAllComponentsMatching (const juce::String& regex) const;

    template <class T>
    static juce::var addFromScript (const juce::var::NativeFunctionArgs& args);

    const std::shared_ptr<ReadWriteSpinLock> propertyLock = std::make_shared<ReadWriteSpinLock>();
    juce::ValueTree contentPropertyData; // replaced under propertyLock's write side
    juce::ReferenceCountedArray<ScriptComponent> components;

    // The index of the first component of each name, keyed by the identifier's pooled text
    // (equal identifiers share it): finding a component by name takes one step, not a walk
    // of the list, so adding n components no longer costs n * n / 2 name comparisons.
    // Changed with the list, under the list's write side; read under its read side.
    std::unordered_map<const void*, int> componentIndexByName;

    // The tree of the component being constructed (the one addComponent appended, or the
    // layout's own tree it is restored from): the component's constructor takes it without
    // walking the whole property tree for its id.
    juce::ValueTree treeOfComponentBeingMade;

    mutable ReadWriteSpinLock componentListLock;
    std::atomic<juce::uint32> listGeneration { 0 };

    bool allowGuiCreation = true;
    bool refusedBeyondTheLimit = false;
    std::atomic<bool> interfaceInitialised { false };
    bool isRebuilding = false;
    int width = 600, height = 50;
    juce::String contentName, tooltip;
    juce::var valuePopupData;
    bool useHighResolutionForPanels = false;
    juce::Array<VisualGuide> visualGuides;
    // Changed on the scripting thread, read by key presses on the message thread.
    mutable juce::SpinLock keyPressLock;
    juce::Array<std::pair<juce::KeyPress, juce::var>> keyPressCallbacks;
    mutable juce::SpinLock rebuildListenerLock;
    juce::Array<juce::WeakReference<RebuildListener>> rebuildListeners;
    std::unique_ptr<WeakCallbackHolder> suspendTimerCallback;

    mutable juce::SpinLock screenshotListenerLock;
    juce::Array<juce::WeakReference<ScreenshotListener>> screenshotListeners;

    mutable juce::SpinLock popupLock;
    juce::ReferenceCountedArray<ScriptComponent> popupPanels;

    mutable juce::SpinLock textInputLock;
    TextInputDataBase::Ptr currentTextInput;

    std::unique_ptr<ValueTreeUpdateWatcher> updateWatcher;

    DeliveryTrigger deliveryTrigger { *this };
    AsyncRebuild asyncRebuild { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Content)
    JUCE_DECLARE_NON_COPYABLE (Content)
};

} // namespace ScriptingApi
} // namespace quor
