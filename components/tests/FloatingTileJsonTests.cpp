// Layout JSON of floating tiles: export, import, goldens written by hand and compared through
// jq, node's reading of every export, colours, panel creation by type, the panel registry and
// the bounded check of outside layouts (its text bound over every caller that turns outside
// layout text into tiles).

#include "WidgetTestSupport.h"

#include <cstdlib>
#include "SettingsTestSupport.h"
#include "components/floating_tiles/FloatingTabComponent.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/floating_tiles/LayoutJsonCheck.h"
#include "components/panels/EmptyComponent.h"
#include "components/panels/InterfaceContentPanel.h"
#include "components/panels/JSONEditor.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/ManyNamesGrowth.h"
#include "quor_test/ThreadCpuTime.h"

namespace quor
{
namespace tile_json_tests
{

juce::File goldenFile (const juce::String& name)
{
    return juce::File (juce::String (std::getenv ("QUOR_SOURCE_DIR") != nullptr ? std::getenv ("QUOR_SOURCE_DIR") : "."))
        .getChildFile ("components/tests/layout_goldens").getChildFile (name);
}

/** jq's canonical form (sorted keys, its own number format) of a JSON text. */
juce::String canonical (const juce::String& json)
{
    juce::TemporaryFile tmp (".json");
    tmp.getFile().replaceWithText (json);
    return test::runCommand ({ "jq", "-S", "-c", ".", tmp.getFile().getFullPathName() }).trim();
}

/** node's JSON.parse of the text: the keys of the top object in order (and of every nested
    object, depth first), or "ERROR ..." when node cannot read it. */
juce::String nodeKeyOrder (const juce::String& json)
{
    juce::TemporaryFile tmp (".json");
    tmp.getFile().replaceWithText (json);
    const juce::String script =
        "const fs=require('fs');"
        "try{const o=JSON.parse(fs.readFileSync(process.argv[1],'utf8'));"
        "const out=[];const walk=v=>{if(Array.isArray(v))v.forEach(walk);"
        "else if(v&&typeof v==='object'){out.push(Object.keys(v).join(','));Object.values(v).forEach(walk);}};"
        "walk(o);console.log(out.join('|'));}catch(e){console.log('ERROR '+e.message);}";
    return test::runCommand ({ "node", "-e", script, tmp.getFile().getFullPathName() }).trim();
}

juce::var parse (const juce::String& text)
{
    juce::var v;
    EXPECT_TRUE (juce::JSON::parse (text, v).wasOk()) << text;
    return v;
}

struct Tile
{
    explicit Tile (const juce::String& json) : tile (nullptr, nullptr, parse (json)) { tile.setSize (300, 300); }
    explicit Tile (const char* json) : Tile (juce::String (json)) {}
    explicit Tile (const juce::var& data = {}) : tile (nullptr, nullptr, data) { tile.setSize (300, 300); }
    FloatingTile tile;
};

TEST (LayoutJson, GoldensExportAsWrittenAndRoundTripByteEqual)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    if (! test::hasProgram ("jq"))
        GTEST_SKIP() << "jq is not installed (scripts/setup.sh)";

    for (auto name : { "default-tile.json", "three-in-a-container.json", "colours.json" })
    {
        SCOPED_TRACE (name);
        const auto golden = goldenFile (name).loadFileAsString();
        ASSERT_TRUE (golden.isNotEmpty());

        // The default tile's golden is what a tile built from its type alone writes.
        const auto source = juce::String (name) == "default-tile.json" ? juce::String ("{\"Type\": \"Spacer\"}") : golden;
        Tile t (source);
        const auto exported = t.tile.exportAsJSON();
        EXPECT_EQ (canonical (exported), canonical (golden)) << exported;

        Tile again (exported);
        EXPECT_EQ (again.tile.exportAsJSON(), exported);
        EXPECT_TRUE (again.tile.loadFromJSON (exported).wasOk());
        EXPECT_EQ (again.tile.exportAsJSON(), exported);
    }
}

TEST (LayoutJson, NodeReadsEveryExportWithTheKeysInOrder)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    if (! test::hasProgram ("node"))
        GTEST_SKIP() << "node is not installed (scripts/setup.sh)";

    Tile t (goldenFile ("three-in-a-container.json").loadFileAsString());
    t.tile.getLayoutData().setCurrentSize (-0.123456789012345);
    auto* container = dynamic_cast<FloatingTileContainer*> (t.tile.getContentComponent());
    ASSERT_NE (container, nullptr);
    container->getTile (0)->getLayoutData().setCurrentSize (-1.0 / 3.0);

