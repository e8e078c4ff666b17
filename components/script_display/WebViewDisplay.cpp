#include "components/script_display/WebViewDisplay.h"

namespace quor
{

WebViewDisplay::WebViewDisplay (WebViewData::Ptr d, std::function<void (const juce::String&)> logFunction)
    : data (std::move (d)), log (std::move (logFunction))
{
    jassert (data != nullptr);
    data->registerWebView (this);

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<WebViewDisplay> (this)]
    {
        if (auto* display = safe.getComponent())
            display->createWebView();
    });
}

WebViewDisplay::~WebViewDisplay()
{
    data->deregisterWebView (this);
    backend.reset();
}

void WebViewDisplay::createWebView()
{
    if (backend != nullptr)
        return;

    auto standIn = std::make_unique<StandInBackend>();

    if (data->isPersistent())
    {
        const auto& calls = data->getPersistentCalls();

        for (int i = 0; i < calls.size(); ++i)
            standIn->setDocumentScript (calls.getAllKeys()[i], "document.addEventListener('DOMContentLoaded', function() {"
                                                                 + calls.getAllValues()[i] + " }, false);");
    }

    for (const auto& item : data->getCallbacks())
        if (item.function)
            standIn->bind (item.name, [item] (const juce::var& args) { return item.call (args); });

    backend = std::move (standIn);

    if (! backend->showsPages() && log)
        log (unavailableText);

    // The zoom: the product of the scales of the transforms up to the top.
    double zoom = 1.0;

    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
    {
        const auto t = c->getTransform();
        zoom *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5;
    }

    refreshZoom ((float) zoom);
    repaint();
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

    if (backend != nullptr && ! backend->showsPages())
    {
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (unavailableText, getLocalBounds().reduced (8), juce::Justification::centred, 2);
    }
}

} // namespace quor
