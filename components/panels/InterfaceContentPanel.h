#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/look_and_feel/BlackTextButtonLookAndFeel.h"
#include "core/main_controller/GlobalScriptCompileBroadcaster.h"
#include "core/main_controller/LockFreeDispatcher.h"
#include "core/processors/Processor.h"

namespace quor
{

class ScriptContentComponent;
class JavascriptMidiProcessor;

/** The panel ("InterfacePanel") that shows the script-built interface: the interface of the
    first script processor that made itself the front interface, filling the panel. Without
    one it draws "No interface found" and, when that was so at construction, a "Refresh"
    button. A preset load rebuilds the content. Message thread only. (This product enables no
    expansions, so the processor's deletion never drops the content here.) */
class InterfaceContentPanel : public FloatingTileContent,
                              public juce::Component,
                              public GlobalScriptCompileListener,
                              public juce::Button::Listener,
                              public Processor::DeleteListener,
                              public LockFreeDispatcher::PresetLoadListener
{
public:
    explicit InterfaceContentPanel (FloatingTile* parent);
    ~InterfaceContentPanel() override;

    static juce::Identifier getPanelId() { return "InterfacePanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    /** True when content shows after the call (an existing content is kept). */
    bool connectToFrontInterface();

    /** The first script processor of the tree that is the front interface. */
    static JavascriptMidiProcessor* findFirstFrontInterface (MainController* mc);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void presetLoaded() override;
    void onScriptCompiled (Dispatchable*) override {}
    void processorDeleted (Processor*) override;
    void updateChildEditorList (bool) override {}

    ScriptContentComponent* getContent() const noexcept { return content.get(); }
    juce::TextButton* getRefreshButton() const noexcept { return refreshButton.get(); }
    Processor* getConnectedProcessor() const { return connectedProcessor.get(); }

    /** True when the panel sits inside the very interface it would show (it stays empty). */
    bool isRefusingSelfReference() const noexcept { return refusedSelf; }
    static juce::String getSelfReferenceMessage() { return "Interface can't contain itself"; }

private:
    BlackTextButtonLookAndFeel buttonLookAndFeel;
    std::unique_ptr<juce::TextButton> refreshButton;
    juce::WeakReference<Processor> connectedProcessor;
    std::unique_ptr<ScriptContentComponent> content;
    MainController* registeredController = nullptr;
    bool refusedSelf = false;
};

} // namespace quor