    const auto exported = t.tile.exportAsJSON();
    const auto keys = nodeKeyOrder (exported);
    ASSERT_FALSE (keys.startsWith ("ERROR")) << keys;

    EXPECT_TRUE (keys.startsWith ("Type,StyleData,Font,FontSize,LayoutData,ColourData,Content|")) << keys;
    EXPECT_TRUE (keys.contains ("|ID,Size,Folded,Visible,ForceFoldButton,ForceShowTitle,MinSize,FocusKeyPress,FoldKeyPress|")) << keys;
    EXPECT_TRUE (keys.contains ("Type,Title,StyleData,Font,FontSize,LayoutData,ColourData")) << keys; // the titled child

    // No number carries more than 8 decimals.
    for (int i = 0; i < exported.length(); ++i)
    {
        if (exported[i] != '.')
            continue;

        int digits = 0;

        while (juce::CharacterFunctions::isDigit (exported[i + 1 + digits]))
            ++digits;

        EXPECT_LE (digits, 8) << exported.substring (i - 4, i + 1 + digits);
    }
}

TEST (LayoutJson, ColourTextsAndNumbers)
{
    struct Case
    {
        juce::var given;
        juce::uint32 expected;
        const char* written;
    };

    const Case cases[] = {
        { "ff333333", 0xff333333, "ff333333" },
        { "12345678", 0x00bc614e, "bc614e" },           // digits only: decimal
        { "0xff0000ff", 0xff0000ff, "ff0000ff" },
        { "4278190335", 0xff0000ff, "ff0000ff" },
        { "0x33000000", 0x33000000, "0x33000000" },     // digit-only hex keeps its prefix
        { "FF00FF00", 0xff00ff00, "ff00ff00" },
        { juce::var ((juce::int64) 4278190080LL), 0xff000000, "ff000000" },
        { juce::var (255), 0x000000ff, "ff" },          // any whole number is a colour
        { juce::var (-1), 0xffffffff, "ffffffff" },
        { "  -1", 0xffffffff, "ffffffff" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given.toString());
        juce::uint32 read = 0;
        ASSERT_TRUE (FloatingTileContent::colourFromVar (c.given, read));
        EXPECT_EQ (read, c.expected);
        EXPECT_EQ (FloatingTileContent::colourToText (read), c.written);

        // What is written reads back as the same colour (the old writer lost 0x33000000 here).
        juce::uint32 back = 0;
        ASSERT_TRUE (FloatingTileContent::colourFromVar (FloatingTileContent::colourToText (read), back));
        EXPECT_EQ (back, read);
    }

    juce::uint32 untouched = 7;
    EXPECT_FALSE (FloatingTileContent::colourFromVar (juce::var(), untouched));
    EXPECT_FALSE (FloatingTileContent::colourFromVar (0.5, untouched));
    EXPECT_FALSE (FloatingTileContent::colourFromVar (juce::var (juce::Array<juce::var>()), untouched));
    EXPECT_EQ (untouched, 7u);

    // Long texts wrap instead of overflowing.
    EXPECT_TRUE (FloatingTileContent::colourFromVar ("ffffffffffffffffffffffff", untouched));
    EXPECT_EQ (untouched, 0xffffffffu);
    EXPECT_TRUE (FloatingTileContent::colourFromVar ("99999999999999999999999999", untouched));
}

TEST (LayoutJson, AColourBackAtItsDefaultIsLeftOut)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Tile t ("{\"Type\": \"Spacer\", \"ColourData\": {\"textColour\": \"ff00ff00\"}}");
    auto* panel = t.tile.getCurrentFloatingPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getColour (1), juce::Colour (0xff00ff00));
    EXPECT_EQ (parse (t.tile.exportAsJSON())["ColourData"]["textColour"].toString(), "ff00ff00");

    panel->getColourHolder().setColour (1, juce::Colour (0x00000000));
    EXPECT_FALSE (parse (t.tile.exportAsJSON())["ColourData"].getDynamicObject()->hasProperty ("textColour"));

    // itemColour3 defaults to white at 0x99; a slot of an unusable kind keeps its value
    EXPECT_EQ (panel->getColour (4), juce::Colour (0x99ffffff));
    Tile odd ("{\"Type\": \"Spacer\", \"ColourData\": {\"bgColour\": 0.25, \"itemColour3\": true}}");
    EXPECT_EQ (odd.tile.getCurrentFloatingPanel()->getColour (0), juce::Colour (0x00000000));
    EXPECT_EQ (odd.tile.getCurrentFloatingPanel()->getColour (4), juce::Colour (0x99ffffff));
}

