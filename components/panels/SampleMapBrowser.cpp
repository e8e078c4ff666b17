/*
 * Shows a value tree as a row of list columns and reports the chosen entry to a script component.
 * setColumns puts the root into the first column; selecting a row there puts that row's child tree
 * into the column to its right, and so on across. Each selection also looks up the script
 * component that holds this panel and sets its value to the "ID" of the chosen child. The sampler
 * id and the sample list are kept as properties and take no part in filling the columns.
 */
#include "components/panels/SampleMapBrowser.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/panels/ScriptContentComponent.h"
#include "scripting/content/ScriptComponent.h"

namespace quor
{

namespace
{
const juce::Identifier nameId ("Name"), idId ("ID");

/** The first script component of a widget at or above the component, in the content
    component, or null. */
ScriptComponent* scriptComponentAbove (const ScriptContentComponent& content, juce::Component* c)
{
    // The walk ends before the content component itself, so the content never counts as a match.
    // The nearest match wins when widgets are nested.
    for (; c != nullptr && c != &content; c = c->getParentComponent())
        if (auto* sc = content.getScriptComponentFor (c))
            return sc;

    return nullptr;
}

// A function-local static is built on the first call and then shared by the browsers.
const PanelPropertyTable& browserProperties()
{
    static const PanelPropertyTable table (SampleMapBrowser::SamplerId,
                                           { { "SamplerId", juce::String() },
                                             { "SampleList", juce::Array<juce::var>() } });
    return table;
}
} // namespace

SampleMapBrowser::Column::Column (SampleMapBrowser& owner, int index) : browser (owner), columnIndex (index)
{
    list.setModel (this);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setRowHeight (26);
    addAndMakeVisible (list);
}

// The tree is replaced before updateContent, which makes the list ask for its row count again. The
// old selection is dropped first, since a row number kept from the previous tree would mark an
// unrelated entry and clicking it would not count as a change.
void SampleMapBrowser::Column::setTree (const juce::ValueTree& newTree)
{
    tree = newTree;
    list.deselectAllRows();
    list.updateContent();
    list.repaint();
}

void SampleMapBrowser::Column::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list can ask for rows beyond the last entry when it fills its visible area, and the tree
    // may be invalid before setTree has run.
    if (! tree.isValid() || ! juce::isPositiveAndBelow (row, tree.getNumChildren()))
        return;

    const auto area = juce::Rectangle<int> (0, 1, width, height - 2).toFloat();
    // An unselected row is filled with alpha 0, so the panel behind it shows through; a selected
    // one gets the highlight colour at 76 of 255, about 30 percent.
    g.setColour (selected ? browser.getColour (ColourHolder::itemColour1).withAlpha ((juce::uint8) 0x4c) : juce::Colour (0x00222222));
    g.fillRect (area);

    if (selected)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.drawRect (area, 1.0f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (browser.getFont().withHeight (16.0f));
    g.drawText (tree.getChild (row)[nameId].toString(), juce::Rectangle<int> (10, 0, width - 20, height), juce::Justification::centredLeft, true);
}

void SampleMapBrowser::Column::selectedRowsChanged (int lastRowSelected)
{
    // Clearing a selection is reported with row -1. Ignoring it keeps setTree from triggering a
    // script callback when it empties the next column's selection.
    if (lastRowSelected >= 0)
        browser.rowSelected (columnIndex, lastRowSelected);
}

SampleMapBrowser::SampleMapBrowser (FloatingTile* parent) : PanelWithPropertyTable (parent, browserProperties(), numSpecialPanelIds)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xf7000000));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff90ffb1));
}

SampleMapBrowser::~SampleMapBrowser() = default;

juce::var SampleMapBrowser::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();

    if (auto* d = o.getDynamicObject())
    {
        d->setProperty ("SamplerId", samplerId);
        juce::Array<juce::var> list;

        for (auto& s : sampleList)
            list.add (s);

        d->setProperty ("SampleList", list);
    }

    return o;
}

int SampleMapBrowser::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    samplerId = getDefaultValue (object, SamplerId).toString();
    sampleList.clear();

    const auto listValue = getDefaultValue (object, SampleList); // the array below lives in it

    // Entries that are not strings are skipped, so [ "a", 5, "b" ] is kept as "a", "b". A value
    // that is not an array leaves the list empty.
    if (auto* list = listValue.getArray())
        for (auto& v : *list)
            if (v.isString())
                sampleList.add (v.toString());

    return numSpecialPanelIds;
}

// Rebuilds the columns from nothing, so earlier selections are lost. The count is held within 0 to
// 16; 0 leaves the panel without columns.
void SampleMapBrowser::setColumns (const juce::ValueTree& root, int numColumns)
{
    columns.clear();

    for (int i = 0; i < juce::jlimit (0, 16, numColumns); ++i)
        addAndMakeVisible (columns.add (new Column (*this, i)));

    // The other columns stay empty until a selection to their left fills them.
    if (! columns.isEmpty())
        columns[0]->setTree (root);

    // The new columns have no size yet, and the panel's own size has not changed, so the layout
    // has to be run by hand.
    resized();
}

void SampleMapBrowser::resized()
{
    const int n = columns.size();

    if (n == 0)
        return;

    // Whole pixels per column: a width of 400 with 3 columns gives 133 each, so they start at 3,
    // 136 and 269, are 127 wide, and one pixel is left over at the right.
    const int w = getWidth() / n;

    for (int i = 0; i < n; ++i)
        columns[i]->setBounds (3 + i * w, 3, juce::jmax (0, w - 6), juce::jmax (0, getHeight() - 6));
}

ScriptComponent* SampleMapBrowser::findScriptComponent() const
{
    auto* tile = getParentTile();
    // The search helper takes a non-const component, although this lookup changes nothing.
    auto* self = const_cast<SampleMapBrowser*> (this);

    // Inside a popup the popup's own content decides: its script interface names the
    // component of this panel's tile.
    if (auto* popup = self->findParentComponentOfClass<FloatingTilePopup>())
    {
        if (auto* content = dynamic_cast<ScriptContentComponent*> (popup->getContent()))
            return scriptComponentAbove (*content, tile);

        // The popup's content may itself sit inside a script interface, so its parents are
        // searched next. Either way the walk starts at this panel's tile.
        if (auto* content = popup->getContent() != nullptr ? popup->getContent()->findParentComponentOfClass<ScriptContentComponent>() : nullptr)
            return scriptComponentAbove (*content, tile);
    }

    // Reached outside a popup, or when the popup led to no script interface. Without a tile the
    // walk starts at the panel itself.
    if (auto* content = self->findParentComponentOfClass<ScriptContentComponent>())
        return scriptComponentAbove (*content, tile != nullptr ? static_cast<juce::Component*> (tile) : self);

    return nullptr;
}

void SampleMapBrowser::rowSelected (int columnIndex, int row)
{
    auto* column = columns[columnIndex];

    if (column == nullptr || ! juce::isPositiveAndBelow (row, column->getNumRows()))
        return;

    const auto child = column->getTree().getChild (row);

    // Out of range gives null here, so the last column has nothing further to fill.
    if (auto* next = columns[columnIndex + 1])
        next->setTree (child);

    if (auto* sc = findScriptComponent())
    {
        // The value is set before changed() so that whatever reacts to the change finds the new
        // ID. This happens for a selection in any column, not just the last.
        sc->setValue (child[idId]);
        sc->changed();
    }
}

} // namespace quor
