/*
 * Ties a script web view to its on-screen WebViewDisplay for as long as the wrapper lives. The
 * constructor builds the display from the view's data, registers for zoom changes and then has the
 * base apply its properties; the destructor undoes both registrations before it drops the display.
 * Each zoom callback looks the display up and passes its value straight on, so the latest caller
 * wins and the two factors are not multiplied.
 */
#include "components/script_display/WebViewWrapper.h"

#include "components/panels/ScriptContentComponent.h"
#include "components/script_display/WebViewDisplay.h"
#include "core/main_controller/MainController.h"
#include "scripting/content/ScriptWebView.h"

namespace quor
{
namespace ScriptCreatedComponentWrappers
{

WebViewWrapper::WebViewWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* view = dynamic_cast<ScriptWebView*> (getScriptComponent());
    jassert (view != nullptr);

    MainController* mc = nullptr;

    if (auto* processor = getProcessor())
        mc = processor->getMainController();

    // The callback captures mc by value and not the wrapper, and does nothing when there is no
    // controller.
    auto display = std::make_unique<WebViewDisplay> (view->getData(), [mc] (const juce::String& text)
    {
        if (mc != nullptr)
            mc->getConsoleHandler().writeToConsole (text, 0);
    });

    display->setComponentID (view->getName().toString());
    display->setName (view->getName().toString());
    component = std::move (display);

    // Casting a null mc gives null too, so one test covers a missing controller and one without
    // settings.
    if ((settings = dynamic_cast<GlobalSettingManager*> (mc)) != nullptr)
        settings->addScaleFactorListener (this);

    for (auto* p = cc.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        if (auto* zv = dynamic_cast<ZoomableViewport*> (p))
        {
            viewport = zv;
            zv->addZoomListener (this);
            break;
        }
    }

    initAllProperties();
}

WebViewWrapper::~WebViewWrapper()
{
    // The SafePointer reads null if the viewport was deleted first.
    if (auto* zv = viewport.getComponent())
        zv->removeZoomListener (this);

    if (settings != nullptr)
        settings->removeScaleFactorListener (this);

    component.reset();
}

WebViewDisplay* WebViewWrapper::getDisplay() const
{
    return dynamic_cast<WebViewDisplay*> (component.get());
}

void WebViewWrapper::onScaleFactorChanged (float newScaleFactor)
{
    if (auto* d = getDisplay())
        d->refreshZoom (newScaleFactor);
}

void WebViewWrapper::zoomChanged (float newZoomFactor)
{
    if (auto* d = getDisplay())
        d->refreshZoom (newZoomFactor);
}

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
