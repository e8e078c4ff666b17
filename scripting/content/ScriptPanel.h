#pragma once

#include "core/main_controller/SampleManager.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/GraphicsSources.h"
#include "scripting/graphics/LoadedImageList.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/SuspendableTimer.h"

#include <atomic>
#include <memory>

namespace quor
{

/** The free-drawing component of a script interface ("ScriptPanel", made by Content.addPanel).

    Painting: the script's paint routine receives the panel's Graphics object and records
    draw actions; after each run the recording is flushed into the object's
    DrawActions::Handler, which the panel's widget replays on the message thread (the widget
    listens to the handler). Alternatively setImage shows one strip of a loaded image (fixed-
    image mode, for good). loadImage keeps named images the paint routine can draw.

    Repaint requests by thread:
    - message, loading and scripting thread: one low-priority paint task is posted through the
      owning processor's script jobs (the pool decides where it runs);
    - audio thread: an atomic flag and the content's lock-free delivery tick (no lock, no
      allocation); the tick posts the paint task from the message thread;
    - any other thread: the paint task is posted (the pool queues it).
    A paint task holds the panel weakly; a panel that is gone is skipped.

    Callbacks: mouse, file drop and loading (high priority) and timer (low priority) holders,
    called through the script thread pool. The widget side reports events with mouseCallback
    and fileDropCallback; events are dropped while the interface is not initialised (during a
    recompile). The timer is a SuspendableTimer on the message thread: requests from other
    threads are handed to the message thread.

    The widget side reads getMouseCursorInfo (and listens to cursorBroadcaster),
    getDraggingArea, isUsingCustomPaintRoutine, isUsingClippedFixedImage and
    getDrawActionHandler.

    Animation: setAnimation makes a Lottie animation (JSON, or compressed text) through the
    main controller's Lottie manager at scale 2 and the panel's size; the widget draws it
    instead of the paint routine. Frames are held to 0 ... count - 1.

    Child panels: addChildPanel makes a panel that lives only inside this one (its own
    property tree, never one of the content's components or saved values), at most
    maxChildPanelDepth levels deep. The widget wrapper hears additions and removals through
    the sub-component notifications. A recompile lets the child panels go (onInit makes them
    again).

    Popups: showAsPopup / closeAsPopup set the shown flag, register the panel with the
    content's popup list (once; closing takes it out) and tell the widget through
    popupStateBroadcaster; a popup panel (isPopupPanel) is visible only while shown. A modal
    popup shows the interface's dark overlay behind it.

    Drags: startInternalDrag hands the description to the shown interface (the drag is
    built and run there, on the message thread); startExternalFileDrag offers existing
    files for copying, posted to the message thread.

    Threads: script methods on the thread that runs the script; the widget side on the
    message thread; the repaint request from any thread. What the widget reads of the new
    state (the animation, the child list, the popup flags and data) is swapped and copied
    under stateLock; the animation listeners are told on the message thread.
*/
class ScriptPanel : public NamedScriptComponent<ScriptPanel>,
                    public SuspendableTimer,
                    public ScriptingObjects::LoadedImageSource,
                    public QuorJavascriptEngine::CyclicReferenceCheckBase
{
public:
    enum Properties
    {
        borderSize = numBaseProperties, borderRadius, opaque, allowDragging, allowCallbacks, popupMenuItems,
        popupOnRightClick, popupMenuAlign, selectedPopupIndex, stepSize, enableMidiLearn, holdIsRightClick,
        isPopupPanel, bufferToImage, numPanelProperties
    };

    /** The Graphics object the paint routine receives. */
    ScriptingObjects::GraphicsObject* getGraphicsObject() const noexcept { return graphics.get(); }

    /** The cursor the widget shows over the panel. */
    struct MouseCursorInfo
    {
        int cursorType = (int) juce::MouseCursor::NormalCursor;
        juce::Path pathIcon;
        juce::uint32 colour = 0xffffffffu;
        float hitPointX = 0.0f, hitPointY = 0.0f;
    };

    /** Told on the message thread when the panel's animation was set, replaced or removed,
        and when a script function was set as paint routine. */
    struct AnimationListener
    {
        virtual ~AnimationListener() { masterReference.clear(); }
        virtual void animationChanged() = 0;
        virtual void paintRoutineChanged() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (AnimationListener)
    };

    /** The deepest nesting of child panels (a panel made with addChildPanel is one level). */
    static constexpr int maxChildPanelDepth = 32;

    /** The most files one external drag offers. */
    static constexpr int maxExternalDragFiles = 1024;

    ScriptPanel (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                 const juce::Identifier& name, int x, int y);
    ~ScriptPanel() override;

    static constexpr const char* typeName = "ScriptPanel";

    /** The reference-cycle walk: the panel, named by its own name, holds its "data" object
        (id + ".data"), whose values are checked. A panel has no popup data in this build. */
    bool walkCycleCheck (CheckState& state, const juce::String& id) override;

    bool canBeHostParameter() const override { return true; }

    /** The base rule; a popup panel (isPopupPanel) is visible only while shown as popup. */
    bool isVisibleInTree (bool checkParents) const override;

    /** A size change resizes the animation; a child panel takes no parentComponent, and no
        panel names itself or a panel inside it as its parent. */
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    void hideUnusedProperties() override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void restoreDefaultValue() override;
    void resetBeforeRecompile() override;

    /** The six mouse callback levels ("No Callbacks" ... "All Callbacks"). */
    static const juce::StringArray& getMouseCallbackLevels();

    /** The four file-drop levels ("No Callbacks" ... "All Callbacks"). */
    static const juce::StringArray& getFileDropLevels();

    // Painting ====================================================================

    /** Schedules one run of the paint routine (see the class note for the threads). */
    void repaint();

    /** Runs the paint routine now on the calling thread (under the caller's script lock);
        skipVisibilityTest paints a hidden panel too. */
    void internalRepaint (bool skipVisibilityTest);

    void setPaintRoutine (const juce::var& paintFunction);
    void setImage (const juce::String& imageName, int xOffset, int yOffset);

    /** The section setImage shows of a w x h image on a W x H panel: with xOffset 0 a full-
        width strip of the panel's proportions at yOffset (held to the last strip), with
        yOffset 0 a full-height strip at xOffset; empty with both offsets set, for an empty
        image or for a panel below one point in either size. */
    static juce::Rectangle<int> getFixedImageStrip (int imageWidth, int imageHeight, double panelWidth,
                                                    double panelHeight, int xOffset, int yOffset);
    void loadImage (const juce::String& imageName, const juce::String& prettyName);
    void unloadAllImages() { loadedImages.clear(); }
    bool isImageLoaded (const juce::String& prettyName) const { return loadedImages.isLoaded (prettyName); }

    juce::Image getLoadedImage (const juce::String& prettyName) const override { return loadedImages.get (prettyName); }
    bool isUsingCustomPaintRoutine() const;
    bool isUsingClippedFixedImage() const noexcept { return usesClippedFixedImage.load(); }
    DrawActions::Handler* getDrawActionHandler();

    /** The global scale factor, doubled for high-resolution panels, at most 2. */
    float getCanvasScaleFactor() const;
    juce::Rectangle<int> getCanvasBounds() const;

    /** The time a paint routine may run before the engine stops it. */
    static constexpr double paintTimeoutSeconds = 5.0;

    /** Runs of the paint routine so far (tests and the debugger). */
    int getNumPaintRoutineCalls() const noexcept { return numPaintCalls.load(); }

    /** Set when the panel belongs to the interface (made by the content). */
    void setIsContentMember (bool isMember) noexcept { contentMember = isMember; }

    /** Whether the panel counts as visible for painting: visible with its parents (a popup
        panel only while shown). */
    bool isShownForPainting() const;

    // Animation ======================================================================

    /** A non-empty text makes a new animation (replacing the old one), an empty one removes
        it; the frame starts at 0 and the listeners are told. */
    void setAnimation (const juce::String& data);

    /** Held to 0 ... frame count - 1; nothing without an animation. */
    void setAnimationFrame (int frame);

    /** The script's data object ("active", "currentFrame", "numFrames", "frameRate"), the
        same object every time, refreshed first. */
    juce::var getAnimationData();

    /** The animation shown now (the widget keeps a weak pointer), or null. Any thread. */
    std::shared_ptr<RLottieAnimation> getAnimation() const;
    bool isAnimationActive() const;

    /** Message thread; each listener once. */
    void addAnimationListener (AnimationListener* l);
    void removeAnimationListener (AnimationListener* l);

    // Child panels ===================================================================

    /** Makes a child panel; throws a script error beyond maxChildPanelDepth. */
    ScriptPanel* addChildPanel();

    /** True when the panel was a child of a live parent (which no longer lists it). */
    bool removeFromParent();

    int getNumChildPanels() const;
    ScriptPanel* getChildPanel (int index) const;
    juce::ReferenceCountedArray<ScriptComponent> getChildPanels() const;
    ScriptPanel* getParentPanel() const;

    /** Levels of parent panels above this one (0 for a panel of the content). */
    int getChildPanelDepth() const;

    /** Made by the content (false only for a child panel while addChildPanel makes it). */
    bool isContentMember() const noexcept { return contentMember; }

    // Popups =========================================================================

    void showAsPopup (bool closeOtherPopups);
    void closeAsPopup();
    void setIsModalPopup (bool shouldBeModal) noexcept { modalPopup.store (shouldBeModal); }
    bool isShownAsPopup() const noexcept { return shownAsPopup.load(); }
    bool isModalPopup() const noexcept { return modalPopup.load(); }

    /** Stores the data, then the position; a position that is no four-number array throws
        its conversion text ("Rectangle data is not an array", "Rectangle array needs 4 elements"). */
    void setPopupData (const juce::var& data, const juce::var& position);
    juce::var getPopupData() const;
    juce::Rectangle<int> getPopupPosition() const;

    /** The shown flag after each change (message thread delivery): the widget re-applies its
        visibility and, for a modal popup, the overlay. */
    LambdaBroadcaster<bool> popupStateBroadcaster;

    /** Repaints this panel and the content's panels nested under it. */
    void repaintWithNestedPanels();

    // Value with undo ================================================================

    /** Through the main controller's control undo manager: arrays and objects as a
        PanelComplexDataUndoEvent, numbers as an undoable change of the processor attribute
        at the panel's index. */
    void setPanelValueWithUndo (const juce::var& oldValue, const juce::var& newValue);

    // Drags ==========================================================================

    /** Offers the drag description to the shown interface; always true. */
    bool startInternalDrag (const juce::var& description);

    /** The files (paths or script files) that exist, at most maxExternalDragFiles; an empty
        list when there are more. */
    static juce::StringArray collectExternalDragFiles (const juce::var& files);

    /** Offers the existing files for copying (never moving), from the message thread; the
        finish callback is queued for the script when the drag ends. False when no file is
        offered. */
    bool startExternalFileDrag (const juce::var& files, const juce::var& finishCallback);

    // Callbacks, timer, cursor, dragging ============================================

    void setMouseCallback (const juce::var& f);
    void setFileDropCallback (const juce::String& level, const juce::String& wildcard, const juce::var& f);
    void setLoadingCallback (const juce::var& f);
    void setTimerCallback (const juce::var& f);
    void startTimerFromScript (int intervalMs);
    void stopTimerFromScript();
    void setMouseCursor (const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint);
    void setDraggingBounds (const juce::var& area) { draggingBounds = area; }

    /** The user dragged the widget there (message thread): x and y are set with notification
        on the script's side, as a high-priority job of the script thread pool (at once when
        the pool runs it at once, or without a pool). */
    void setDraggedPosition (int newX, int newY);

    /** Widget events (message thread): handed to the script unless the interface is not
        initialised (for example during a recompile). False when dropped. */
    bool mouseCallback (const juce::var& mouseInformation);
    bool fileDropCallback (const juce::var& dropInformation);

    MouseCursorInfo getMouseCursorInfo() const;
    juce::Rectangle<int> getDraggingArea() const;
    juce::String getFileDropLevel() const { return fileDropLevel; }
    juce::String getFileDropWildcard() const { return fileDropWildcard; }

    /** The widget listens here for cursor changes (delivered on the message thread). */
    LambdaBroadcaster<MouseCursorInfo> cursorBroadcaster;

    void timerCallback() override;

    // Script debugger ================================================================

    /** The panel's debugger entries, built on the first request and dropped before a
        recompile: "data" (when it holds a property), "paintRoutine" (when set) and the four
        callbacks "timerCallback", "mouseCallback", "loadingCallback", "fileCallback", each
        named "%PARENT%." + its name. */
    int getNumChildElements() const override;
    DebugInformationBase* getChildElement (int index) override;

    // Deferred requests of the audio thread ==========================================

    bool hasDeferredRequest() const override { return deferredRepaint.load(); }
    void deliverDeferredRequest() override;
    void onRepaintRequest() override { repaint(); }

private:
    // The constructor's methods for scripts, group by group.
    void addPaintingMethods();
    void addCallbackMethods();
    void addAnimationAndChildPanelMethods();
    void addPopupAndDragMethods();

    struct PreloadWatcher : public SampleManager::PreloadListener
    {
        PreloadWatcher (SampleManager& m, ScriptPanel& p) : SampleManager::PreloadListener (m), panel (p) {}
        void preloadStateChanged (bool isPreloading) override;
        ScriptPanel& panel;
    };

    using HolderPtr = std::shared_ptr<WeakCallbackHolder>;

    void postPaintTask();
    bool deliverEvent (WeakCallbackHolder& holder, const juce::var& event);

    /** Replaces the holder (none for an undefined function) under callbackLock. */
    void setCallbackHolder (HolderPtr& holder, const juce::var& f, int numArgs, bool highPriority);
    HolderPtr getHolder (const HolderPtr& holder) const;
    bool mayReceiveEvents() const;
    void sendCursor();

    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics;
    juce::var paintRoutine; // written on the script's thread under callbackLock
    std::atomic<bool> hasPaintRoutine { false }, usesClippedFixedImage { false }, deferredRepaint { false };
    std::atomic<int> numPaintCalls { 0 };
    LoadedImageList loadedImages;
    bool contentMember = true;

    // Set on the script's thread, read by widget events and timer ticks on the message
    // thread: each read takes a counted copy under callbackLock.
    mutable juce::SpinLock callbackLock;
    HolderPtr timerRoutine, loadRoutine, mouseRoutine, fileDropRoutine;
    std::unique_ptr<PreloadWatcher> preloadWatcher;
    juce::String fileDropLevel, fileDropWildcard;
    juce::var draggingBounds;

    // Built on the message thread (the debugger), dropped on the scripting thread.
    mutable juce::SpinLock debugLock;
    mutable juce::Array<juce::ReferenceCountedObjectPtr<DebugInformationBase>> debugEntries;
    mutable bool debugEntriesBuilt = false;
    void buildDebugEntries() const;

    mutable juce::SpinLock cursorLock;
    MouseCursorInfo cursorInfo;

    void refreshAnimationData();
    void callAnimationListeners (bool animationChange);
    void clearChildPanels();

    // Written on the script's thread, copied by the widget on the message thread.
    mutable juce::SpinLock stateLock;
    std::shared_ptr<RLottieAnimation> animation;
    juce::ReferenceCountedArray<ScriptComponent> childPanels;
    juce::var popupData;
    juce::Rectangle<int> popupPosition;

    juce::var animationData;
    juce::WeakReference<ScriptComponent> parentPanel;
    std::atomic<bool> shownAsPopup { false }, modalPopup { false };
    juce::Array<juce::WeakReference<AnimationListener>> animationListeners; // message thread
};

} // namespace quor
