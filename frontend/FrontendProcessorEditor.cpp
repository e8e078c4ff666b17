/*
 * Builds, scales and tears down the plug-in's editor window. The constructor puts the root tile,
 * the overlays and the log bar into one container, takes a base size from the script content and
 * applies the scale. Later changes of size or scale, preset loads included, take the same path
 * through applyScaleFactor, setSize and resized. Children are laid out in unscaled base
 * coordinates, and the container's transform does the scaling. The destructor removes the
 * listeners from the processor, the dispatcher and the size broadcaster before it deletes the
 * components.
 */
#include "FrontendProcessorEditor.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/node_editors/RoutingEditors.h"
#include "components/panels/DeactiveOverlay.h"
#include "components/panels/InterfaceContentPanel.h"
#include "components/panels/ScriptContentComponent.h"
#include "components/script_debug/BroadcasterDisplay.h"
#include "components/script_debug/StackViewer.h"
#include "core/main_controller/DebugLoggerComponent.h"
#include "expansions/FullInstrumentExpansion.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/SampleDataImporter.h"
#include "frontend/panels/AhdsrEnvelopePanel.h"
#include "frontend/panels/AudioAnalyserPanel.h"
#include "frontend/panels/FilterDisplayPanel.h"
#include "frontend/panels/FilterDragOverlay.h"
#include "frontend/panels/MPEPanel.h"
#include "frontend/panels/SampleMapProviderEditors.h"
#include "frontend/panels/SamplerWaveformWrapperMode.h"
#include "frontend/panels/GlobalConnectorPanel.h"
#include "frontend/panels/WaterfallComponent.h"
#include "frontend/panels/WaveformPanel.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace quor
{

namespace
{

/** The plain component that carries the scale transform. */
struct FrontendEditorHolder : public juce::Component
{
    FrontendEditorHolder() { setName ("FrontendEditorHolder"); }
};

juce::var interfacePanelLayout()
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Type", "InterfacePanel");
    // The var takes a counted reference to the object, which frees it with the last copy of the
    // layout.
    return juce::var (obj);
}

} // namespace

FrontendProcessorEditor::FrontendProcessorEditor (FrontendProcessor& p)
    : juce::AudioProcessorEditor (p),
      owner (p)
{
    // An opaque component must fill its whole area itself, which paint() does.
    setOpaque (true);

    if (owner.useOpenGL)
        attachOpenGL (*this);

    owner.addScaleFactorListener (this);
    owner.registerOpenEditor();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    container = std::make_unique<FrontendEditorHolder>();
    addAndMakeVisible (*container);

    // The panels built here join the tiles' factories before the first tile is made; the
    // script tools' popups are registered with the script objects they show.
    // "Install Samples" of the overlay opens the installation dialog over its editor.
    DeactiveOverlay::setSampleImporterLauncher ([] (juce::Component* editor)
    {
        // The lambda captures nothing, so it stays valid after this editor closes; a component of
        // another type is ignored.
        if (auto* e = dynamic_cast<FrontendProcessorEditor*> (editor))
            SampleDataImporter::open (e->owner, *e, e);
    });

    registerPanelsAndPopups();

    // The order of adding is the stacking order: tile, start-up overlay, progress overlay, and the
    // log bar on top.
    rootTile = std::make_unique<FloatingTile> (&owner, nullptr, interfacePanelLayout());
    container->addAndMakeVisible (*rootTile);

    if (owner.isUsingDefaultOverlay())
    {
        overlay = std::make_unique<DeactiveOverlay> (&owner);
        container->addAndMakeVisible (*overlay);
        overlay->setVisible (overlay->hasActiveStates());
    }

    // Covers the interface while a background job of the processor runs; hidden until then.
    progressOverlay = std::make_unique<ThreadWithQuasiModalProgressWindow::Overlay> (std::make_unique<AlertWindowLookAndFeel>());
    container->addAndMakeVisible (*progressOverlay);
    progressOverlay->setDialog (nullptr);

    if (auto* holder = ThreadWithQuasiModalProgressWindow::Holder::getFor (&owner))
        holder->setOverlay (progressOverlay.get());

    debugLogBar = std::make_unique<DebugLoggerComponent> (owner.getDebugLogger());

    if (owner.getCurrentScriptLookAndFeel() != nullptr)
        debugLogBar->setControlLookAndFeel (std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (&owner));
    else
        debugLogBar->setControlLookAndFeel (std::make_unique<AlertWindowLookAndFeel>());
    container->addChildComponent (*debugLogBar);
    debugLogBar->setVisible (owner.getDebugLogger().isLogging());

    // Fallback size for a processor without a front interface script.
    baseWidth = FrontendProcessor::interfaceWidth;
    baseHeight = FrontendProcessor::interfaceHeight;

    auto* jmp = InterfaceContentPanel::findFirstFrontInterface (&owner);
    auto* content = jmp != nullptr ? jmp->getScriptingContent() : nullptr;

    if (content != nullptr)
    {
        baseWidth = content->getContentWidth();
        baseHeight = content->getContentHeight();
    }

    scale = (float) owner.globalScaleFactor;

    // applyScaleFactor ignores such a scale even when forced, which would leave the editor without
    // a size, so 1 takes its place.
    if (! (scale > 0.2f))
        scale = 1.0f;

    // Forced, because the member already holds this scale. The call lays out the children, so all
    // of them must exist by now.
    applyScaleFactor (scale, true);

    // Needs the scale set above: the size announced during registration goes through setBaseSize,
    // which multiplies by it. The screen check below then sees the final height.
    listenToInterfaceSize();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        if (shouldShrinkForScreen (display->scale, display->userArea.getHeight(), getHeight()))
            applyScaleFactor (smallScreenScale, false);

    // Only full-instrument expansions change the interface with a preset ("Disabled" never).
    if (FullInstrumentExpansion::isEnabled (&owner))
    {
        // Remembered so that the destructor removes the listener exactly when it was added,
        // whatever the setting says by then.
        listensToPresetLoads = true;
        owner.getLockFreeDispatcher().addPresetLoadListener (this);
    }
}