TEST (LayoutJson, TypesChooseThePanel)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* json;
        const char* type;
        bool empty;
    };

    const Case cases[] = {
        { "{\"Type\": \"NoSuchPanel\"}", "Spacer", false },
        { "{\"Type\": \"keyboard\"}", "Spacer", false },   // ids are case-sensitive
        { "{\"Type\": \"Keyboard\"}", "Keyboard", false },
        { "{\"Type\": \"\"}", "Empty", true },
        { "{\"Title\": \"no type\"}", "Empty", true },
        { "[1, 2, 3]", "Empty", true },                   // not an object
        { "{\"Type\": \"HorizontalTile\"}", "HorizontalTile", false },
        { "{\"Type\": \"InterfacePanel\"}", "InterfacePanel", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        Tile t (juce::String (c.json));
        auto* panel = t.tile.getCurrentFloatingPanel();
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getPanelTypeId().toString(), c.type);
        EXPECT_EQ (t.tile.isEmpty(), c.empty);
    }

    Tile voidTile;
    EXPECT_TRUE (voidTile.tile.isEmpty());

    for (const auto& notAnObject : { juce::var ("text"), juce::var (42), juce::var (1.5) })
    {
        Tile t (notAnObject);
        EXPECT_TRUE (t.tile.isEmpty());
    }

    // A type only the front end builds is an empty tile here; once a higher area sets its
    // create function, tiles made afterwards use it.
    Tile connector ("{\"Type\": \"GlobalConnectorStreamingSampler\", \"KeyWidth\": 14}");
    EXPECT_TRUE (connector.tile.isEmpty());
    EXPECT_EQ (connector.tile.getCurrentFloatingPanel()->getPanelTypeId().toString(), "Empty");

    struct ConnectorPanel : public juce::Component, public FloatingTileContent
    {
        using FloatingTileContent::FloatingTileContent;
        juce::Identifier getPanelTypeId() const override { return "GlobalConnectorStreamingSampler"; }
    };

    FloatingTileContent::Factory::setCreateFunctionOfHigherArea ("GlobalConnectorStreamingSampler",
                                                                 [] (FloatingTile* p) -> FloatingTileContent* { return new ConnectorPanel (p); });
    Tile built ("{\"Type\": \"GlobalConnectorStreamingSampler\", \"KeyWidth\": 14}");
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea ("GlobalConnectorStreamingSampler", nullptr);
    EXPECT_NE (dynamic_cast<ConnectorPanel*> (built.tile.getCurrentFloatingPanel()), nullptr);
    EXPECT_FALSE (built.tile.isEmpty());
}

TEST (LayoutJson, ImportErrorsChangeNothing)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Tile t ("{\"Type\": \"Spacer\", \"LayoutData\": {\"ID\": \"keep\"}}");
    const auto before = t.tile.exportAsJSON();

    const char* bad[] = {
        "{\"Type\": ",                                                                 // not JSON
        "{\"Type\": \"Spacer\", \"LayoutData\": {\"Size\": 1e999}}",                   // infinite size
        "{\"Type\": \"Spacer\", \"FontSize\": -1e999}",
        "{\"Type\": \"HorizontalTile\", \"Content\": [{\"LayoutData\": {\"MinSize\": 1e400}}]}",
    };

    for (auto text : bad)
    {
        SCOPED_TRACE (text);
        const auto r = t.tile.loadFromJSON (text);
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().startsWith ("Layout JSON: ")) << r.getErrorMessage();
        EXPECT_EQ (t.tile.exportAsJSON(), before);
    }

    EXPECT_TRUE (t.tile.setContent (parse ("{\"Type\": \"Spacer\", \"LayoutData\": {\"Size\": 1e999}}")).failed());
    EXPECT_EQ (t.tile.exportAsJSON(), before);
}

juce::String nested (int depth)
{
    juce::String s;

    for (int i = 0; i < depth; ++i)
        s << "{\"Type\": \"VerticalTile\", \"Content\": [";

    s << "{\"Type\": \"Spacer\"}";

    for (int i = 0; i < depth; ++i)
        s << "]}";

    return s;
}

