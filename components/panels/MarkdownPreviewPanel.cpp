/*
 * Shows documentation pages inside a floating tile and supplies the holder whose cached database
 * those pages come from. The panel's constructor installs the holder maker and fetches a holder;
 * nothing is displayed until fromDynamicObject has filled the fields and the style and calls
 * initPanel, which builds the preview from them. From then on resized fits the preview to the
 * tile, and visibilityChanged passes the server address to the holder. Holders share one group of
 * icon sets and a count of living holders, so their constructor, setupContentProcessor and
 * destructor have to stay in step.
 */
#include "components/panels/MarkdownPreviewPanel.h"

#include "compression/pools/FileHandlerBase.h"
#include "compression/pools/PoolHost.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/markdown/DocUpdater.h"
#include "components/markdown/QuorMarkdownPreview.h"
#include "components/panels/ExpansionEditBar.h"
#include "components/panels/ExternalFileTable.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/markdown/MarkdownLinkResolver.h"
#include "tools/text/ParserTextCheck.h"

#include <array>

namespace quor
{

namespace
{
const PanelPropertyTable& markdownPanelProperties()
{
    // The rows count up from ShowToc, so their order has to be that of SpecialPanelIds: a row
    // moved on its own would give its name and default to another property.
    static const PanelPropertyTable table (MarkdownPreviewPanel::ShowToc,
                                           { { "ShowToc", true },
                                             { "ShowSearch", true },
                                             { "ShowBack", true },
                                             { "BoldFontName", juce::String() },
                                             { "FixTocWidth", -1 },
                                             { "StartURL", "/" },
                                             { "ServerUpdateURL", juce::String() },
                                             { "CustomContent", juce::String() } });
    return table;
}
} // namespace

// ==== ProjectDocDatabaseHolder ================================================

struct ProjectDocDatabaseHolder::IconSets
{
    ChainBarPathFactory processorIcons;
    ExpansionPathFactory expansionIcons;
    PoolTableIcons poolIcons;

    // Set-up and destruction both walk this list; a set left out of it would be neither listed nor
    // removed.
    std::array<IconPathSource*, 3> all() { return { &processorIcons, &expansionIcons, &poolIcons }; }
};

int ProjectDocDatabaseHolder::numHolders = 0;

ProjectDocDatabaseHolder::IconSets& ProjectDocDatabaseHolder::getIconSets()
{
    // One group for the whole program, built at the first call. The addresses stay the same, which
    // the lookup in the shared list relies on.
    static IconSets sets;
    return sets;
}

ProjectDocDatabaseHolder::ProjectDocDatabaseHolder (MainController* m) : mc (m)
{
    // Pairs with the decrement in the destructor: with two holders the count goes 1, 2, 1, 0, and
    // the icon sets leave the list only at 0.
    ++numHolders;
    // By default a quiet updater downloads and installs the cache files (it deletes itself),
    // with no window where there is no screen.
    updateStarter = [] (ProjectDocDatabaseHolder& h) { DocUpdater::launch (h, true, false); };
}

ProjectDocDatabaseHolder::~ProjectDocDatabaseHolder()
{
    // The last holder takes the sets out of the shared list.
    if (--numHolders == 0)
        for (auto* s : getIconSets().all())
            MarkdownParser::GlobalPathProvider::removeSource (s);
}

void ProjectDocDatabaseHolder::setupContentProcessor (MarkdownContentProcessor* p)
{
    // Web links and anchors, then the pages and pictures of the cached database.
    p->addLinkResolver (new MarkdownParser::DefaultLinkResolver (nullptr));
    p->addLinkResolver (new DatabaseCrawler::Resolver (getCacheFolder()));
    p->addImageProvider (new DatabaseCrawler::Provider (getCacheFolder(), nullptr));

    // The provider holds the shared list (made with the first provider, so the sets are added
    // after it); a list made anew since the last set-up gets them again.
    p->addImageProvider (new MarkdownParser::GlobalPathProvider (nullptr));
    // The list as it stands now; a set found in it is skipped below, so a second processor adds
    // nothing twice.
    const auto listed = MarkdownParser::GlobalPathProvider::getSources();

    for (auto* s : getIconSets().all())
        if (! listed.contains (s))
            MarkdownParser::GlobalPathProvider::addSource (s);
}

juce::File ProjectDocDatabaseHolder::getCacheFolder() const
{
    // The getter makes the product folder only, never "Documentation" itself.
    return FrontendHandler::getProductDataFolder().getChildFile ("Documentation");
}

juce::File ProjectDocDatabaseHolder::getSourceFolder() const
{
    return getCacheFolder();
}

void ProjectDocDatabaseHolder::createItemGenerators()
{
    // Always cached data: the database holds exactly what the cache files contain.
}

void ProjectDocDatabaseHolder::installAsProjectHolder()
{
    MainController::ProjectDocHolderMaker maker;
    maker.create = [] (MainController& mc) -> ProjectDocDatabaseHolder*
    {
        auto* h = new ProjectDocDatabaseHolder (&mc);
        // The rebuild runs before the controller gets the pointer.
        h->rebuildDatabase();
        return h;
    };
    // The holder was made with new in create, so it is deleted here; the two functions have to
    // change together.
    maker.destroy = [] (ProjectDocDatabaseHolder* h) { delete h; };
    MainController::setProjectDocHolderMaker (maker);
}

bool ProjectDocDatabaseHolder::updateFrom (const juce::URL& url)
{
    if (url == getDocumentationServerURL())
        return false;

    // Stored before the start, because the starter receives the holder alone and takes no address.
    // It also makes a second call with the same address return false above.
    setDocumentationServerURL (url);

    // An empty updateStarter is allowed: the address is stored and true returned, but no update
    // starts.
    if (updateStarter)
        updateStarter (*this);

    return true;
}

// ==== MarkdownPreviewPanel ====================================================

MarkdownPreviewPanel::MarkdownPreviewPanel (FloatingTile* parent)
    : PanelWithPropertyTable (parent, markdownPanelProperties(), numSpecialPanelIds)
{
    // Has to come before getProjectDocHolder, which makes its holder with the installed maker.
    ProjectDocDatabaseHolder::installAsProjectHolder();

    if (auto* mc = getMainController())
        holder = mc->getProjectDocHolder();

    if (holder == nullptr)
    {
        // No rebuild is needed at this point: initPanel rebuilds the database before it follows
        // the start link.
        ownHolder = std::make_unique<ProjectDocDatabaseHolder> (nullptr);
        holder = ownHolder.get();
    }

    setDefaultColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff90ffb1));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0xff708090));
    setDefaultColour (ColourHolder::itemColour3, juce::Colour (0xff222222));
}

