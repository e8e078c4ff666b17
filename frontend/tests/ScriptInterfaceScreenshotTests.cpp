// A script interface that uses each panel mended for script interfaces, painted into a PNG
// under the build folder (screenshots/), and that file read back and checked element by
// element: the interface panel that would contain itself shows its notice and no button, the
// filter graph its default field and curve, the huge panel its blurred layer, and no tile a
// close cross; and an interface with one tile of each mended panel type (the interface panel
// alone, in tabs and in a horizontal tile, the filter graph, a small markdown tile), each
// tile's elements checked in its file.

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/InterfaceContentPanel.h"
#include "components/script_display/FloatingTileWrapper.h"
#include "components/tests/ScriptDisplayTestSupport.h"
#include "scripting/content/ScriptPanel.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "frontend/panels/FilterDisplayPanel.h"
#include "modules/effects/CurveEq.h"

namespace quor
{
namespace script_display_tests
{
namespace
{

const char* interfaceScript = R"(Content.makeFrontInterface(800, 500);
const var Self = Content.addFloatingTile("Self", 0, 0);
Self.set("width", 250); Self.set("height", 120);
Self.setContentData({ "Type": "InterfacePanel" });
const var Filter = Content.addFloatingTile("Filter", 270, 0);
Filter.set("width", 250); Filter.set("height", 120);
Filter.setContentData({ "Type": "FilterDisplay", "ProcessorId": "EQ" });
const var Layer = Content.addPanel("Layer", 0, 140);
Layer.set("width", 4000); Layer.set("height", 4000);
Layer.setPaintRoutine(function(g) {
  g.beginLayer(false);
  g.fillAll(0xFF000000);
  g.setColour(0xFF00FF00); g.fillRect([100, 100, 200, 200]);
  g.gaussianBlur(20);
  g.endLayer();
});
)";

int countPixels (const juce::Image& img, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
{
    int n = 0;
    area = area.getIntersection (img.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += matches (img.getPixelAt (x, y)) ? 1 : 0;

    return n;
}

/** The editor's root tile showing the interface at 800 x 500, as in the plug-in. */
struct ShownInterface
{
    explicit ShownInterface (MainController& mc) : root (&mc, nullptr, juce::JSON::parse (R"({"Type": "InterfacePanel"})"))
    {
        root.setSize (800, 500);
        panel = dynamic_cast<InterfaceContentPanel*> (root.getContentComponent());
    }

    FloatingTile root;
    InterfaceContentPanel* panel = nullptr;
};

/** Writes the picture as a PNG file in place of an earlier one, making its folder if needed. */
::testing::AssertionResult writeScreenshot (const juce::Image& shot, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return ::testing::AssertionFailure() << "cannot make " << file.getParentDirectory().getFullPathName();

    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (shot, out))
        return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();

    return ::testing::AssertionSuccess();
}

juce::File screenshotFolder()
{
    // The test program lives in the build folder.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("screenshots");
}

/** An EQ of two bands in the controller's effect chain (the FilterDisplay tiles show it) and
    an interface script of the text in its MIDI chain, compiled; null when it did not compile. */
JavascriptMidiProcessor* addEqAndInterface (MainController& mc, const char* text)
{
    auto* eq = new CurveEq (&mc, "EQ");
    mc.getMainSynthChain()->getEffectChain()->getHandler()->add (eq, nullptr);
    eq->addFilterBand (300.0, 6.0);
    eq->addFilterBand (3000.0, 0.5);

    auto* script = new JavascriptMidiProcessor (&mc, "Interface");
    mc.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    if (! script->parseSnippetsFromString (makeScript (text)) || ! compileAndWait (*script).r.wasOk())
        return nullptr;

    return script;
}

TEST (ScriptInterfaceScreenshot, EachMendedPanelShowsItsElementsInTheWrittenImage)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    registerFloatingTileOptions();
    FilterGraph::Panel::registerWithFloatingTiles();

    {
        MainController mc;
        auto* script = addEqAndInterface (mc, interfaceScript);
        ASSERT_NE (script, nullptr);

        ShownInterface shown (mc);
        ASSERT_NE (shown.panel, nullptr);
        ASSERT_NE (shown.panel->getContent(), nullptr);

        auto* layer = dynamic_cast<ScriptPanel*> (script->getScriptingContent()->getComponentWithName ("Layer"));
        ASSERT_NE (layer, nullptr);
        ASSERT_TRUE (test::pumpUntil ([&] { return layer->getDrawActionHandler()->getNumShownActions() > 0; }));

        juce::Image shot (juce::Image::ARGB, 800, 500, true);

        {
            juce::Graphics g (shot);
            shown.root.paintEntireComponent (g, false);
        }

        ASSERT_TRUE (writeScreenshot (shot, screenshotFolder().getChildFile ("script_interface_mended_panels.png")));
    }

    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (FilterGraph::Panel::getPanelId(), nullptr);

    // Everything below reads the file, not the image in memory.
    const auto img = juce::ImageFileFormat::loadFrom (screenshotFolder().getChildFile ("script_interface_mended_panels.png"));
    ASSERT_TRUE (img.isValid());
    ASSERT_EQ (img.getBounds(), juce::Rectangle<int> (0, 0, 800, 500));

    const auto white = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() > 0.9f; };

