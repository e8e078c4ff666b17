#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"

namespace quor
{

/** The floating-tile panel "MidiOverlayPanel": one MIDI overlay (MidiOverlayFactory, by index
    in the factory's order) of a MIDI player of the module tree. It lists the tree's MIDI
    players, follows "MidiPlayer" in a workspace, gives the overlay its font and its colours
    (bgColour 0x25000000, textColour white, itemColour1 0xFF888888, itemColour2 0xFF444444,
    itemColour3 white by default) and takes the overlay's preferred height as its fixed
    height. A processor that is not a MIDI player, an index outside the list or a name without
    an entry give no content.

    Message thread only.
*/
class MidiOverlayPanel : public PanelWithProcessorConnection
{
public:
    explicit MidiOverlayPanel (FloatingTile* parent);
    ~MidiOverlayPanel() override;

    static juce::Identifier getPanelId() { return "MidiOverlayPanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::Identifier getProcessorTypeId() const override { return "MidiPlayer"; }
    bool usesIndex() const override { return true; }
    void listConnectableProcessors (juce::StringArray& moduleList) override;
    void listIndexes (juce::StringArray& indexList) override;
    juce::Component* createContentFor (int index) override;

    /** The preferred height of the overlay shown, 0 without one. */
    int getFixedHeight() const override;
};

} // namespace quor
