/*
 * Builds a panel whose look and behaviour come from script functions: the constructor registers
 * the properties and script methods, and these forward to the C++ methods below. A repaint request
 * becomes a script job that runs the paint routine into the graphics object, whose flushed
 * recording the widget then shows; a request from the audio thread first waits as a flag for
 * deliverDeferredRequest. Mouse, file-drop, loading and timer functions sit in holders that are
 * swapped and copied under callbackLock, while stateLock guards the animation, the child panels
 * and the popup data. Neither lock is held while script code or listeners run. Timer and
 * animation-listener work is moved to the message thread through weak references, so a panel may
 * go while a request is on its way.
 */
#include "scripting/content/ScriptPanel.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/PooledIdentifier.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/MainControllerOf.h"
#include "core/settings/GlobalSettingManager.h"
#include "scripting_base/api/ScriptFunctionCaller.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting_base/debug/DebugInformation.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "core/main_controller/ControlledObject.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/content/PanelComplexDataUndoEvent.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/graphics/PathObject.h"
#include "core/processors/UndoableControlEvent.h"
#include "scripting/graphics/ScriptedDrawActions.h"

#include <cmath>

namespace quor
{

namespace
{
    // Decides by the object's type, so a void, undefined, number or string value has no object and
    // gives false. Setters use this to tell "set a function" from "clear it".
    bool isScriptFunction (const juce::var& f)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
    }

    // The cast is unchecked. It holds because the lambdas using it are registered by the
    // ScriptPanel constructor on the panel itself.
    ScriptPanel* panelOf (ApiClass* o) { return static_cast<ScriptPanel*> (o); }

    /** A script number as an int: non-finite numbers read as 0, others are held at the int range. */
    int intFromScript (const juce::var& v)
    {
        // The fraction is cut off toward zero: 3.9 gives 3 and -3.9 gives -3. The limits are
        // applied while the value is still a double, because casting 1e12 straight to int is
        // undefined; here it gives 2147483647.
        const auto d = parser_text::toDouble (v);
        return std::isfinite (d) ? (int) juce::jlimit (-2147483647.0, 2147483647.0, d) : 0;
    }

    // Asks without creating a MessageManager, so a mere question never makes one as a side effect.
    // Where there is none the answer is false.
    bool isMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    /** Runs f with the panel on the message thread: at once there, else posted (the panel
        is held weakly; a panel that is gone is skipped). */
    void onMessageThread (ScriptPanel& p, std::function<void (ScriptPanel&)> f)
    {
        // On the message thread the effect is complete when the call returns. From another thread
        // it comes later, so a caller must not rely on it having happened yet.
        if (isMessageThread())
        {
            f (p);
            return;
        }

        // The posted lambda may run after the panel was deleted. The weak reference is to the base
        // class, hence the cast back to ScriptPanel when it is used.
        juce::WeakReference<ScriptComponent> weak (&p);

        juce::MessageManager::callAsync ([weak, f]
        {
            if (auto* panel = dynamic_cast<ScriptPanel*> (weak.get()))
                f (*panel);
        });
    }
}

ScriptPanel::ScriptPanel (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                          const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY, 1)
{
    // Made before the script methods are registered. Other methods still test it for null, since
    // the destructor releases it before the panel is fully gone.
    graphics = new ScriptingObjects::GraphicsObject (owner, this);

    addPropertyId (pooledIdentifier ("borderSize"), 2.0);
    addPropertyId (pooledIdentifier ("borderRadius"), 6.0);
    addPropertyId (pooledIdentifier ("opaque"), false);
    addPropertyId (pooledIdentifier ("allowDragging"), 0);
    addPropertyId (pooledIdentifier ("allowCallbacks"), "No Callbacks");
    addPropertyId (pooledIdentifier ("popupMenuItems"), "");
    addPropertyId (pooledIdentifier ("popupOnRightClick"), true);
    addPropertyId (pooledIdentifier ("popupMenuAlign"), false);
    addPropertyId (pooledIdentifier ("selectedPopupIndex"), -1);
    addPropertyId (pooledIdentifier ("stepSize"), 0.0);
    addPropertyId (pooledIdentifier ("enableMidiLearn"), false);
    addPropertyId (pooledIdentifier ("holdIsRightClick"), true);
    addPropertyId (pooledIdentifier ("isPopupPanel"), false);
    addPropertyId (pooledIdentifier ("bufferToImage"), false);

    setDefaultValue (x, 4);
    setDefaultValue (y, 5);
    setDefaultValue (width, 100);
    setDefaultValue (height, 50);
    setDefaultValue (itemColour, (juce::int64) 0x30000000);
    setDefaultValue (itemColour2, (juce::int64) 0x30000000);
    setDefaultValue (textColour, (juce::int64) 0x23ffffff);
    setDefaultValue (saveInPreset, false);
    setDefaultValue (isPluginParameter, false);

    // Called from the constructor, this runs ScriptPanel's own override and not one of a class
    // derived from it.
    hideUnusedProperties();

    // walkCycleCheck and buildDebugEntries read this object as constant number 0, so another
    // constant must not be added ahead of it.
    addConstant ("data", juce::var (new juce::DynamicObject()));

    addPaintingMethods();
    addCallbackMethods();
    addAnimationAndChildPanelMethods();
    addPopupAndDragMethods();
}

/** The paint routine, repaints and the panel's images. */
void ScriptPanel::addPaintingMethods()
{
    addFunction (pooledIdentifier ("repaint"), [] (ApiClass* o) -> juce::var { panelOf (o)->repaint(); return {}; });
    // Takes the same path as repaint: the routine runs in a posted script job, or is deferred on
    // the audio thread, so a script can't count on a finished drawing after this call.
    addFunction (pooledIdentifier ("repaintImmediately"), [] (ApiClass* o) -> juce::var { panelOf (o)->repaint(); return {}; });
    addFunction1 (pooledIdentifier ("setPaintRoutine"), [] (ApiClass* o, juce::var f) -> juce::var { panelOf (o)->setPaintRoutine (f); return {}; });
    addFunction3 (pooledIdentifier ("setImage"), [] (ApiClass* o, juce::var name, juce::var xOffset, juce::var yOffset) -> juce::var
    {
        panelOf (o)->setImage (name.toString(), intFromScript (xOffset), intFromScript (yOffset));
        return {};
    });
    addFunction2 (pooledIdentifier ("loadImage"), [] (ApiClass* o, juce::var ref, juce::var prettyName) -> juce::var
    {
        panelOf (o)->loadImage (ref.toString(), prettyName.toString());
        return {};
    });
    addFunction (pooledIdentifier ("unloadAllImages"), [] (ApiClass* o) -> juce::var { panelOf (o)->unloadAllImages(); return {}; });
    addFunction1 (pooledIdentifier ("isImageLoaded"), [] (ApiClass* o, juce::var name) -> juce::var { return panelOf (o)->isImageLoaded (name.toString()); });
}

