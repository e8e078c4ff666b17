/*
 * Shows a strip of icon buttons that hide and show other floating tiles. Ids loaded by
 * fromDynamicObject wait in iconIds until siblingContentChanged has resolveIconIds turn them into
 * references in controlledTiles. buildIcons then makes icons for those tiles or, when there are
 * none, for the tiles of the controlled container, and ends with layoutIcons. The visibility
 * itself lives in a tile's layout data; an icon keeps a copy for its look. References to tiles can
 * turn null, so they are checked before use.
 */
#include "VisibilityToggleBar.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/panels/EmptyComponent.h"

namespace quor
{

namespace
{
FloatingTileContainer* asContainer (juce::Component* c)
{
    return dynamic_cast<FloatingTileContainer*> (c);
}

/** Every tile under the component, depth first in child order. */
void collectTiles (juce::Component* c, juce::Array<FloatingTile*>& tiles)
{
    // The starting component itself is not added. The search goes on below tiles and other
    // components alike, so nested tiles are found too, after the tile that holds them.
    for (auto* child : c->getChildren())
    {
        if (auto* t = dynamic_cast<FloatingTile*> (child))
            tiles.add (t);

        collectTiles (child, tiles);
    }
}
} // namespace

//==============================================================================
VisibilityToggleBar::Icon::Icon (FloatingTile* t) : tile (t)
{
    addAndMakeVisible (button);

    if (t != nullptr)
    {
        visible = t->getLayoutData().isVisible();
        button.setShape (t->getTileIcon(), false, true, true);
    }

    refresh();
    button.addListener (this);
}

VisibilityToggleBar::Icon::~Icon()
{
    button.removeListener (this);
}

FloatingTile* VisibilityToggleBar::Icon::getTile() const
{
    return dynamic_cast<FloatingTile*> (tile.getComponent());
}

void VisibilityToggleBar::Icon::resized()
{
    // Leaves 3 px free on each side: a 40 px icon has a 34 px button. At 6 px or less the size
    // becomes 0 instead of negative.
    const int w = getWidth() > 6 ? getWidth() - 6 : 0;
    const int h = getHeight() > 6 ? getHeight() - 6 : 0;
    button.setBounds (3, 3, w, h);
}

void VisibilityToggleBar::Icon::buttonClicked (juce::Button*)
{
    auto* t = getTile();

    if (t == nullptr)
        return;

    // The new state is derived from the layout data and not from this icon's copy, which would be
    // stale if something else had changed the tile's visibility.
    visible = ! t->getLayoutData().isVisible();
    t->getLayoutData().setVisible (visible);

    if (auto* c = t->getParentContainer())
        c->refreshContainer();

    refresh();
}

void VisibilityToggleBar::Icon::refresh()
{
    auto* t = getTile();

    if (t == nullptr)
        return;

    auto* panel = t->getCurrentFloatingPanel();
    const auto title = panel != nullptr ? panel->getDisplayTitle() : juce::String();
    button.setTooltip ((visible ? "Hide " : "Show ") + title);

    // The icon of a hidden tile is a faint white that brightens under the mouse and again when
    // pressed: alpha 0x66, 0x80 and 0x99 are 40, 50 and 60 percent.
    if (visible)
        button.setColours (juce::Colours::white, juce::Colours::white, juce::Colours::white);
    else
        button.setColours (juce::Colour (0x66ffffff), juce::Colour (0x80ffffff), juce::Colour (0x99ffffff));

    button.repaint();
}

//==============================================================================
VisibilityToggleBar::VisibilityToggleBar (FloatingTile* parent) : FloatingTileContent (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff515151));

    // The bar controls the container its own tile sits in until setControlledContainer names
    // another.
    if (parent != nullptr)
        controlledContainer = dynamic_cast<juce::Component*> (parent->getParentContainer());

    buildIcons();
}

VisibilityToggleBar::~VisibilityToggleBar()
{
    icons.clear();
}

juce::Identifier VisibilityToggleBar::getDefaultablePropertyId (int index) const
{
    switch (index)
    {
        case Alignment: return "Alignment";
        case IconIds: return "IconIds";
        default: return FloatingTileContent::getDefaultablePropertyId (index);
    }
}

