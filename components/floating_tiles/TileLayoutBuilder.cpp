/*
 * Adds tiles to one container and finds them again by index; weak pointers make a deleted tile
 * read as null while the other indexes stay valid.
 */
#include "components/floating_tiles/TileLayoutBuilder.h"

#include "components/floating_tiles/FloatingTileContainer.h"

namespace quor
{

int TileLayoutBuilder::addChildTile (const juce::Identifier& panelType)
{
    auto* parent = getTile (0);

    if (parent == nullptr)
        return -1;

    auto* container = dynamic_cast<FloatingTileContainer*> (parent->getContentComponent());

    if (container == nullptr)
        return -1;

    auto* tile = new FloatingTile (parent->getMainController(), container, {});
    container->appendTile (tile);
    tiles.add (tile);
    tile->setContentByType (panelType);

    // Applies only when the new panel is itself a container that already holds a tile.
    if (auto* inner = dynamic_cast<FloatingTileContainer*> (tile->getContentComponent()); inner != nullptr && inner->getNumTiles() > 0)
        inner->removeTile (inner->getTile (0));

    // The starting tile is entry 0, so the first tile added returns 1.
    return tiles.size() - 1;
}

FloatingTile* TileLayoutBuilder::getTile (int index) const
{
    return juce::isPositiveAndBelow (index, tiles.size()) ? tiles[index].getComponent() : nullptr;
}

FloatingTileContent* TileLayoutBuilder::getPanel (int index) const
{
    if (auto* t = getTile (index))
        return t->getCurrentFloatingPanel();

    return nullptr;
}

} // namespace quor
