#include "scripting/content/ScriptPanel.h"

#include "core/main_controller/MainController.h"
#include "core/settings/GlobalSettingManager.h"
#include "scripting/api/ScriptFunctionCaller.h"
#include "scripting/api/ScriptValueConversions.h"
#include "scripting/api/UnavailableMethod.h"
#include "scripting/debug/DebugInformation.h"
#include "scripting/engine/QuorJavascriptEngine.h"
#include "core/main_controller/ControlledObject.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"

#include <cmath>

namespace quor
{

namespace
{
    bool isScriptFunction (const juce::var& f)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
    }

    ScriptPanel* panelOf (ApiClass* o) { return static_cast<ScriptPanel*> (o); }

    MainController* controllerOf (ProcessorWithScriptingContent* holder)
    {
        auto* c = dynamic_cast<ControlledObject*> (holder);
        return c != nullptr ? c->getMainController() : nullptr;
    }

    /** A script number as an int: non-finite numbers read as 0, others are held at the int range. */
    int intFromScript (const juce::var& v)
    {
        const auto d = (double) v;
        return std::isfinite (d) ? (int) juce::jlimit (-2147483647.0, 2147483647.0, d) : 0;
    }

    bool isMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    /** Runs f with the panel on the message thread: at once there, else posted (the panel
        is held weakly; a panel that is gone is skipped). */
    void onMessageThread (ScriptPanel& p, std::function<void (ScriptPanel&)> f)
    {
        if (isMessageThread())
        {
            f (p);
            return;
        }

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
    : ScriptComponent (owner, c, componentName, newX, newY, 1)
{
    graphics = new ScriptingObjects::GraphicsObject (owner, this);

    addPropertyId ("borderSize", 2.0);
    addPropertyId ("borderRadius", 6.0);
    addPropertyId ("opaque", false);
    addPropertyId ("allowDragging", 0);
    addPropertyId ("allowCallbacks", "No Callbacks");
    addPropertyId ("popupMenuItems", "");
    addPropertyId ("popupOnRightClick", true);
    addPropertyId ("popupMenuAlign", false);
    addPropertyId ("selectedPopupIndex", -1);
    addPropertyId ("stepSize", 0.0);
    addPropertyId ("enableMidiLearn", false);
    addPropertyId ("holdIsRightClick", true);
    addPropertyId ("isPopupPanel", false);
    addPropertyId ("bufferToImage", false);

    setDefaultValue (x, 4);
    setDefaultValue (y, 5);
    setDefaultValue (width, 100);
    setDefaultValue (height, 50);
    setDefaultValue (itemColour, (juce::int64) 0x30000000);
    setDefaultValue (itemColour2, (juce::int64) 0x30000000);
    setDefaultValue (textColour, (juce::int64) 0x23ffffff);
    setDefaultValue (saveInPreset, false);
    setDefaultValue (isPluginParameter, false);

    hideUnusedProperties();

    addConstant ("data", juce::var (new juce::DynamicObject()));

    // Painting
    addFunction ("repaint", [] (ApiClass* o) -> juce::var { panelOf (o)->repaint(); return {}; });
    addFunction ("repaintImmediately", [] (ApiClass* o) -> juce::var { panelOf (o)->repaint(); return {}; });
    addFunction1 ("setPaintRoutine", [] (ApiClass* o, juce::var f) -> juce::var { panelOf (o)->setPaintRoutine (f); return {}; });
    addFunction3 ("setImage", [] (ApiClass* o, juce::var name, juce::var xOffset, juce::var yOffset) -> juce::var
    {
        panelOf (o)->setImage (name.toString(), intFromScript (xOffset), intFromScript (yOffset));
        return {};
    });
    addFunction2 ("loadImage", [] (ApiClass* o, juce::var ref, juce::var prettyName) -> juce::var
    {
        panelOf (o)->loadImage (ref.toString(), prettyName.toString());
        return {};
    });
    addFunction ("unloadAllImages", [] (ApiClass* o) -> juce::var { panelOf (o)->unloadAllImages(); return {}; });
    addFunction1 ("isImageLoaded", [] (ApiClass* o, juce::var name) -> juce::var { return panelOf (o)->isImageLoaded (name.toString()); });

    // Callbacks, timer, cursor, dragging
    addFunction1 ("setMouseCallback", [] (ApiClass* o, juce::var f) -> juce::var { panelOf (o)->setMouseCallback (f); return {}; });
    addFunction3 ("setFileDropCallback", [] (ApiClass* o, juce::var level, juce::var wildcard, juce::var f) -> juce::var
    {
        panelOf (o)->setFileDropCallback (level.toString(), wildcard.toString(), f);
        return {};
    });
    addFunction1 ("setLoadingCallback", [] (ApiClass* o, juce::var f) -> juce::var { panelOf (o)->setLoadingCallback (f); return {}; });
    addFunction1 ("setTimerCallback", [] (ApiClass* o, juce::var f) -> juce::var { panelOf (o)->setTimerCallback (f); return {}; });
    addFunction1 ("startTimer", [] (ApiClass* o, juce::var ms) -> juce::var
    {
        panelOf (o)->startTimerFromScript (intFromScript (ms));
        return {};
    });
    addFunction ("stopTimer", [] (ApiClass* o) -> juce::var { panelOf (o)->stopTimerFromScript(); return {}; });
    addFunction3 ("setMouseCursor", [] (ApiClass* o, juce::var icon, juce::var colour, juce::var hitPoint) -> juce::var
    {
        panelOf (o)->setMouseCursor (icon, colour, hitPoint);
        return {};
    });
    addFunction1 ("setDraggingBounds", [] (ApiClass* o, juce::var area) -> juce::var { panelOf (o)->setDraggingBounds (area); return {}; });

    // Drags need the interface's drag container, which this build does not have.
    addFunction1 ("startInternalDrag", [] (ApiClass*, juce::var) -> juce::var { throwUnavailableMethod ("ScriptPanel", "startInternalDrag"); });
    addFunction3 ("startExternalFileDrag", [] (ApiClass*, juce::var, juce::var, juce::var) -> juce::var
    {
        throwUnavailableMethod ("ScriptPanel", "startExternalFileDrag");
    });
}

ScriptPanel::~ScriptPanel()
{
    SuspendableTimer::stopTimer();
    preloadWatcher.reset();
    timerRoutine.reset();
    loadRoutine.reset();
    mouseRoutine.reset();
    fileDropRoutine.reset();
    paintRoutine = juce::var();
    hasPaintRoutine.store (false);
    loadedImages.clear();
    graphics = nullptr;
}

const juce::Identifier& ScriptPanel::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptPanel");
    return id;
}

bool ScriptPanel::walkCycleCheck (CheckState& state, const juce::String& id)
{
    const auto data = getConstantValue (0);
    const auto dataId = id + ".data";

    return state.addReference (juce::var (this), getName().toString(), data, dataId) && state.checkValue (data, dataId)
           && ! state.shouldStop();
}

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
    const auto d = (float) (double) getPropertyValueAt (defaultValue);
    setValue (std::isfinite (d) ? d : 0.0f);
    repaint();
}

