// The "MarkdownPanel" floating tile: its layout flags, its fifteen properties and their JSON, a
// text of its own beating the start page, one documentation update per server address, and the
// preview's area under an 18-pixel title bar or in a folded tile.

#include "SettingsTestSupport.h"
#include "WidgetTestSupport.h"
#include "components/tests/DocServerSupport.h"
#include "compression/markdown/MarkdownCacheCodec.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/markdown/QuorMarkdownPreview.h"
#include "components/settings/SettingWindows.h"
#include "components/markdown/MarkdownEditorPanel.h"
#include "components/markdown/MarkdownEditorPopupComponents.h"
#include "components/panels/MarkdownPreviewPanel.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownLinkResolver.h"
#include "tools/markdown/MarkdownPathProvider.h"
#include "core/settings/GlobalSettingManager.h"
#include "compression/pools/FileHandlerBase.h"
#include "quor_test/TemporaryAppData.h"
#include "scripting/tests/ImagePoolTestSupport.h"

#include <gtest/gtest.h>

namespace markdown_preview_panel_tests
{
using namespace quor;

MarkdownPreviewPanel* panelOf (FloatingTile& tile)
{
    return dynamic_cast<MarkdownPreviewPanel*> (tile.getCurrentFloatingPanel());
}

TEST (MarkdownPreviewPanel, LayoutFlagsFollowSearchBackAndToc)
{
    struct Case
    {
        bool search, back, toc;
        int flags;
    };

    const Case cases[] = {
        { true, true, true, 8 + 128 + 4 + 2 + 64 },
        { false, false, true, 8 + 64 }, // no top bar
        { true, false, false, 8 + 128 + 4 },
        { false, true, false, 8 + 128 + 2 },
        { false, false, false, 8 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MarkdownPreviewPanel::getLayoutFlags (c.search, c.back, c.toc), c.flags) << c.search << c.back << c.toc;

    QUOR_SKIP_WITHOUT_DISPLAY();

    // A panel read with search and back off shows no top bar and keeps its contents.
    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "ShowSearch": false, "ShowBack": false,
                                                               "FixTocWidth": 250, "CustomContent": "# Page"})"));
    auto* panel = panelOf (tile);
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getPreview(), nullptr);
    EXPECT_EQ (panel->getLayoutFlags(), 72);
    EXPECT_EQ (panel->getPreview()->getViewOptions(), 72);
    EXPECT_FALSE (panel->getPreview()->getTopbar().isVisible());
    EXPECT_EQ (panel->getPreview()->getTreeview().fixedWidth, 250);
}

TEST (MarkdownPreviewPanel, FifteenPropertiesWithTheirDefaultsAndOnlyChangedOnesWritten)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "CustomContent": "text"})"));
    auto* panel = panelOf (tile);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getNumDefaultableProperties(), 15);

    const std::pair<const char*, juce::var> defaults[] = {
        { "ShowToc", true }, { "ShowSearch", true }, { "ShowBack", true }, { "BoldFontName", "" },
        { "FixTocWidth", -1 }, { "StartURL", "/" }, { "ServerUpdateURL", "" }, { "CustomContent", "" },
    };

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (panel->getDefaultablePropertyId (7 + i).toString(), defaults[i].first);
        EXPECT_EQ (panel->getDefaultProperty (7 + i), defaults[i].second) << defaults[i].first;
    }

    const auto written = panel->toDynamicObject();
    EXPECT_EQ (written["CustomContent"].toString(), "text");
    EXPECT_FALSE (written.hasProperty ("ShowToc")) << "defaults are not written";
    EXPECT_FALSE (written.hasProperty ("FixTocWidth"));
    EXPECT_EQ (written["Type"].toString(), "MarkdownPanel");

    // Default colours of the panel, handed to the style.
    EXPECT_EQ (panel->getColour (FloatingTileContent::ColourHolder::itemColour1), juce::Colour (0xff90ffb1));
    EXPECT_EQ (panel->getMarkdownStyle().headlineColour, juce::Colour (0xff90ffb1));
    EXPECT_EQ (panel->getMarkdownStyle().linkColour, juce::Colour (0xff708090));
    EXPECT_EQ (panel->getMarkdownStyle().fontSize, panel->getFont().getHeight());

    // Hostile values read as defaults or within bounds.
    panel->fromDynamicObject (juce::JSON::parse (R"({"FixTocWidth": "wide", "ShowToc": false})"));
    EXPECT_FALSE (panel->toDynamicObject().hasProperty ("FixTocWidth"));
    EXPECT_EQ (panel->toDynamicObject()["ShowToc"], juce::var (false));
}

