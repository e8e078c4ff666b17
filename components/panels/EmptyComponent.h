#pragma once

#include "components/floating_tiles/FloatingTileContent.h"

namespace quor
{

/** The placeholder panel ("Empty") a tile holds before a panel is chosen: a faint random
    colour and a tooltip saying how to choose a panel. Clicks pass to the tile. */
class EmptyComponent : public juce::Component,
                       public FloatingTileContent,
                       public juce::SettableTooltipClient
{
public:
    explicit EmptyComponent (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "Empty"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    void paint (juce::Graphics& g) override { g.fillAll (fillColour); }

    juce::Colour getFillColour() const noexcept { return fillColour; }

private:
    juce::Colour fillColour;
};

/** A panel that shows only its background colour and lets every click through ("Spacer"). */
class SpacerPanel : public juce::Component,
                    public FloatingTileContent
{
public:
    explicit SpacerPanel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "Spacer"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    void paint (juce::Graphics& g) override { g.fillAll (getColour (ColourHolder::bgColour)); }
};

} // namespace quor