void ScriptPanel::resetBeforeRecompile()
{
    ScriptComponent::resetBeforeRecompile();

    paintRoutine = juce::var();
    hasPaintRoutine.store (false);
    setCallbackHolder (timerRoutine, {}, 0, false);
    setCallbackHolder (mouseRoutine, {}, 1, true);
    setCallbackHolder (loadRoutine, {}, 1, true);
    preloadWatcher.reset();
    onMessageThread (*this, [] (ScriptPanel& p) { p.SuspendableTimer::stopTimer(); });

    juce::Array<juce::ReferenceCountedObjectPtr<DebugInformationBase>> dropped;

    {
        const juce::SpinLock::ScopedLockType sl (debugLock);
        dropped.swapWith (debugEntries);
        debugEntriesBuilt = false;
    }
}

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

    static const char* callbackNames[] = { "timerCallback", "mouseCallback", "loadingCallback", "fileCallback" };

    for (int i = 0; i < 4; ++i)
    {
        if (holders[i] != nullptr)
            entries.add (holders[i]->createDebugObject (callbackNames[i]));
        else
            entries.add (plain (callbackNames[i], "undefined"));
    }

    const juce::SpinLock::ScopedLockType sl (debugLock);

    if (! debugEntriesBuilt)
    {
        debugEntries.swapWith (entries);
        debugEntriesBuilt = true;
    }
}

int ScriptPanel::getNumChildElements() const
{
    {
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
    if (getNumChildElements() < 0)
        return nullptr;

    const juce::SpinLock::ScopedLockType sl (debugLock);
    return debugEntries[index].get();
}

//==============================================================================
bool ScriptPanel::isUsingCustomPaintRoutine() const
{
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

    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;

    if (auto* c = getOwningContent())
        if (c->isUsingHighResolutionForPanels())
            scale *= 2.0f;

    return juce::jmin (2.0f, scale);
}

juce::Rectangle<int> ScriptPanel::getCanvasBounds() const
{
    const auto scale = getCanvasScaleFactor();
    const auto w = juce::jlimit (0.0, 1.0e6, (double) getPropertyValueAt (width));
    const auto h = juce::jlimit (0.0, 1.0e6, (double) getPropertyValueAt (height));
    return { 0, 0, (int) (scale * w), (int) (scale * h) };
}

bool ScriptPanel::isShownForPainting() const
{
    // Popup panels paint only while shown as popup, which this build does not offer.
    if ((bool) getPropertyValueAt (isPopupPanel))
        return false;

    return isVisibleInTree (true);
}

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
    if (deferredRepaint.exchange (false))
        postPaintTask();
}

void ScriptPanel::postPaintTask()
{
    if (isUsingClippedFixedImage() || ! isUsingCustomPaintRoutine())
        return;

    auto* holder = getOwnerProcessor();

    if (holder == nullptr)
        return;

    juce::WeakReference<ScriptComponent> weak (this);

    holder->addScriptJob (ScriptObjectOwner::TaskType::LowPriorityCallback, [weak] (JavascriptProcessor*)
    {
        if (auto* p = dynamic_cast<ScriptPanel*> (weak.get()))
            p->internalRepaint (false);

        return juce::Result::ok();
    });
}