/** The mouse, key, file-drop and timer callbacks, the cursor and dragging. */
void ScriptPanel::addCallbackMethods()
{
    addFunction1 (pooledIdentifier ("setMouseCallback"), [] (ApiClass* o, juce::var f) -> juce::var { panelOf (o)->setMouseCallback (f); return {}; });
    addFunction3 (pooledIdentifier ("setFileDropCallback"), [] (ApiClass* o, juce::var level, juce::var wildcard, juce::var f) -> juce::var
    {
        panelOf (o)->setFileDropCallback (level.toString(), wildcard.toString(), f);
        return {};
    });
    addFunction1 (pooledIdentifier ("setLoadingCallback"), [] (ApiClass* o, juce::var f) -> juce::var { panelOf (o)->setLoadingCallback (f); return {}; });
    addFunction1 (pooledIdentifier ("setTimerCallback"), [] (ApiClass* o, juce::var f) -> juce::var { panelOf (o)->setTimerCallback (f); return {}; });
    addFunction1 (pooledIdentifier ("startTimer"), [] (ApiClass* o, juce::var ms) -> juce::var
    {
        panelOf (o)->startTimerFromScript (intFromScript (ms));
        return {};
    });
    addFunction (pooledIdentifier ("stopTimer"), [] (ApiClass* o) -> juce::var { panelOf (o)->stopTimerFromScript(); return {}; });
    addFunction3 (pooledIdentifier ("setMouseCursor"), [] (ApiClass* o, juce::var icon, juce::var colour, juce::var hitPoint) -> juce::var
    {
        panelOf (o)->setMouseCursor (icon, colour, hitPoint);
        return {};
    });
    addFunction1 (pooledIdentifier ("setDraggingBounds"), [] (ApiClass* o, juce::var area) -> juce::var { panelOf (o)->setDraggingBounds (area); return {}; });
}

/** Animations, and the panels a panel holds. */
void ScriptPanel::addAnimationAndChildPanelMethods()
{
    addFunction1 (pooledIdentifier ("setAnimation"), [] (ApiClass* o, juce::var data) -> juce::var { panelOf (o)->setAnimation (data.toString()); return {}; });
    addFunction1 (pooledIdentifier ("setAnimationFrame"), [] (ApiClass* o, juce::var frame) -> juce::var
    {
        panelOf (o)->setAnimationFrame (intFromScript (frame));
        return {};
    });
    addFunction (pooledIdentifier ("getAnimationData"), [] (ApiClass* o) -> juce::var { return panelOf (o)->getAnimationData(); });

    // Child panels
    addFunction (pooledIdentifier ("addChildPanel"), [] (ApiClass* o) -> juce::var { return juce::var (panelOf (o)->addChildPanel()); });
    addFunction (pooledIdentifier ("removeFromParent"), [] (ApiClass* o) -> juce::var { return panelOf (o)->removeFromParent(); });
    addFunction (pooledIdentifier ("getChildPanelList"), [] (ApiClass* o) -> juce::var
    {
        juce::Array<juce::var> list;

        // getChildPanels returns a copy made under the lock, so the list is walked and the script
        // values are made with the lock released. The script gets a new array; editing it adds or
        // removes no child panel.
        for (auto* c : panelOf (o)->getChildPanels())
            list.add (juce::var (c));

        return list;
    });
    addFunction (pooledIdentifier ("getParentPanel"), [] (ApiClass* o) -> juce::var
    {
        if (auto* parent = panelOf (o)->getParentPanel())
            return juce::var (parent);

        // A panel without a parent gives undefined, not a null panel object, so the script can
        // test for it.
        return juce::var::undefined();
    });
}

/** Popups, and drags out of the panel. */
void ScriptPanel::addPopupAndDragMethods()
{
    addFunction1 (pooledIdentifier ("showAsPopup"), [] (ApiClass* o, juce::var closeOthers) -> juce::var { panelOf (o)->showAsPopup ((bool) closeOthers); return {}; });
    addFunction (pooledIdentifier ("closeAsPopup"), [] (ApiClass* o) -> juce::var { panelOf (o)->closeAsPopup(); return {}; });
    addFunction1 (pooledIdentifier ("setIsModalPopup"), [] (ApiClass* o, juce::var modal) -> juce::var { panelOf (o)->setIsModalPopup ((bool) modal); return {}; });
    addFunction (pooledIdentifier ("isVisibleAsPopup"), [] (ApiClass* o) -> juce::var { return panelOf (o)->isShownAsPopup(); });
    addFunction2 (pooledIdentifier ("setPopupData"), [] (ApiClass* o, juce::var data, juce::var position) -> juce::var
    {
        panelOf (o)->setPopupData (data, position);
        return {};
    });

    // The third argument (an action name) has no effect.
    addFunction3 (pooledIdentifier ("setPanelValueWithUndo"), [] (ApiClass* o, juce::var oldValue, juce::var newValue, juce::var) -> juce::var
    {
        panelOf (o)->setPanelValueWithUndo (oldValue, newValue);
        return {};
    });

    // Drags
    addFunction1 (pooledIdentifier ("startInternalDrag"), [] (ApiClass* o, juce::var description) -> juce::var { return panelOf (o)->startInternalDrag (description); });

    // The second argument (move instead of copy) has no effect: files are always copied.
    addFunction3 (pooledIdentifier ("startExternalFileDrag"), [] (ApiClass* o, juce::var files, juce::var, juce::var finishCallback) -> juce::var
    {
        return panelOf (o)->startExternalFileDrag (files, finishCallback);
    });
}

// Takes the panel apart from the outside in: others are told first, then the sources of callbacks
// stop, and the functions and images they use go last.
ScriptPanel::~ScriptPanel()
{
    // A parent that outlives its child hears that it went.
    if (auto* parent = parentPanel.get())
        parent->notifySubComponentChange (this, false);

    // Done while the panel's members are still alive, because each child is reported through
    // notifySubComponentChange.
    clearChildPanels();
    // The timer stops before its holder is released, so that no later tick looks for a function
    // that is being taken away.
    SuspendableTimer::stopTimer();
    // The watcher refers to the panel directly and reads loadRoutine on each event, so it goes
    // before that holder does.
    preloadWatcher.reset();
    timerRoutine.reset();
    loadRoutine.reset();
    mouseRoutine.reset();
    fileDropRoutine.reset();
    paintRoutine = juce::var();
    hasPaintRoutine.store (false);
    loadedImages.clear();
    graphics = nullptr;

    const juce::SpinLock::ScopedLockType sl (stateLock);
    animation.reset();
}