juce::String wide (int children)
{
    juce::StringArray items;

    for (int i = 0; i < children; ++i)
        items.add ("{}");

    return "{\"Type\": \"HorizontalTile\", \"Content\": [" + items.joinIntoString (",") + "]}";
}

TEST (LayoutJsonCheck, BoundsAndLocatedErrors)
{
    struct Case
    {
        juce::String text;
        bool ok;
        const char* where;
    };

    const Case cases[] = {
        { nested (32), true, "" },
        { nested (33), false, "Content: containers nested deeper than 32" },
        { wide (1023), true, "" },                       // 1023 children and the container: 1024 tiles
        { wide (1024), false, "more than 1024 tiles" },
        { "{\"Type\": \"HorizontalTile\", \"Content\": [{}, {\"LayoutData\": {\"Size\": 1e999}}]}", false,
          "Content[1].LayoutData.Size: not a finite number" },
        { "{\"Type\": \"Spacer\", \"FontSize\": 1e999}", false, "FontSize: not a finite number" },
        { "{\"Type\": \"Spacer\", \"LayoutData\": {\"Size\": \"-0.5\", \"MinSize\": true}}", true, "" },
        { juce::String::repeatedString ("[", 500), false, "nested deeper than 144 levels" },
        { "", false, "the text holds no object" },
        { juce::String::fromUTF8 ("{\"Type\": \"Sp\xc3\"}", 15), false, "invalid UTF-8 at byte" },
        { "   ", false, "the text holds no object" },
        { "{\"Type\": \"Spacer\", \"Title\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}", true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 80));
        juce::var parsed;
        const auto r = LayoutJsonCheck::checkText (c.text, parsed);
        EXPECT_EQ (r.wasOk(), c.ok) << r.getErrorMessage();

        if (! c.ok)
        {
            EXPECT_TRUE (r.getErrorMessage().contains (c.where)) << r.getErrorMessage();
        }
    }
}

TEST (LayoutJsonCheck, ALayoutValueThatHoldsItselfSharesWithoutEndOrNestsTooDeepIsRefusedByEveryTileBuilder)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // A layout given as a value (a script's popup data) is not a parsed text: any part of it
    // may hold itself or share its parts. The tiles keep such parts (the style data), and
    // writing the layout out walks them once per place: a style that held itself ended the
    // program on its tab's export, one of parts shared 40 times over took 2^40 copies. Every
    // builder of tiles from a value refuses them with the check's message.
    struct Case
    {
        const char* name;
        std::function<juce::var (juce::Array<juce::var>& cycles)> make;
        const char* message;
    };

    auto spacerWithStyle = [] (const juce::var& style)
    {
        auto panel = parse (R"({"Type": "Tabs", "Content": [{"Type": "Spacer"}]})");
        panel["Content"][0].getDynamicObject()->setProperty ("StyleData", style);
        return panel;
    };

    const Case cases[] = {
        { "a style that holds itself", [&] (juce::Array<juce::var>& cycles)
          {
              juce::var style (new juce::DynamicObject());
              style.getDynamicObject()->setProperty ("self", style);
              cycles.add (style);
              return spacerWithStyle (style);
          }, "holds itself" },
        { "a tile that is its own content", [&] (juce::Array<juce::var>& cycles)
          {
              auto panel = parse (R"({"Type": "HorizontalTile"})");
              panel.getDynamicObject()->setProperty ("Content", juce::Array<juce::var> { panel });
              cycles.add (panel);
              return panel;
          }, "nested deeper than" },
        { "a style of parts shared 40 times over", [&] (juce::Array<juce::var>&)
          {
              juce::var part (juce::Array<juce::var> { 1 });

              for (int i = 0; i < 40; ++i)
                  part = juce::Array<juce::var> { part, part };

              auto* style = new juce::DynamicObject();
              style->setProperty ("a", part);
              return spacerWithStyle (juce::var (style));
          }, "values" },
        { "a style nested 200 deep", [&] (juce::Array<juce::var>&)
          {
              juce::var style (new juce::DynamicObject());

              for (int i = 0; i < 200; ++i)
              {
                  juce::var outer (new juce::DynamicObject());
                  outer.getDynamicObject()->setProperty ("a", style);
                  style = outer;
              }

              return spacerWithStyle (style);
          }, "nested deeper than" },
        { "a style of 300000 values", [&] (juce::Array<juce::var>&)
          {
              juce::Array<juce::var> many;
              many.insertMultiple (0, 7, 300000);
              auto* style = new juce::DynamicObject();
              style->setProperty ("a", many);
              return spacerWithStyle (juce::var (style));
          }, "more than 262144 values" },
    };

    FloatingTile root (nullptr, nullptr, parse (R"({"Type": "Spacer"})"));
    root.setSize (600, 500);
    juce::Component anchor;
    root.addAndMakeVisible (anchor);
    anchor.setBounds (10, 10, 20, 20);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<juce::var> cycles;
        const auto data = c.make (cycles);

        const auto r = LayoutJsonCheck::check (data);
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();

        // The constructor leaves an empty tile, setContent says why and changes nothing, a
        // widget's popup does not open; what each leaves writes out at once.
        FloatingTile built (nullptr, nullptr, data);
        ASSERT_TRUE (built.isEmpty()); // (a kept style that holds itself would end the export below)
        EXPECT_LT (built.exportAsJSON().length(), 1000);

        FloatingTile set (nullptr, nullptr, parse (R"({"Type": "Spacer"})"));
        const auto before = set.exportAsJSON();
        EXPECT_EQ (set.setContent (data).getErrorMessage(), r.getErrorMessage());
        EXPECT_EQ (set.exportAsJSON(), before);

        juce::Component::SafePointer<juce::Component> popup;
        FloatingTile::toggleWidgetPopup (anchor, data, { 0, 0, 300, 300 }, popup);
        EXPECT_EQ (popup.getComponent(), nullptr);
        EXPECT_EQ (root.getCurrentPopup(), nullptr);

        for (auto& v : cycles) // the test's own values, freed
            if (auto* o = v.getDynamicObject())
                o->clear();
    }
}

