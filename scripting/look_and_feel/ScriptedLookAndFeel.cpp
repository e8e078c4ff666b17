/*
 * Keeps what a script registered for drawing widgets and runs those functions when widgets paint,
 * recording each draw so that it can be replayed. A paint enters through callWithGraphics, which
 * tries the render lock and then the script lock, calls the engine if both are had, and replays
 * the recording after letting them go. A paint that meets a busy engine queues its widget for a
 * polled repaint. Small spin locks guard the registered data and the recording cache, while
 * replacing style sheets and destruction also take the render lock's write side. Other threads
 * reach the object through a shared guard that outlives it.
 */
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/MainControllerOf.h"
#include "scripting_base/api/ScriptFunctionCaller.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/simple_css/Parser.h"

#include <utility>

namespace quor::ScriptingObjects
{

namespace
{
    /** The innermost live StandInRecorder::Scope's recorder (message thread only). */
    ScriptedLookAndFeel::StandInRecorder* currentStandInRecorder = nullptr;

    // A void var or a plain value has no object, so the cast gives null and the answer is false.
    bool isCallable (const juce::var& f)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
    }

    /** Holds the render lock's write side unless the calling thread already owns it. */
    struct ScopedRenderWrite
    {
        explicit ScopedRenderWrite (ReadWriteSpinLock* l)
        {
            // When this thread already owns the write side, nothing is taken here, so nothing is
            // released here either and the outer holder keeps its lock. A null lock means there is
            // no scripting service to keep out.
            if (l != nullptr && ! l->writeAccessIsLockedByCurrentThread())
                lock = std::make_unique<ReadWriteSpinLock::ScopedWriteLock> (*l);
        }

        std::unique_ptr<ReadWriteSpinLock::ScopedWriteLock> lock;
    };
}

//==============================================================================
struct ScriptedLookAndFeel::SafeReference::Guard
{
    juce::CriticalSection lock; // held by every use; recursive, so uses nest on one thread
    // Read and cleared only under the lock above; null once the destructor has begun.
    ScriptedLookAndFeel* object = nullptr;
};

// Shares ownership of the guard, not of the object, so the reference may outlive the object. The
// object must be alive while the reference is made from it.
ScriptedLookAndFeel::SafeReference::SafeReference (ScriptedLookAndFeel* o)
    : guard (o != nullptr ? o->guard : nullptr)
{
}

ScriptedLookAndFeel::ObjectUse ScriptedLookAndFeel::SafeReference::use() const
{
    ObjectUse u;

    if (guard == nullptr)
        return u;

    // Entered by hand because the lock must stay held after this function returns:
    // ObjectUse::release leaves it. The object pointer is checked only once the lock is held, so
    // the destructor cannot clear it between the check and the use.
    guard->lock.enter();

    if (guard->object == nullptr)
    {
        guard->lock.exit();
        return u;
    }

    u.held = guard;
    u.object = guard->object;
    return u;
}

// Members are initialised in their declared order, so counted is already filled when object reads
// it; the parameter c is empty by then.
ScriptedLookAndFeel::ObjectUse::ObjectUse (Ptr c) noexcept : counted (std::move (c)), object (counted.get()) {}

// The source is left without a guard, so its destructor does not leave the lock a second time.
ScriptedLookAndFeel::ObjectUse::ObjectUse (ObjectUse&& other) noexcept
    : counted (std::move (other.counted)),
      held (std::move (other.held)),
      object (std::exchange (other.object, nullptr))
{
}

ScriptedLookAndFeel::ObjectUse& ScriptedLookAndFeel::ObjectUse::operator= (ObjectUse&& other) noexcept
{
    if (this != &other)
    {
        // What this use held before is let go first, otherwise its lock would stay entered for
        // good.
        release();
        counted = std::move (other.counted);
        held = std::move (other.held);
        object = std::exchange (other.object, nullptr);
    }

    return *this;
}

ScriptedLookAndFeel::ObjectUse::~ObjectUse() { release(); }

// Must run on the thread that called use(), since a critical section belongs to the thread that
// entered it. Calling it on an empty use does nothing.
void ScriptedLookAndFeel::ObjectUse::release() noexcept
{
    object = nullptr;

    // The local g keeps the guard alive until the lock has been left, even if this was the last
    // reference to it.
    if (auto g = std::move (held))
        g->lock.exit();

    // May drop the last count and so run the object's destructor here.
    counted = nullptr;
}