// A script can store the panel inside its own data object, which makes a reference cycle. The walk
// registers the panel's link to data and then follows the contents; for an id of "Panel1" they are
// named "Panel1.data". False ends the walk, either because a step refused or because the state
// asks to stop.
bool ScriptPanel::walkCycleCheck (CheckState& state, const juce::String& id)
{
    const auto data = getConstantValue (0);
    const auto dataId = id + ".data";

    return state.addReference (juce::var (this), getName().toString(), data, dataId) && state.checkValue (data, dataId)
           && ! state.shouldStop();
}

// The constructor writes the first entry out as the default of allowCallbacks, so a renamed entry
// has to be changed there too. The list is made once and the returned reference stays valid.
const juce::StringArray& ScriptPanel::getMouseCallbackLevels()
{
    static const juce::StringArray levels { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
                                            "Clicks, Hover & Dragging", "All Callbacks" };
    return levels;
}

const juce::StringArray& ScriptPanel::getFileDropLevels()
{
    static const juce::StringArray levels { "No Callbacks", "Drop Only", "Drop & Hover", "All Callbacks" };
    return levels;
}

void ScriptPanel::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();
    // The base class has hidden its own set by now; the panel adds linkedTo to it.
    hidePropertyId (getIdFor (linkedTo));
}

juce::StringArray ScriptPanel::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (allowCallbacks))
        return getMouseCallbackLevels();

    return ScriptComponent::getPropertyOptions (id);
}

void ScriptPanel::restoreDefaultValue()
{
    const auto d = (float) parser_text::toDouble (getPropertyValueAt (defaultValue));
    // The test is made on the float, so a default that is a valid double but too large for a
    // float, such as 1e300, also ends as 0 instead of infinity.
    setValue (std::isfinite (d) ? d : 0.0f);
    repaint();
}

// Drops what the last compilation left on the panel, so that functions of the old script are not
// called by the timer, the mouse or the preload state while the new one is being set up.
void ScriptPanel::resetBeforeRecompile()
{
    ScriptComponent::resetBeforeRecompile();

    paintRoutine = juce::var();
    hasPaintRoutine.store (false);
    setCallbackHolder (timerRoutine, {}, 0, false);
    setCallbackHolder (mouseRoutine, {}, 1, true);
    setCallbackHolder (loadRoutine, {}, 1, true);
    preloadWatcher.reset();
    // From another thread the stop arrives later. A tick before that finds the timer holder
    // already emptied above and does nothing.
    onMessageThread (*this, [] (ScriptPanel& p) { p.SuspendableTimer::stopTimer(); });

    // The new onInit makes its child panels again.
    clearChildPanels();

    // Declared outside the locked block on purpose: the old entries are swapped into it and
    // destroyed at the end of the method, when debugLock is free again.
    juce::Array<juce::ReferenceCountedObjectPtr<DebugInformationBase>> dropped;

    {
        const juce::SpinLock::ScopedLockType sl (debugLock);
        dropped.swapWith (debugEntries);
        debugEntriesBuilt = false;
    }
}

// Collects the entries without holding debugLock and takes it only to publish them. There are four
// to six: one for each of the four callbacks, set or not, plus data when it has properties and
// paintRoutine when it is a function.
void ScriptPanel::buildDebugEntries() const
{
    juce::Array<juce::ReferenceCountedObjectPtr<DebugInformationBase>> entries;

    auto plain = [] (const juce::String& id, const juce::String& value)
    {
        auto* e = new SettableDebugInfo();
        e->name = "%PARENT%." + id;
        e->codeToInsert = e->name;
        e->value = value;
        e->watchable = false;
        return e;
    };

    const auto data = getConstantValue (0);

    if (auto* obj = data.getDynamicObject(); obj != nullptr && ! obj->getProperties().isEmpty())
        entries.add (plain ("data", juce::JSON::toString (data, true)));

    juce::var routine;
    HolderPtr holders[4];

    {
        // The functions are copied in one go, so the entries show one consistent state. The copies
        // also keep the holders alive while debug objects are made from them after the lock is
        // released.
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        routine = paintRoutine;
        holders[0] = timerRoutine;
        holders[1] = mouseRoutine;
        holders[2] = loadRoutine;
        holders[3] = fileDropRoutine;
    }

    if (isScriptFunction (routine))
    {
        if (auto* o = dynamic_cast<DebugableObjectBase*> (routine.getObject()))
            entries.add (new ObjectDebugInformationWithCustomName (o, DebugInformation::Callback, "%PARENT%.paintRoutine"));
        else
            entries.add (plain ("paintRoutine", routine.toString()));
    }

    // These names go with the holders array by position: 0 timer, 1 mouse, 2 loading, 3 file drop.
    // A change of order in one needs the same change in the other.
    static const char* callbackNames[] = { "timerCallback", "mouseCallback", "loadingCallback", "fileCallback" };

    for (int i = 0; i < 4; ++i)
    {
        if (holders[i] != nullptr)
            entries.add (holders[i]->createDebugObject (callbackNames[i]));
        else
            entries.add (plain (callbackNames[i], "undefined"));
    }

    const juce::SpinLock::ScopedLockType sl (debugLock);

    // Two threads can find the list missing and build it at the same time. The first to get here
    // publishes its entries; the other's are dropped when its local array goes, which is after the
    // lock is released since the array was declared before it.
    if (! debugEntriesBuilt)
    {
        debugEntries.swapWith (entries);
        debugEntriesBuilt = true;
    }
}

int ScriptPanel::getNumChildElements() const
{
    {
        // The lock ends with this block because buildDebugEntries takes it again, and a
        // juce::SpinLock is not re-entrant: calling it from inside would hang.
        const juce::SpinLock::ScopedLockType sl (debugLock);

        if (debugEntriesBuilt)
            return debugEntries.size();
    }

    buildDebugEntries();
    const juce::SpinLock::ScopedLockType sl (debugLock);
    return debugEntries.size();
}

DebugInformationBase* ScriptPanel::getChildElement (int index)
{
    // Asking for the count is what builds the entries when there are none yet, so an element can
    // be requested without asking for the count first.
    if (getNumChildElements() < 0)
        return nullptr;

    const juce::SpinLock::ScopedLockType sl (debugLock);
    // An index out of range gives null. The returned pointer is kept alive by the list, so it must
    // not be kept across resetBeforeRecompile, which drops the entries.
    return debugEntries[index].get();
}