TEST (LayoutJsonCheck, DeepAndWideLayoutsBuildWithinTheBounds)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Tile deep (nested (32));
    int depth = 0;

    for (auto* t = &deep.tile; auto* c = dynamic_cast<FloatingTileContainer*> (t->getContentComponent()); t = c->getTile (0))
        ++depth;

    EXPECT_EQ (depth, 32);

    Tile tooDeep (nested (33)); // refused by the constructor's check: an empty panel, logged
    EXPECT_TRUE (tooDeep.tile.isEmpty());

    Tile many (wide (1023));
    auto* c = dynamic_cast<FloatingTileContainer*> (many.tile.getContentComponent());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getNumTiles(), 1023);
}

TEST (PanelRegistry, FortyTypesInOrderWithTheirMenuIds)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const std::pair<const char*, int> expected[] = {
        { "Spacer", 2 }, { "VisibilityToggleBar", 3 }, { "HorizontalTile", 5 }, { "VerticalTile", 6 }, { "Tabs", 7 },
        { "Note", 8 }, { "RLottieDevPanel", 33 }, { "ExpansionEditBar", 42 }, { "ImagePool", 46 }, { "MidiFilePool", 50 },
        { "AudioFilePool", 47 }, { "SampleMapPool", 49 }, { "Empty", 1 }, { "PresetBrowser", 15 }, { "AboutPagePanel", 60 },
        { "Keyboard", 12 }, { "PerformanceLabel", 51 }, { "MidiOverlayPanel", 13 }, { "ActivityLed", 52 },
        { "CustomSettings", 56 }, { "MidiSources", 58 }, { "MidiChannelList", 59 }, { "TooltipPanel", 57 },
        { "MidiLearnPanel", 11 }, { "FrontendMacroPanel", 14 }, { "Plotter", 29 }, { "AudioAnalyser", 30 },
        { "Waveform", 62 }, { "FilterDisplay", 67 }, { "DraggableFilterPanel", 68 }, { "WavetableWaterfall", 69 },
        { "MPEPanel", 70 }, { "AHDSRGraph", 63 }, { "MarkdownPanel", 66 }, { "MatrixPeakMeter", 53 },
        { "InterfacePanel", 26 }, { "SampleMapBrowser", 61 }, { "GlobalConnectorStreamingSampler", 16 },
        { "TableEditor", 27 }, { "SliderPackEditor", 28 },
    };

    FloatingTileContent::Factory f;
    f.registerAllPanelTypes();
    ASSERT_EQ (f.getIdList().size(), 40);

    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ (f.getIdList()[i].toString(), expected[i].first) << i;
        EXPECT_EQ (f.getMenuIds()[i], expected[i].second) << i;
    }

    FloatingTileContent::Factory frontend;
    frontend.registerFrontendPanelTypes();
    ASSERT_EQ (frontend.getIdList().size(), 23);
    EXPECT_EQ (frontend.getIdList().getFirst().toString(), "Empty");
    EXPECT_EQ (frontend.getIdList().getLast().toString(), "MatrixPeakMeter");

    // every registered type builds a panel that reports its own id, except the types only the
    // front end builds (it sets their create functions): those give an empty panel here
    const juce::StringArray builtByTheFrontEnd { "AudioAnalyser", "Waveform", "FilterDisplay", "DraggableFilterPanel",
                                                 "WavetableWaterfall", "MPEPanel", "AHDSRGraph", "GlobalConnectorStreamingSampler" };
    Tile host;

    for (const auto& id : f.getIdList())
    {
        std::unique_ptr<FloatingTileContent> p (f.createContentForType (id, &host.tile));
        EXPECT_EQ (p->getPanelTypeId().toString(), builtByTheFrontEnd.contains (id.toString()) ? juce::String ("Empty") : id.toString());
    }

    Tile interface ("{\"Type\": \"InterfacePanel\"}");
    EXPECT_EQ (interface.tile.getPanelFactory().getMenuIdForTile (interface.tile), 26);
    auto released = interface.tile.releaseContent();
    EXPECT_EQ (interface.tile.getPanelFactory().getMenuIdForTile (interface.tile), 1);

    EXPECT_EQ (FloatingTileContent::Factory::getIcon (1), nullptr);
    EXPECT_EQ (FloatingTileContent::Factory::getIcon (35), nullptr);
    EXPECT_NE (FloatingTileContent::Factory::getIcon (2), nullptr);

    // fixed sizes and colours the create functions set
    Tile tooltip ("{\"Type\": \"TooltipPanel\"}");
    EXPECT_EQ (tooltip.tile.getCurrentFloatingPanel()->getFixedHeight(), 30);
    EXPECT_EQ (tooltip.tile.getCurrentFloatingPanel()->getFixedWidth(), 0);
    EXPECT_EQ (tooltip.tile.getCurrentFloatingPanel()->getColour (0), juce::Colour (0xff383838));
    Tile bar ("{\"Type\": \"VisibilityToggleBar\"}");
    EXPECT_EQ (bar.tile.getCurrentFloatingPanel()->getFixedWidth(), 32);
    EXPECT_EQ (bar.tile.getCurrentFloatingPanel()->getFixedHeight(), 26);
}

