// A script floating tile on screen: the wrapper builds the panel of the tile description,
// builds it again for the listed properties and for shown values while "updateAfterInit" is
// set, and falls back to the empty or first panel for descriptions it cannot use.

#include "ScriptDisplayTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/script_display/FloatingTileWrapper.h"
#include "scripting/content/ScriptFloatingTile.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"

#include <typeinfo>

namespace quor
{
namespace script_display_tests
{
namespace
{
struct TileDisplay : public Display
{
    explicit TileDisplay (const juce::String& extra = {})
        : Display ("const var T = Content.addFloatingTile(\"T\", 10, 20);\n"
                   "T.set(\"width\", 300); T.set(\"height\", 200);\n" + extra)
    {
        registerFloatingTileOptions();
    }

    W::FloatingTileWrapper* tileWrapper() const { return dynamic_cast<W::FloatingTileWrapper*> (wrapper ("T")); }

    juce::String panelType() const
    {
        auto* panel = tileWrapper()->getTile()->getCurrentFloatingPanel();
        return panel != nullptr ? panel->getPanelTypeId().toString() : juce::String();
    }

    juce::StringArray console()
    {
        juce::StringArray lines;
        p->getSoftErrorQueue().drain();
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    }
};

TEST (FloatingTileWrapper, BuildsThePanelOfTheDescriptionAndRebuildsItForListedPropertiesOnly)
{
    TileDisplay d ("T.setContentData({ \"Type\": \"MidiChannelList\" });");
    auto* w = d.tileWrapper();
    ASSERT_NE (w, nullptr) << "no placeholder any more";
    EXPECT_EQ (d.panelType(), "MidiChannelList");
    EXPECT_EQ (d.widget ("T")->getBounds(), juce::Rectangle<int> (10, 20, 300, 200));
    EXPECT_FALSE (w->getTile()->isCloseButtonShown());
    const int first = w->getNumContentBuilds();

    // The same type again still rebuilds.
    ASSERT_TRUE (d.runAndWait ("T.setContentData({ \"Type\": \"MidiChannelList\" });", [&] { return w->getNumContentBuilds() > first; }));
    EXPECT_EQ (d.panelType(), "MidiChannelList");

    // A listed property rebuilds; itemColour3 does not (its delivery arrives, no build).
    const int afterType = w->getNumContentBuilds();
    ASSERT_TRUE (d.runAndWait ("T.set(\"itemColour\", 0xFF00FF00);", [&] { return w->getNumContentBuilds() > afterType; }));
    const int afterColour = w->getNumContentBuilds();
    const int deliveries = w->getNumPropertyDeliveries();
    ASSERT_TRUE (d.runAndWait ("T.set(\"itemColour3\", 0xFF0000FF);", [&] { return w->getNumPropertyDeliveries() > deliveries; }));
    EXPECT_EQ (w->getNumContentBuilds(), afterColour);

    // Another type by property: the panel changes inside the same tile.
    auto* tile = w->getTile();
    ASSERT_TRUE (d.runAndWait ("T.set(\"ContentType\", \"MidiSources\");", [&] { return d.panelType() == "MidiSources"; }));
    EXPECT_EQ (w->getTile(), tile);
}

TEST (FloatingTileWrapper, ShownValuesReloadOnlyWhileUpdateAfterInitIsSet)
{
    TileDisplay d ("T.setContentData({ \"Type\": \"MidiChannelList\" });");
    auto* w = d.tileWrapper();
    ASSERT_NE (w, nullptr);

    int builds = w->getNumContentBuilds();
    int shown = w->getNumShownValues();
    ASSERT_TRUE (d.runAndWait ("T.setValue(1);", [&] { return w->getNumShownValues() > shown; }));
    EXPECT_GT (w->getNumContentBuilds(), builds) << "a shown value reloads the panel";

    ASSERT_TRUE (d.runAndWait ("T.set(\"updateAfterInit\", false);", [&] { return ! (bool) d.component ("T")->getPropertyValue ("updateAfterInit"); }));
    builds = w->getNumContentBuilds();
    shown = w->getNumShownValues();
    ASSERT_TRUE (d.runAndWait ("T.setValue(2);", [&] { return w->getNumShownValues() > shown; }));
    EXPECT_EQ (w->getNumContentBuilds(), builds) << "the value is shown, the panel stays";
}

TEST (FloatingTileWrapper, DescriptionsItCannotUseGiveTheEmptyOrFirstPanelAndAConsoleLine)
{
    TileDisplay d;
    auto* w = d.tileWrapper();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (d.panelType(), "Empty") << "nothing written: the empty panel";

    // No object: the empty panel.
    ASSERT_TRUE (d.runAndWait ("T.setContentData({ \"Type\": \"MidiChannelList\" }); T.setContentData(5); T.set(\"Font\", \"Oxygen\");",
                               [&] { return d.panelType() != "MidiChannelList" && w->getNumContentBuilds() >= 3; }));

    // An unknown type: the first registered panel and a line on the console.
    d.console();
    ASSERT_TRUE (d.runAndWait ("T.set(\"ContentType\", \"NoSuchPanel\");", [&] { return d.panelType() == "Spacer"; }));
    EXPECT_TRUE (test::pumpUntil ([&] { return d.console().joinIntoString ("\n").contains ("\"NoSuchPanel\" is no panel type"); }, 5000));

    // A description nested 200 tiles deep is refused by the layout check: the empty panel.
    juce::var deep (new juce::DynamicObject());
    deep.getDynamicObject()->setProperty ("Type", "Spacer");

    for (int i = 0; i < 200; ++i)
    {
        juce::var outer (new juce::DynamicObject());
        outer.getDynamicObject()->setProperty ("Type", "HorizontalTile");
        outer.getDynamicObject()->setProperty ("Content", juce::Array<juce::var> { deep });
        deep = outer;
    }

    auto* st = dynamic_cast<ScriptFloatingTile*> (d.component ("T"));
    const int builds = w->getNumContentBuilds();
    st->setContentData (deep); // no script runs now: the test stands in for the scripting thread
    ASSERT_TRUE (test::pumpUntil ([&] { return w->getNumContentBuilds() > builds; }, 5000));
    EXPECT_EQ (d.panelType(), "Empty");

    // The options name every registered panel, in order.
    FloatingTileContent::Factory factory;
    factory.registerAllPanelTypes();
    const auto options = d.component ("T")->getPropertyOptions ("ContentType");
    ASSERT_EQ (options.size(), factory.getIdList().size());
    EXPECT_EQ (options.size(), 40);

    for (int i = 0; i < options.size(); ++i)
        EXPECT_EQ (options[i], factory.getIdList()[i].toString());
}

/** True when the 18 x 18 pixels at the tile's top right, where a close button sits, all
    have one colour (no cross drawn there). */
bool topRightIsPlain (const juce::Image& shot, juce::Rectangle<int> tileArea)
{
    const auto corner = juce::Rectangle<int> (tileArea.getRight() - 18, tileArea.getY(), 18, 18).getIntersection (shot.getBounds());
    const auto reference = shot.getPixelAt (corner.getX(), corner.getBottom() - 1);

    for (int y = corner.getY(); y < corner.getBottom(); ++y)
        for (int x = corner.getX(); x < corner.getRight(); ++x)
            if (shot.getPixelAt (x, y) != reference)
                return false;

    return true;
}

TEST (FloatingTileWrapper, NoTileOfAScriptInterfaceShowsACloseButtonAtAnyDepth)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const char* layouts[] = {
        R"({ "Type": "Spacer" })",
        R"({ "Type": "HorizontalTile", "Content": [{ "Type": "Spacer" }, { "Type": "Spacer" }] })",
        R"({ "Type": "VerticalTile", "Content": [{ "Type": "Spacer" }, { "Type": "Spacer" }] })",
    };