TEST (MarkdownPreviewPanel, CustomContentBeatsTheStartPageAndIsDrawn)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "StartURL": "/elsewhere",
                                                               "ShowToc": false, "CustomContent": "# Hello\n\nSome words."})"));
    tile.setSize (400, 300);
    auto* panel = panelOf (tile);
    ASSERT_NE (panel, nullptr);
    auto* preview = panel->getPreview();
    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (preview->getRenderer().getCurrentText(), "# Hello\n\nSome words.");
    EXPECT_EQ (panel->getHolder().getNumRebuilds(), 0) << "the database is not built for a text of the panel's own";

    // The headline is drawn in the panel's headline colour.
    const auto img = test::paintToImage (*preview);
    int headline = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            headline += img.getPixelAt (x, y) == juce::Colour (0xff90ffb1) ? 1 : 0;

    EXPECT_GT (headline, 20);

    // Without a text: the database is built and the start page opened.
    FloatingTile docs (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel"})"));
    auto* docsPanel = panelOf (docs);
    ASSERT_NE (docsPanel, nullptr);
    EXPECT_EQ (docsPanel->getHolder().getNumRebuilds(), 1);
}

TEST (MarkdownPreviewPanel, ASmallTileShowsItsTextAndAWideOneTheContentsTreeBesideIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case { int width; bool treeShown; };
    const Case cases[] = { { 220, false }, { 400, false }, { 900, true } };

    for (const auto& c : cases)
    {
        FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "CustomContent": "# Hello

Some words."})"));
        tile.setSize (c.width, 200);
        auto* panel = panelOf (tile);
        ASSERT_NE (panel, nullptr);
        auto* preview = panel->getPreview();
        ASSERT_NE (preview, nullptr);

        EXPECT_EQ ((preview->getViewOptions() & MarkdownPreview::showToc) != 0, c.treeShown) << c.width;
        EXPECT_GE (preview->getViewport().getWidth(), c.width - preview->getTreeview().getPreferredWidth() - 64) << c.width;
        EXPECT_GT (preview->getViewport().getWidth(), 100) << c.width << ": the text has a column";

        // The headline is drawn.
        const auto img = test::paintToImage (*preview);
        int headline = 0;

        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                headline += img.getPixelAt (x, y) == juce::Colour (0xff90ffb1) ? 1 : 0;

        EXPECT_GT (headline, 20) << c.width;
    }
}