//==============================================================================
bool ScriptPanel::isUsingCustomPaintRoutine() const
{
    // Reads the atomic flag and not the paintRoutine value, so a thread can ask without
    // callbackLock.
    return hasPaintRoutine.load();
}

DrawActions::Handler* ScriptPanel::getDrawActionHandler()
{
    return graphics != nullptr ? &graphics->getDrawHandler() : nullptr;
}

float ScriptPanel::getCanvasScaleFactor() const
{
    auto* holder = getOwnerProcessor();
    auto* settings = holder != nullptr ? api_owner::getSettings (holder) : nullptr;
    auto scale = settings != nullptr ? (float) settings->globalScaleFactor : 1.0f;

    // A scale that is zero, negative or not a number would give an empty or meaningless canvas, so
    // 1 stands in for it.
    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;

    if (auto* c = getOwningContent())
        if (c->isUsingHighResolutionForPanels())
            scale *= 2.0f;

    // The cap is applied last, to the product. A global scale of 0.75 doubled for high resolution
    // gives 1.5, while 1.5 doubled gives 3 and is held at 2.
    return juce::jmin (2.0f, scale);
}

juce::Rectangle<int> ScriptPanel::getCanvasBounds() const
{
    const auto scale = getCanvasScaleFactor();
    const auto w = juce::jlimit (0.0, 1.0e6, parser_text::toDouble (getPropertyValueAt (width)));
    const auto h = juce::jlimit (0.0, 1.0e6, parser_text::toDouble (getPropertyValueAt (height)));
    return { 0, 0, (int) (scale * w), (int) (scale * h) };
}

bool ScriptPanel::isShownForPainting() const
{
    return isVisibleInTree (true);
}

bool ScriptPanel::isVisibleInTree (bool checkParents) const
{
    if (! ScriptComponent::isVisibleInTree (checkParents))
        return false;

    // A panel marked as a popup counts as visible only while it is open. For other panels the base
    // class's answer stands.
    return ! (bool) getPropertyValueAt (isPopupPanel) || isShownAsPopup();
}

void ScriptPanel::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue, juce::NotificationType notification)
{
    // Both checks throw before the base class sees the value, so a refused parent leaves the
    // property as it was. An empty name always passes, which lets a parent be cleared.
    if (id == getIdFor (parentComponent))
    {
        const auto parentName = newValue.toString();

        if (parentPanel.get() != nullptr && parentName.isNotEmpty())
            throw juce::String ("A child panel lives inside its parent panel: it takes no parentComponent");

        if (parentName.isNotEmpty() && parentName == getName().toString())
            throw juce::String (parentName + " can't be its own parentComponent");
    }

    ScriptComponent::handlePropertyChange (id, newValue, notification);

    // The size is read back from the properties, so this must follow the base call. Width and
    // height are passed together even when just one of them changed.
    if (id == getIdFor (width) || id == getIdFor (height))
        if (auto a = getAnimation())
            a->setSize ((int) getPropertyValueAt (width), (int) getPropertyValueAt (height));
}

// Only asks for a paint; the routine itself runs in internalRepaint. The calling thread decides
// whether the job is posted here or left to deliverDeferredRequest.
void ScriptPanel::repaint()
{
    auto* holder = getOwnerProcessor();

    if (holder == nullptr)
        return;

    if (holder->getCallingThread() == ProcessorWithScriptingContent::CallingThread::Audio)
    {
        // No lock, no allocation: the content's tick posts the paint task later.
        deferredRepaint.store (true);

        if (auto* c = getOwningContent())
            c->triggerPendingDelivery();

        return;
    }

    postPaintTask();
}

void ScriptPanel::deliverDeferredRequest()
{
    // Reading and clearing happen in one atomic step. Several audio-thread requests since the last
    // call become one job, and a request that arrives after the exchange stays set for the next
    // call.
    if (deferredRepaint.exchange (false))
        postPaintTask();
}

void ScriptPanel::postPaintTask()
{
    // With a fixed image the recording is made once by setImage, so there is nothing for a job to
    // run.
    if (isUsingClippedFixedImage() || ! isUsingCustomPaintRoutine())
        return;

    auto* holder = getOwnerProcessor();

    if (holder == nullptr)
        return;

    // The job may wait in the queue longer than the panel lives. It then does nothing and still
    // reports success; errors of the routine itself are reported inside internalRepaint.
    juce::WeakReference<ScriptComponent> weak (this);

    holder->addScriptJob (ScriptObjectOwner::TaskType::LowPriorityCallback, [weak] (JavascriptProcessor*)
    {
        if (auto* p = dynamic_cast<ScriptPanel*> (weak.get()))
            p->internalRepaint (false);

        return juce::Result::ok();
    });
}

// Runs the paint routine if each condition holds at this moment. They are tested here and not when
// the job is posted, since the panel can be hidden, resized or lose its routine while the job
// waits.
void ScriptPanel::internalRepaint (bool skipVisibilityTest)
{
    auto* c = getOwningContent();
    auto* holder = getOwnerProcessor();

    if (c == nullptr || holder == nullptr || graphics == nullptr)
        return;

    // Without the contentMember flag the panel has to be the one the content finds under its name;
    // a panel that was replaced by another of the same name doesn't paint.
    if (! contentMember && c->getComponentWithName (getName()) != this)
        return;

    if (! c->isInterfaceInitialised())
        return;

    auto* engine = holder->getCurrentScriptEngine();

    if (engine == nullptr || ! engine->hasRootScope())
        return;

    if (! skipVisibilityTest && ! isShownForPainting())
        return;

    const auto canvas = getCanvasBounds();

    // The test is on the scaled canvas: a panel 100 wide and 0 high gives an empty canvas and ends
    // here, so numPaintCalls counts only runs that reach the script.
    if (canvas.getWidth() < 1 || canvas.getHeight() < 1 || ! isUsingCustomPaintRoutine())
        return;

    numPaintCalls.fetch_add (1);

    // A paint routine may run for 5 seconds, unless the engine keeps its own time-out.
    if (auto* e = dynamic_cast<QuorJavascriptEngine*> (engine))
        e->setCallbackTimeout (paintTimeoutSeconds);

    // The local copy keeps the function alive while it runs. The routine may itself call
    // setPaintRoutine or setImage, which replace the member.
    const juce::var routine (paintRoutine);
    const juce::var arg (graphics.get());
    auto result = juce::Result::ok();
    // The script function sees the panel as its this object and gets the graphics object as its
    // single argument.
    engine->callExternalFunction (routine, juce::var::NativeFunctionArgs (juce::var (this), &arg, 1), &result);

    // With or without an error, the recording is what the widget shows next.
    graphics->flush();

    if (result.failed())
        holder->reportCallbackResult (result);
}

