#pragma once

#include "scripting/content/WebViewData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace quor
{

/** The browser kit a web view display drives: run a text in the current page, keep scripts
    that run at the start of every document (one per key), bind functions the page may call,
    and say whether a page is shown at all.

    This build has no browser engine (the native web views of the platforms it targets are not
    available here), so its only backend is the stand-in of WebViewDisplay: it records what it
    is asked and shows no page. Message thread only.
*/
class WebViewBackend
{
public:
    virtual ~WebViewBackend() = default;

    virtual bool showsPages() const = 0;
    virtual void evaluate (const juce::String& code) = 0;
    virtual void setDocumentScript (const juce::String& key, const juce::String& code) = 0;
    virtual void bind (const juce::String& name, std::function<juce::var (const juce::var&)> f) = 0;
};

/** Shows one web view's data inside a script interface. Any number of displays may show one
    data object; each registers itself as a host, so page scripts reach all of them.

    The browser is made shortly after the display (posted to the message thread): it gets the
    data's remembered calls as document scripts, its bound callbacks, and the zoom script.
    With the stand-in backend of this build, the display paints "Web view is not available in
    this build" and writes that line once to the log function it was given.

    Message thread only (construction, the posted creation, painting, the host calls).
*/
class WebViewDisplay : public juce::Component,
                       public WebViewData::Host
{
public:
    static constexpr const char* unavailableText = "Web view is not available in this build";

    /** The stand-in backend: records what it is asked; shows no page. */
    struct StandInBackend : public WebViewBackend
    {
        bool showsPages() const override { return false; }
        void evaluate (const juce::String& code) override { evaluated.add (code); }
        void setDocumentScript (const juce::String& key, const juce::String& code) override { documentScripts[key] = code; }
        void bind (const juce::String& name, std::function<juce::var (const juce::var&)> f) override { bound[name] = std::move (f); }

        juce::StringArray evaluated;
        std::map<juce::String, juce::String> documentScripts;
        std::map<juce::String, std::function<juce::var (const juce::var&)>> bound;
    };

    WebViewDisplay (WebViewData::Ptr data, std::function<void (const juce::String&)> logFunction);
    ~WebViewDisplay() override;

    /** Makes the browser (once; the constructor posts it). */
    void createWebView();

    /** The zoom of the page follows the interface's scale. */
    void refreshZoom (float scale);

    WebViewBackend* getBackend() const noexcept { return backend.get(); }
    WebViewData& getData() const noexcept { return *data; }

    void evaluateInPage (const juce::String& code) override;
    void setDocumentScript (const juce::String& key, const juce::String& code) override;

    void paint (juce::Graphics& g) override;

private:
    WebViewData::Ptr data;
    std::function<void (const juce::String&)> log;
    std::unique_ptr<WebViewBackend> backend;

    JUCE_DECLARE_NON_COPYABLE (WebViewDisplay)
};

} // namespace quor