//==============================================================================
ScriptedLookAndFeel::ScriptedLookAndFeel (ScriptObjectOwner* owner, bool isGlobal)
    : ConstScriptingObject (owner, 0),
      ControlledObject (mainControllerOf (owner)),
      global (isGlobal),
      guard (std::make_shared<SafeReference::Guard>())
{
    // From here on a SafeReference can find the object.
    guard->object = this;

    using namespace api_wrapper;
    // Each add makes a method callable from scripts under the given name; a script method without
    // such a line cannot be called by that name.
    add<&ScriptedLookAndFeel::registerFunction> (*this, "registerFunction");
    add<&ScriptedLookAndFeel::setGlobalFont> (*this, "setGlobalFont");
    add<&ScriptedLookAndFeel::loadImage> (*this, "loadImage");
    add<&ScriptedLookAndFeel::unloadAllImages> (*this, "unloadAllImages");
    add<&ScriptedLookAndFeel::isImageLoaded> (*this, "isImageLoaded");
    add<&ScriptedLookAndFeel::setInlineStyleSheet> (*this, "setInlineStyleSheet");
    add<&ScriptedLookAndFeel::setStyleSheet> (*this, "setStyleSheet");
    add<&ScriptedLookAndFeel::setStyleSheetProperty> (*this, "setStyleSheetProperty");

    if (global)
        if (auto* mc = getMainController())
            mc->setCurrentScriptLookAndFeel (this);
}

// The order matters: first the guard is cleared, so no SafeReference finds the object any more,
// then the render lock keeps draws out while the functions, recordings and images go.
ScriptedLookAndFeel::~ScriptedLookAndFeel()
{
    {
        // Waits for the uses that other threads (widgets painting) hold now; none comes after.
        const juce::ScopedLock gl (guard->lock);
        guard->object = nullptr;
    }

    // Declared outside the block below, so the Graphics objects are not released under the render
    // lock or the spin lock.
    juce::Array<CacheEntry> oldCache;

    {
        // No widget may draw through a half-destroyed object.
        const ScopedRenderWrite sl (getRenderLock());
        // Receives the functions so that they are released after dataLock is left: destroying
        // script objects can take a while, and a spin lock makes other threads burn time.
        juce::var oldFunctions;

        {
            const juce::SpinLock::ScopedLockType dl (dataLock);
            std::swap (oldFunctions, functions);
        }

        {
            const juce::SpinLock::ScopedLockType cl (cacheLock);
            oldCache.swapWith (graphicsCache);
        }

        images.clear();
    }

    // The Graphics objects' draw handlers post their updates to the message thread, which
    // delivers them to the handler: they are released there, so none is delivered to a handler
    // being destroyed on this thread (the script's, at a recompile).
    if (! oldCache.isEmpty() && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsCurrentThread())
        juce::MessageManager::callAsync ([cache = oldCache] {});
}

const juce::Identifier& ScriptedLookAndFeel::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptLookAndFeel");
    return id;
}

// registerFunction does not check names against this list: another name is stored too, and runs
// only if some caller asks for it.
juce::StringArray ScriptedLookAndFeel::getAllFunctionNames()
{
    static const juce::StringArray names {
        "drawAlertWindow", "getAlertWindowMarkdownStyleData", "drawAlertWindowIcon", "drawPopupMenuBackground",
        "drawPopupMenuItem", "drawToggleButton", "drawRotarySlider", "drawLinearSlider", "drawDialogButton",
        "drawComboBox", "drawNumberTag", "createPresetBrowserIcons", "drawPresetBrowserBackground",
        "drawPresetBrowserDialog", "drawPresetBrowserColumnBackground", "drawPresetBrowserListItem",
        "drawPresetBrowserSearchBar", "drawPresetBrowserTag", "drawWavetableBackground", "drawWavetablePath",
        "drawTableBackground", "drawTablePath", "drawTablePoint", "drawTableRuler", "drawScrollbar", "drawMidiDropper",
        "drawThumbnailBackground", "drawThumbnailText", "drawThumbnailPath", "drawThumbnailRange", "drawThumbnailRuler",
        "getThumbnailRenderOptions", "drawAhdsrBackground", "drawAhdsrBall", "drawAhdsrPath", "drawKeyboardBackground",
        "drawWhiteNote", "drawBlackNote", "drawSliderPackBackground", "drawSliderPackFlashOverlay",
        "drawSliderPackRightClickLine", "drawSliderPackTextPopup", "getIdealPopupMenuItemSize", "drawTableRowBackground",
        "drawTableCell", "drawTableHeaderBackground", "drawTableHeaderColumn", "drawFilterDragHandle",
        "drawFilterBackground", "drawFilterPath", "drawFilterGridLines", "drawAnalyserBackground", "drawAnalyserPath",
        "drawAnalyserGrid", "drawMatrixPeakMeter"
    };

    return names;
}

