#pragma once

#include "components/floating_tiles/ZoomableViewport.h"
#include "components/script_display/ScriptCreatedComponentWrapper.h"
#include "core/settings/GlobalSettingManager.h"

namespace quor
{

class ScriptWebView;
class WebViewDisplay;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script web view as a WebViewDisplay of the view's shared data. The page's zoom
    follows the interface: the wrapper listens to the scale factor of the plug-in's settings
    (when the controller has them) and to the zoom of the nearest enclosing ZoomableViewport
    (when there is one), and hands each new value to the display. The base applies position,
    size and visibility; the web view has no property of its own to apply.

    The display's "not available" line goes to the engine's console once per display.

    Message thread only.
*/
class WebViewWrapper : public ScriptCreatedComponentWrapper,
                       public GlobalSettingManager::ScaleFactorListener,
                       public ZoomableViewport::ZoomListener
{
public:
    WebViewWrapper (ScriptContentComponent& cc, int index);
    ~WebViewWrapper() override;

    void applyAllProperties() override {}

    void onScaleFactorChanged (float newScaleFactor) override;
    void zoomChanged (float newZoomFactor) override;

    WebViewDisplay* getDisplay() const;
    ZoomableViewport* getViewport() const { return viewport.getComponent(); }

private:
    GlobalSettingManager* settings = nullptr;
    juce::Component::SafePointer<ZoomableViewport> viewport;
};

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
