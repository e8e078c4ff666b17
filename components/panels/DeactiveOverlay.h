#pragma once

#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "core/main_controller/OverlayMessageBroadcaster.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"

#include <functional>

namespace quor
{

class MainController;

/** Covers the plug-in interface while overlay states are active: a blurred, darkened picture
    of the interface, the text of the most important active state and the buttons the states
    need (install samples, choose the sample folder, ignore / OK). Hides 30 ms after the last
    state is cleared. A new overlay shows the broadcaster's last accepted message.

    The picture of the interface is one snapshot of the parent, taken when the overlay is
    shown. Widgets drawn by an interface script show a stand-in while their script engine is
    busy (see ScriptedLookAndFeel): a snapshot that met one is taken again once every engine
    it met is free (checked every ScriptedLookAndFeel::repaintPollMilliseconds), so the
    overlay shows the interface as it is drawn, not as it looked while the engine was busy.
    Message thread only. */
class DeactiveOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::Timer,
                        public juce::AsyncUpdater,
                        public OverlayMessageBroadcaster::Listener
{
public:
    using State = OverlayMessageBroadcaster::State;

    /** Where the overlay's questions and choosers go; tests replace them. */
    struct Dialogs
    {
        std::function<bool (const juce::String& title, const juce::String& text)> askYesNo;
        std::function<juce::File (const juce::String& title, const juce::File& start)> chooseDirectory;
        std::function<void (const juce::String& title, const juce::String& text, int icon)> showMessage;
        std::function<void (juce::Component* editor)> showSampleImporter;

        static Dialogs& get();
    };

    /** How "Install Samples" opens the installation dialog over the editor (the front end,
        which builds the dialog, installs it once; without one the button does nothing but
        log). A showSampleImporter hook of Dialogs comes first. Message thread. */
    static void setSampleImporterLauncher (std::function<void (juce::Component* editor)> launcher);

    explicit DeactiveOverlay (MainController* mc);
    ~DeactiveOverlay() override;

    void overlayMessageSent (int state, const juce::String& message) override;

    void setState (int state, bool on);
    bool isStateActive (int state) const { return state >= 0 && activeStates[state]; }
    bool hasActiveStates() const { return ! activeStates.isZero(); }

    juce::String getTextForState (int state) const;
    void refreshLabel();

    /** The part of the overlay a viewer shows, in the overlay's pixels: the message wraps to
        its width and it and the buttons are laid out in its middle, so an overlay larger than
        what shows of it keeps its text and buttons in view. Empty (the default): the whole
        overlay. */
    void setShownArea (juce::Rectangle<int> area);
    juce::Rectangle<int> getShownArea() const;

    int getFadeLevel() const noexcept { return fadeLevel; }
    const juce::Label& getLabel() const noexcept { return descriptionLabel; }
    juce::TextButton& getInstallButton() noexcept { return installButton; }
    juce::TextButton& getChooseFolderButton() noexcept { return chooseFolderButton; }
    juce::TextButton& getIgnoreButton() noexcept { return ignoreButton; }
    const juce::Image& getBlurredImage() const noexcept { return blurredImage; }

    /** True while the snapshot holds stand-ins of scripted widgets and waits to be taken again. */
    bool isWaitingForScriptedWidgets() const noexcept { return retakePoll.isTimerRunning(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button* b) override;

    void rebuildBlurredImage();

    /** The priority order of the states the overlay shows. */
    static const int* getStatesInOrder (int& num);

private:
    MainController* mc;
    juce::BigInteger activeStates;
    juce::String customText;
    int fadeLevel = 0;
    juce::Image parentSnapshot, blurredImage;
    juce::Rectangle<int> shownArea; // empty: the whole overlay

    /** Takes the snapshot again once the engines its stand-ins wait for are free. */
    struct RetakePoll : public juce::Timer
    {
        explicit RetakePoll (DeactiveOverlay& o) : overlay (o) {}
        void timerCallback() override;
        DeactiveOverlay& overlay;
    };

    ScriptingObjects::ScriptedLookAndFeel::StandInRecorder standIns;
    RetakePoll retakePoll { *this };
    std::unique_ptr<AlertWindowLookAndFeel> alertLookAndFeel;
    juce::Label descriptionLabel;
    juce::TextButton installButton { "Install Samples" }, chooseFolderButton { "Choose Sample Folder" }, ignoreButton { "Ignore" };

    JUCE_DECLARE_NON_COPYABLE (DeactiveOverlay)
};

} // namespace quor