// The returned pointer holds its own count, so the object stays alive for the caller even if the
// controller gets another one meanwhile. An object of a different type gives null.
ScriptedLookAndFeel::Ptr ScriptedLookAndFeel::getGlobalObject (MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    return dynamic_cast<ScriptedLookAndFeel*> (mc->getCurrentScriptLookAndFeel().get());
}

//==============================================================================
ReadWriteSpinLock* ScriptedLookAndFeel::getRenderLock() const
{
    // Null without a controller or its scripting services. Callers take null as nothing to wait
    // for, not as busy.
    auto* mc = getMainController();
    return mc != nullptr && mc->hasScriptServices() ? &mc->getJavascriptThreadPool().getLookAndFeelRenderLock() : nullptr;
}

juce::CriticalSection* ScriptedLookAndFeel::getScriptLock() const
{
    // Null when the owner is no processor with scripting content; draws then go ahead without a
    // script lock.
    auto* holder = dynamic_cast<ProcessorWithScriptingContent*> (getOwner());
    return holder != nullptr ? &holder->getScriptLock() : nullptr;
}

juce::var ScriptedLookAndFeel::getFunction (const juce::Identifier& name) const
{
    // The function is returned as a counted var, so it stays alive through a call even if the
    // script registers another one under the same name meanwhile.
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return functions.getProperty (name, {});
}

bool ScriptedLookAndFeel::isFunctionDefined (const juce::Identifier& functionName) const
{
    return isCallable (getFunction (functionName));
}

juce::Font ScriptedLookAndFeel::getGlobalFont() const
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return globalFont;
}

juce::Image ScriptedLookAndFeel::getLoadedImage (const juce::String& prettyName) const
{
    return images.get (prettyName);
}

juce::String ScriptedLookAndFeel::getStyleSheetCode() const
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return styleSheetCode;
}

juce::String ScriptedLookAndFeel::getStyleSheetName() const
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return styleSheetName;
}

bool ScriptedLookAndFeel::usesStyleSheet() const
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return styleSheetCode.isNotEmpty();
}

simple_css::StyleSheet::List ScriptedLookAndFeel::getStyleSheetList() const
{
    // dataLock guards the parsed sheets as well as their code, since setStyleSheetCode replaces
    // both under it.
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return styleSheets.list;
}

juce::String ScriptedLookAndFeel::getLastError() const
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return lastError;
}

int ScriptedLookAndFeel::getNumCachedGraphics() const
{
    const juce::SpinLock::ScopedLockType sl (cacheLock);
    return graphicsCache.size();
}

//==============================================================================
void ScriptedLookAndFeel::registerFunction (const juce::var& functionName, const juce::var& function)
{
    // A value that cannot be called is ignored without an error, and a function registered earlier
    // under the name stays in place.
    if (! isCallable (function))
        return;

    const auto name = functionName.toString();

    // juce::Identifier does not accept an empty string.
    if (name.isEmpty())
        return;

    const juce::SpinLock::ScopedLockType sl (dataLock);
    // A second registration under the same name replaces the first.
    functions.getDynamicObject()->setProperty (juce::Identifier (name), function);
}