//==============================================================================
void ScriptPanel::setAnimation (const juce::String& data)
{
    std::shared_ptr<RLottieAnimation> newAnimation;

    if (data.isNotEmpty())
    {
        auto* holder = getOwnerProcessor();
        auto* mc = holder != nullptr ? mainControllerOf (holder) : nullptr;
        newAnimation = RLottieAnimation::make (mc != nullptr ? mc->getRLottieManager() : nullptr, data);
        newAnimation->setScaleFactor (2.0f);
        newAnimation->setSize ((int) getPropertyValueAt (width), (int) getPropertyValueAt (height));
        newAnimation->setFrame (0);

        // The console says why the panel shows no animation; the script goes on.
        if (! newAnimation->hasAnimation() && ! newAnimation->isWaitingForLibrary())
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "setAnimation: " + newAnimation->getLoadResult().getErrorMessage());
    }

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        std::swap (animation, newAnimation);
    }

    // The old animation goes here, outside the lock (or with the widget's last paint).
    newAnimation.reset();
    // Must come after the locked block, because refreshAnimationData calls getAnimation and that
    // takes stateLock again.
    refreshAnimationData();

    if (graphics != nullptr && getAnimation() != nullptr)
        graphics->getDrawHandler().triggerAsyncUpdate();

    // Sent for a removed animation too, whereas the redraw above is asked for only when there is
    // one.
    callAnimationListeners (true);
}

void ScriptPanel::setAnimationFrame (int frame)
{
    // The local shared pointer keeps the animation alive to the end of the method, even if
    // setAnimation replaces it meanwhile. Without an animation the call has no effect.
    auto a = getAnimation();

    if (a == nullptr)
        return;

    a->setFrame (frame);
    refreshAnimationData();

    // The widget repaints from the handler's update (the recorded drawing stays as it is).
    if (graphics != nullptr)
        graphics->getDrawHandler().triggerAsyncUpdate();
}

// Hands out a shared pointer copied under the lock, so a caller can go on using the animation
// after setAnimation has swapped in another.
std::shared_ptr<RLottieAnimation> ScriptPanel::getAnimation() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return animation;
}

bool ScriptPanel::isAnimationActive() const
{
    auto a = getAnimation();
    return a != nullptr && a->isValid();
}

void ScriptPanel::refreshAnimationData()
{
    // The object is made once and then updated in place, so a script that kept the result of
    // getAnimationData sees the new values after each refresh.
    if (animationData.getDynamicObject() == nullptr)
        animationData = juce::var (new juce::DynamicObject());

    // The names are made once, so that a refresh of the existing object allocates nothing.
    static const juce::Identifier active ("active"), currentFrame ("currentFrame"), numFrames ("numFrames"),
        frameRate ("frameRate");

    auto* obj = animationData.getDynamicObject();
    auto a = getAnimation();
    // Without an animation the object still has all four properties: active is false and the
    // others are 0.
    obj->setProperty (active, a != nullptr && a->isValid());
    obj->setProperty (currentFrame, a != nullptr ? a->getCurrentFrame() : 0);
    obj->setProperty (numFrames, a != nullptr ? a->getNumFrames() : 0);
    obj->setProperty (frameRate, a != nullptr ? a->getFrameRate() : 0.0);
}

juce::var ScriptPanel::getAnimationData()
{
    refreshAnimationData();
    return animationData;
}

void ScriptPanel::addAnimationListener (AnimationListener* l)
{
    // A listener that registers twice is still told once per change.
    animationListeners.addIfNotAlreadyThere (l);
}

void ScriptPanel::removeAnimationListener (AnimationListener* l)
{
    animationListeners.removeAllInstancesOf (l);
}

void ScriptPanel::callAnimationListeners (bool animationChange)
{
    onMessageThread (*this, [animationChange] (ScriptPanel& p)
    {
        // A listener may go while another is told: the list is walked by copy.
        const auto listeners = p.animationListeners;

        for (auto& l : listeners)
        {
            // An entry whose listener has gone gives null here and is passed over.
            if (auto* listener = l.get())
            {
                if (animationChange)
                    listener->animationChanged();
                else
                    listener->paintRoutineChanged();
            }
        }
    });
}

//==============================================================================
int ScriptPanel::getChildPanelDepth() const
{
    int depth = 0;

    // A panel without a parent has depth 0, its child 1, and so on. The loop gives up once the
    // depth has passed the limit, so the walk is bounded and the result is at most
    // maxChildPanelDepth + 1.
    for (auto* p = getParentPanel(); p != nullptr && depth <= maxChildPanelDepth; p = p->getParentPanel())
        ++depth;

    return depth;
}

ScriptPanel* ScriptPanel::addChildPanel()
{
    // The test is for the child to be made: a panel whose own depth equals the limit can't take
    // another one.
    if (getChildPanelDepth() + 1 > maxChildPanelDepth)
        throw juce::String ("addChildPanel: child panels nest at most " + juce::String (maxChildPanelDepth) + " levels deep");

    // An empty name gives the child a property tree of its own, outside the content's tree.
    ScriptComponent::Ptr child (new ScriptPanel (getOwnerProcessor(), getOwningContent(), {}, 0, 0));
    auto* panel = static_cast<ScriptPanel*> (child.get());
    panel->contentMember = false;
    panel->parentPanel = this;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        // The list holds a strong reference, which is what keeps the child alive once the local
        // pointer goes and makes the returned raw pointer valid.
        childPanels.add (child);
    }

    // Sent with the lock released, so that a listener can ask for the child panels, which takes
    // stateLock again.
    notifySubComponentChange (panel, true);
    // With the flag set, internalRepaint and mayReceiveEvents no longer look the panel up by name
    // in the content. A child has an empty name and is held by its parent's list, so it depends on
    // this.
    panel->contentMember = true;
    return panel;
}

// Gives true only if the panel was really taken out; one without a parent, or no longer in its
// parent's list, gives false and nobody is notified.
bool ScriptPanel::removeFromParent()
{
    auto* parent = getParentPanel();

    if (parent == nullptr)
        return false;

    // The parent's list may hold the last reference. Without this one the removal below could
    // delete the panel before parentPanel is written.
    ScriptComponent::Ptr keepAlive (this);
    bool wasListed = false;

    {
        const juce::SpinLock::ScopedLockType sl (parent->stateLock);
        wasListed = parent->childPanels.contains (this);
    }

    if (! wasListed)
        return false;

    // Sent while the panel is still in the list, and between the two locked blocks, since a
    // listener may query the parent's children.
    parent->notifySubComponentChange (this, false);

    {
        const juce::SpinLock::ScopedLockType sl (parent->stateLock);
        parent->childPanels.removeObject (this);
    }

    parentPanel = nullptr;
    return true;
}

