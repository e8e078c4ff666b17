/*
 * Lets a script drive an HTML page by forwarding property changes and method calls to page data
 * shared under the component's name. Calls towards the page pass through onData, which runs them
 * on the message thread. Calls from the page come back through a bound callback object, which
 * takes the script lock before it enters the script function. The component keeps little state of
 * its own, so most of what a script sets lives in the shared data.
 */
#include "scripting/content/ScriptWebView.h"
#include "scripting_base/builtins/ScriptValueGraph.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{

// QuorScriptCallback ==============================================================

ScriptWebView::QuorScriptCallback::QuorScriptCallback (ScriptWebView& view, const juce::var& function)
    : holder (std::make_shared<WeakCallbackHolder> (view.getOwner(), nullptr, function, 1)),
      owner (view.getOwner())
{
    // The page may call long after bindCallback has returned, so an inline function that nothing
    // else refers to has to be kept alive here.
    holder->holdStrongReference();
    holder->addDebugSource (&view, "bindCallback");
}

juce::var ScriptWebView::QuorScriptCallback::operator() (const juce::var& arguments)
{
    // The owner is held weakly because the shared data, and the callbacks stored in it, can
    // outlive the engine.
    auto* o = owner.get();

    // This first check avoids waiting for the lock when the call cannot succeed. It also has to
    // come before the lock is taken, since the lock belongs to the owner.
    if (o == nullptr || ! holder->canCallNow())
        return {};

    // The page calls on the message thread; the script lock keeps the script thread out.
    const juce::ScopedLock sl (static_cast<ProcessorWithScriptingContent*> (o)->getScriptLock());

    // Checked again because the script thread may have held the lock until now and made the
    // function uncallable in the meantime, for example by recompiling.
    if (! holder->canCallNow())
        return {};

    juce::var result;

    // The page's arguments arrive as one value and are passed as one argument. A failed call gives
    // the page a void value, not a partial result.
    if (holder->callSync (&arguments, 1, &result).failed())
        return {};

    return result;
}

// Construction ===================================================================

ScriptWebView::ScriptWebView (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                              const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    // Stays null when the owner is not a ControlledObject. The view then gets private data and no
    // error function is installed.
    MainController* mc = nullptr;

    if (auto* controlled = dynamic_cast<ControlledObject*> (owner))
        mc = controlled->getMainController();

    // Without a controller (a content made on its own) the view keeps data of its own.
    data = mc != nullptr ? WebViewRegistry::getFor (mc->getScriptCompileBroadcaster()).getOrCreate (componentName.toString())
                         : WebViewData::Ptr (new WebViewData());

    // Resource errors go to the console, attributed to the root chain. The function replaces
    // the one an earlier web view of the name installed; it holds the controller weakly
    // through the chain's lifetime check, so a data object that outlives the engine stays safe.
    if (mc != nullptr)
    {
        // The raw controller pointer captured below is used only after this weak reference has
        // been found alive.
        juce::WeakReference<ScriptObjectOwner> safeOwner (owner);

        onData ([mc, safeOwner] (WebViewData& d)
        {
            d.setErrorFunction ([mc, safeOwner] (const juce::String& text)
            {
                if (safeOwner.get() != nullptr)
                    mc->getConsoleHandler().writeToConsole (text, 1, mc->getMainSynthChain());
            });
        });
    }

    // The order has to follow the Properties enum, because handlePropertyChange finds the ids by
    // enum index. These are the component's defaults; the shared data gets a flag when
    // handlePropertyChange forwards it.
    addPropertyId ("enableCache", false);
    addPropertyId ("enablePersistence", true);
    addPropertyId ("scaleFactorToZoom", true);
    addPropertyId ("enableDebugMode", false);

    setDefaultValue (x, newX);
    setDefaultValue (y, newY);
    setDefaultValue (width, 200);
    setDefaultValue (height, 100);
    setDefaultValue (saveInPreset, false);

    hideUnusedProperties();

    addFunction1 ("setIndexFile", [] (ApiClass* o, juce::var f) -> juce::var
    {
        static_cast<ScriptWebView*> (o)->setIndexFile (f);
        return juce::var::undefined();
    });
    addFunction2 ("bindCallback", [] (ApiClass* o, juce::var n, juce::var f) -> juce::var
    {
        static_cast<ScriptWebView*> (o)->bindCallback (n.toString(), f);
        return juce::var::undefined();
    });
    addFunction2 ("callFunction", [] (ApiClass* o, juce::var n, juce::var a) -> juce::var
    {
        static_cast<ScriptWebView*> (o)->callFunction (n.toString(), a);
        return juce::var::undefined();
    });
    addFunction2 ("evaluate", [] (ApiClass* o, juce::var i, juce::var code) -> juce::var
    {
        static_cast<ScriptWebView*> (o)->evaluate (i.toString(), code.toString());
        return juce::var::undefined();
    });
    addFunction ("reset", [] (ApiClass* o) -> juce::var
    {
        static_cast<ScriptWebView*> (o)->reset();
        return juce::var::undefined();
    });
}