void ScriptedLookAndFeel::setGlobalFont (const juce::String& fontName, double fontSize)
{
    const auto size = cleanFloatFromVar (fontSize);
    auto* mc = getMainController();
    // The controller's "Default" font comes at its own height: the script's size holds.
    auto f = (mc != nullptr ? mc->getFontHandler().findFontByName (fontName, size) : juce::Font (size)).withHeight (size);

    // The font is looked up before the lock is taken, so the spin lock covers only the assignment.
    const juce::SpinLock::ScopedLockType sl (dataLock);
    globalFont = f;
}

void ScriptedLookAndFeel::loadImage (const juce::String& imageFile, const juce::String& prettyName)
{
    if (! images.load (getMainController(), imageFile, prettyName))
        raiseScriptError ("Image " + imageFile + " not found. ");
}

void ScriptedLookAndFeel::unloadAllImages() { images.clear(); }

bool ScriptedLookAndFeel::isImageLoaded (const juce::String& prettyName) const { return images.isLoaded (prettyName); }

void ScriptedLookAndFeel::setInlineStyleSheet (const juce::String& cssCode)
{
    {
        // The inner scope ends before setStyleSheetCode runs, because that takes dataLock again
        // and a juce::SpinLock is not re-entrant.
        const juce::SpinLock::ScopedLockType sl (dataLock);
        // The name follows from the code, so the same text gives the same name. The unsigned cast
        // keeps a minus sign out of it: a hash of -1 becomes 18446744073709551615.
        styleSheetName = "inline_" + juce::String ((juce::uint64) cssCode.hashCode64());
    }

    setStyleSheetCode (cssCode);
}

void ScriptedLookAndFeel::setStyleSheet (const juce::String& fileName)
{
    if (! fileName.endsWith (".css"))
        raiseScriptError ("the file must have the .css extension.");

    // A sheet that is not there is the empty sheet, without a word; one that the project could
    // not read is the empty sheet too, and the script's console says why.
    juce::String code;

    if (auto* mc = getMainController())
    {
        const auto file = mc->getScriptCompileBroadcaster().findEmbeddedFile (fileName);

        if (file.kind == GlobalScriptCompileBroadcaster::EmbeddedFile::Kind::unreadable)
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Style sheet " + fileName + " " + file.problem);

        code = file.content;
    }

    {
        const juce::SpinLock::ScopedLockType sl (dataLock);
        styleSheetName = fileName;
    }

    setStyleSheetCode (code);
}

void ScriptedLookAndFeel::setStyleSheetCode (const juce::String& code)
{
    // Parsing and building the collection happen before any lock is taken, so widgets are held up
    // only for the exchange.
    simple_css::Parser parser (code);
    const auto r = parser.parse();

    if (r.failed())
        raiseScriptError ("Style sheet: " + r.getErrorMessage());

    auto newSheets = parser.createCollection();
    // Takes the old recordings out of the locked block, so that they are released after the render
    // lock.
    juce::Array<CacheEntry> oldCache;

    {
        // The write side keeps widgets from drawing through sheets being replaced.
        const ScopedRenderWrite wl (getRenderLock());

        {
            const juce::SpinLock::ScopedLockType cl (cacheLock);
            // Recordings made under the old sheets go as well; otherwise a busy engine could
            // replay a picture from before the change.
            oldCache.swapWith (graphicsCache);
        }

        const juce::SpinLock::ScopedLockType sl (dataLock);
        styleSheetCode = code;
        styleSheets = std::move (newSheets);
    }
}

void ScriptedLookAndFeel::setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type)
{
    if (variableId.isEmpty())
        return;

    // The value is stored as text. The tree's listeners, the relay among them, hear of it only if
    // the text differs from what is stored, since a ValueTree does not report an equal value.
    additionalProperties.setProperty (juce::Identifier (variableId), convertStyleSheetPropertyValue (value, type).toString(), nullptr);
}

