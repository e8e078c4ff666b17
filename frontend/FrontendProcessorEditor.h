#pragma once

#include "components/floating_tiles/ComponentWithBackendConnection.h"
#include "components/dialogs/ThreadWithQuasiModalProgressWindow.h"
#include "core/main_controller/LockFreeDispatcher.h"
#include "core/main_controller/ModalBaseWindow.h"
#include "core/settings/GlobalSettingManager.h"
#include "tools/helpers/TopLevelWindowWithOptionalOpenGL.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quor
{

class FrontendProcessor;
class DeactiveOverlay;
class DebugLoggerComponent;
class FloatingTile;
class ScriptContentComponent;
namespace ScriptingApi { class Content; }

/** The plug-in window the host opens. A root floating tile shows the interface script's
    components ("InterfacePanel"); the overlay of start-up and script errors and the debug-log
    bar lie over it. All of them sit in one container that carries the interface scale as a
    transform, so the editor is the script content's size times the scale.

    Size: the script content announces its size (at once when the editor registers, then
    whenever it changes); the settings announce the scale. A scale of 0.2 or less is ignored.
    On a main display of scale 1 whose user area is less than 40 pixels higher than the
    editor, the editor opens at 0.85.

    While it exists the processor counts it as open, so the interface timers run. Dialogs that
    behave modally are shown inside it (ModalBaseWindow). With the setting useOpenGL the editor
    renders through an OpenGL context attached to it (detached first when it closes). Its
    LookAndFeel_V3 is the desktop's default look-and-feel while it lives. With full-instrument
    expansions it follows the interface of each loaded preset (presetLoaded). Message thread
    only; the size listener holds the editor weakly.
*/
class FrontendProcessorEditor : public juce::AudioProcessorEditor,
                                public ModalBaseWindow,
                                public ComponentWithBackendConnection,
                                public GlobalSettingManager::ScaleFactorListener,
                                public TopLevelWindowWithOptionalOpenGL,
                                public LockFreeDispatcher::PresetLoadListener
{
public:
    static constexpr int logBarHeight = 90;
    static constexpr float smallScreenScale = 0.85f;

    explicit FrontendProcessorEditor (FrontendProcessor& processor);
    ~FrontendProcessorEditor() override;

    /** Ignores scales of 0.2 or less, and an unchanged scale unless forced. */
    void applyScaleFactor (float newScale, bool forced);

    /** Stores the unscaled interface size and re-applies the current scale. */
    void setBaseSize (int width, int height);

    void onScaleFactorChanged (float newScale) override { applyScaleFactor (newScale, false); }

    /** Full-instrument expansions only: follows the size of the new interface script. */
    void presetLoaded() override;

    bool isListeningToPresetLoads() const noexcept { return listensToPresetLoads; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getControlParameterIndex (juce::Component& c) override;
    void setControlHighlight (juce::AudioProcessorEditor::ParameterControlHighlightInfo info) override;

    float getScaleFactor() const noexcept { return scale; }
    juce::Rectangle<int> getBaseBounds() const noexcept { return { 0, 0, baseWidth, baseHeight }; }

    juce::Component& getContainer() noexcept { return *container; }
    FloatingTile* getRootTile() const noexcept { return rootTile.get(); }
    FloatingTile* getRootFloatingTile() override { return rootTile.get(); }
    DeactiveOverlay* getOverlay() const noexcept { return overlay.get(); }
    DebugLoggerComponent* getDebugLogBar() const noexcept { return debugLogBar.get(); }
    ThreadWithQuasiModalProgressWindow::Overlay* getProgressOverlay() const noexcept { return progressOverlay.get(); }

    /** The interface the root tile shows (null without a front interface script). */
    ScriptContentComponent* getScriptContentComponent() const;

    /** The scale the editor takes on a main display of that scale and user-area height. */
    static bool shouldShrinkForScreen (double displayScale, int userAreaHeight, int editorHeight);

    /** Hands the panels built in this area to the tiles' factories and the script tools'
        popups to the script objects they show. Every editor calls it before its first tile
        is made; repeated calls change nothing. Message thread. */
    static void registerPanelsAndPopups();

private:
    /** Registers the size listener with the first interface script's content (none without
        one); returns the content. */
    ScriptingApi::Content* listenToInterfaceSize();

    FrontendProcessor& owner;
    juce::LookAndFeel_V3 lookAndFeel;
    std::unique_ptr<juce::Component> container;
    std::unique_ptr<FloatingTile> rootTile;
    std::unique_ptr<DeactiveOverlay> overlay;
    std::unique_ptr<ThreadWithQuasiModalProgressWindow::Overlay> progressOverlay;
    std::unique_ptr<DebugLoggerComponent> debugLogBar;
    juce::Component::SafePointer<juce::Component> sizeSource;

    float scale = 1.0f;
    int baseWidth = 0, baseHeight = 0;
    bool listensToPresetLoads = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessorEditor)
};

} // namespace quor