ScriptWebView::~ScriptWebView() = default;

void ScriptWebView::hideUnusedProperties()
{
    // The base class hides its own set first and the list below adds to it. These properties have
    // no use for a page, which has no value, range or parameter connection.
    ScriptComponent::hideUnusedProperties();

    for (auto index : { (int) text, (int) min, (int) max, (int) defaultValue, (int) tooltip, (int) macroControl,
                        (int) saveInPreset, (int) isPluginParameter, (int) pluginParameterName, (int) isMetaParameter,
                        (int) linkedTo, (int) automationID, (int) useUndoManager, (int) processorId, (int) parameterId })
        hidePropertyId (getIdFor (index));
}

void ScriptWebView::onData (std::function<void (WebViewData&)> f) const
{
    // The function may run after the calling method has returned, so what it needs has to be
    // captured by value. Capturing the view or a local by reference could leave it dangling.
    WebViewData::runOnMessageThread (data, std::move (f));
}

void ScriptWebView::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                          juce::NotificationType notification)
{
    // Converted up front, so the queued function carries a plain bool and does not share a script
    // value with another thread. For other properties the flag is simply not used.
    const bool flag = (bool) newValue;

    if (id == getIdFor (enableCache))
        onData ([flag] (WebViewData& d) { d.setEnableCache (flag); });
    else if (id == getIdFor (enablePersistence))
        onData ([flag] (WebViewData& d) { d.setEnablePersistence (flag); });
    else if (id == getIdFor (scaleFactorToZoom))
        onData ([flag] (WebViewData& d) { d.setZoomFlag (flag); });
    else if (id == getIdFor (enableDebugMode))
        onData ([flag] (WebViewData& d) { d.setDebugFlag (flag); });

    // Runs for the four flags as well, so the property is kept by the component in addition to
    // being sent to the data.
    ScriptComponent::handlePropertyChange (id, newValue, notification);
}

// Script methods =================================================================

void ScriptWebView::setIndexFile (const juce::var& file)
{
    auto* sf = ScriptingObjects::ScriptFile::fromVar (file);

    if (sf == nullptr)
    {
        raiseScriptError ("setIndexFile must be called with a file object");
        return;
    }

    // The file is copied out here, so the queued function never touches the script's file object.
    const auto f = sf->getFile();

    // The name is what follows the last separator of either kind.
    const auto fullPath = f.getFullPathName().replaceCharacter ('\\', '/');
    const auto name = fullPath.fromLastOccurrenceOf ("/", false, false);

    onData ([f, name] (WebViewData& d)
    {
        // Both changes are made in one queued function, so no other queued call can run between
        // the new root and the new index file.
        d.setRootDirectory (f.getParentDirectory());
        d.setIndexFile ("/" + name);
    });
}

void ScriptWebView::bindCallback (const juce::String& name, const juce::var& function)
{
    // Shared ownership lets the stored function be copied while the copies use the same callback
    // object. It refers to the holder and the owner, not to this view, so the binding does not
    // depend on the component staying alive.
    auto callback = std::make_shared<QuorScriptCallback> (*this, function);
    onData ([name, callback] (WebViewData& d)
    {
        d.addCallback (name, [callback] (const juce::var& args) { return (*callback) (args); });
    });
}

void ScriptWebView::callFunction (const juce::String& functionName, const juce::var& argument)
{
    // The value is copied deeply: the script may change its object before the call runs.
    if (! ScriptValueGraph::checkCopyable (argument, "callFunction"))
        return;

    // The copy is made while the capture is initialised, on the calling thread and before anything
    // is queued. A value that fails the check above is not sent at all.
    onData ([functionName, a = ScriptValueGraph::copyDeeply (argument)] (WebViewData& d) { d.call (functionName, a); });
}

void ScriptWebView::evaluate (const juce::String& identifier, const juce::String& code)
{
    // The strings are captured by value, as the code may run after this call has returned.
    onData ([identifier, code] (WebViewData& d) { d.evaluate (identifier, code); });
}

void ScriptWebView::reset()
{
    // Acts on the shared data, so other web views of the same name are affected too.
    onData ([] (WebViewData& d) { d.reset(); });
}

} // namespace quor
