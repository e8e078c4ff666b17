/*
 * Shows one MIDI overlay for the connected MIDI player and hands it the panel's font and colours.
 * The base class supplies the connected processor, and createContentFor turns an index into a
 * component by looking it up in the factory's list of names. listIndexes offers the names of that
 * same list, so a position there selects the overlay of that name. Player and names are fetched
 * anew for each content.
 */
#include "components/panels/MidiOverlayPanel.h"

#include "components/look_and_feel/WidgetColourIds.h"
#include "components/midi/MidiOverlayFactory.h"

namespace quor
{

MidiOverlayPanel::MidiOverlayPanel (FloatingTile* parent) : PanelWithProcessorConnection (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0x25000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff888888));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0xff444444));
    setDefaultColour (ColourHolder::itemColour3, juce::Colour (0xffffffff));
}

MidiOverlayPanel::~MidiOverlayPanel() = default;

void MidiOverlayPanel::listConnectableProcessors (juce::StringArray& moduleList)
{
    fillModuleListWithType<MidiSequencePlayer> (moduleList);
}

void MidiOverlayPanel::listIndexes (juce::StringArray& indexList)
{
    indexList.addArray (MidiOverlayFactory::getInstance().getOverlayNames());
}

juce::Component* MidiOverlayPanel::createContentFor (int index)
{
    auto* player = dynamic_cast<MidiSequencePlayer*> (getConnectedProcessor());

    if (player == nullptr)
        return nullptr;

    auto& factory = MidiOverlayFactory::getInstance();
    const auto names = factory.getOverlayNames();
    const juce::Identifier name (juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String());

    if (name.isNull())
        return nullptr;

    std::unique_ptr<MidiPlayerBaseType> overlay (factory.create (name, player));
    // The factory hands out a MidiPlayerBaseType while the caller needs a juce::Component. If the
    // cast fails, the unique_ptr deletes the overlay on return.
    auto* component = dynamic_cast<juce::Component*> (overlay.get());

    if (component == nullptr)
        return nullptr;

    overlay->setFont (getFont());
    component->setColour (bgColourId, getColour (ColourHolder::bgColour));
    component->setColour (itemColour1Id, getColour (ColourHolder::itemColour1));
    component->setColour (itemColour2Id, getColour (ColourHolder::itemColour2));
    component->setColour (textColourId, getColour (ColourHolder::textColour));
    component->setColour (itemColour3Id, getColour (ColourHolder::itemColour3));
    // Ownership passes to the caller here, after the last early return.
    overlay.release();
    return component;
}

int MidiOverlayPanel::getFixedHeight() const
{
    // Without content the cast gives null as well, so the height is 0.
    auto* overlay = dynamic_cast<MidiPlayerBaseType*> (getContent());
    return overlay != nullptr ? overlay->getPreferredHeight() : 0;
}

} // namespace quor