//==============================================================================
GraphicsObject* ScriptedLookAndFeel::getGraphicsFor (juce::Component* c, const juce::Identifier& functionName)
{
    // Held over both the search and the insertion, so a pair cannot get two entries.
    const juce::SpinLock::ScopedLockType sl (cacheLock);

    // Components that went away leave their entries: dropped here, before the search, so a
    // new component at a reused address never finds an old recording.
    for (int i = graphicsCache.size(); --i >= 0;)
    {
        auto& e = graphicsCache.getReference (i);

        // hasComponent tells a deleted widget from an entry made without one: both give a null
        // component, but only the first is dropped. The loop runs backwards because a removal
        // shifts the entries after it.
        if (e.hasComponent && e.component.get() == nullptr)
            graphicsCache.remove (i);
    }

    for (auto& e : graphicsCache)
        if (e.functionName == functionName && e.component.get() == c)
            return e.graphics.get();

    // First draw of this pair. The Graphics object is kept for later paints, which is what makes a
    // replay possible.
    CacheEntry e;
    e.graphics = new GraphicsObject (getOwner(), this);
    e.functionName = functionName;
    e.component = c;
    e.hasComponent = c != nullptr;
    graphicsCache.add (e);
    return e.graphics.get();
}

// The property object is shared, not copied: what is added here also shows in the caller's object.
void ScriptedLookAndFeel::copyComponentProperties (juce::var& propertyObject, juce::Component* c) const
{
    auto* obj = propertyObject.getDynamicObject();

    if (c == nullptr || obj == nullptr)
        return;

    if (auto* parent = c->getParentComponent())
        obj->setProperty ("parentName", parent->getName());

    const auto& props = c->getProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        const auto name = props.getName (i);

        // What the caller set wins over a component property of the same name. The names with
        // "jcclr" are the colours JUCE stores among a component's properties.
        if (obj->hasProperty (name) || name.toString().contains ("jcclr"))
            continue;

        obj->setProperty (name, props.getValueAt (i));
    }
}

bool ScriptedLookAndFeel::callWithGraphics (juce::Graphics& g, const juce::Identifier& functionName, juce::var propertyObject,
                                            juce::Component* component)
{
    // One failed draw function stops all of this object's draw functions, not only the one that
    // failed.
    if (getLastError().isNotEmpty())
        return false;

    const auto function = getFunction (functionName);

    if (! isCallable (function))
        return false;

    // Counted here, because a change of style sheet can empty the cache while this draw still
    // needs the object.
    juce::ReferenceCountedObjectPtr<GraphicsObject> graphics (getGraphicsFor (component, functionName));
    bool called = false, engineBusy = false;

    {
        // The engine runs the function only while no other thread runs that engine: the
        // render lock's read side (a compile holds the write side) and the script lock are
        // both tried without waiting; otherwise the previous drawing is replayed.
        auto* renderLock = getRenderLock();
        // Held through a pointer because the lock itself may not exist. It lives to the end of the
        // block and so covers the whole script call.
        std::unique_ptr<ReadWriteSpinLock::ScopedTryReadLock> readEntry;

        if (renderLock != nullptr)
            readEntry = std::make_unique<ReadWriteSpinLock::ScopedTryReadLock> (*renderLock);

        auto* scriptLock = getScriptLock();
        std::unique_ptr<juce::ScopedTryLock> scriptEntry;

        if (scriptLock != nullptr)
            scriptEntry = std::make_unique<juce::ScopedTryLock> (*scriptLock);

        auto* engine = getOwner() != nullptr ? getOwner()->getCurrentScriptEngine() : nullptr;
        // A lock that does not exist counts as taken. Busy means only that another holder was in
        // the way; an engine without a compiled script is not busy, so it is kept apart in
        // mayCall.
        engineBusy = ! ((readEntry == nullptr || readEntry->ok()) && (scriptEntry == nullptr || scriptEntry->isLocked()));
        const bool mayCall = ! engineBusy && engine != nullptr && engine->hasRootScope();

        called = mayCall;

        if (mayCall)
        {
            copyComponentProperties (propertyObject, component);

            // The script function receives the Graphics object first and the properties second,
            // with this object as its "this".
            const juce::var args[] = { juce::var (graphics.get()), propertyObject };
            auto result = juce::Result::ok();
            engine->callExternalFunction (function, juce::var::NativeFunctionArgs (juce::var (this), args, 2), &result);

            if (result.failed())
            {
                {
                    // The scope ends before the error is raised, so dataLock is not held while
                    // other code runs that might ask for the last error.
                    const juce::SpinLock::ScopedLockType sl (dataLock);
                    lastError = result.getErrorMessage();
                }

                // Reported once: from now on this object draws the defaults and calls nothing.
                raiseScriptError (functionName.toString() + ": " + result.getErrorMessage());
                graphics->clearRecording();
            }
            else
            {
                graphics->flush();
            }
        }
    }

    // Both locks have been let go here, so replaying a long recording does not hold up the script.
    DrawActions::Handler::Iterator it (&graphics->getDrawHandler());

    // A busy engine shows what the function drew before (or the caller's default when it never
    // drew): the state that asked for this paint (a new value, a hover) is not in that picture,
    // so the widget paints again once the engine is free. Nothing else would repaint it. A
    // picture being taken of the widget (a snapshot) learns that it holds a stand-in, which a
    // free engine replaces. (An engine without a compiled script replaces nothing: a widget
    // that drew before keeps its picture and waits for no poll.)
    if (! called && component != nullptr && (engineBusy || it.getNumActions() == 0))
        repaintWhenEngineIsFree (component);

    if (engineBusy && currentStandInRecorder != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        currentStandInRecorder->note (this);

    // A function that ran but drew nothing still counts as drawn: the result is true and the
    // widget stays empty instead of getting the default. Only a skipped call with no earlier
    // recording gives false.
    if (! called && it.getNumActions() == 0)
        return false;

    if (component != nullptr)
    {
        it.render (g, component);
    }
    else
    {
        while (auto a = it.getNextAction())
            a->perform (g);
    }

    return true;
}

bool ScriptedLookAndFeel::isEngineFree() const
{
    if (auto* renderLock = getRenderLock())
    {
        // Let go again before the script lock is tried. The answer can be out of date as soon as
        // it is returned, so the draw that follows tries both locks for itself.
        const ReadWriteSpinLock::ScopedTryReadLock readEntry (*renderLock);

        if (! readEntry.ok())
            return false;
    }

    if (auto* scriptLock = getScriptLock())
    {
        const juce::ScopedTryLock scriptEntry (*scriptLock);
        return scriptEntry.isLocked();
    }

    return true;
}

void ScriptedLookAndFeel::repaintWhenEngineIsFree (juce::Component* c)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& w : waitingForRepaint)
        if (w.getComponent() == c)
            return;

    // Queued once per widget, however often it paints while the engine is busy. The pointer turns
    // null if the widget is deleted while it waits.
    waitingForRepaint.push_back (c);

    // A running check picks up this widget too, so there is never a second timer for the same
    // object.
    if (! repaintPollPending)
        pollForRepaint();
}

