/*
 * Puts a browser backend inside a component and keeps the two in step. Construction only registers
 * with the data and posts the creation; createWebView() then gets a backend from the factory,
 * hands it scripts and bindings, adds its host component, sets the zoom and loads the first page
 * last. Until that has run the backend is null, and calls meant for the page are dropped.
 */
#include "components/script_display/WebViewDisplay.h"

#include "components/script_display/WebKitBrowser.h"

namespace quor
{

WebViewDisplay::BackendFactory& WebViewDisplay::currentFactory()
{
    static BackendFactory f = createDefaultBackend;
    return f;
}

std::unique_ptr<WebViewBackend> WebViewDisplay::createDefaultBackend (WebViewData::Ptr d)
{
    return webkit_browser::create (std::move (d));
}

// Scopes that overlap must end in reverse order, since each puts back the factory it found.
WebViewDisplay::ScopedBackendFactory::ScopedBackendFactory (BackendFactory f) : previous (currentFactory())
{
    currentFactory() = std::move (f);
}

WebViewDisplay::ScopedBackendFactory::~ScopedBackendFactory()
{
    currentFactory() = std::move (previous);
}

// The factory is copied here, so the posted creation uses the one in force at construction even if
// its scope has ended by then.
WebViewDisplay::WebViewDisplay (WebViewData::Ptr d, std::function<void (const juce::String&)> logFunction)
    : data (std::move (d)), factory (currentFactory()), log (std::move (logFunction))
{
    jassert (data != nullptr);
    data->registerWebView (this);

    // The display may be deleted before the message arrives; the safe pointer is then null and
    // nothing is made.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<WebViewDisplay> (this)]
    {
        if (auto* display = safe.getComponent())
            display->createWebView();
    });
}

WebViewDisplay::~WebViewDisplay()
{
    data->deregisterWebView (this);

    // The backend supplies the host component, so it leaves the child list before the backend
    // goes.
    if (backend != nullptr)
        if (auto* host = backend->getNativeHost())
            removeChildComponent (host);

    backend.reset();
}

void WebViewDisplay::createWebView()
{
    // A direct call may come before the posted one; the later call ends here.
    if (backend != nullptr)
        return;

    std::unique_ptr<WebViewBackend> made;

    if (factory)
        made = factory (data);

    if (made == nullptr)
        made = std::make_unique<NoBrowserBackend>();

    if (data->isPersistent())
    {
        const auto& calls = data->getPersistentCalls();

        for (int i = 0; i < calls.size(); ++i)
            made->setDocumentScript (calls.getAllKeys()[i], "document.addEventListener('DOMContentLoaded', function() {"
                                                              + calls.getAllValues()[i] + " }, false);");
    }

    // The lambda holds its own copy of the item, so it doesn't depend on the list being iterated.
    for (const auto& item : data->getCallbacks())
        if (item.function)
            made->bind (item.name, [item] (const juce::var& args) { return item.call (args); });

    backend = std::move (made);

    if (auto* host = backend->getNativeHost())
    {
        addAndMakeVisible (host);
        host->setBounds (getLocalBounds());
    }

    // Where WebKitGTK could not be loaded, the line names what was missing.
    if (! backend->showsPages() && log)
    {
        const auto failure = webkit_browser::getLoadFailure();
        log (failure.isEmpty() ? juce::String (unavailableText) : juce::String (unavailableText) + ": " + failure);
    }

    // The zoom: the product of the scales of the transforms up to the top.
    double zoom = 1.0;

    // Each level contributes the mean of its horizontal and vertical scale: 1.5 here under a
    // parent at 2.0 gives 3.0.
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
    {
        const auto t = c->getTransform();
        zoom *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5;
    }

    refreshZoom ((float) zoom);
    backend->showFirstPage();
    repaint();
}

void WebViewDisplay::resized()
{
    if (backend != nullptr)
        if (auto* host = backend->getNativeHost())
            host->setBounds (getLocalBounds());
}

void WebViewDisplay::refreshZoom (float scale)
{
    data->refreshZoom (scale, getWidth(), getHeight());
}

void WebViewDisplay::evaluateInPage (const juce::String& code)
{
    if (backend != nullptr)
        backend->evaluate (code);
}

void WebViewDisplay::setDocumentScript (const juce::String& key, const juce::String& code)
{
    if (backend != nullptr)
        backend->setDocumentScript (key, code);
}

void WebViewDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
    g.setColour (juce::Colour (0xff505050));
    g.drawRect (getLocalBounds(), 1);

    // While creation is still pending only the background and frame are drawn, without the text.
    if (backend != nullptr && ! backend->showsPages())
    {
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (unavailableText, getLocalBounds().reduced (8), juce::Justification::centred, 2);
    }
}

} // namespace quor
