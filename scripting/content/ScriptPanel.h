#pragma once

#include "core/main_controller/SampleManager.h"
#include "scripting/api/WeakCallbackHolder.h"
#include "scripting/engine/QuorJavascriptEngine.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/GraphicsSources.h"
#include "scripting/graphics/LoadedImageList.h"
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

    Threads: script methods on the thread that runs the script; the widget side on the
    message thread; the repaint request from any thread.
*/
class ScriptPanel : public ScriptComponent,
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

    /** The cursor the widget shows over the panel. */
    struct MouseCursorInfo
    {
        int cursorType = (int) juce::MouseCursor::NormalCursor;
        juce::Path pathIcon;
        juce::uint32 colour = 0xffffffffu;
        float hitPointX = 0.0f, hitPointY = 0.0f;
    };

    ScriptPanel (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                 const juce::Identifier& name, int x, int y);
    ~ScriptPanel() override;

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    /** The reference-cycle walk: the panel, named by its own name, holds its "data" object
        (id + ".data"), whose values are checked. A panel has no popup data in this build. */
    bool walkCycleCheck (CheckState& state, const juce::String& id) override;

    bool canBeHostParameter() const override { return true; }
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

    /** Whether the panel counts as visible for painting (popup panels never are until
        shown as popup, which this build does not offer). */
    bool isShownForPainting() const;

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
};

} // namespace quor
