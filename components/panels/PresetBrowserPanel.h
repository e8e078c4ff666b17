#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/presets/PresetBrowser.h"

namespace quor
{

/** The panel "PresetBrowser": one preset browser filling the panel, configured from 21 JSON
    keys after the seven common ones. Whatever is read is written back, every key always,
    unclamped ("NumColumns": 5 stays 5; the browser shows 3). The options go to the browser
    when the properties are read and at each resize. Message thread only. */
class PresetBrowserPanel : public FloatingTileContent,
                           public juce::Component
{
public:
    enum SpecialPanelIds
    {
        ShowFolderButton = FloatingTileContent::numPropertyIds,
        ShowSaveButton,
        ShowNotes,
        ShowEditButtons,
        ShowFavoriteIcon,
        ShowExpansionsAsColumn,
        NumColumns,
        ColumnWidthRatio,
        EditButtonOffset,
        ListAreaOffset,
        ShowAddButton,
        ShowRenameButton,
        ShowDeleteButton,
        ShowSearchBar,
        ButtonsInsideBorder,
        ColumnRowPadding,
        SearchBarBounds,
        SaveButtonBounds,
        MoreButtonBounds,
        FavoriteButtonBounds,
        FullPathFavorites,
        numSpecialPanelIds
    };

    explicit PresetBrowserPanel (FloatingTile* parent);
    ~PresetBrowserPanel() override;

    static juce::Identifier getPanelId() { return "PresetBrowser"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    void resized() override;

    PresetBrowser* getBrowser() const noexcept { return browser.get(); }
    const PresetBrowser::Options& getOptions() const noexcept { return options; }

private:
    std::unique_ptr<juce::LookAndFeel> scriptLaf;
    PresetBrowser::Options options;
    std::unique_ptr<PresetBrowser> browser;
};

} // namespace quor
