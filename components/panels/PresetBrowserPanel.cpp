#include "components/panels/PresetBrowserPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "core/main_controller/MainController.h"

namespace quor
{

namespace preset_panel_detail
{
const char* const keys[] = { "ShowFolderButton", "ShowSaveButton", "ShowNotes", "ShowEditButtons", "ShowFavoriteIcon",
                             "ShowExpansionsAsColumn", "NumColumns", "ColumnWidthRatio", "EditButtonOffset", "ListAreaOffset",
                             "ShowAddButton", "ShowRenameButton", "ShowDeleteButton", "ShowSearchBar", "ButtonsInsideBorder",
                             "ColumnRowPadding", "SearchBarBounds", "SaveButtonBounds", "MoreButtonBounds",
                             "FavoriteButtonBounds", "FullPathFavorites" };

juce::var makeArray (std::initializer_list<juce::var> values)
{
    juce::Array<juce::var> a;

    for (const auto& v : values)
        a.add (v);

    return a;
}

juce::var toVar (const juce::Array<juce::var>& a)
{
    return juce::var (a);
}

/** Replaces the array only when the value is one; anything else keeps the previous array. */
void readArray (const juce::var& value, juce::Array<juce::var>& target)
{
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

    browser = std::make_unique<PresetBrowser> (mc, 810, 500);
    addAndMakeVisible (*browser);

    if (mc->getCurrentScriptLookAndFeel() != nullptr)
    {
        scriptLaf = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);
        browser->setLookAndFeel (scriptLaf.get());
    }
}

PresetBrowserPanel::~PresetBrowserPanel()
{
    browser.reset();
    scriptLaf.reset();
}

juce::Identifier PresetBrowserPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    if (index < (int) numSpecialPanelIds)
        return preset_panel_detail::keys[index - numPropertyIds];

    return {};
}

juce::var PresetBrowserPanel::getDefaultProperty (int index) const
{
    using namespace preset_panel_detail;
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
        default: return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::var PresetBrowserPanel::toDynamicObject() const
{
    using namespace preset_panel_detail;
    auto o = FloatingTileContent::toDynamicObject();
    auto* d = o.getDynamicObject();

    auto set = [&] (int index, const juce::var& v) { d->setProperty (getDefaultablePropertyId (index), v); };

    set (ShowFolderButton, options.showFolderButton);
    set (ShowSaveButton, options.showSaveButton);
    set (ShowNotes, options.showNotesLabel);
    set (ShowEditButtons, options.showEditButtons);
    set (ShowFavoriteIcon, options.showFavoriteIcons);
    set (ShowExpansionsAsColumn, options.showExpansions);
    set (NumColumns, options.numColumns);
    set (ColumnWidthRatio, toVar (options.columnWidthRatios));
    set (EditButtonOffset, options.editButtonOffset);
    set (ListAreaOffset, toVar (options.listAreaOffset));
    set (ShowAddButton, options.showAddButton);
    set (ShowRenameButton, options.showRenameButton);
    set (ShowDeleteButton, options.showDeleteButton);
    set (ShowSearchBar, options.showSearchBar);
    set (ButtonsInsideBorder, options.buttonsInsideBorder);
    set (ColumnRowPadding, toVar (options.columnRowPadding));
    set (SearchBarBounds, toVar (options.searchBarBounds));
    set (SaveButtonBounds, toVar (options.saveButtonBounds));
    set (MoreButtonBounds, toVar (options.moreButtonBounds));
    set (FavoriteButtonBounds, toVar (options.favoriteButtonBounds));
    set (FullPathFavorites, options.fullPathFavorites);
    return o;
}

int PresetBrowserPanel::fromDynamicObject (const juce::var& object)
{
    using namespace preset_panel_detail;
    FloatingTileContent::fromDynamicObject (object);

    auto get = [&] (int index) { return getDefaultValue (object, index); };

    options.showFolderButton = (bool) get (ShowFolderButton);
    options.showSaveButton = (bool) get (ShowSaveButton);
    options.showNotesLabel = (bool) get (ShowNotes);
    options.showEditButtons = (bool) get (ShowEditButtons);
    options.showFavoriteIcons = (bool) get (ShowFavoriteIcon);
    options.showExpansions = (bool) get (ShowExpansionsAsColumn);
    options.numColumns = PresetBrowser::toLayoutInt (get (NumColumns), 3);
    readArray (get (ColumnWidthRatio), options.columnWidthRatios);
    options.editButtonOffset = PresetBrowser::toLayoutInt (get (EditButtonOffset), 10);
    readArray (get (ListAreaOffset), options.listAreaOffset);
    options.showAddButton = (bool) get (ShowAddButton);
    options.showRenameButton = (bool) get (ShowRenameButton);
    options.showDeleteButton = (bool) get (ShowDeleteButton);
    options.showSearchBar = (bool) get (ShowSearchBar);
    options.buttonsInsideBorder = (bool) get (ButtonsInsideBorder);
    readArray (get (ColumnRowPadding), options.columnRowPadding);
    readArray (get (SearchBarBounds), options.searchBarBounds);
    readArray (get (SaveButtonBounds), options.saveButtonBounds);
    readArray (get (MoreButtonBounds), options.moreButtonBounds);
    readArray (get (FavoriteButtonBounds), options.favoriteButtonBounds);
    options.fullPathFavorites = (bool) get (FullPathFavorites);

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

    browser->setBounds (0, 0, getWidth(), getHeight());
    browser->setOptions (options);
}

} // namespace quor