    for (auto* layout : layouts)
    {
        TileDisplay d (juce::String ("T.setContentData(") + layout + ");");
        auto* w = d.tileWrapper();
        ASSERT_NE (w, nullptr) << layout;

        // Every tile of the tree, the root first.
        juce::Array<FloatingTile*> tiles { w->getTile() };

        for (int i = 0; i < tiles.size(); ++i)
            if (auto* container = dynamic_cast<FloatingTileContainer*> (tiles[i]->getContentComponent()))
                for (int c = 0; c < container->getNumTiles(); ++c)
                    tiles.add (container->getTile (c));

        juce::Image shot (juce::Image::ARGB, d.cc->getWidth(), d.cc->getHeight(), true);

        {
            juce::Graphics g (shot);
            d.cc->paintEntireComponent (g, false);
        }

        for (auto* tile : tiles)
        {
            EXPECT_FALSE (tile->isCloseButtonShown()) << layout;
            EXPECT_FALSE (tile->getCloseButton().isVisible()) << layout;

            if (! tile->hasChildren())
            {
                EXPECT_TRUE (topRightIsPlain (shot, d.cc->getLocalArea (tile, tile->getLocalBounds()))) << layout << ": a cross is drawn";
            }
        }
    }
}

/** Every component of the tile's tree (the tile first) that does not draw with the look. */
juce::StringArray componentsNotDrawingWith (juce::Component& tile, juce::LookAndFeel* laf)
{
    juce::StringArray others;
    juce::Array<juce::Component*> all { &tile };

    for (int i = 0; i < all.size(); ++i)
    {
        if (&all[i]->getLookAndFeel() != laf)
            others.add (typeid (*all[i]).name());

        for (auto* child : all[i]->getChildren())
            all.add (child);
    }

    return others;
}

TEST (FloatingTileWrapper, TheScriptsLookReachesEveryComponentOfThePanelAndEveryRebuildTakesItAgain)
{
    // Panels that bring a look of their own (the preset browser), a table editor connected to
    // the script's table (a complex-data editor), a panel with child lists.
    TileDisplay d ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                   "const var Tb = Content.addTable(\"Tb\", 400, 0);\n"
                   "T.setContentData({ \"Type\": \"PresetBrowser\" });");
    auto* w = d.tileWrapper();
    ASSERT_NE (w, nullptr);
    auto* laf = w->getTileLookAndFeel();
    ASSERT_NE (laf, nullptr) << "a global script look-and-feel exists";
    EXPECT_EQ (laf, d.mc.getGlobalLookAndFeel());
    EXPECT_EQ (d.panelType(), "PresetBrowser");
    EXPECT_EQ (componentsNotDrawingWith (*w->getTile(), laf).joinIntoString (", "), "");

