/*
 * Finds panels in a window's tree of tiles, and the window that encloses a component. The panel
 * search goes down depth first, while the window search climbs the parent chain.
 */
#include "components/floating_tiles/ComponentWithBackendConnection.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/floating_tiles/FloatingTileContent.h"

namespace quor
{

FloatingTileContent* ComponentWithBackendConnection::findFirstPanelOfType (const juce::Identifier& panelType)
{
    return findFirstPanelOfType (getRootFloatingTile(), panelType);
}

FloatingTileContent* ComponentWithBackendConnection::findFirstPanelOfType (FloatingTile* root, const juce::Identifier& panelType)
{
    if (root == nullptr)
        return nullptr;

    auto* panel = root->getCurrentFloatingPanel();

    if (panel == nullptr)
        return nullptr;

    // The test comes before the descent, so a container of the wanted type is returned itself and
    // its tiles are not searched. A tile without a panel ends its branch with null, and the loop
    // moves on to the next tile.
    if (panel->getPanelTypeId() == panelType)
        return panel;

    if (auto* container = dynamic_cast<FloatingTileContainer*> (panel))
        for (int i = 0; i < container->getNumTiles(); ++i)
            if (auto* found = findFirstPanelOfType (container->getTile (i), panelType))
                return found;

    return nullptr;
}

ComponentWithBackendConnection* ComponentWithBackendConnection::findFor (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* w = dynamic_cast<ComponentWithBackendConnection*> (c))
            return w;

    return nullptr;
}

} // namespace quor