TEST (EmptyPanel, FaintRandomColourAndTooltip)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Tile a, b;
    auto* ea = dynamic_cast<EmptyComponent*> (a.tile.getContentComponent());
    auto* eb = dynamic_cast<EmptyComponent*> (b.tile.getContentComponent());
    ASSERT_NE (ea, nullptr);
    ASSERT_NE (eb, nullptr);
    EXPECT_EQ (ea->getFillColour().getAlpha(), 0x1a);
    EXPECT_EQ (eb->getFillColour().getAlpha(), 0x1a);
    EXPECT_EQ (ea->getTooltip(), "Right click to create a Panel");

    // 24 random bits: ten panels sharing one colour would be a broken seed
    juce::Array<juce::uint32> colours;

    for (int i = 0; i < 10; ++i)
    {
        Tile t;
        colours.addIfNotAlreadyThere (dynamic_cast<EmptyComponent*> (t.tile.getContentComponent())->getFillColour().getARGB());
    }

    EXPECT_GT (colours.size(), 1);
}

// A tile's export writes a copy of its panel's object with the numbers rounded: the copy's names
// were set through JUCE's setProperty, which compares each with every one before it, so a style
// object of 80,000 names took more than 60 times as long to export as one of 10,000.
TEST (LayoutJson, ATileOfManyStyleNamesExportsInTimeInProportionToThem)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const auto exportOf = [] (int count)
    {
        juce::var style (new juce::DynamicObject());

        for (int i = 0; i < count; ++i)
            style.getDynamicObject()->getProperties().set ("style" + juce::String (i), i + 0.123456789123);

        juce::var data (new juce::DynamicObject());
        data.getDynamicObject()->setProperty ("Type", "Spacer");
        data.getDynamicObject()->setProperty ("StyleData", style);
        Tile t (data);
        juce::String exported;
        const auto seconds = test::threadSecondsFor ([&] { exported = t.tile.exportAsJSON(); });

        const auto read = parse (exported)["StyleData"];
        EXPECT_EQ (read.getDynamicObject() != nullptr ? read.getDynamicObject()->getProperties().size() : 0, count);
        EXPECT_EQ ((double) read[juce::Identifier ("style" + juce::String (count - 1))], std::round ((count - 1 + 0.123456789123) * 1.0e8) / 1.0e8);
        return seconds;
    };

    const test::ManyNamesGrowth g (exportOf);
    RecordProperty ("growth", g.figures().toStdString());
    EXPECT_TRUE (g.isInProportion()) << "exporting a tile's style object took " << g.figures();
}

} // namespace tile_json_tests