// The product's documentation as a "MarkdownPanel" shows it: only the prebuilt database cached
// in the product data folder's "Documentation" counts. Markdown sources (the project's own
// "Documentation" folder, or pages in the product's folder) are never scanned; once the cache
// is there every page opens with its text, never as "Can't resolve link".
TEST (MarkdownPreviewPanel, ShowsTheProductsPagesFromTheCacheInItsDataFolderOnly)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    test::TemporaryAppData appData;
    registerMarkdownCacheCodec();
    ProjectDocDatabaseHolder::installAsProjectHolder();

    MainController mc;
    test::ImagePoolProject project (mc);
    const auto sources = project.getFolder().getChildFile (FileHandlerBase::getFolderName (FileHandlerBase::Documentation));
    const auto write = [] (const juce::File& folder, const juce::String& path, const juce::String& text)
    {
        auto f = folder.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, nullptr);
    };

    const juce::String start = "---\nkeywords: Start\n---\n# Start\n\nThe start page of the product's manual, see [the page](/page).\n";
    const juce::String page = "---\nkeywords: Page\n---\n# Page\n\nWords that only the page holds.\n";
    write (sources, "Readme.md", start);
    write (sources, "page.md", page);

    auto* holder = mc.getProjectDocHolder();
    ASSERT_NE (holder, nullptr);
    const auto documentation = FrontendHandler::getProductDataFolder().getChildFile ("Documentation");
    EXPECT_EQ (holder->getCacheFolder(), documentation);
    EXPECT_EQ (holder->getSourceFolder(), documentation);
    EXPECT_TRUE (holder->shouldUseCachedData());

    const auto shownText = [&] (const juce::String& url)
    {
        FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel"})"));
        tile.setSize (600, 400);
        auto* panel = panelOf (tile);
        juce::String shown;

        if (panel == nullptr || panel->getPreview() == nullptr)
            return juce::String ("<no preview>");

        panel->getPreview()->gotoLink (MarkdownLink (juce::File(), url));

        for (auto* e : panel->getPreview()->getRenderer().getElements())
            shown << e->getPlainText() << "\n";

        return shown;
    };

    // Sources only, in the project's folder and then in the product's own folder: nothing is read.
    for (const bool inProductFolder : { false, true })
    {
        SCOPED_TRACE (inProductFolder ? "pages in the product's folder" : "pages in the project's folder");

        if (inProductFolder)
        {
            write (documentation, "Readme.md", start);
            write (documentation, "page.md", page);
        }

        holder->rebuildDatabase();
        EXPECT_FALSE (shownText ("/page").contains ("Words that only the page holds."));
    }

    // The cache built from the same pages, in the product's folder, with no source beside it.
    documentation.getChildFile ("Readme.md").deleteFile();
    documentation.getChildFile ("page.md").deleteFile();
    const auto cached = test::buildCache (sources, documentation);
    ASSERT_TRUE (cached.wasOk()) << cached.getErrorMessage();
    sources.deleteRecursively();
    holder->rebuildDatabase();

    for (const auto& [url, words] : { std::pair<juce::String, juce::String> { "/page", "Words that only the page holds." },
                                      std::pair<juce::String, juce::String> { "/", "The start page of the product" } })
    {
        const auto shown = shownText (url);
        EXPECT_TRUE (shown.contains (words)) << url << " shows: " << shown;
        EXPECT_FALSE (shown.contains ("Can't resolve")) << shown;
    }
}

// Every markdown processor that the holder serves gets the web links, the cached pages and the
// cached images in this order (then the icons); without a "Documentation" folder the holder
// still names it and makes none of its own.
TEST (MarkdownPreviewPanel, EveryProcessorOfTheProductHolderGetsTheCachedResolversInOrder)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    test::TemporaryAppData appData;
    ProjectDocDatabaseHolder holder (nullptr);
    EXPECT_EQ (holder.getCacheFolder(), FrontendHandler::getProductDataFolder().getChildFile ("Documentation"));
    EXPECT_FALSE (holder.getCacheFolder().exists()) << "the holder made its folder";

    holder.rebuildDatabase();
    EXPECT_FALSE (holder.getCacheFolder().exists()) << "the rebuild made the folder";

    struct Processor
    {
        const char* what;
        std::function<std::unique_ptr<MarkdownContentProcessor> (ProjectDocDatabaseHolder&)> make;
    };

    const Processor processors[] = {
        { "a documentation browser", [] (ProjectDocDatabaseHolder& h) { return std::make_unique<MarkdownPreview> (h); } },
        { "the product's browser", [] (ProjectDocDatabaseHolder& h) { return std::make_unique<QuorMarkdownPreview> (h); } },
        { "a crawler", [] (ProjectDocDatabaseHolder& h) { return std::make_unique<DatabaseCrawler> (h); } },
    };

    for (const auto& p : processors)
    {
        SCOPED_TRACE (p.what);
        auto processor = p.make (holder);
        holder.addContentProcessor (processor.get());

        const auto& links = processor->getLinkResolvers();
        const auto& images = processor->getImageProviders();
        ASSERT_EQ (links.size(), 2);
        ASSERT_EQ (images.size(), 2);
        EXPECT_NE (dynamic_cast<MarkdownParser::DefaultLinkResolver*> (links[0]), nullptr);
        EXPECT_NE (dynamic_cast<DatabaseCrawler::Resolver*> (links[1]), nullptr);
        EXPECT_NE (dynamic_cast<DatabaseCrawler::Provider*> (images[0]), nullptr);
        EXPECT_NE (dynamic_cast<MarkdownParser::GlobalPathProvider*> (images[1]), nullptr);
        holder.removeContentProcessor (processor.get());
    }

    EXPECT_FALSE (holder.getCacheFolder().exists());
}

