#pragma once

#include "components/multipage/MultipageDialog.h"
#include "components/multipage/MultipageState.h"
#include "components/script_display/ScriptCreatedComponentWrapper.h"
#include "scripting/content/ScriptMultipageDialog.h"

namespace quor
{

namespace ScriptCreatedComponentWrappers
{

/** The dark layer over a script multipage dialog's area that builds, shows and closes the
    multipage::Dialog as the script dialog's visibilityBroadcaster says: 1 builds it again
    (from the script dialog's description, on one State whose values are the script dialog's
    values object), 0 deletes it (under the message manager lock), 2 repaints and refreshes the
    current page. It paints black at alpha 0xE6 whatever the component's colours are; a click on
    the layer beside the dialog closes the script dialog unless "ConfirmClose" is set.

    A description the dialog refuses (too many elements, a data file that is not one) builds
    nothing: the reason goes to the script console.

    Message thread only. */
class MultipageBackdrop : public juce::Component,
                          public ScriptMultipageDialog::DisplayLink
{
public:
    explicit MultipageBackdrop (ScriptMultipageDialog& dialog);
    ~MultipageBackdrop() override;

    /** The handler of one delivered visibility value. */
    void handleVisibility (int value);

    multipage::Dialog* getDialog() const noexcept { return dialogComponent.get(); }
    multipage::State* getState() const noexcept { return state.get(); }
    bool closesOnBackgroundClick() const noexcept { return closeOnBackgroundClick; }

    /** The reason the last build made nothing, empty after a good build. */
    const juce::String& getLastBuildError() const noexcept { return lastBuildError; }

    static constexpr juce::uint8 backdropAlpha = 0xE6;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    // DisplayLink
    void showModalPage (const juce::var& page, const juce::var& stateObject, std::function<void()> onFinish) override;
    void navigate (int pageIndex, bool submit) override;
    void elementPropertyChanged (const juce::var& element, const juce::Identifier& id) override;
    void elementValueChanged (const juce::var& element) override;

private:
    void build();
    void close();

    bool closeOnBackgroundClick = false;
    juce::WeakReference<ScriptComponent> scriptDialog;
    multipage::State::Ptr state;
    std::unique_ptr<multipage::Dialog> dialogComponent;
    juce::Rectangle<int> dialogSize;
    juce::String lastBuildError;
};

/** Shows a script multipage dialog through its MultipageBackdrop. A dialog whose value is not 0
    when the wrapper is made (show() in onInit) is built at once. */
class MultipageDialogWrapper : public ScriptCreatedComponentWrapper
{
public:
    MultipageDialogWrapper (ScriptContentComponent& cc, int index);
    void applyAllProperties() override {}

    MultipageBackdrop* getBackdrop() const { return dynamic_cast<MultipageBackdrop*> (component.get()); }
};

/** Registers the dialog's element types, property ids, data-file reader and export writer with
    the script dialog (idempotent; also done at start-up by this file). */
void registerMultipageScriptEnvironment();

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
