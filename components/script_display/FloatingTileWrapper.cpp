#include "components/script_display/FloatingTileWrapper.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/panels/ScriptContentComponent.h"
#include "core/main_controller/MainController.h"
#include "scripting/content/ScriptFloatingTile.h"

namespace quor
{
namespace ScriptCreatedComponentWrappers
{

FloatingTileWrapper::FloatingTileWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* st = getFloatingTile();
    auto* processor = getProcessor();
    auto tile = std::make_unique<FloatingTile> (processor != nullptr ? processor->getMainController() : nullptr, nullptr);

    // Inside a script interface the tile is part of the layout the script made: it never
    // closes itself.
    tile->closeHidesTile = true;

    // An interface panel in this tile (or in any tile below it) would build this interface
    // again inside itself, without end: the tree knows whose interface it is part of.
    tile->hostInterfaceProcessor = static_cast<const void*> (processor);
    tile->setComponentID (st->getName().toString());
    tile->setName (st->getName().toString());
    tile->setOpaque (false);
    component = std::move (tile);

    reloadContent();
    initAllProperties();
    initialising = false;
}

ScriptFloatingTile* FloatingTileWrapper::getFloatingTile() const
{
    return dynamic_cast<ScriptFloatingTile*> (getScriptComponent());
}

FloatingTile* FloatingTileWrapper::getTile() const
{
    return dynamic_cast<FloatingTile*> (component.get());
}

void FloatingTileWrapper::reloadContent()
{
    auto* tile = getTile();
    auto* st = getFloatingTile();

    if (tile == nullptr || st == nullptr)
        return;

    // A description the layout check refuses leaves the empty panel, never a half-built one.
    if (tile->setContent (st->getContentData()).failed())
        tile->setContent ({});

    ++numContentBuilds;
    tile->refreshRootLayout();
}

void FloatingTileWrapper::applyProperty (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::applyProperty (propertyIndex, newValue);

    if (initialising || getTile() == nullptr || getTile()->getCurrentFloatingPanel() == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
        case ScriptFloatingTile::ContentType:
        case ScriptFloatingTile::Font:
        case ScriptFloatingTile::FontSize:
        case ScriptFloatingTile::Data:
            reloadContent();
            break;
        default:
            break;
    }
}

void FloatingTileWrapper::applyValue (const juce::var&)
{
    ++numShownValues;

    if (auto* st = getFloatingTile())
        if ((bool) st->getPropertyValueAt (ScriptFloatingTile::updateAfterInit))
            reloadContent();
}

} // namespace ScriptCreatedComponentWrappers

void registerFloatingTileOptions()
{
    ScriptFloatingTile::setPanelTypeSource ([]
    {
        FloatingTileContent::Factory factory;
        factory.registerAllPanelTypes();
        juce::StringArray ids;

        for (const auto& id : factory.getIdList())
            ids.add (id.toString());

        return ids;
    });
}

} // namespace quor
