#pragma once

#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/WebViewData.h"

namespace quor
{

/** An HTML page inside a script's interface ("ScriptWebView", made by Content.addWebView).
    Everything the page side needs lives in the WebViewData of the component's name, which the
    engine's registry keeps: every web view of the name, every display that shows it and the
    resources restored at start share it, and it outlives the component.

    Properties after the base ids: 27 enableCache (false; setting it false also empties the
    cache; until a script sets it the data caches), 28 enablePersistence (true), 29
    scaleFactorToZoom (true), 30 enableDebugMode (false). Script methods: setIndexFile(file),
    bindCallback(name, function), callFunction(name, value), evaluate(identifier, code), reset().

    Threads: the script methods and property changes run on the scripting thread; the data is
    a message-thread object, so every change and call goes to it through
    WebViewData::runOnMessageThread (in order; at once when the script runs on the message
    thread). A bound function is called on the message thread (where the page's calls arrive)
    under the processor's script lock, so it never runs beside the script thread.
*/
class ScriptWebView : public NamedScriptComponent<ScriptWebView>
{
public:
    enum Properties
    {
        enableCache = numBaseProperties, enablePersistence, scaleFactorToZoom, enableDebugMode, numWebViewProperties
    };

    /** The function a bound name calls: the script function, held weakly (an anonymous one
        strongly), called at once with the page's arguments as its one argument. A function
        or engine that is gone, and a call that fails, give a void value. */
    struct QuorScriptCallback
    {
        QuorScriptCallback (ScriptWebView& owner, const juce::var& function);
        juce::var operator() (const juce::var& arguments);

        std::shared_ptr<WeakCallbackHolder> holder;
        juce::WeakReference<ScriptObjectOwner> owner;
    };

    ScriptWebView (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                   const juce::Identifier& name, int x, int y);
    ~ScriptWebView() override;

    static constexpr const char* typeName = "ScriptWebView";

    void hideUnusedProperties() override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;

    /** The shared data of this web view's name (the display shows it). */
    WebViewData::Ptr getData() const noexcept { return data; }

    // Script methods ===============================================================

    /** With a file object: unless the data serves embedded resources, its folder becomes the
        root directory (files are served); the index file becomes "/" + the file's name.
        Anything else changes nothing. */
    void setIndexFile (const juce::var& file);
    void bindCallback (const juce::String& name, const juce::var& function);
    void callFunction (const juce::String& functionName, const juce::var& argument);
    void evaluate (const juce::String& identifier, const juce::String& code);
    void reset();

private:
    void onData (std::function<void (WebViewData&)> f) const;

    WebViewData::Ptr data;
};

} // namespace quor