void ScriptedLookAndFeel::pollForRepaint()
{
    repaintPollPending = true;

    // Runs once, on the message thread. It captures a SafeReference instead of this, because the
    // script's thread may destroy the object during the delay.
    juce::Timer::callAfterDelay (repaintPollMilliseconds, [self = SafeReference (this)]
    {
        // Held to the end of the callback, so a destructor on another thread waits until the
        // repaints have been asked for.
        const auto use = self.use();
        auto* laf = use.get();

        if (laf == nullptr)
            return;

        // Cleared before anything else, so that a widget queued later can start a new check.
        laf->repaintPollPending = false;

        if (! laf->isEngineFree())
        {
            // Sets the flag again and waits another interval: an engine busy for 100 ms is checked
            // after about 30, 60, 90 and 120 ms, and the last check repaints.
            laf->pollForRepaint();
            return;
        }

        // Taken first: a repaint that finds the engine busy again queues its widget anew.
        auto waiting = std::exchange (laf->waitingForRepaint, {});

        // repaint() only marks the widget as dirty; the draw itself comes later from the message
        // loop, once this use has ended.
        for (auto& w : waiting)
            if (auto* c = w.getComponent())
                c->repaint();
    });
}

//==============================================================================
ScriptedLookAndFeel::StandInRecorder::Scope::Scope (StandInRecorder& r)
    : previous (currentStandInRecorder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentStandInRecorder = &r;
}

ScriptedLookAndFeel::StandInRecorder::Scope::~Scope()
{
    // Puts back the outer scope's recorder, or null. Scopes therefore have to end in the reverse
    // order of their creation.
    currentStandInRecorder = previous;
}