ScriptingApi::Content* FrontendProcessorEditor::listenToInterfaceSize()
{
    auto* jmp = InterfaceContentPanel::findFirstFrontInterface (&owner);
    auto* content = jmp != nullptr ? jmp->getScriptingContent() : nullptr;

    if (content == nullptr)
        return nullptr;

    // Announcements may come from the scripting thread: the editor is reached on the
    // message thread only, and weakly. The broadcaster calls the listener at once; a listener
    // of an earlier registration (the same content after a preset load) is replaced.
    content->interfaceSizeBroadcaster.removeListener (static_cast<juce::Component&> (*this));
    content->interfaceSizeBroadcaster.addListener (static_cast<juce::Component&> (*this), [] (juce::Component& c, int w, int h)
    {
        // The queued call can run after the editor is deleted; the pointer is null then and the
        // size is dropped.
        juce::Component::SafePointer<juce::Component> safe (&c);

        auto apply = [safe, w, h]
        {
            if (auto* e = dynamic_cast<FrontendProcessorEditor*> (safe.getComponent()))
                e->setBaseSize (w, h);
        };

        if (juce::MessageManager::existsAndIsCurrentThread())
            apply();
        else
            juce::MessageManager::callAsync (apply);
    });

    return content;
}

void FrontendProcessorEditor::presetLoaded()
{
    if (! FullInstrumentExpansion::isEnabled (&owner))
        return;

    // The loaded preset may have brought another content object, so the listener is registered
    // again. Without a content the last base size stays.
    listenToInterfaceSize();
    applyScaleFactor (scale, true);
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
    releaseOpenGL();

    if (listensToPresetLoads)
        owner.getLockFreeDispatcher().removePresetLoadListener (this);

    if (auto* jmp = InterfaceContentPanel::findFirstFrontInterface (&owner))
        if (auto* content = jmp->getScriptingContent())
            content->interfaceSizeBroadcaster.removeListener (static_cast<juce::Component&> (*this));

    clearModalComponent();
    owner.unregisterOpenEditor();
    owner.removeScaleFactorListener (this);

    if (rootTile != nullptr)
        container->removeChildComponent (rootTile.get());

    // The children go before their container, and all of them before the look-and-feel they may
    // draw with.
    rootTile.reset();
    overlay.reset();
    progressOverlay.reset();
    debugLogBar.reset();
    container.reset();

    // The desktop's default goes back before this editor's look-and-feel is deleted (another
    // editor that made its own the default keeps it).
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void FrontendProcessorEditor::registerPanelsAndPopups()
{
    AudioAnalyserPanel::registerWithFloatingTiles();
    FilterDragOverlay::Panel::registerWithFloatingTiles();
    WaterfallComponent::Panel::registerWithFloatingTiles();
    FilterGraph::Panel::registerWithFloatingTiles();
    AhdsrEnvelope::Panel::registerWithFloatingTiles();
    WaveformComponent::Panel::registerWithFloatingTiles();
    MPEPanel::registerWithFloatingTiles();
    XYZSampleMapProvider::Editor::registerEditors();
    GlobalConnectorPanel<ModulatorSampler>::registerWithFloatingTiles();
    fixobj::Stack::Viewer::registerAsStackPopup();
    ScriptingObjects::ScriptBroadcaster::Display::registerAsBroadcasterPopup();
    nodeflow::routing::GlobalRoutingManager::setDebugComponentFactory (&nodeflow::routing::GlobalRoutingManager::DebugComponent::create);
    SamplerWaveformWrapperMode::registerFactory();
}

bool FrontendProcessorEditor::shouldShrinkForScreen (double displayScale, int userAreaHeight, int editorHeight)
{
    // With a user area of 800, an editor of 770 leaves 30 and shrinks, while one of 760 leaves
    // exactly 40 and does not. A height of 0 or less never shrinks.
    return displayScale == 1.0 && userAreaHeight > 0 && userAreaHeight - editorHeight < 40;
}

void FrontendProcessorEditor::applyScaleFactor (float newScale, bool forced)
{
    // Written as a negation so that NaN is refused too.
    if (! (newScale > 0.2f))
        return;

    if (newScale == scale && ! forced)
        return;

    scale = newScale;
    container->setTransform (juce::AffineTransform::scale (scale));
    // Fractions are cut off: a base of 1000 x 335 at 0.85 gives 850 x 284.
    setSize ((int) ((float) baseWidth * scale), (int) ((float) baseHeight * scale));
    // setSize calls resized() just when the size differs, but a forced call must lay out the
    // children even if the editor's own size stays the same.
    resized();
}

void FrontendProcessorEditor::setBaseSize (int width, int height)
{
    // An empty or negative size is ignored and the previous one kept.
    if (width <= 0 || height <= 0)
        return;

    baseWidth = width;
    baseHeight = height;
    applyScaleFactor (scale, true);
}

void FrontendProcessorEditor::resized()
{
    // Guards calls from before the container exists. The tile, progress overlay and log bar are
    // used unchecked below, so the editor must get no size between the container's creation and
    // theirs.
    if (container == nullptr)
        return;

    const juce::Rectangle<int> base (0, 0, baseWidth, baseHeight);
    container->setBounds (base);
    rootTile->setBounds (base);

    if (overlay != nullptr)
        overlay->setBounds (base);

    progressOverlay->setBounds (base);

    // Base coordinates again: with a base height of 600 the bar starts at 510 and scales along
    // with the interface.
    debugLogBar->setBounds (0, baseHeight - logBarHeight, baseWidth, logBarHeight);
}

void FrontendProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

ScriptContentComponent* FrontendProcessorEditor::getScriptContentComponent() const
{
    if (rootTile == nullptr)
        return nullptr;

    // The root tile may hold a panel of another type; the cast then gives null.
    if (auto* panel = dynamic_cast<InterfaceContentPanel*> (rootTile->getContentComponent()))
        return panel->getContent();

    return nullptr;
}

int FrontendProcessorEditor::getControlParameterIndex (juce::Component& c)
{
    const auto v = c.getProperties()["AAXPluginParameterIndex"];
    // Tests for a missing property rather than for zero, since 0 is a valid parameter index.
    return v.isVoid() ? -1 : (int) v;
}

void FrontendProcessorEditor::setControlHighlight (juce::AudioProcessorEditor::ParameterControlHighlightInfo info)
{
    // Depth-first search that stops at the first match. It is a std::function because the lambda
    // has to call itself by name.
    std::function<bool (juce::Component&)> visit = [&] (juce::Component& c) -> bool
    {
        if (getControlParameterIndex (c) == info.parameterIndex)
        {
            // Stored as 64 bits because an opaque ARGB value exceeds a signed int: 0xFFFF0000 is
            // 4294901760. A value of 0 means no highlight.
            c.getProperties().set ("AAXPluginParameterColour",
                                   (juce::int64) (info.isHighlighted ? info.suggestedColour.getARGB() : 0u));
            c.repaint();
            return true;
        }

        for (auto* child : c.getChildren())
            if (visit (*child))
                return true;

        return false;
    };

    visit (*this);
}

} // namespace quor