    // The interface panel inside its own interface: its notice in the top 40 pixels, no
    // "Refresh" button in the middle, a plain top-right corner (no close cross).
    const juce::Rectangle<int> self (0, 0, 250, 120);
    EXPECT_GT (countPixels (img, self.withHeight (40), white), 40) << "the notice";
    EXPECT_EQ (countPixels (img, self.withTrimmedTop (40), white), 0) << "no button text below the notice";
    EXPECT_EQ (countPixels (img, { 232, 0, 18, 18 }, white), 0) << "no close cross";

    // The filter graph: its default dark field (0xff333333 under the grid) fills the tile and
    // the curve is drawn light over it.
    const juce::Rectangle<int> filter (270, 0, 250, 120);
    const auto darkGrey = [] (juce::Colour c) { return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() && c.getRed() >= 0x28 && c.getRed() <= 0x48; };
    EXPECT_GT (countPixels (img, filter, darkGrey), filter.getWidth() * filter.getHeight() / 3) << "the field";
    EXPECT_GT (countPixels (img, filter, [] (juce::Colour c) { return c.getBrightness() > 0.7f; }), 30) << "the curve";

    // The huge panel's layer: green in the square's middle, black away from it, blurred at its edge.
    EXPECT_GT (img.getPixelAt (200, 340).getGreen(), 200);
    EXPECT_LT (img.getPixelAt (600, 440).getGreen(), 10);
    const auto edge = img.getPixelAt (100, 340).getGreen();
    EXPECT_GT (edge, 20);
    EXPECT_LT (edge, 235);
}

// One script tile of each panel type mended for script interfaces: the interface panel alone,
// inside the first (shown) tab of a "Tabs" tile and inside a "HorizontalTile" beside a spacer,
// the filter graph and a small markdown tile.
const char* everyTileScript = R"(Content.makeFrontInterface(800, 500);
const var tiles = [
  ["Self", 0, 0, 250, 150, { "Type": "InterfacePanel" }],
  ["Tabbed", 270, 0, 250, 150, { "Type": "Tabs", "CurrentTab": 0, "Content": [{ "Type": "InterfacePanel", "Title": "Inner" }] }],
  ["Split", 540, 0, 250, 150, { "Type": "HorizontalTile", "Content": [{ "Type": "Spacer" }, { "Type": "InterfacePanel" }] }],
  ["Filter", 0, 200, 250, 150, { "Type": "FilterDisplay", "ProcessorId": "EQ" }],
  ["Notes", 270, 200, 220, 150, { "Type": "MarkdownPanel", "CustomContent": "# Hello

Some words." }]
];
for (i = 0; i < tiles.length; i++)
{
  var t = tiles[i];
  var tile = Content.addFloatingTile(t[0], t[1], t[2]);
  tile.set("width", t[3]); tile.set("height", t[4]);
  tile.setContentData(t[5]);
}
)";

TEST (ScriptInterfaceScreenshot, OneTileOfEachMendedPanelTypeShowsItsElementsInTheWrittenImage)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    registerFloatingTileOptions();
    FilterGraph::Panel::registerWithFloatingTiles();
    const auto file = screenshotFolder().getChildFile ("script_interface_every_tile.png");

    {
        MainController mc;
        auto* script = addEqAndInterface (mc, everyTileScript);
        ASSERT_NE (script, nullptr);

        ShownInterface shown (mc);
        ASSERT_NE (shown.panel, nullptr);
        ASSERT_NE (shown.panel->getContent(), nullptr);

        for (auto* name : { "Self", "Tabbed", "Split", "Filter", "Notes" })
            ASSERT_NE (dynamic_cast<FloatingTile*> (shown.panel->getContent()->getWidgetFor (name)), nullptr) << name;

        // The markdown tile lays its page out on the message thread.
        juce::Image shot (juce::Image::ARGB, 800, 500, true);
        const juce::Rectangle<int> notes (270, 200, 220, 150);
        ASSERT_TRUE (test::pumpUntil ([&]
        {
            shot.clear (shot.getBounds());
            juce::Graphics g (shot);
            shown.root.paintEntireComponent (g, false);
            return countPixels (shot, notes, [] (juce::Colour c) { return c == juce::Colour (0xff90ffb1); }) > 20;
        })) << "the markdown headline";

        ASSERT_TRUE (writeScreenshot (shot, file));
    }

    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (FilterGraph::Panel::getPanelId(), nullptr);

    // Everything below reads the file.
    const auto img = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (img.isValid());
    ASSERT_EQ (img.getBounds(), juce::Rectangle<int> (0, 0, 800, 500));

    const auto white = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() > 0.9f; };