void ScriptedLookAndFeel::StandInRecorder::note (ScriptedLookAndFeel* laf)
{
    // Each object is noted once. A deleted one gives null here, so a new object at the same
    // address is not mistaken for it.
    for (const auto& o : objects)
        if (o.use().get() == laf)
            return;

    objects.emplace_back (laf);
}

bool ScriptedLookAndFeel::StandInRecorder::areEnginesFree() const
{
    // Each use ends before the next one begins, so only one object's guard is held at a time, and
    // that object cannot be destroyed during its check.
    for (const auto& o : objects)
        if (const auto laf = o.use(); laf != nullptr && ! laf->isEngineFree())
            return false;

    return true;
}

int ScriptedLookAndFeel::getNumRecordedActions (juce::Component* c, const juce::Identifier& functionName) const
{
    // Only looks: unlike getGraphicsFor, it neither adds an entry nor drops those of deleted
    // widgets.
    const juce::SpinLock::ScopedLockType sl (cacheLock);

    for (const auto& e : graphicsCache)
        if (e.functionName == functionName && e.hasComponent && e.component.get() == c)
            return DrawActions::Handler::Iterator (&e.graphics->getDrawHandler()).getNumActions();

    return -1;
}

// Differs from a draw in its failures: an error here is not kept in lastError, so it gives void
// for this call only and the next call tries the function again.
juce::var ScriptedLookAndFeel::callValueFunction (const juce::Identifier& functionName, const juce::var& argument)
{
    const auto function = getFunction (functionName);

    if (! isCallable (function))
        return {};

    // Both locks are only tried: waiting for them on the message thread could wait for a
    // compile or a script that waits for the message thread. A busy engine gives void, and
    // the caller uses its default.
    std::unique_ptr<ReadWriteSpinLock::ScopedTryReadLock> readEntry;

    if (auto* renderLock = getRenderLock())
    {
        // Stored outside the if, so that the read side stays held until the call below has
        // returned.
        readEntry = std::make_unique<ReadWriteSpinLock::ScopedTryReadLock> (*renderLock);

        if (! readEntry->ok())
            return {};
    }

    // Taken after the render lock, in the same order as in callWithGraphics.
    auto* scriptLock = getScriptLock();
    std::unique_ptr<juce::ScopedTryLock> scriptEntry;

    if (scriptLock != nullptr)
    {
        scriptEntry = std::make_unique<juce::ScopedTryLock> (*scriptLock);

        if (! scriptEntry->isLocked())
            return {};
    }

    auto* engine = getOwner() != nullptr ? getOwner()->getCurrentScriptEngine() : nullptr;

    // Without a compiled script there is nothing to call, and the caller uses its default.
    if (engine == nullptr || ! engine->hasRootScope())
        return {};

    auto result = juce::Result::ok();
    // The single argument is passed as an array of length one, without a copy.
    const auto value = engine->callExternalFunction (function, juce::var::NativeFunctionArgs (juce::var (this), &argument, 1), &result);
    return result.wasOk() ? value : juce::var();
}

//==============================================================================
int ScriptedLookAndFeel::getNumChildElements() const
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    auto* obj = functions.getDynamicObject();
    return obj != nullptr ? obj->getProperties().size() : 0;
}

DebugInformationBase* ScriptedLookAndFeel::getChildElement (int index)
{
    juce::Identifier name;
    juce::var function;

    {
        const juce::SpinLock::ScopedLockType sl (dataLock);

        if (auto* obj = functions.getDynamicObject())
        {
            // The index is checked again here, because the functions may have changed since
            // getNumChildElements was asked. Outside the range the entry is still made, with
            // nothing after the dot in its name.
            if (juce::isPositiveAndBelow (index, obj->getProperties().size()))
            {
                name = obj->getProperties().getName (index);
                function = obj->getProperties().getValueAt (index);
            }
        }
    }

    auto* entry = new SettableDebugInfo();
    // For drawRotarySlider this gives "%PARENT%.drawRotarySlider". The text is built from copies,
    // after dataLock has been left.
    entry->name = "%PARENT%." + name.toString();
    entry->codeToInsert = entry->name;
    entry->value = function.toString();
    entry->watchable = false;
    return entry;
}

} // namespace quor::ScriptingObjects
