#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/settings/CustomSettingsWindow.h"
#include "components/settings/ToggleButtonList.h"

namespace quor
{

/** The panel "CustomSettings": one settings window in a vertical viewport; the panel's
    keys 7 "Driver" .. 19 "DebugMode" switch its rows, 20 "ScaleFactorList" sets the zoom
    factors. Every key is always written. Message thread only. */
class CustomSettingsWindowPanel : public FloatingTileContent,
                                  public juce::Component
{
public:
    explicit CustomSettingsWindowPanel (FloatingTile* parent);
    ~CustomSettingsWindowPanel() override;

    static juce::Identifier getPanelId() { return "CustomSettings"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return CustomSettingsWindow::numProperties; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    void resized() override;

    CustomSettingsWindow& getWindow() noexcept { return *window; }
    juce::Viewport& getViewport() noexcept { return *viewport; }

private:
    std::unique_ptr<juce::LookAndFeel> scriptLaf;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<CustomSettingsWindow> window;
};

/** A dialog that stacks a settings window above the system's MIDI inputs under the headings
    "Audio Settings" and "MIDI Inputs", with a close button. The input list follows the
    system's devices (checked every 4 seconds) and switches them by identifier on the
    device manager, when there is one. The close button saves the device set-up
    ("DeviceSettings.xml"), re-initialises the driver with it and closes the dialog; a save
    that fails is said first, in a "Save failed" window (error icon) with the file and the
    system's reason. Message thread only. */
class CombinedSettingsWindow : public juce::Component,
                               public juce::Button::Listener,
                               public ToggleButtonList::Listener,
                               private juce::Timer
{
public:
    explicit CombinedSettingsWindow (MainController* mc);
    ~CombinedSettingsWindow() override;

    /** The window that says the device set-up was not saved: its title, and the line after
        the writer's reason. */
    static constexpr const char* saveFailedTitle = "Save failed";
    static constexpr const char* notSavedText = "The device settings are used until the program ends.";

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void toggleButtonWasClicked (int index, bool newState) override;
    void periodicCheckCallback (ToggleButtonList& list) override;

    CustomSettingsWindow& getSettings() noexcept { return *settings; }
    ToggleButtonList& getMidiInputList() noexcept { return *midiInputList; }

    /** The system's MIDI inputs (replaceable, for tests). */
    static std::function<juce::Array<juce::MidiDeviceInfo>()>& midiInputSource();

private:
    void timerCallback() override;
    void rebuildMidiInputList (const juce::Array<juce::MidiDeviceInfo>& inputs);

    GlobalQuorLookAndFeel laf;
    int lastMidiInputCount = -1;
    juce::Array<juce::MidiDeviceInfo> currentInputs;
    MainController* mainController;
    std::unique_ptr<CustomSettingsWindow> settings;
    std::unique_ptr<ToggleButtonList> midiInputList;
    std::unique_ptr<juce::ShapeButton> closeButton;
};

} // namespace quor