    // Each interface panel shows its notice in the 40 pixels below its top and nothing white
    // (no refresh button, no interface) below that; its tile's top right has no close cross.
    struct Notice { const char* tile; juce::Rectangle<int> panel; juce::Rectangle<int> tileCorner; };
    const Notice notices[] = {
        { "alone", { 0, 0, 250, 150 }, { 232, 0, 18, 18 } },
        { "in the shown tab, under the tab row", { 270, 24, 250, 126 }, { 502, 0, 18, 18 } },
        { "in the horizontal tile's lower half, under its title", { 540, 90, 250, 60 }, { 772, 0, 18, 18 } },
    };

    for (const auto& n : notices)
    {
        SCOPED_TRACE (n.tile);
        EXPECT_GT (countPixels (img, n.panel.withHeight (40), white), 40) << "the notice";
        EXPECT_EQ (countPixels (img, n.panel.withTrimmedTop (40), white), 0) << "nothing below the notice";
        EXPECT_EQ (countPixels (img, n.tileCorner, white), 0) << "no close cross";
    }

    // The horizontal tile's spacer above the interface panel is empty.
    EXPECT_EQ (countPixels (img, { 540, 0, 250, 60 }, white), 0);

    // The filter graph: its default dark field and the light curve.
    const juce::Rectangle<int> filter (0, 200, 250, 150);
    const auto darkGrey = [] (juce::Colour c) { return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() && c.getRed() >= 0x28 && c.getRed() <= 0x48; };
    EXPECT_GT (countPixels (img, filter, darkGrey), filter.getWidth() * filter.getHeight() / 3) << "the field";
    EXPECT_GT (countPixels (img, filter, [] (juce::Colour c) { return c.getBrightness() > 0.7f; }), 30) << "the curve";

    // The small markdown tile: its text column shows the headline (the contents tree would
    // have taken the whole width), under the tile's tool bar.
    const juce::Rectangle<int> notes (270, 200, 220, 150);
    const auto headline = [] (juce::Colour c) { return c == juce::Colour (0xff90ffb1); };
    EXPECT_GT (countPixels (img, notes.withTrimmedTop (50), headline), 200) << "the headline";
    EXPECT_EQ (countPixels (img, notes.withHeight (45), headline), 0) << "the tool bar holds no text";
    EXPECT_GT (countPixels (img, notes.withHeight (45), [] (juce::Colour c) { return c.getBrightness() > 0.6f; }), 20) << "the tool bar's icons";

    // Nothing is drawn outside the tiles.
    EXPECT_EQ (countPixels (img, { 0, 380, 800, 120 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 0);
}

} // namespace
} // namespace script_display_tests
} // namespace quor
