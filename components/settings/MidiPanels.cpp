/*
 * Fills the two MIDI toggle lists and carries their clicks to the device manager or to the synth
 * chain's channel filter. The base builds the list and viewport and does the layout; each panel
 * sets its toggles from the current state without notification, and toggleButtonWasClicked() takes
 * a change the other way. A toggle's index is the link in both directions: a position in the
 * devices array for sources, the channel number for channels, with 0 for all. The source panel
 * also compares its list with the system's at each periodic check.
 */
#include "components/settings/MidiPanels.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/settings/CustomSettingsWindow.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/settings/GlobalSettingManager.h"

namespace quor
{

namespace midi_panel_detail
{
// The order matters: index 0 is the switch for all channels and index n is channel n, which
// readFilter() and the click handler count on.
juce::StringArray channelNames()
{
    juce::StringArray names { "All Channels" };

    for (int i = 1; i <= 16; ++i)
        names.add ("Channel " + juce::String (i));

    return names;
}
} // namespace midi_panel_detail

MidiListPanelBase::MidiListPanelBase (FloatingTile* parent, const juce::StringArray& names) : FloatingTileContent (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));

    list = std::make_unique<ToggleButtonList> (names, this);
    // Passing false leaves ownership of the list with the unique_ptr; the viewport just shows it.
    viewport.setViewedComponent (list.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    auto* mc = getMainController();

    if (mc != nullptr && mc->getCurrentScriptLookAndFeel() != nullptr)
    {
        scriptLaf = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);
        viewport.setLookAndFeel (scriptLaf.get());
        list->setLookAndFeel (scriptLaf.get());
    }
}

MidiListPanelBase::~MidiListPanelBase()
{
    // The viewport lets go of the list, and both drop the look and feel, before either is
    // destroyed.
    viewport.setViewedComponent (nullptr, false);
    viewport.setLookAndFeel (nullptr);
    list->setLookAndFeel (nullptr);
    list.reset();
}

void MidiListPanelBase::resized()
{
    auto* tile = getParentTile();
    const auto content = getParentContentBounds();
    const int width = tile != nullptr ? tile->getWidth() : getWidth();
    int height = content.isEmpty() ? 0 : (tile != nullptr ? tile->getHeight() : getHeight());
    int top = 0;

    if (tile != nullptr && tile->showTitle())
    {
        height -= 18;
        top = 18;
    }

    // With a title, a 200 x 118 tile leaves 100 px under the 18 px bar, so the viewport gets (5,
    // 23, 190, 90). A tile narrower than 10 px gives a width of 0, not a negative one.
    const int w = width - 10, h = height - 10;
    viewport.setBounds (5, 5 + top, w < 1 ? 0 : w, h < 1 ? 0 : h);

    // Read after setBounds(), since the new size decides whether the scroll bar shows.
    const int scrollBar = viewport.isVerticalScrollBarShown() ? viewport.getScrollBarThickness() : 0;
    list->setSize (juce::jmax (0, width - scrollBar - 5), list->getHeight());
    list->setColourAndFont (getColour (ColourHolder::textColour), getFont());
}

//==============================================================================
std::function<juce::Array<juce::MidiDeviceInfo>()>& MidiSourcePanel::midiInputSource()
{
    static std::function<juce::Array<juce::MidiDeviceInfo>()> f = [] { return juce::MidiInput::getAvailableDevices(); };
    return f;
}

MidiSourcePanel::MidiSourcePanel (FloatingTile* parent) : MidiListPanelBase (parent, {})
{
    // Forced, because with no inputs at all the empty list equals the initial one and the set-up
    // would be skipped.
    refreshDevices (true);
    getList().startPeriodicCheck (4000);
}

void MidiSourcePanel::refreshDevices (bool force)
{
    const auto now = midiInputSource()();

    bool same = now.size() == devices.size();

    // Compared by position, so a changed order rebuilds the list too; a changed name alone does
    // not.
    for (int i = 0; same && i < now.size(); ++i)
        same = now[i].identifier == devices[i].identifier;

    if (same && ! force)
        return;

    devices = now;
    juce::StringArray names;

    for (const auto& d : devices)
        names.add (d.name);

    getList().setNames (names);

    auto* driver = CustomSettingsWindow::findDriver (getMainController());
    auto* dm = driver != nullptr ? driver->getDeviceManager() : nullptr;

    for (int i = 0; dm != nullptr && i < devices.size(); ++i)
        getList().setValue (i, dm->isMidiInputDeviceEnabled (devices[i].identifier), juce::dontSendNotification);

    // The number of rows may have changed, and with it the need for a scroll bar.
    resized();
}

void MidiSourcePanel::periodicCheckCallback (ToggleButtonList&)
{
    refreshDevices (false);
}

void MidiSourcePanel::toggleButtonWasClicked (int index, bool newState)
{
    // The listed device, by identifier: a device that went away meanwhile changes nothing.
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return;

    const auto identifier = devices[index].identifier;
    bool stillThere = false;

    // The system is asked again, as the shown list can be some seconds old.
    for (const auto& d : midiInputSource()())
        stillThere = stillThere || d.identifier == identifier;

    auto* driver = CustomSettingsWindow::findDriver (getMainController());
    auto* dm = driver != nullptr ? driver->getDeviceManager() : nullptr;

    if (dm != nullptr && stillThere && identifier.isNotEmpty())
        dm->setMidiInputDeviceEnabled (identifier, newState);
}

//==============================================================================
MidiChannelPanel::MidiChannelPanel (FloatingTile* parent) : MidiListPanelBase (parent, midi_panel_detail::channelNames())
{
    readFilter();
}

void MidiChannelPanel::readFilter()
{
    auto* mc = getMainController();
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (chain == nullptr)
        return;

    auto& channels = chain->getActiveChannelData();
    getList().setValue (0, channels.enableAllChannels.load(), juce::dontSendNotification);

    // Toggle c reads flag c - 1: "Channel 3" is channels[2].
    for (int c = 1; c <= 16; ++c)
        getList().setValue (c, channels.channels[(size_t) c - 1].load(), juce::dontSendNotification);
}

void MidiChannelPanel::toggleButtonWasClicked (int index, bool newState)
{
    auto* mc = getMainController();
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (chain == nullptr || ! juce::isPositiveAndNotGreaterThan (index, 16))
        return;

    auto& channels = chain->getActiveChannelData();

    // "All Channels" changes its own flag and leaves the flags of the single channels as they are.
    if (index == 0)
        channels.enableAllChannels.store (newState);
    else
        channels.setChannelEnabled (index, newState);
}

} // namespace quor
