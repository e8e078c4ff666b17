#include "components/panels/EmptyComponent.h"

namespace quor
{

EmptyComponent::EmptyComponent (FloatingTile* parent) : FloatingTileContent (parent)
{
    setTooltip ("Right click to create a Panel");
    setInterceptsMouseClicks (false, true);

    juce::Random r;
    r.setSeedRandomly();
    fillColour = juce::Colour ((juce::uint32) r.nextInt() & 0x00ffffffu).withAlpha ((juce::uint8) 0x1a);
}

SpacerPanel::SpacerPanel (FloatingTile* parent) : FloatingTileContent (parent)
{
    setInterceptsMouseClicks (false, false);
}

PlaceholderPanel::PlaceholderPanel (FloatingTile* parent, const Info& info)
    : FloatingTileContent (parent),
      typeId (info.typeId),
      titleBar (info.titleBar),
      fixedWidth (info.fixedWidth),
      fixedHeight (info.fixedHeight)
{
}

juce::var PlaceholderPanel::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();

    for (const auto& p : givenProperties)
    {
        bool common = false;

        for (int i = 0; i < numPropertyIds; ++i)
            common = common || p.name == getPropertyId (i);

        if (! common && ! o.getDynamicObject()->hasProperty (p.name))
            o.getDynamicObject()->setProperty (p.name, p.value);
    }

    return o;
}

int PlaceholderPanel::fromDynamicObject (const juce::var& object)
{
    givenProperties.clear();

    if (auto* o = object.getDynamicObject())
        givenProperties = o->getProperties();

    return FloatingTileContent::fromDynamicObject (object);
}

void PlaceholderPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.setFont (getFont());
    g.drawText (typeId.toString(), getLocalBounds(), juce::Justification::centred, true);
}

} // namespace quor
