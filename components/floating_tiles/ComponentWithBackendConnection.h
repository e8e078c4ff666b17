#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class FloatingTile;
class FloatingTileContent;

/** A window component whose content is a tree of floating tiles (the plug-in's editor, a
    tool window): it hands out the root tile, so a panel can find a sibling panel of the same
    window by its type (a markdown preview its editor, say).

    Message thread only.
*/
class ComponentWithBackendConnection
{
public:
    virtual ~ComponentWithBackendConnection() = default;

    /** The window's root tile (null while it has none). */
    virtual FloatingTile* getRootFloatingTile() = 0;

    /** The first panel of the type below the root: the tiles in order, each tile's panel
        before the tiles inside it. Null without one. */
    FloatingTileContent* findFirstPanelOfType (const juce::Identifier& panelType);
    static FloatingTileContent* findFirstPanelOfType (FloatingTile* root, const juce::Identifier& panelType);

    /** The nearest enclosing component (the component itself first) that is a window with
        a backend connection; null without one. */
    static ComponentWithBackendConnection* findFor (juce::Component* c);
};

} // namespace quor
