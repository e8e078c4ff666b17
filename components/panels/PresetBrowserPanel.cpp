/*
 * Maps the panel's JSON properties to the options of a preset browser and back. Three tables pair
 * each special property index with the option member it fills, and both reading and writing walk
 * these tables. The panel keeps its own copy of the options, so they can be restored and saved
 * even when there is no browser, and passes that copy on after a restore and on resizing. Key
 * names, defaults and tables all hang on the order or values of SpecialPanelIds and have to be
 * changed together.
 */
#include "components/panels/PresetBrowserPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "core/main_controller/MainController.h"

namespace quor
{

namespace preset_panel_detail
{
// Indexed by id minus numPropertyIds, so the order must match SpecialPanelIds exactly. NumColumns
// is the seventh special id and therefore finds its name at keys[6]. A key inserted in one place
// alone would shift the names of those behind it.
const char* const keys[] = { "ShowFolderButton", "ShowSaveButton", "ShowNotes", "ShowEditButtons", "ShowFavoriteIcon",
                             "ShowExpansionsAsColumn", "NumColumns", "ColumnWidthRatio", "EditButtonOffset", "ListAreaOffset",
                             "ShowAddButton", "ShowRenameButton", "ShowDeleteButton", "ShowSearchBar", "ButtonsInsideBorder",
                             "ColumnRowPadding", "SearchBarBounds", "SaveButtonBounds", "MoreButtonBounds",
                             "FavoriteButtonBounds", "FullPathFavorites" };

using Options = PresetBrowser::Options;
using Panel = PresetBrowserPanel;

// Joins a property index to a pointer to member, so one loop can read or write options of the same
// type without a line per option.
template <typename T>
struct Field
{
    int index;
    T Options::*member;
};

// The keys in the order they are written, each with the option it fills.
const Field<bool> boolFields[] = {
    { Panel::ShowFolderButton, &Options::showFolderButton }, { Panel::ShowSaveButton, &Options::showSaveButton },
    { Panel::ShowNotes, &Options::showNotesLabel },          { Panel::ShowEditButtons, &Options::showEditButtons },
    { Panel::ShowFavoriteIcon, &Options::showFavoriteIcons }, { Panel::ShowExpansionsAsColumn, &Options::showExpansions },
    { Panel::ShowAddButton, &Options::showAddButton },        { Panel::ShowRenameButton, &Options::showRenameButton },
    { Panel::ShowDeleteButton, &Options::showDeleteButton },  { Panel::ShowSearchBar, &Options::showSearchBar },
    { Panel::ButtonsInsideBorder, &Options::buttonsInsideBorder }, { Panel::FullPathFavorites, &Options::fullPathFavorites },
};

const Field<int> intFields[] = { { Panel::NumColumns, &Options::numColumns }, { Panel::EditButtonOffset, &Options::editButtonOffset } };

// Arrays are stored as received, without a check of their length or element types here.
const Field<juce::Array<juce::var>> arrayFields[] = {
    { Panel::ColumnWidthRatio, &Options::columnWidthRatios }, { Panel::ListAreaOffset, &Options::listAreaOffset },
    { Panel::ColumnRowPadding, &Options::columnRowPadding },  { Panel::SearchBarBounds, &Options::searchBarBounds },
    { Panel::SaveButtonBounds, &Options::saveButtonBounds },  { Panel::MoreButtonBounds, &Options::moreButtonBounds },
    { Panel::FavoriteButtonBounds, &Options::favoriteButtonBounds },
};

juce::var makeArray (std::initializer_list<juce::var> values)
{
    juce::Array<juce::var> a;

    for (const auto& v : values)
        a.add (v);

    return a;
}

/** Replaces the array only when the value is one; anything else keeps the previous array. */
void readArray (const juce::var& value, juce::Array<juce::var>& target)
{
    // getArray gives null for a value that is not an array, which leaves the target as it was.
    if (auto* a = value.getArray())
    {
        target.clearQuick();
        target.addArray (*a);
    }
}
} // namespace preset_panel_detail

PresetBrowserPanel::PresetBrowserPanel (FloatingTile* parent) : FloatingTileContent (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xf7000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff90ffb1));

    auto* mc = getMainController();

    // A tile without an engine (a layout preview) shows no browser.
    if (mc == nullptr)
        return;

    // The size given here is a starting value; resized fits the browser to the panel.
    browser = std::make_unique<PresetBrowser> (mc, 810, 500);
    addAndMakeVisible (*browser);

    // The scripted look and feel is made just when a script has set one by the time the panel is
    // built. The browser refers to it but does not own it; scriptLaf does.
    if (mc->getCurrentScriptLookAndFeel() != nullptr)
    {
        scriptLaf = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);
        browser->setLookAndFeel (scriptLaf.get());
    }
}

