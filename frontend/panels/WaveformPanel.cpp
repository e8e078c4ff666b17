/*
 * Shows the waveform that a connected module publishes inside a floating tile. Registration hands
 * the tile factory a function that builds the panel, whose constructor sets the default colours.
 * createContentFor then turns the connected processor and an index into a new display and copies
 * the panel's colours into it.
 */
#include "frontend/panels/WaveformPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "modules/synths/WavetableSynth.h"

namespace quor
{

namespace
{
FloatingTileContent* createWaveformPanel (FloatingTile* parent)
{
    return new WaveformComponent::Panel (parent);
}

constexpr std::pair<int, int> displayColourOfPanelColour[] = {
    { WaveformComponent::bgColour, FloatingTileContent::ColourHolder::bgColour },
    { WaveformComponent::fillColour, FloatingTileContent::ColourHolder::itemColour1 },
    { WaveformComponent::lineColour, FloatingTileContent::ColourHolder::itemColour2 },
};
} // namespace

WaveformComponent::Panel::Panel (FloatingTile* parent) : PanelWithProcessorConnection (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultColour (ColourHolder::itemColour1, juce::Colours::white);
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0x80ffffff));
}

WaveformComponent::Panel::~Panel() = default;

void WaveformComponent::Panel::registerWithFloatingTiles()
{
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (getPanelId(), createWaveformPanel);
}

void WaveformComponent::Panel::listConnectableProcessors (juce::StringArray& ids)
{
    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (root == nullptr)
        return;

    ProcessorTypeIterator<WavetableSynth> it (root);

    while (auto* s = it.getNext())
        ids.add (s->getId());
}

juce::Component* WaveformComponent::Panel::createContentFor (int index)
{
    // The cast goes sideways from the processor to its broadcaster base, so no connection and a
    // module that is no Broadcaster both end in null and no content.
    auto* broadcaster = dynamic_cast<Broadcaster*> (getConnectedProcessor());

    if (broadcaster == nullptr)
        return nullptr;

    auto* display = new WaveformComponent (broadcaster, juce::jmax (0, index));

    for (auto [displayId, panelId] : displayColourOfPanelColour)
        display->setColour (displayId, getColour (panelId));

    // An opaque JUCE component promises to fill its whole area, so this has to follow the alpha:
    // with the default background of alpha 0, whatever lies behind is painted too.
    display->setOpaque (getColour (ColourHolder::bgColour).isOpaque());
    return display;
}

} // namespace quor