void ScriptPanel::internalRepaint (bool skipVisibilityTest)
{
    auto* c = getOwningContent();
    auto* holder = getOwnerProcessor();

    if (c == nullptr || holder == nullptr || graphics == nullptr)
        return;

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

    if (canvas.getWidth() < 1 || canvas.getHeight() < 1 || ! isUsingCustomPaintRoutine())
        return;

    numPaintCalls.fetch_add (1);

    // A paint routine may run for 5 seconds, unless the engine keeps its own time-out.
    if (auto* e = dynamic_cast<QuorJavascriptEngine*> (engine))
        e->setCallbackTimeout (paintTimeoutSeconds);

    const juce::var routine (paintRoutine);
    const juce::var arg (graphics.get());
    auto result = juce::Result::ok();
    engine->callExternalFunction (routine, juce::var::NativeFunctionArgs (juce::var (this), &arg, 1), &result);

    // With or without an error, the recording is what the widget shows next.
    graphics->flush();

    if (result.failed())
        holder->reportCallbackResult (result);
}

void ScriptPanel::setPaintRoutine (const juce::var& paintFunction)
{
    {
        // The debugger reads it on the message thread.
        const juce::SpinLock::ScopedLockType sl (callbackLock);
        paintRoutine = paintFunction;
    }

    hasPaintRoutine.store (isScriptFunction (paintFunction) && ! isUsingClippedFixedImage());

    if (hasPaintRoutine.load())
        if (auto* c = getOwningContent())
            if (! c->isInterfaceCreationAllowed())
                repaint();
}

void ScriptPanel::setImage (const juce::String& imageName, int xOffset, int yOffset)
{
    paintRoutine = juce::var();
    hasPaintRoutine.store (false);
    usesClippedFixedImage.store (true);

    const auto image = loadedImages.get (imageName);
    const auto W = juce::jlimit (0.0, 1.0e6, (double) getPropertyValueAt (width));
    const auto H = juce::jlimit (0.0, 1.0e6, (double) getPropertyValueAt (height));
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

juce::Rectangle<int> ScriptPanel::getFixedImageStrip (int w, int h, double W, double H, int xOffset, int yOffset)
{
    // A panel without width or height shows nothing (no division by its size).
    if (w <= 0 || h <= 0 || ! (W >= 1.0) || ! (H >= 1.0))
        return {};

    juce::Rectangle<int> strip;

    if (xOffset == 0)
    {
        const int stripHeight = (int) juce::jmin (2147483647.0, (double) w * H / W);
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
    loadedImages.load (holder != nullptr ? controllerOf (holder) : nullptr, imageName, prettyName);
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
    auto* mc = holder != nullptr ? controllerOf (holder) : nullptr;

    if (isScriptFunction (f))
    {
        setCallbackHolder (loadRoutine, f, 1, true);

        if (mc != nullptr && preloadWatcher == nullptr)
            preloadWatcher = std::make_unique<PreloadWatcher> (mc->getSampleManager(), *this);
    }
    else
    {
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
    setCallbackHolder (timerRoutine, f, 0, false);
}

void ScriptPanel::startTimerFromScript (int intervalMs)
{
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

    if (! contentMember)
    {
        ReadWriteSpinLock::ScopedReadLock sl (c->getComponentListLock());

        if (c->getComponentWithName (getName()) != this)
            return false;
    }

    return c->isInterfaceInitialised();
}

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

void ScriptPanel::setMouseCursor (const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint)
{
    {
        const juce::SpinLock::ScopedLockType sl (cursorLock);

        if (auto* path = dynamic_cast<ScriptingObjects::PathObject*> (pathIcon.getObject()))
        {
            cursorInfo.pathIcon = path->getPath();
            cursorInfo.colour = getColourFromVar (colour).getARGB();

            if (auto* point = hitPoint.getArray(); point != nullptr && point->size() == 2)
            {
                cursorInfo.hitPointX = cleanFloatFromVar (point->getReference (0));
                cursorInfo.hitPointY = cleanFloatFromVar (point->getReference (1));
            }
        }
        else if (pathIcon.isString())
        {
            const auto index = getMouseCursorNames().indexOf (pathIcon.toString());
            cursorInfo.cursorType = index >= 0 ? index : (int) juce::MouseCursor::NormalCursor;
            cursorInfo.pathIcon.clear();
            cursorInfo.colour = 0xffffffffu;
            cursorInfo.hitPointX = cursorInfo.hitPointY = 0.0f;
        }
    }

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

    auto apply = [weak, newX, newY]
    {
        if (auto* p = weak.get())
        {
            p->handlePropertyChange (p->getIdFor (ScriptComponent::x), newX, juce::sendNotification);
            p->handlePropertyChange (p->getIdFor (ScriptComponent::y), newY, juce::sendNotification);
        }
    };

    auto* holder = getOwnerProcessor();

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

    return {};
}

} // namespace quor