void ScriptPanel::clearChildPanels()
{
    juce::ReferenceCountedArray<ScriptComponent> children;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        // The swap empties the list in one step under the lock. Listeners told below already see a
        // panel without children.
        children.swapWith (childPanels);
    }

    for (auto* c : children)
    {
        notifySubComponentChange (c, false);

        if (auto* child = dynamic_cast<ScriptPanel*> (c))
            child->parentPanel = nullptr;
    }

    // The children go here, outside the lock (unless a script or a widget still holds them).
}

int ScriptPanel::getNumChildPanels() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return childPanels.size();
}

ScriptPanel* ScriptPanel::getChildPanel (int index) const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    // An index out of range gives null rather than an error.
    return dynamic_cast<ScriptPanel*> (childPanels[index].get());
}

juce::ReferenceCountedArray<ScriptComponent> ScriptPanel::getChildPanels() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return childPanels;
}

ScriptPanel* ScriptPanel::getParentPanel() const
{
    return dynamic_cast<ScriptPanel*> (parentPanel.get());
}

//==============================================================================
void ScriptPanel::showAsPopup (bool closeOtherPopups)
{
    // Set before the repaint is requested, because the paint job asks isVisibleInTree, which
    // refuses a popup panel that isn't marked as open.
    shownAsPopup.store (true);

    if (auto* c = getOwningContent())
        c->addPanelPopup (this, closeOtherPopups);

    repaintWithNestedPanels();
    popupStateBroadcaster.sendMessage (juce::sendNotificationAsync, true);
}

void ScriptPanel::closeAsPopup()
{
    shownAsPopup.store (false);

    // Closed panels leave the content's list (it holds the open ones only).
    if (auto* c = getOwningContent())
        c->removePanelPopup (this);

    // A panel that exists only as a popup fails the visibility test by now, so its own job paints
    // nothing; one that is also a normal panel is drawn again.
    repaintWithNestedPanels();
    popupStateBroadcaster.sendMessage (juce::sendNotificationAsync, false);
}

void ScriptPanel::repaintWithNestedPanels()
{
    repaint();

    auto* c = getOwningContent();
    const auto tree = getPropertyValueTree();

    if (c == nullptr || ! tree.isValid())
        return;

    // The panels below this one skipped their paint jobs while it was hidden, so they are asked
    // again. The tree test matches at any depth. Panels made by addChildPanel have a property tree
    // of their own and are not reached here.
    for (int i = 0; i < c->getNumComponents(); ++i)
        if (auto* p = dynamic_cast<ScriptPanel*> (c->getComponentAt (i)); p != nullptr && p != this)
            if (p->getPropertyValueTree().isAChildOf (tree))
                p->repaint();
}

void ScriptPanel::setPopupData (const juce::var& data, const juce::var& position)
{
    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        popupData = data;
    }

    auto r = juce::Result::ok();
    const auto area = getIntRectangleFromVar (position, &r);

    // A position that can't be read as a rectangle throws with the reader's message, and
    // popupPosition keeps its former area. The data has been stored by then.
    if (r.failed())
        throw r.getErrorMessage();

    const juce::SpinLock::ScopedLockType sl (stateLock);
    popupPosition = area;
}

juce::var ScriptPanel::getPopupData() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return popupData;
}

juce::Rectangle<int> ScriptPanel::getPopupPosition() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return popupPosition;
}

//==============================================================================
void ScriptPanel::setPanelValueWithUndo (const juce::var& oldValue, const juce::var& newValue)
{
    auto* holder = getOwnerProcessor();
    auto* c = getOwningContent();
    auto* mc = holder != nullptr ? mainControllerOf (holder) : nullptr;

    if (holder == nullptr || c == nullptr || mc == nullptr)
    {
        raiseScriptError ("setPanelValueWithUndo: the panel has no main controller");
        return;
    }

    const auto index = c->getComponentIndex (getName());
    auto isComplex = [] (const juce::var& v) { return v.isArray() || v.isObject(); };
    std::unique_ptr<juce::UndoableAction> action;

    // One complex value is enough: a step from undefined to an array goes this way too. Plain
    // values take the other branch, where the panel is addressed as a numbered attribute of its
    // processor.
    if (isComplex (oldValue) || isComplex (newValue))
    {
        // The undo step keeps deep copies of both values.
        if (! ScriptValueGraph::checkCopyable (oldValue, "setPanelValueWithUndo")
            || ! ScriptValueGraph::checkCopyable (newValue, "setPanelValueWithUndo"))
            return;

        action = std::make_unique<PanelComplexDataUndoEvent> (this, index, oldValue, newValue);
    }
    else
    {
        auto* processor = dynamic_cast<Processor*> (holder);

        // The index is that of the panel in the content's list, so a panel that isn't found there
        // can't use this kind of step.
        if (processor == nullptr || index < 0)
        {
            raiseScriptError ("setPanelValueWithUndo: the panel is no attribute of its processor");
            return;
        }

        // The new value comes before the old one here, the reverse of PanelComplexDataUndoEvent
        // above: a change from 0.2 to 0.7 passes 0.7 and then 0.2.
        action = std::make_unique<UndoableControlEvent> (processor, index, (float) parser_text::toDouble (newValue), (float) parser_text::toDouble (oldValue));
    }

    // release hands the step over to the undo manager, which owns it from here on.
    mc->getControlUndoManager()->perform (action.release());
}

//==============================================================================
bool ScriptPanel::startInternalDrag (const juce::var& description)
{
    auto data = description;

    if (auto* c = getOwningContent())
        c->sendDragAction (ScriptingApi::Content::DragAction::start, this, data);

    return true;
}

// Accepts one file or an array, each as a file object or a path string; other values are ignored.
// A list of the same existing file twice plus a relative path gives one entry.
juce::StringArray ScriptPanel::collectExternalDragFiles (const juce::var& files)
{
    juce::StringArray paths;

    auto add = [&paths] (const juce::var& element)
    {
        if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (element.getObject()))
            paths.add (f->getFile().getFullPathName());
        else if (element.isString())
            paths.add (element.toString());
    };

    if (auto* list = files.getArray())
    {
        // More than the limit is refused as a whole: no part of a list is dragged.
        if (list->size() > maxExternalDragFiles)
            return {};

        for (auto& element : *list)
            add (element);
    }
    else
    {
        add (files);
    }

    juce::StringArray existing;

    for (auto& path : paths)
        if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
            existing.addIfNotAlreadyThere (path);

    return existing;
}

