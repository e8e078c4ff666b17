#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "modules/effects/AudioAnalyserComponent.h"

namespace quor
{

/** The floating-tile panel "AudioAnalyser": shows the signal of a connected processor.

    Connected to an analyser effect ("Analyser"), index 0 shows a goniometer, 1 an
    oscilloscope, 2 a spectrum, each an AudioAnalyserComponent of the effect that reads the
    effect's ring buffer and takes its colours from this panel (background "bgColour", items
    "itemColour1" and "itemColour2"). Connected to another processor with display buffers, an
    index below their count shows that buffer in the display its property object creates,
    with the panel's three colours as its colour ids 0, 1 and 2. Anything else shows nothing.
    A fully opaque background makes the content opaque.

    It lives in the front end because it needs both the effect modules and the floating
    tiles; setCreateFunctionOfHigherArea puts it into every tile's factory.

    Message thread only.
*/
class AudioAnalyserPanel : public PanelWithProcessorConnection,
                           public AudioAnalyserComponent::Panel
{
public:
    explicit AudioAnalyserPanel (FloatingTile* parent);
    ~AudioAnalyserPanel() override;

    static juce::Identifier getPanelId() { return "AudioAnalyser"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    /** Makes every tile created from now on build this panel for "AudioAnalyser". */
    static void registerWithFloatingTiles();

    juce::Identifier getProcessorTypeId() const override { return "Analyser"; }
    bool usesIndex() const override { return true; }
    juce::Component* createContentFor (int index) override;
    void listConnectableProcessors (juce::StringArray& moduleList) override;
    void listIndexes (juce::StringArray& indexList) override;

    juce::Colour getAnalyserBackgroundColour() const override { return getColour (ColourHolder::bgColour); }
    juce::Colour getAnalyserItemColour1() const override { return getColour (ColourHolder::itemColour1); }
    juce::Colour getAnalyserItemColour2() const override { return getColour (ColourHolder::itemColour2); }

    void paint (juce::Graphics& g) override { g.fillAll (getColour (ColourHolder::bgColour)); }
};

} // namespace quor
