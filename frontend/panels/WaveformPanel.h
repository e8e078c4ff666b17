#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "tools/complex_data/WaveformComponent.h"

namespace quor
{

/** "Waveform": the shape a connected module publishes (an LFO's cycle, a wavetable synth's
    table), as a WaveformComponent of the panel's index (-1 shows table 0). The display takes
    its colours 12, 13 and 14 from "bgColour", "itemColour1" and "itemColour2" (defaults
    transparent, white, white at alpha 0x80) and is opaque when the background is. The
    module list offers the wavetable synths; a layout may connect any module that publishes
    a shape. A module that publishes none shows nothing.

    Message thread only.
*/
class WaveformComponent::Panel : public PanelWithProcessorConnection
{
public:
    explicit Panel (FloatingTile* parent);
    ~Panel() override;

    static juce::Identifier getPanelId() { return "Waveform"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    juce::Identifier getProcessorTypeId() const override { return "WavetableSynth"; }

    /** Makes every tile created from now on build this panel for "Waveform". */
    static void registerWithFloatingTiles();

    juce::Component* createContentFor (int index) override;
    void listConnectableProcessors (juce::StringArray& ids) override;

    WaveformComponent* getWaveform() const { return dynamic_cast<WaveformComponent*> (getContent()); }
};

} // namespace quor