// A layout text from outside (the clipboard, the JSON editor) is bounded in length before it is
// parsed: a text longer than LayoutJsonCheck::maxTextBytes is refused, with its length and the
// bound, by every caller that turns layout text into tiles, without taking memory in proportion
// to it, and the layout that was there stays. A text of the bound's length is still read, and
// the widest and deepest layouts the tree check takes, written out, are far below it.
namespace layout_text_bound_tests
{

/** A tab container of one tab, titled, in a root tile. */
struct OneTab
{
    explicit OneTab (const juce::String& title)
    {
        root = std::make_unique<FloatingTile> (nullptr, nullptr);
        const auto r = root->loadFromJSON (R"({"Type": "Tabs", "Content": [{"Type": "Spacer", "Title": ")" + title + "\"}]}");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        root->setSize (400, 300);
    }

    FloatingTabComponent* tabs() const { return dynamic_cast<FloatingTabComponent*> (root->getContentComponent()); }
    FloatingTile* tab() const { return tabs() != nullptr ? tabs()->getTileOfTab (0) : nullptr; }

    juce::String title() const
    {
        auto* t = tab();
        return t != nullptr && t->getCurrentFloatingPanel() != nullptr ? t->getCurrentFloatingPanel()->getCustomTitle() : "(no tab)";
    }

    std::unique_ptr<FloatingTile> root;
};

/** A layout text of exactly numBytes bytes: blanks (which JSON allows before a value), then a
    spacer titled "New". */
juce::String paddedLayout (size_t numBytes)
{
    const juce::String layout (R"({"Type": "Spacer", "Title": "New"})");
    return juce::String::repeatedString (" ", (int) (numBytes - (size_t) layout.getNumBytesAsUTF8())) + layout;
}

/** One caller that turns outside layout text into tiles: it is handed the text, over a tab
    titled "Kept", and gives back what the user was told (empty when nothing was said). */
struct Caller
{
    const char* name;
    std::function<juce::String (OneTab& t, const juce::String& text)> apply;
};

TEST (LayoutTextBound, EveryCallerThatTurnsLayoutTextIntoTilesRefusesATextPastTheBoundAndKeepsTheLayout)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const test::ClipboardLock clipboard;
    test::AnsweredWindows windows;

    const auto lastWindow = [&windows]
    {
        const auto said = windows.shown.isEmpty() ? juce::String() : windows.shown.getLast().title + ": " + windows.shown.getLast().message;
        windows.shown.clear();
        return said;
    };

    const Caller callers[] = {
        { "the shared check (the layout fuzz target's reader)", [] (OneTab&, const juce::String& text)
          {
              juce::var parsed;
              const auto r = LayoutJsonCheck::checkText (text, parsed);
              return r.getErrorMessage();
          } },
        { "a tile's load of a layout text", [] (OneTab& t, const juce::String& text)
          {
              return t.tab()->loadFromJSON (text).getErrorMessage();
          } },
        { "the tab menu's \"Replace Tab with JSON in clipboard\"", [&] (OneTab& t, const juce::String& text)
          {
              juce::SystemClipboard::copyTextToClipboard (text);
              t.tabs()->performTabMenuItem (0, FloatingTabComponent::replaceTab);
              return lastWindow();
          } },
        { "the JSON editor's F5 on a panel", [&] (OneTab& t, const juce::String& text)
          {
              JSONEditor editor (t.tab()->getCurrentFloatingPanel());
              editor.setOpenedMillisecondsAgo (JSONEditor::initialFillMilliseconds + 10);
              editor.getDocument().replaceAllContent (text);
              EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
              return lastWindow();
          } },
    };

    const auto past = paddedLayout (LayoutJsonCheck::maxTextBytes + 1);
    const auto atTheBound = paddedLayout (LayoutJsonCheck::maxTextBytes);
    ASSERT_EQ (past.getNumBytesAsUTF8(), LayoutJsonCheck::maxTextBytes + 1);

    for (const auto& c : callers)
    {
        SCOPED_TRACE (c.name);

        {
            OneTab t ("Kept");
            const auto said = c.apply (t, past);
            EXPECT_TRUE (said.contains (juce::String ((juce::int64) LayoutJsonCheck::maxTextBytes + 1) + " bytes")
                         && said.contains ("more than the " + juce::String ((juce::int64) LayoutJsonCheck::maxTextBytes)))
                << "the user learns the text's length and the bound: " << said;
            EXPECT_EQ (t.title(), "Kept") << "the layout that was there stays";
        }

        {
            OneTab t ("Kept");
            const auto said = c.apply (t, atTheBound);
            EXPECT_TRUE (said.isEmpty()) << said;

            if (juce::String (c.name).startsWith ("the shared check"))
                continue; // it builds no tiles

            EXPECT_EQ (t.title(), "New") << "a text of the bound's length is read";
        }
    }
}