TEST (MarkdownPreviewPanel, OneDocumentationUpdatePerServerAddress)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "CustomContent": "x"})"));
    auto* panel = panelOf (tile);
    ASSERT_NE (panel, nullptr);

    juce::StringArray started;
    panel->getHolder().updateStarter = [&] (ProjectDocDatabaseHolder& h) { started.add (h.getDocumentationServerURL().toString (false)); };

    auto toggle = [&] { panel->setVisible (false); panel->setVisible (true); };

    panel->fromDynamicObject (juce::JSON::parse (R"({"CustomContent": "x", "ServerUpdateURL": "https://docs.example.org/"})"));
    toggle();
    toggle();
    EXPECT_EQ (started, juce::StringArray ("https://docs.example.org/")) << "the same address starts one update";

    panel->fromDynamicObject (juce::JSON::parse (R"({"CustomContent": "x", "ServerUpdateURL": "not a url"})"));
    toggle();
    EXPECT_EQ (started.size(), 1) << "a malformed address starts nothing";

    panel->fromDynamicObject (juce::JSON::parse (R"({"CustomContent": "x", "ServerUpdateURL": "https://other.example.org/"})"));
    panel->setVisible (false);
    EXPECT_EQ (started.size(), 1) << "a hidden panel starts nothing";
    panel->setVisible (true);
    EXPECT_EQ (started, juce::StringArray ({ "https://docs.example.org/", "https://other.example.org/" }));
}

TEST (MarkdownPreviewPanel, ThePreviewSitsUnderTheTitleBarAndVanishesInAFoldedTile)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "CustomContent": "x",
                                                               "LayoutData": {"ForceShowTitle": 2}})"));
    tile.setSize (400, 300);
    auto* panel = panelOf (tile);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (tile.showTitle());
    panel->resized();
    EXPECT_EQ (panel->getPreview()->getBounds(), juce::Rectangle<int> (0, 18, 400, 282));

    tile.getLayoutData().setForceShowTitle (1);
    ASSERT_FALSE (tile.showTitle());
    panel->resized();
    EXPECT_EQ (panel->getPreview()->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    tile.getLayoutData().setFoldState (1);
    ASSERT_TRUE (tile.isFolded());
    panel->resized();
    EXPECT_TRUE (panel->getPreview()->getBounds().isEmpty());
}


template <typename T>
bool hasProvider (const juce::OwnedArray<MarkdownParser::ImageProvider>& providers)
{
    for (auto* p : providers)
        if (dynamic_cast<T*> (p) != nullptr)
            return true;

    return false;
}

juce::StringArray propertyNamesOf (juce::Component& c)
{
    juce::StringArray names;

    for (auto* child : c.getChildren())
    {
        if (auto* p = dynamic_cast<juce::PropertyComponent*> (child))
            names.add (p->getName());
        else
            names.addArray (propertyNamesOf (*child));
    }

    return names;
}

// The documentation panel shows the controller's holder, which gives its preview the icon
// provider with the holder's icon sets, and the panel is the controller's preview: an editor
// panel beside it finds it, and its image form offers the icon sets while the table form shows
// all its fields. The preview made last is the current one. The sets leave the shared list
// with the controller's holder.
TEST (MarkdownPreviewPanel, ServesTheIconsToIconLinksAndToTheEditorPanelsForms)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    const juce::StringArray sets { "Processor Icons", "Expansion Pack", "Pool Table Icons" };

    {
        MainController mc;
        auto docTile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "CustomContent": "# Page"})"));
        auto* panel = panelOf (*docTile);
        ASSERT_NE (panel, nullptr);
        auto* preview = panel->getPreview();
        ASSERT_NE (preview, nullptr);

        EXPECT_TRUE (hasProvider<MarkdownParser::GlobalPathProvider> (preview->getImageProviders()));
        EXPECT_TRUE (hasProvider<MarkdownParser::GlobalPathProvider> (preview->getRenderer().getImageProviders()));

        const auto ids = MarkdownEditorPopupComponents::Base::getFactoryIds();

        for (const auto& id : sets)
            EXPECT_TRUE (ids.contains (id)) << id << " in " << ids.joinIntoString (", ");

        // An icon link of one of the sets is drawn: some pixel in the icon colour.
        ChainBarPathFactory processorIcons;
        processorIcons.createPath ({});
        ASSERT_FALSE (processorIcons.ids.isEmpty());
        juce::Image icon;

        for (auto* p : preview->getRenderer().getImageProviders())
            if (auto* g = dynamic_cast<MarkdownParser::GlobalPathProvider*> (p))
                icon = g->getImage (MarkdownLink ({}, "/images/icon_" + processorIcons.ids[0]), 32.0f);

        ASSERT_TRUE (icon.isValid());
        int inked = 0;

        for (int y = 0; y < icon.getHeight(); ++y)
            for (int x = 0; x < icon.getWidth(); ++x)
                inked += icon.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        EXPECT_GT (inked, 0);

        EXPECT_EQ (mc.getCurrentMarkdownPreview(), static_cast<MarkdownContentProcessor*> (preview));
        EXPECT_EQ (mc.getProjectDocHolder(), &panel->getHolder());

        {
            FloatingTile editorTile (&mc, nullptr, juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
            auto* editorPanel = dynamic_cast<MarkdownEditorPanel*> (editorTile.getCurrentFloatingPanel());
            ASSERT_NE (editorPanel, nullptr);
            ASSERT_TRUE (editorPanel->findPreview());
            EXPECT_EQ (editorPanel->getPreview(), preview);

            std::unique_ptr<MarkdownEditorPopupComponents::Base> image (MarkdownEditorPopupComponents::create (MarkdownEditorPopupComponents::image, editorPanel->getPreview(), &editorPanel->getEditor()));
            std::unique_ptr<MarkdownEditorPopupComponents::Base> table (MarkdownEditorPopupComponents::create (MarkdownEditorPopupComponents::table, editorPanel->getPreview(), &editorPanel->getEditor()));
            ASSERT_NE (image, nullptr);
            ASSERT_NE (table, nullptr);
            EXPECT_TRUE (propertyNamesOf (image->getPropertyPanel()).contains ("Icon Factory"));
            EXPECT_EQ (propertyNamesOf (table->getPropertyPanel()), juce::StringArray ({ "Columns", "Number of rows", "Icon table" }));

            auto* choice = [&]() -> juce::ChoicePropertyComponent*
            {
                std::function<juce::ChoicePropertyComponent* (juce::Component&)> find = [&] (juce::Component& c) -> juce::ChoicePropertyComponent*
                {
                    for (auto* child : c.getChildren())
                    {
                        if (auto* cp = dynamic_cast<juce::ChoicePropertyComponent*> (child); cp != nullptr && cp->getName() == "Icon table")
                            return cp;
                        if (auto* found = find (*child))
                            return found;
                    }
                    return nullptr;
                };
                return find (table->getPropertyPanel());
            }();
            ASSERT_NE (choice, nullptr);

            for (const auto& id : sets)
                EXPECT_TRUE (choice->getChoices().contains (id)) << id;
        }

        // A second documentation panel shows the same holder and becomes the current preview;
        // once it goes, the controller names no preview (the first is not named again).
        auto second = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "CustomContent": "# Other"})"));
        ASSERT_NE (panelOf (*second), nullptr);
        ASSERT_NE (panelOf (*second)->getPreview(), nullptr);
        EXPECT_EQ (&panelOf (*second)->getHolder(), &panel->getHolder());
        EXPECT_EQ (mc.getCurrentMarkdownPreview(), static_cast<MarkdownContentProcessor*> (panelOf (*second)->getPreview()));

        second.reset();
        EXPECT_EQ (mc.getCurrentMarkdownPreview(), nullptr);
        docTile.reset();
    }

    for (const auto& id : sets)
        EXPECT_FALSE (MarkdownEditorPopupComponents::Base::getFactoryIds().contains (id)) << id;
}
// The controller's documentation services: the project holder is made once over the product
// data folder's "Documentation" (with its database built) and goes with the controller; the current
// preview and the last active editor read as null once they are deleted; the settings manager
// that makes the controller's settings data names it to the controller.
TEST (MainControllerDocServices, HolderPreviewLastEditorAndSettingsData)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    test::TemporaryAppData appData;

    {
        MainController bare;
        MainController::setProjectDocHolderMaker ({});
        EXPECT_EQ (bare.getProjectDocHolder(), nullptr); // no maker installed: nothing made
    }

    ProjectDocDatabaseHolder::installAsProjectHolder();

    GlobalSettingManager settings; // outlives the controller, as in the product
    MainController mc;
    test::ImagePoolProject project (mc);
    auto* holder = mc.getProjectDocHolder();
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (mc.getProjectDocHolder(), holder);
    EXPECT_EQ (holder->getNumRebuilds(), 1);
    EXPECT_EQ (mc.getProjectDocHolder()->getNumRebuilds(), 1); // later calls leave it as it is

    // The product data folder's "Documentation", never the project's own folder.
    EXPECT_EQ (holder->getSourceFolder(), FrontendHandler::getProductDataFolder().getChildFile ("Documentation"));
    EXPECT_NE (holder->getSourceFolder(), project.getFolder().getChildFile (FileHandlerBase::getFolderName (FileHandlerBase::Documentation)));

    MainController other;
    EXPECT_NE (other.getProjectDocHolder(), holder);

    {
        auto preview = std::make_unique<MarkdownPreview> (*holder);
        mc.setCurrentMarkdownPreview (preview.get());
        EXPECT_EQ (mc.getCurrentMarkdownPreview(), static_cast<MarkdownContentProcessor*> (preview.get()));
        EXPECT_EQ (other.getCurrentMarkdownPreview(), nullptr);
        preview.reset();
        EXPECT_EQ (mc.getCurrentMarkdownPreview(), nullptr);
    }

    {
        auto editor = std::make_unique<juce::Component>();
        mc.setLastActiveEditor (editor.get());
        EXPECT_EQ (mc.getLastActiveEditor(), editor.get());
        editor.reset();
        EXPECT_EQ (mc.getLastActiveEditor(), nullptr);
    }

    EXPECT_EQ (mc.getSettingsData(), nullptr);
    settings.initialiseSettings (&mc);
    ASSERT_NE (settings.getSettingsObject(), nullptr);
    EXPECT_EQ (mc.getSettingsData(), settings.getSettingsObject());
    settings.initialiseSettings (&mc); // replaced: the controller names the new one
    EXPECT_EQ (mc.getSettingsData(), settings.getSettingsObject());
}
// The documentation panel's browser is the repository-bound one: its editing switch retitles
// the panel ("Preview" while editing, "QUOR Documentation" after) and shows the first two
// tiles of its container (the editor side of the layout) only while editing.
TEST (MarkdownPreviewPanel, TheEditingSwitchRetitlesThePanelAndShowsTheFirstTwoTiles)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    test::TemporaryAppData appData;
    test::AnsweredWindows windows (false); // "update the cached documentation?" answered no

    juce::StringArray updaters;
    auto previousLauncher = QuorMarkdownPreview::updaterLauncher;
    QuorMarkdownPreview::updaterLauncher = [&] (QuorMarkdownPreview&, bool fast, bool editing)
    {
        updaters.add (juce::String (fast ? "fast" : "dialog") + (editing ? " editing" : " reading"));
    };

    MainController mc;
    test::ImagePoolProject project (mc);
    ProjectDocDatabaseHolder::installAsProjectHolder();
    ASSERT_NE (mc.getProjectDocHolder(), nullptr);
    ASSERT_TRUE (mc.getProjectDocHolder()->getSourceFolder().createDirectory()); // editing needs no repository set-up

    FloatingTile root (&mc, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Markdown Editor"}, {"Type": "Spacer"}, {"Type": "MarkdownPanel", "CustomContent": "# Page"}]})"));
    root.setBounds (0, 0, 1200, 600);

    auto* container = dynamic_cast<FloatingTileContainer*> (root.getCurrentFloatingPanel());
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->getNumTiles(), 3);
    auto* panel = panelOf (*container->getTile (2));
    ASSERT_NE (panel, nullptr);
    auto* preview = dynamic_cast<QuorMarkdownPreview*> (panel->getPreview());
    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (mc.getCurrentMarkdownPreview(), static_cast<MarkdownContentProcessor*> (preview));

    struct Step
    {
        bool editing;
        const char* title;
        const char* updaters;
    };

    for (const auto& step : { Step { true, "Preview", "fast editing" }, Step { false, "QUOR Documentation", "fast editing,fast reading" },
                              Step { true, "Preview", "fast editing,fast reading,fast editing" } })
    {
        preview->setEditingMode (step.editing);
        EXPECT_EQ (preview->editingEnabled, step.editing);
        EXPECT_EQ (panel->getDisplayTitle(), step.title) << step.title;
        EXPECT_EQ (updaters.joinIntoString (","), step.updaters);

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (container->getTile (i)->getLayoutData().isVisible(), step.editing) << i << " " << step.title;
            EXPECT_EQ (container->getTile (i)->isVisible(), step.editing) << i << " " << step.title;
        }

        EXPECT_TRUE (container->getTile (2)->getLayoutData().isVisible());
        EXPECT_TRUE (container->getTile (2)->isVisible());
        EXPECT_GT (container->getTile (2)->getWidth(), 0);
    }

    QuorMarkdownPreview::updaterLauncher = previousLauncher;
}

