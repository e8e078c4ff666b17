// The "MarkdownPanel" floating tile: its layout flags, its fifteen properties and their JSON, a
// text of its own beating the start page, one documentation update per server address, and the
// preview's area under an 18-pixel title bar or in a folded tile.

#include "WidgetTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/markdown/ControllerDocumentation.h"
#include "components/markdown/MarkdownEditorPanel.h"
#include "components/markdown/MarkdownEditorPopupComponents.h"
#include "components/panels/MarkdownPreviewPanel.h"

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

// The documentation panel's holder gives its preview the icon provider with the holder's icon
// sets, and the panel is the controller's preview: an editor panel beside it finds it, and its
// image form offers the icon sets while the table form shows all its fields. The sets leave the
// shared list with the panel.
TEST (MarkdownPreviewPanel, ServesTheIconsToIconLinksAndToTheEditorPanelsForms)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    const juce::StringArray sets { "Processor Icons", "Expansion Pack", "Pool Table Icons" };

    {
        auto docTile = std::make_unique<FloatingTile> (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "CustomContent": "# Page"})"));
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

        EXPECT_EQ (ControllerDocumentation::getPreview (nullptr), preview);
        EXPECT_EQ (ControllerDocumentation::getHolder (nullptr), &panel->getHolder());

        {
            FloatingTile editorTile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Markdown Editor"})"));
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

        // A second documentation panel does not take the place of the first.
        FloatingTile second (nullptr, nullptr, juce::JSON::parse (R"({"Type": "MarkdownPanel", "CustomContent": "# Other"})"));
        ASSERT_NE (panelOf (second), nullptr);
        ASSERT_NE (panelOf (second)->getPreview(), nullptr);
        EXPECT_EQ (ControllerDocumentation::getPreview (nullptr), preview);

        docTile.reset();
        EXPECT_EQ (ControllerDocumentation::getPreview (nullptr), nullptr);
    }

    for (const auto& id : sets)
        EXPECT_FALSE (MarkdownEditorPopupComponents::Base::getFactoryIds().contains (id)) << id;
}
} // namespace markdown_preview_panel_tests