// Members are destroyed in reverse order of declaration, so the preview goes before ownHolder, the
// holder it may have been built on.
MarkdownPreviewPanel::~MarkdownPreviewPanel() = default;

juce::var MarkdownPreviewPanel::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();
    // Passes each value together with its default from the property table, the same table
    // fromDynamicObject falls back on.
    auto write = [&] (int index, const juce::var& value) { setDefaultValue (o, index, value, getDefaultProperty (index)); };

    write (ShowBack, showBack);
    write (ShowSearch, showSearch);
    write (ShowToc, showToc);
    write (BoldFontName, boldFontName);
    write (FixTocWidth, fixTocWidth);
    write (StartURL, startURL);
    write (ServerUpdateURL, serverUpdateURL);
    write (CustomContent, customContent);
    return o;
}

int MarkdownPreviewPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    auto flag = [&] (int index) { return (bool) getDefaultValue (object, index); };
    auto text = [&] (int index) { return getDefaultValue (object, index).toString(); };

    serverUpdateURL = text (ServerUpdateURL);
    showSearch = flag (ShowSearch);
    showBack = flag (ShowBack);
    showToc = flag (ShowToc);
    startURL = text (StartURL);
    customContent = text (CustomContent);
    boldFontName = text (BoldFontName);

    const auto width = getDefaultValue (object, FixTocWidth);
    // Only real numbers count as a width: 250.7 becomes 250 and 20000 becomes 10000, while the
    // text "250" or a number that is not finite gives -1. The finite test and the limits come
    // before the cast, which is undefined for values an int cannot hold.
    const auto w = parser_text::toDouble (width);
    fixTocWidth = (width.isInt() || width.isInt64() || width.isDouble()) && std::isfinite (w) ? (int) juce::jlimit (-1.0, 10000.0, w) : -1;

    // The style has to be complete before initPanel, which hands it to the renderer once.
    style.font = getFont();
    style.fontSize = style.font.getHeight();

    if (boldFontName.isNotEmpty())
    {
        // Without a controller there is no font handler to search, so the font is then made
        // directly from its name.
        auto* mc = getMainController();
        style.boldFont = mc != nullptr ? mc->getFontHandler().findFontByName (boldFontName, style.fontSize)
                                       : juce::Font (boldFontName, style.fontSize, juce::Font::bold);
        style.useSpecialBoldFont = true;
    }

    style.bgColour = getColour (ColourHolder::bgColour);
    style.textColour = getColour (ColourHolder::textColour);
    style.headlineColour = getColour (ColourHolder::itemColour1);
    style.linkColour = getColour (ColourHolder::itemColour2);

    initPanel();
    return numSpecialPanelIds;
}