// The editor panel's settings button opens a settings window over the controller's settings
// data in the panel's window, focused; without settings data, or without a controller, nothing.
TEST (MarkdownEditorPanel, TheSettingsButtonOpensTheControllersSettingsOverThePanel)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    test::TemporaryAppData appData;
    MainController mc;
    QuorSettings::Data data (&mc); // outlives the window shown over it
    test::ModalHost host;
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
    host.addAndMakeVisible (tile);
    tile.setBounds (0, 0, 800, 600);
    auto* p = dynamic_cast<MarkdownEditorPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (p, nullptr);

    p->buttonClicked (&p->settingsButton);
    EXPECT_EQ (host.getModalComponent(), nullptr); // no settings data: no window

    mc.setSettingsData (&data);
    p->settingsButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return host.getModalComponent() != nullptr; }));

    auto* w = dynamic_cast<SettingWindows*> (host.getModalComponent());
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getParentComponent(), &host);
    EXPECT_TRUE (host.getLocalBounds().contains (w->getBounds()));
    EXPECT_GT (w->getPanel().getTotalContentHeight(), 0); // the controller's settings are listed
    EXPECT_FALSE (w->getCurrentList().isEmpty());
    host.clearModalComponent();
    mc.setSettingsData (nullptr);
}
} // namespace markdown_preview_panel_tests
