#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/floating_tiles/PanelWithPropertyTable.h"
#include "components/markdown/MarkdownPreview.h"
#include "tools/markdown/MarkdownStyleData.h"

#include <functional>
#include <memory>

namespace quor
{

/** The documentation of the product: a holder that always reads the prebuilt, cached database
    in the product data folder's "Documentation" (its cache and its source folder alike; the
    holder never scans markdown sources and adds no item generator), and the server address of
    its last update. A documentation update for a new address is handed to the update starter
    (by default a quiet DocUpdater, which downloads and installs the cache files). A program
    that edits a project's pages from their sources (the studio) keeps a holder of its own.

    Every processor it serves gets, in this order, the web and anchor links
    (MarkdownParser::DefaultLinkResolver), the cached pages (DatabaseCrawler::Resolver) and the
    cached images (DatabaseCrawler::Provider) of that folder, then the icon provider
    (MarkdownParser::GlobalPathProvider); the holder's icon sets ("Processor Icons", "Expansion
    Pack", "Pool Table Icons") are in the provider's shared list while any such holder lives
    (one set of each for all holders, so a second holder lists no second copy): icon links
    draw from them and the editing forms offer them as icon factories. Message thread only
    (also the count of holders). */
class ProjectDocDatabaseHolder : public MarkdownDatabaseHolder
{
public:
    explicit ProjectDocDatabaseHolder (MainController* mc);
    ~ProjectDocDatabaseHolder() override;

    void setupContentProcessor (MarkdownContentProcessor* p) override;
    void createItemGenerators() override;
    juce::File getCacheFolder() const override;
    juce::File getSourceFolder() const override;
    bool shouldUseCachedData() const override { return true; }

    MainController* getMainController() const noexcept { return mc; }

    /** Stores the address and starts an update from it; false (nothing done) when it is the
        address the holder already has. */
    bool updateFrom (const juce::URL& url);

    std::function<void (ProjectDocDatabaseHolder&)> updateStarter;

    /** Installs the maker with which every main controller makes its holder on the first
        request (MainController::getProjectDocHolder); the documentation and editor panels
        call it before they ask. */
    static void installAsProjectHolder();

private:
    MainController* mc;
    struct IconSets;
    static IconSets& getIconSets();
    static int numHolders;
};

/** The panel "MarkdownPanel": the project's documentation, or a markdown text of its own, in a
    documentation browser (MarkdownPreview) with optional top bar, search, back button and
    table of contents.

    Properties after the seven common ones (15 in all): "ShowToc", "ShowSearch", "ShowBack",
    "BoldFontName", "FixTocWidth", "StartURL", "ServerUpdateURL", "CustomContent". The
    preview is made at the first property read; the properties that shape it act only then
    (later reads change the fields and the written JSON). Text from the layout JSON reaches
    the bounded markdown parser and the URL parser only.

    The preview shows the main controller's project documentation holder; a panel in a tile
    without a controller owns a holder of its own. The preview made last is the controller's
    current documentation preview. Message thread only. */
class MarkdownPreviewPanel : public juce::Component,
                             public PanelWithPropertyTable<FloatingTileContent>
{
public:
    /** The narrowest text column next to the contents tree; a narrower panel shows no tree. */
    static constexpr int minTextWidth = 200;

    enum SpecialPanelIds
    {
        ShowToc = FloatingTileContent::numPropertyIds,
        ShowSearch,
        ShowBack,
        BoldFontName,
        FixTocWidth,
        StartURL,
        ServerUpdateURL,
        CustomContent,
        numSpecialPanelIds
    };

    static constexpr int titleBarHeight = 18;

    explicit MarkdownPreviewPanel (FloatingTile* parent);
    ~MarkdownPreviewPanel() override;

    static juce::Identifier getPanelId() { return "MarkdownPanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;

    /** Makes the preview (once) from the fields; see the class comment. */
    void initPanel();

    /** 8, plus 128 with search or back, 4 with search, 2 with back, 64 with the table of contents. */
    static int getLayoutFlags (bool showSearch, bool showBack, bool showToc);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    MarkdownPreview* getPreview() const noexcept { return preview.get(); }
    ProjectDocDatabaseHolder& getHolder() noexcept { return *holder; }
    const MarkdownStyleData& getMarkdownStyle() const noexcept { return style; }
    int getLayoutFlags() const noexcept { return layoutFlags; }

private:
    void updateFromServer();

    bool showSearch = true, showBack = true, showToc = true;
    int fixTocWidth = -1;
    juce::String boldFontName;
    MarkdownStyleData style;
    juce::String startURL, serverUpdateURL, customContent;
    int layoutFlags = 0;
    std::unique_ptr<ProjectDocDatabaseHolder> ownHolder; // only without a main controller
    ProjectDocDatabaseHolder* holder = nullptr;
    std::unique_ptr<MarkdownPreview> preview;
};

} // namespace quor