int MarkdownPreviewPanel::getLayoutFlags (bool search, bool back, bool toc)
{
    // The constants are separate bits, each added at most once, so adding them is the same as
    // combining them. Search and contents without back give 8 + 128 + 4 + 64 = 204; everything
    // gives 206, which still fits the juce::uint8 the preview takes.
    int flags = MarkdownPreview::showEditing;

    if (search || back)
        flags += MarkdownPreview::showTopbar;

    if (search)
        flags += MarkdownPreview::showSearch;

    if (back)
        flags += MarkdownPreview::showBackAndForward;

    if (toc)
        flags += MarkdownPreview::showToc;

    return flags;
}

void MarkdownPreviewPanel::initPanel()
{
    // Later property reads end here, so they neither rebuild the database nor open the start page
    // again.
    if (preview != nullptr)
        return;

    // The repository-bound browser: pages open in the window's editor panel, and its edit
    // button switches the editing mode.
    preview = std::make_unique<QuorMarkdownPreview> (*holder);
    addAndMakeVisible (*preview);

    // Kept as the wanted options. resized may show fewer, but starts from this field each time, so
    // a hidden tree can come back.
    layoutFlags = getLayoutFlags (showSearch, showBack, showToc);
    preview->setViewOptions ((juce::uint8) layoutFlags);

    auto& toc = preview->getTreeview();
    toc.fixedWidth = fixTocWidth;
    toc.setBgColour (getColour (ColourHolder::itemColour3));

    preview->getRenderer().setStyleData (style);

    // The preview made last is the one the controller's editor panels couple to.
    if (auto* mc = getMainController())
        mc->setCurrentMarkdownPreview (preview.get());

    if (customContent.isNotEmpty())
    {
        preview->setNewText (customContent, true);
    }
    else
    {
        // The rebuild comes first, so that the start link is looked up in the current pages. A
        // custom text needs no database and skips it.
        holder->rebuildDatabase();
        preview->gotoLink (MarkdownLink (holder->getRootDirectory(), startURL));
    }

    // A panel that is still hidden asks no server here; visibilityChanged tries again later. The
    // call of resized is needed because any layout before this point found no preview and returned
    // at once.
    updateFromServer();
    resized();
}

void MarkdownPreviewPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

void MarkdownPreviewPanel::resized()
{
    if (preview == nullptr)
        return;

    // A panel too narrow for the contents tree and a column of text shows the text alone
    // (the tree would take the whole width and leave the text none).
    auto options = (juce::uint8) layoutFlags;
    // The preview gets its bounds from the tile further down, so the tile's width decides here
    // too.
    const auto width = getParentTile() != nullptr ? getParentTile()->getWidth() : getWidth();

    // With a preferred tree width of 300 the limit is 500: at 450 the tree goes, and full options
    // of 206 become 142. A width of 0 means there is no layout yet and leaves the options alone.
    if (width > 0 && width < preview->getTreeview().getPreferredWidth() + minTextWidth)
        options = (juce::uint8) (options & ~MarkdownPreview::showToc);

    if (options != preview->getViewOptions())
        preview->setViewOptions (options);

    auto* tile = getParentTile();

    if (tile == nullptr)
    {
        preview->setBounds (getLocalBounds());
        return;
    }

    // A folded tile gives the preview empty bounds instead of squeezing the page into the
    // remaining strip.
    if (tile->isFolded())
    {
        preview->setBounds ({});
        return;
    }

    // A titled tile 300 high leaves the preview 282, starting at y = 18; jmax avoids a negative
    // height when the tile is lower than the bar.
    if (tile->showTitle())
        preview->setBounds (0, titleBarHeight, tile->getWidth(), juce::jmax (0, tile->getHeight() - titleBarHeight));
    else
        preview->setBounds (0, 0, tile->getWidth(), tile->getHeight());
}

void MarkdownPreviewPanel::visibilityChanged()
{
    updateFromServer();
}

void MarkdownPreviewPanel::updateFromServer()
{
    if (preview == nullptr || ! isVisible())
        return;

    const juce::URL url (serverUpdateURL);

    // The address comes from the layout JSON: only a web address with a host is asked.
    const auto scheme = url.getScheme();

    // An empty address is the default and means no server. Blanks and line breaks are looked for
    // in the raw text, not in the parsed URL.
    if (serverUpdateURL.isEmpty() || ! url.isWellFormed() || (scheme != "http" && scheme != "https") || url.getDomain().isEmpty()
        || serverUpdateURL.containsAnyOf (" \t\r\n"))
        return;

    // updateFrom refuses the address it already holds, so hiding and showing the panel again
    // starts no second update.
    holder->updateFrom (url);
}

} // namespace quor