TEST (LayoutTextBound, ALongTextIsRefusedWithoutMemoryInProportionToIt)
{
    if (! test::ScopedHeapPeak::isAvailable())
        GTEST_SKIP() << "the heap peak is not counted under a sanitizer";

    // 39 MB of empty tiles: parsed, it took 0.9 s and 424 MB before the tree check refused
    // its 1024th tile.
    const auto text = "{\"Type\": \"HorizontalTile\", \"Content\": [" + juce::String::repeatedString ("{}, ", 10000000) + "{}]}";
    ASSERT_GT (text.getNumBytesAsUTF8(), (size_t) 39000000);

    juce::var parsed;
    juce::Result r = juce::Result::ok();
    long long peak = 0;

    {
        const test::ScopedHeapPeak heap;
        r = LayoutJsonCheck::checkText (text, parsed);
        peak = heap.getPeakBytes();
    }

    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("more than the " + juce::String ((juce::int64) LayoutJsonCheck::maxTextBytes))) << r.getErrorMessage();
    EXPECT_LT (peak, 64 * 1024) << "the text is refused before anything is made of it";
    EXPECT_TRUE (parsed.isVoid());
}

TEST (LayoutTextBound, TheWidestAndDeepestLayoutsTheTreeCheckTakesAreFarBelowTheBound)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The widest: as many tiles as the check takes, each a full panel (a note with its text,
    // its colours and its layout data written out). The deepest: containers nested as deep as
    // the check takes.
    juce::StringArray notes;

    for (int i = 0; i < LayoutJsonCheck::maxTiles - 1; ++i)
        notes.add (R"({"Type": "Note", "Title": "Note )" + juce::String (i) + R"(", "Text": ")" + juce::String::repeatedString ("a note ", 40)
                   + R"(", "ColourData": {"bgColour": "0xff202020", "textColour": "0xffeeeeee", "itemColour1": "0xff808080"},)"
                   + R"( "LayoutData": {"ID": "note)" + juce::String (i) + R"(", "Size": -0.5, "MinSize": 40}})");

    juce::String deep;

    for (int i = 0; i < LayoutJsonCheck::maxDepth; ++i)
        deep << R"({"Type": "VerticalTile", "Title": "Level )" << i << R"(", "Content": [)";

    deep << R"({"Type": "Spacer"})";

    for (int i = 0; i < LayoutJsonCheck::maxDepth; ++i)
        deep << "]}";

    for (const auto& source : { R"({"Type": "HorizontalTile", "Content": [)" + notes.joinIntoString (", ") + "]}", deep })
    {
        FloatingTile built (nullptr, nullptr);
        ASSERT_TRUE (built.loadFromJSON (source).wasOk());
        const auto written = built.exportAsJSON();
        EXPECT_LT (written.getNumBytesAsUTF8() * 4, LayoutJsonCheck::maxTextBytes) << written.getNumBytesAsUTF8() << " bytes";

        FloatingTile again (nullptr, nullptr);
        EXPECT_TRUE (again.loadFromJSON (written).wasOk());
        EXPECT_EQ (again.exportAsJSON(), written);
    }
}

} // namespace layout_text_bound_tests
} // namespace quor