// True means that the drag was requested, not that it took place: it starts later on the message
// thread. A finish callback that isn't a function is simply left out.
bool ScriptPanel::startExternalFileDrag (const juce::var& files, const juce::var& finishCallback)
{
    const auto existing = collectExternalDragFiles (files);

    if (existing.isEmpty())
    {
        raiseScriptError ("startExternalFileDrag: no existing file to drag");
        return false;
    }

    // Shared, because both lambdas below need the holder and std::function copies what it
    // captures. The strong reference keeps a function alive that the script wrote directly into
    // the call.
    std::shared_ptr<WeakCallbackHolder> finish;

    if (isScriptFunction (finishCallback))
    {
        finish = std::make_shared<WeakCallbackHolder> (getOwnerProcessor(), this, finishCallback, 0);
        finish->holdStrongReference();
        finish->setHighPriority (true);
    }

    juce::WeakReference<ScriptComponent> weak (this);

    // The drag belongs to the mouse gesture on the message thread; its end queues the
    // script's callback (held weakly through the panel).
    juce::MessageManager::callAsync ([weak, existing, finish]
    {
        if (weak.get() == nullptr)
            return;

        juce::DragAndDropContainer::performExternalDragDropOfFiles (existing, false, nullptr, [weak, finish]
        {
            // The drag can outlast the panel or the compiled script, so both are tested again when
            // it ends.
            if (weak.get() != nullptr && finish != nullptr && finish->isCallable())
                finish->call (nullptr, 0);
        });
    });

    return true;
}

void ScriptPanel::setPaintRoutine (const juce::var& paintFunction)
{
    {
        // The debugger reads it on the message thread.
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        paintRoutine = paintFunction;
    }

    // While a fixed image is in use the function is stored but the flag stays false, so no paint
    // job is posted for it. A value that is no function turns custom painting off.
    hasPaintRoutine.store (isScriptFunction (paintFunction) && ! isUsingClippedFixedImage());

    if (hasPaintRoutine.load())
        callAnimationListeners (false);

    if (hasPaintRoutine.load())
        if (auto* c = getOwningContent())
            if (! c->isInterfaceCreationAllowed())
                repaint();
}

// Switches the panel from script painting to a fixed picture. The drawing is recorded here and
// now, so no script job is involved, and an image that isn't valid leaves an empty recording in
// place of the old one.
void ScriptPanel::setImage (const juce::String& imageName, int xOffset, int yOffset)
{
    paintRoutine = juce::var();
    hasPaintRoutine.store (false);
    usesClippedFixedImage.store (true);

    const auto image = loadedImages.get (imageName);
    const auto W = juce::jlimit (0.0, 1.0e6, parser_text::toDouble (getPropertyValueAt (width)));
    const auto H = juce::jlimit (0.0, 1.0e6, parser_text::toDouble (getPropertyValueAt (height)));
    const auto strip = getFixedImageStrip (image.getWidth(), image.getHeight(), W, H, xOffset, yOffset);

    if (graphics == nullptr)
        return;

    graphics->clearRecording();

    const auto clipped = strip.isEmpty() ? juce::Image() : image.getClippedImage (strip);

    if (clipped.isValid())
        graphics->addDrawAction (new ScriptedDrawActions::drawImageWithin (clipped, { 0.0f, 0.0f, (float) W, (float) H },
                                                                          juce::RectanglePlacement (36)));

    graphics->flush();
}

// Picks the part of a film strip to show, in the proportions of the panel. For an image of 100 x
// 1000 and a panel of 50 x 50, an xOffset of 0 gives a part 100 high; a yOffset of 300 shows rows
// 300 to 399. A yOffset of 0 with another xOffset cuts a horizontal strip in the same way. If
// neither offset is 0 the result is empty.
juce::Rectangle<int> ScriptPanel::getFixedImageStrip (int w, int h, double W, double H, int xOffset, int yOffset)
{
    // A panel without width or height shows nothing (no division by its size).
    if (w <= 0 || h <= 0 || ! (W >= 1.0) || ! (H >= 1.0))
        return {};

    juce::Rectangle<int> strip;

    if (xOffset == 0)
    {
        // Calculated as a double, since width times height can exceed an int, and capped before
        // the cast for a very wide image on a narrow, high panel.
        const int stripHeight = (int) juce::jmin (2147483647.0, (double) w * H / W);
        // An offset too far down is pulled back to the last full part: in the 100 x 1000 example
        // 950 becomes 900. Offsets below 0 are left as they are, and the intersection trims them:
        // -30 leaves rows 0 to 69.
        strip = { 0, juce::jmin (yOffset, h - stripHeight), w, stripHeight };
    }
    else if (yOffset == 0)
    {
        const int stripWidth = (int) juce::jmin (2147483647.0, (double) h * W / H);
        strip = { juce::jmin (xOffset, w - stripWidth), 0, stripWidth, h };
    }

    // Only the part inside the image can be shown.
    return strip.getIntersection ({ 0, 0, w, h });
}

void ScriptPanel::loadImage (const juce::String& imageName, const juce::String& prettyName)
{
    auto* holder = getOwnerProcessor();
    loadedImages.load (holder != nullptr ? mainControllerOf (holder) : nullptr, imageName, prettyName);
}

//==============================================================================
void ScriptPanel::setCallbackHolder (HolderPtr& holder, const juce::var& f, int numArgs, bool highPriority)
{
    HolderPtr h;

    if (! f.isVoid() && ! f.isUndefined())
    {
        h = std::make_shared<WeakCallbackHolder> (getOwnerProcessor(), this, f, numArgs);
        h->holdStrongReference();
        h->setThisObjectFromPointer (this);
        h->setHighPriority (highPriority);
    }

    {
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        std::swap (h, holder);
    }

    // The old holder goes here, outside the lock.
}

// Takes the member by reference so that it is read under the lock. The returned copy keeps the
// holder alive through a call, even if the script sets another function meanwhile.
ScriptPanel::HolderPtr ScriptPanel::getHolder (const HolderPtr& holder) const
{
    const juce::SpinLock::ScopedLockType sl (callbackLock);
    return holder;
}

void ScriptPanel::setMouseCallback (const juce::var& f)
{
    setCallbackHolder (mouseRoutine, f, 1, true);
}

void ScriptPanel::setFileDropCallback (const juce::String& level, const juce::String& wildcard, const juce::var& f)
{
    fileDropLevel = level;
    fileDropWildcard = wildcard;
    setCallbackHolder (fileDropRoutine, f, 1, true);
}