juce::var VisibilityToggleBar::getDefaultProperty (int index) const
{
    switch (index)
    {
        case Alignment: return 36;
        case IconIds: return juce::var (juce::Array<juce::var>());
        default: return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::var VisibilityToggleBar::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();
    juce::Array<juce::var> ids;

    // Tiles that no longer exist are left out of the saved list.
    for (auto& t : controlledTiles)
        if (auto* tile = dynamic_cast<FloatingTile*> (t.getComponent()))
            ids.add (tile->getLayoutData().getID().toString());

    o.getDynamicObject()->setProperty (getDefaultablePropertyId (IconIds), ids);
    o.getDynamicObject()->setProperty (getDefaultablePropertyId (Alignment), alignment);
    return o;
}

int VisibilityToggleBar::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    const auto a = getDefaultValue (object, Alignment);
    // Anything but a finite number below a million in size falls back to 36, since converting a
    // double that does not fit an int is undefined. A text or 1.0e9 gives 36; 2.7 gives 2.
    alignment = (a.isInt() || a.isInt64() || a.isDouble()) && std::isfinite ((double) a) && std::abs ((double) a) < 1.0e6 ? (int) a : 36;

    const auto listValue = getDefaultValue (object, IconIds); // the array below lives in it

    if (auto* list = listValue.getArray())
        for (const auto& id : *list)
            if (iconIds.size() < maxIcons)
                iconIds.add (id.toString());

    return numSpecialPanelIds;
}

void VisibilityToggleBar::siblingContentChanged()
{
    if (! resolveIconIds())
    {
        icons.clear();
        return;
    }

    buildIcons();
}

void VisibilityToggleBar::setControlledContainer (FloatingTileContainer* c)
{
    controlledContainer = dynamic_cast<juce::Component*> (c);
    buildIcons();
}

// With no ids pending it returns true and leaves controlledTiles as it was. The ids are kept on
// failure and cleared on success, so a failed lookup is tried again at the next sibling change and
// a finished one is not repeated.
bool VisibilityToggleBar::resolveIconIds()
{
    if (iconIds.isEmpty())
        return true;

    controlledTiles.clear();
    auto* container = asContainer (controlledContainer.getComponent());
    auto* holder = container != nullptr ? container->getParentTile() : nullptr;

    if (holder == nullptr)
        return false;

    juce::Array<FloatingTile*> tiles;
    collectTiles (holder, tiles);

    for (const auto& id : iconIds)
    {
        FloatingTile* found = nullptr;

        // The first match in depth-first order wins; an empty id takes the first tile collected.
        for (auto* t : tiles)
            if (id.isEmpty() || t->getLayoutData().getID().toString() == id)
            {
                found = t;
                break;
            }

        if (found == nullptr)
        {
            // One missing tile: no icons until a later lookup finds them all.
            controlledTiles.clear();
            return false;
        }

        controlledTiles.add (found);
    }

    iconIds.clear();
    return true;
}

void VisibilityToggleBar::buildIcons()
{
    icons.clear();
    auto* ownTile = getParentTile();
    juce::Array<FloatingTile*> candidates;

    if (controlledTiles.isEmpty())
    {
        if (auto* container = asContainer (controlledContainer.getComponent()))
            for (int i = 0; i < container->getNumTiles(); ++i)
                if (auto* t = container->getTile (i))
                {
                    auto* inner = asContainer (t->getContentComponent());
                    bool holdsBar = false;

                    // A tile whose container directly holds this bar gets no icon, as hiding it
                    // would hide the bar along with it.
                    for (int j = 0; inner != nullptr && j < inner->getNumTiles(); ++j)
                        holdsBar = holdsBar || inner->getTile (j) == ownTile;

                    if (! holdsBar)
                        candidates.add (t);
                }
    }
    else
    {
        // Running backwards keeps the indexes still to be visited valid when an entry is removed.
        for (int i = controlledTiles.size(); --i >= 0;)
            if (controlledTiles[i] == nullptr)
                controlledTiles.remove (i);

        for (auto& t : controlledTiles)
            candidates.add (dynamic_cast<FloatingTile*> (t.getComponent()));
    }

    for (auto* t : candidates)
    {
        if (t == nullptr || t == ownTile || icons.size() >= maxIcons)
            continue;

        auto* panel = t->getCurrentFloatingPanel();

        if (dynamic_cast<EmptyComponent*> (panel) != nullptr || dynamic_cast<SpacerPanel*> (panel) != nullptr)
            continue;

        addAndMakeVisible (icons.add (new Icon (t)));
    }

    layoutIcons();
}

void VisibilityToggleBar::layoutIcons()
{
    auto* container = dynamic_cast<ResizableFloatingTileContainer*> (controlledContainer.getComponent());

    if (container == nullptr || icons.isEmpty())
        return;

    const bool inRow = container->isRowLayout();
    // Icons are squares as thick as the bar, up to 40 px. In a 300 x 30 row they are 30 px; with
    // alignment 36, four of them start at (300 - 120) / 2 = 90. Another alignment starts at 0,
    // which puts them at 0, 35, 70 and 105.
    const int s = juce::jmin (inRow ? getHeight() : getWidth(), 40);
    const int length = inRow ? getWidth() : getHeight();
    int p = alignment == 36 ? (length - s * icons.size()) / 2 : 0;

    for (auto* icon : icons)
    {
        icon->setBounds (inRow ? juce::Rectangle<int> (p, 0, s, s) : juce::Rectangle<int> (0, p, s, s));
        p += s + 5;
    }
}

} // namespace quor
