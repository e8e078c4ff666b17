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
    load the first page, and say whether a page is shown at all.

    On Linux the browser is WebKitGTK (webkit_browser::create, WebKitBrowser.h), loaded when the
    first display wants it; where it cannot be loaded or GTK cannot open a display the display
    falls back to a backend without a browser, which records what it is asked and shows no page.
    Message thread only.
*/
class WebViewBackend
{
public:
    virtual ~WebViewBackend() = default;

    virtual bool showsPages() const = 0;
    virtual void evaluate (const juce::String& code) = 0;
    virtual void setDocumentScript (const juce::String& key, const juce::String& code) = 0;
    virtual void bind (const juce::String& name, std::function<juce::var (const juce::var&)> f) = 0;

    /** Loads the data's index page (after the scripts and bindings of the creation). */
    virtual void showFirstPage() {}

    /** The component that carries the browser's window; the display makes it its only child. */
    virtual juce::Component* getNativeHost() { return nullptr; }
};

/** Shows one web view's data inside a script interface. Any number of displays may show one
    data object; each registers itself as a host, so page scripts reach all of them.

    The browser is made shortly after the display (posted to the message thread): it gets the
    data's remembered calls as document scripts, its bound callbacks, and the zoom script, then
    loads the data's index page. Each display has its own browser (WebKitGTK where GTK can open
    the display). Without one, the backend without a browser is used: the display paints "Web view is
    not available in this build" and writes that line once to the log function it was given
    (where WebKitGTK could not be loaded, followed by ": " and what was missing).

    Message thread only (construction, the posted creation, painting, the host calls).
*/
class WebViewDisplay : public juce::Component,
                       public WebViewData::Host
{
public:
    static constexpr const char* unavailableText = "Web view is not available in this build";

    /** Where no browser can be had (no display, no GTK): records what it is asked; shows no page. */
    struct NoBrowserBackend : public WebViewBackend
    {
        bool showsPages() const override { return false; }
        void evaluate (const juce::String& code) override { evaluated.add (code); }
        void setDocumentScript (const juce::String& key, const juce::String& code) override { documentScripts[key] = code; }
        void bind (const juce::String& name, std::function<juce::var (const juce::var&)> f) override { bound[name] = std::move (f); }

        juce::StringArray evaluated;
        std::map<juce::String, juce::String> documentScripts;
        std::map<juce::String, std::function<juce::var (const juce::var&)>> bound;
    };

    /** Makes the backend of a new browser; an empty result gives the NoBrowserBackend. */
    using BackendFactory = std::function<std::unique_ptr<WebViewBackend> (WebViewData::Ptr)>;

    /** The browser kit where it can be had (WebKitGTK), else nothing. */
    static std::unique_ptr<WebViewBackend> createDefaultBackend (WebViewData::Ptr data);

    /** While it lives, displays made from now on get their backend from the factory (tests
        of the NoBrowserBackend use one that gives nothing). Message thread only. */
    struct ScopedBackendFactory
    {
        explicit ScopedBackendFactory (BackendFactory f);
        ~ScopedBackendFactory();

        BackendFactory previous;
    };

    /** The factory that gives every display the NoBrowserBackend. */
    static BackendFactory noBrowserOnly() { return [] (WebViewData::Ptr) { return std::unique_ptr<WebViewBackend>(); }; }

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
    void resized() override;

private:
    static BackendFactory& currentFactory();

    WebViewData::Ptr data;
    BackendFactory factory;
    std::function<void (const juce::String&)> log;
    std::unique_ptr<WebViewBackend> backend;

    JUCE_DECLARE_NON_COPYABLE (WebViewDisplay)
};

} // namespace quor
