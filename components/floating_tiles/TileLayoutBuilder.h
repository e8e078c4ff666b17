#pragma once

#include "components/floating_tiles/FloatingTile.h"

namespace quor
{

/** Builds tiles step by step without a layout: entry 0 is the tile it starts from (holding a
    container); each added tile is appended. It owns none of them: a deleted tile reads as
    null. Message thread only. */
class TileLayoutBuilder
{
public:
    explicit TileLayoutBuilder (FloatingTile* root) { tiles.add (root); }

    /** A new tile with a panel of the type in entry 0's container; its index, or -1 when entry 0
        is gone or holds no container. A new container loses its initial empty child. */
    int addChildTile (const juce::Identifier& panelType);

    FloatingTile* getTile (int index) const;
    FloatingTileContent* getPanel (int index) const;
    int getNumEntries() const noexcept { return tiles.size(); }

private:
    juce::Array<juce::Component::SafePointer<FloatingTile>> tiles;
};

} // namespace quor