PresetBrowserPanel::~PresetBrowserPanel()
{
    // The browser goes first because it still refers to scriptLaf. A juce::LookAndFeel must not be
    // deleted while a component uses it.
    browser.reset();
    scriptLaf.reset();
}

juce::Identifier PresetBrowserPanel::getDefaultablePropertyId (int index) const
{
    // Indexes below numPropertyIds belong to the common properties and are named by the base
    // class; the special ones follow without a gap, and anything beyond them gets a null
    // identifier.
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    if (index < (int) numSpecialPanelIds)
        return preset_panel_detail::keys[index - numPropertyIds];

    return {};
}

juce::var PresetBrowserPanel::getDefaultProperty (int index) const
{
    using namespace preset_panel_detail;
    // The three equal ratios match the default of three columns.
    const double third = 1.0 / 3.0;

    switch (index)
    {
        case ShowFolderButton:
        case ShowSaveButton:
        case ShowNotes:
        case ShowEditButtons:
        case ShowFavoriteIcon:
        case ShowAddButton:
        case ShowRenameButton:
        case ShowDeleteButton:
        case ShowSearchBar: return true;
        case ShowExpansionsAsColumn:
        case ButtonsInsideBorder:
        case FullPathFavorites: return false;
        case NumColumns: return 3;
        case ColumnWidthRatio: return makeArray ({ third, third, third });
        case EditButtonOffset: return 10;
        case ListAreaOffset:
        case ColumnRowPadding: return makeArray ({ 0, 0, 0, 0 });
        case SearchBarBounds:
        case SaveButtonBounds:
        case MoreButtonBounds:
        case FavoriteButtonBounds: return juce::var (juce::Array<juce::var>());
        // Common properties, and indexes outside the enum, are left to the base class.
        default: return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::var PresetBrowserPanel::toDynamicObject() const
{
    using namespace preset_panel_detail;
    auto o = FloatingTileContent::toDynamicObject();
    auto* d = o.getDynamicObject();

    // Written in index order, every key always.
    for (int index = ShowFolderButton; index < numSpecialPanelIds; ++index)
    {
        // Each special index occurs in exactly one of the three tables, so one of the loops below
        // writes it. A new id without a table entry would be left out of the saved object with no
        // error.
        const auto id = getDefaultablePropertyId (index);

        for (const auto& f : boolFields)
            if (f.index == index)
                d->setProperty (id, options.*(f.member));

        for (const auto& f : intFields)
            if (f.index == index)
                d->setProperty (id, options.*(f.member));

        for (const auto& f : arrayFields)
            if (f.index == index)
                d->setProperty (id, juce::var (options.*(f.member)));
    }

    return o;
}

int PresetBrowserPanel::fromDynamicObject (const juce::var& object)
{
    using namespace preset_panel_detail;
    // The base class has to read first: the colours and the font copied into the options further
    // down come from the common properties.
    FloatingTileContent::fromDynamicObject (object);

    for (const auto& f : boolFields)
        options.*(f.member) = (bool) getDefaultValue (object, f.index);

    // The key's own default goes along as the second argument: 3 for NumColumns, 10 for
    // EditButtonOffset.
    for (const auto& f : intFields)
        options.*(f.member) = PresetBrowser::toLayoutInt (getDefaultValue (object, f.index), (int) getDefaultProperty (f.index));

    // A value of the wrong type does not reset an array option. If ColumnWidthRatio arrives as a
    // number, the ratios of the last restore stay.
    for (const auto& f : arrayFields)
        readArray (getDefaultValue (object, f.index), options.*(f.member));

    // These four have no special key of their own. They are refreshed on a restore, so a colour
    // changed on the panel later does not reach the options until the next one.
    options.highlightColour = getColour (ColourHolder::itemColour1);
    options.backgroundColour = getColour (ColourHolder::bgColour);
    options.textColour = getColour (ColourHolder::textColour);
    options.font = getFont();

    if (browser != nullptr)
        browser->setOptions (options);

    return numSpecialPanelIds;
}

void PresetBrowserPanel::resized()
{
    if (browser == nullptr)
        return;

    // The bounds are set before the options, so the options are applied to a browser that already
    // has its new size.
    browser->setBounds (0, 0, getWidth(), getHeight());
    browser->setOptions (options);
}

} // namespace quor