    const auto table = "T.setContentData({ \"Type\": \"TableEditor\", \"ProcessorId\": \"" + d.p->getId() + "\", \"Index\": 0 });";

    for (auto* code : { table.toRawUTF8(), "T.set(\"ContentType\", \"MidiChannelList\");", "T.set(\"bgColour\", 0xFF102030);" })
    {
        const int builds = w->getNumContentBuilds();
        ASSERT_TRUE (d.runAndWait (code, [&] { return w->getNumContentBuilds() > builds; })) << code;
        EXPECT_EQ (componentsNotDrawingWith (*w->getTile(), laf).joinIntoString (", "), "") << code;
    }
}

TEST (FloatingTileWrapper, WithoutAScriptLookThePanelsKeepTheirOwn)
{
    TileDisplay d ("T.setContentData({ \"Type\": \"PresetBrowser\" });");
    auto* w = d.tileWrapper();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getTileLookAndFeel(), nullptr);
    EXPECT_EQ (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (&w->getTile()->getLookAndFeel()), nullptr);

    // A local look on the component wins over everything and is the tile's.
    TileDisplay local ("const var l = Content.createLocalLookAndFeel();\n"
                       "T.setContentData({ \"Type\": \"PresetBrowser\" });\n"
                       "T.setLocalLookAndFeel(l);");
    auto* lw = local.tileWrapper();
    ASSERT_NE (lw, nullptr);
    auto* laf = lw->getTileLookAndFeel();
    ASSERT_NE (laf, nullptr);
    EXPECT_NE (laf, local.mc.getGlobalLookAndFeel());
    EXPECT_EQ (componentsNotDrawingWith (*lw->getTile(), laf).joinIntoString (", "), "");
}

} // namespace
} // namespace script_display_tests
} // namespace quor