void ScriptPanel::setLoadingCallback (const juce::var& f)
{
    auto* holder = getOwnerProcessor();
    auto* mc = holder != nullptr ? mainControllerOf (holder) : nullptr;

    if (isScriptFunction (f))
    {
        setCallbackHolder (loadRoutine, f, 1, true);

        // Made after the function is in place, so its first event already finds it. A watcher that
        // exists is kept when the function changes, because it looks up loadRoutine on each event.
        if (mc != nullptr && preloadWatcher == nullptr)
            preloadWatcher = std::make_unique<PreloadWatcher> (mc->getSampleManager(), *this);
    }
    else
    {
        // The reverse order of setting up: the events end first, then the function goes.
        preloadWatcher.reset();
        setCallbackHolder (loadRoutine, {}, 1, true);
    }
}

void ScriptPanel::PreloadWatcher::preloadStateChanged (bool isPreloading)
{
    if (auto h = panel.getHolder (panel.loadRoutine); h != nullptr && h->isCallable())
        h->call (isPreloading);
}

void ScriptPanel::setTimerCallback (const juce::var& f)
{
    // The function takes no argument and, unlike the mouse and file-drop callbacks, is called
    // without high priority.
    setCallbackHolder (timerRoutine, f, 0, false);
}

void ScriptPanel::startTimerFromScript (int intervalMs)
{
    // Starting and stopping take the same route, so a start followed by a stop from one script
    // keeps its order.
    onMessageThread (*this, [intervalMs] (ScriptPanel& p) { p.SuspendableTimer::startTimer (intervalMs); });
}

void ScriptPanel::stopTimerFromScript()
{
    onMessageThread (*this, [] (ScriptPanel& p) { p.SuspendableTimer::stopTimer(); });
}

void ScriptPanel::timerCallback()
{
    // Every tick posts one task; the holder skips a function or engine that is gone.
    if (auto h = getHolder (timerRoutine); h != nullptr && h->isCallable())
        h->call (nullptr, 0);
}

bool ScriptPanel::mayReceiveEvents() const
{
    auto* c = getOwningContent();

    if (c == nullptr)
        return false;

    // A panel outside the content's member set must be the one registered under its name. The read
    // lock keeps the component list from changing during the lookup; a member panel needs neither.
    if (! contentMember)
    {
        ReadWriteSpinLock::ScopedReadLock sl (c->getComponentListLock());

        if (c->getComponentWithName (getName()) != this)
            return false;
    }

    return c->isInterfaceInitialised();
}

// False means that the event went nowhere, because the function or its engine is gone; the mouse
// and file-drop methods pass this on to the widget.
bool ScriptPanel::deliverEvent (WeakCallbackHolder& holder, const juce::var& event)
{
    if (! holder.isCallable())
        return false;

    // The script gets its own copy: the widget may reuse its object.
    holder.call (event.clone());
    return true;
}

bool ScriptPanel::mouseCallback (const juce::var& mouseInformation)
{
    auto h = getHolder (mouseRoutine);

    if (! mayReceiveEvents() || h == nullptr)
        return false;

    return deliverEvent (*h, mouseInformation);
}

bool ScriptPanel::fileDropCallback (const juce::var& dropInformation)
{
    auto h = getHolder (fileDropRoutine);

    if (! mayReceiveEvents() || h == nullptr)
        return false;

    return deliverEvent (*h, dropInformation);
}

// A path object sets a drawn cursor and a string picks a standard one. Any other value leaves the
// cursor as it is, though it is still sent out again.
void ScriptPanel::setMouseCursor (const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint)
{
    {
        const juce::SpinLock::ScopedLockType sl (cursorLock);

        if (auto* path = dynamic_cast<ScriptingObjects::PathObject*> (pathIcon.getObject()))
        {
            cursorInfo.pathIcon = path->getPath();
            cursorInfo.colour = getColourFromVar (colour).getARGB();

            // The hit point changes only for an array of exactly two numbers; otherwise the
            // previous one stays.
            if (auto* point = hitPoint.getArray(); point != nullptr && point->size() == 2)
            {
                cursorInfo.hitPointX = cleanFloatFromVar (point->getReference (0));
                cursorInfo.hitPointY = cleanFloatFromVar (point->getReference (1));
            }
        }
        else if (pathIcon.isString())
        {
            const auto index = getMouseCursorNames().indexOf (pathIcon.toString());
            // The position in the name list is used directly as the JUCE cursor type, so the list
            // must keep that order. An unknown name falls back to the normal cursor.
            cursorInfo.cursorType = index >= 0 ? index : (int) juce::MouseCursor::NormalCursor;
            // An empty path and the default colour and hit point remove what an earlier path
            // cursor left behind.
            cursorInfo.pathIcon.clear();
            cursorInfo.colour = 0xffffffffu;
            cursorInfo.hitPointX = cursorInfo.hitPointY = 0.0f;
        }
    }

    // Must follow the locked block: sendCursor reads the information back through
    // getMouseCursorInfo, which takes cursorLock again.
    sendCursor();
}

void ScriptPanel::sendCursor()
{
    cursorBroadcaster.sendMessage (juce::sendNotificationAsync, getMouseCursorInfo());
}

ScriptPanel::MouseCursorInfo ScriptPanel::getMouseCursorInfo() const
{
    const juce::SpinLock::ScopedLockType sl (cursorLock);
    return cursorInfo;
}

void ScriptPanel::setDraggedPosition (int newX, int newY)
{
    juce::WeakReference<ScriptComponent> weak (this);

    // Sends two separate property changes, x first, so a listener sees the new x together with the
    // old y for a moment.
    auto apply = [weak, newX, newY]
    {
        if (auto* p = weak.get())
        {
            p->handlePropertyChange (p->getIdFor (ScriptComponent::x), newX, juce::sendNotification);
            p->handlePropertyChange (p->getIdFor (ScriptComponent::y), newY, juce::sendNotification);
        }
    };

    auto* holder = getOwnerProcessor();

    // The change belongs in a script job. If there is no processor or the job isn't accepted, it
    // is applied at once on the calling thread, so a drag is not lost.
    if (holder == nullptr || ! holder->addScriptJob (ScriptObjectOwner::TaskType::HighPriorityCallback, [apply] (JavascriptProcessor*)
    {
        apply();
        return juce::Result::ok();
    }))
    {
        apply();
    }
}

juce::Rectangle<int> ScriptPanel::getDraggingArea() const
{
    if (draggingBounds.isArray())
    {
        auto r = juce::Result::ok();
        const auto area = getIntRectangleFromVar (draggingBounds, &r);

        if (r.wasOk())
            return area;
    }

    // An empty rectangle stands for "no area", whether the script set none or gave an array that
    // isn't a rectangle.
    return {};
}

} // namespace quor
