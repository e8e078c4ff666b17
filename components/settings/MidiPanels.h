#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/settings/ToggleButtonList.h"

namespace quor
{

/** The shared part of the two MIDI list panels: a vertical viewport around a toggle list,
    laid out inside the tile, drawn in the panel's text colour and font. */
class MidiListPanelBase : public FloatingTileContent,
                          public juce::Component,
                          public ToggleButtonList::Listener
{
public:
    MidiListPanelBase (FloatingTile* parent, const juce::StringArray& names);
    ~MidiListPanelBase() override;

    void resized() override;

    ToggleButtonList& getList() noexcept { return *list; }
    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    std::unique_ptr<juce::LookAndFeel> scriptLaf;
    juce::Viewport viewport;
    std::unique_ptr<ToggleButtonList> list;
};

/** The panel "MidiSources": one toggle per system MIDI input, in the order of
    juce::MidiInput::getAvailableDevices(); a toggle enables or disables that device, found
    by its identifier, on the device manager of a stand-alone host. A plug-in has no device
    manager: the toggles then change nothing. The list follows the system's devices every
    4 seconds. Message thread only. */
class MidiSourcePanel : public MidiListPanelBase
{
public:
    explicit MidiSourcePanel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "MidiSources"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    void toggleButtonWasClicked (int index, bool newState) override;
    void periodicCheckCallback (ToggleButtonList& list) override;

    /** The system's MIDI inputs (replaceable, for tests). */
    static std::function<juce::Array<juce::MidiDeviceInfo>()>& midiInputSource();

    const juce::Array<juce::MidiDeviceInfo>& getListedDevices() const noexcept { return devices; }

private:
    void refreshDevices (bool force);

    juce::Array<juce::MidiDeviceInfo> devices;
};

/** The panel "MidiChannelList": "All Channels", then "Channel 1" .. "Channel 16", read from
    the main synth chain's channel filter when the panel is made and written into it at each
    click (the filter's flags are atomics the audio thread reads once per block). */
class MidiChannelPanel : public MidiListPanelBase
{
public:
    explicit MidiChannelPanel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "MidiChannelList"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return true; }

    void toggleButtonWasClicked (int index, bool newState) override;

    /** Sets every toggle from the filter (without notification). */
    void readFilter();
};

} // namespace quor
