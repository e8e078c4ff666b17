// The sample map browser: columns filled from a tree, a selection handing its "ID" to the
// hosting script component with its control callback, the stored layout, and large trees.

#include "components/panels/SampleMapBrowser.h"

#include "ScriptDisplayTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"

namespace quor
{
namespace script_display_tests
{
namespace
{
/** Maps > folders > samples: three levels, with names and ids. */
juce::ValueTree fixtureTree()
{
    juce::ValueTree root ("Root");

    // Map m gets m + 2 samples, so the maps have 2, 3 and 4 children and a column's row count
    // tells which map it shows.
    for (int m = 0; m < 3; ++m)
    {
        juce::ValueTree map ("Map");
        map.setProperty ("Name", "Map " + juce::String (m), nullptr);
        map.setProperty ("ID", "map" + juce::String (m), nullptr);

        for (int s = 0; s < m + 2; ++s)
        {
            juce::ValueTree sample ("Sample");
            sample.setProperty ("Name", "Sample " + juce::String (m) + "." + juce::String (s), nullptr);
            // The id joins both indices: sample 3 of map 2 is "s23".
            sample.setProperty ("ID", "s" + juce::String (m) + juce::String (s), nullptr);
            map.addChild (sample, -1, nullptr);
        }

        root.addChild (map, -1, nullptr);
    }

    return root;
}

// Hosts a browser tile inside the widget of the script panel P, which makes P the component that
// receives the ids. The script counts the runs of P's control callback.
struct BrowserInInterface
{
    BrowserInInterface()
    {
        auto* host = d.widget ("P");
        EXPECT_NE (host, nullptr);
        tile = std::make_unique<FloatingTile> (&d.mc, nullptr, juce::JSON::parse (R"({"Type":"SampleMapBrowser"})"));
        tile->setBounds (0, 0, 400, 300);
        host->addAndMakeVisible (*tile);
        // The tile owns the panel, so this pointer is valid only as long as the tile. It is null
        // if the type name gives another panel, which the test asserts before using it.
        browser = dynamic_cast<SampleMapBrowser*> (tile->getCurrentFloatingPanel());
    }

    // The tile is a child of a widget that belongs to d, so it goes while that parent still
    // exists.
    ~BrowserInInterface() { tile = nullptr; }

    // The callback onP adds 1 to the value of the knob "Calls", which is how the test sees a
    // script function run.
    int calls() const { return (int) d.component ("Calls")->getValue(); }

    // Declared before the tile, so that it is built first and destroyed last. The maximum of 1000
    // keeps the count inside the knob's range.
    Display d { "const var P = Content.addPanel(\"P\", 0, 0); P.set(\"width\", 400); P.set(\"height\", 300);\n"
                "const var Calls = Content.addKnob(\"Calls\", 420, 0); Calls.set(\"max\", 1000);\n"
                "inline function onP(c, v) { Calls.setValue(Calls.getValue() + 1); }\n"
                "P.setControlCallback(onP);\n" };
    std::unique_ptr<FloatingTile> tile;
    SampleMapBrowser* browser = nullptr;
};
} // namespace

TEST (SampleMapBrowser, ColumnsShowTheTreeAndEverySelectionHandsItsIdToTheScriptComponent)
{
    BrowserInInterface b;
    ASSERT_NE (b.browser, nullptr);
    const auto root = fixtureTree();
    b.browser->setColumns (root, 2);
    ASSERT_EQ (b.browser->getNumColumns(), 2);

    // Layout: 400 wide, two columns of 200, each inset by 3.
    b.browser->setSize (400, 300);
    // Each column gets 400 / 2 = 200. Taking 3 off each side leaves 194 x 294, and the second
    // column starts at 200 + 3 = 203.
    EXPECT_EQ (b.browser->getColumn (0)->getBounds(), juce::Rectangle<int> (3, 3, 194, 294));
    EXPECT_EQ (b.browser->getColumn (1)->getBounds(), juce::Rectangle<int> (203, 3, 194, 294));
    EXPECT_EQ (b.browser->getColumn (0)->getNumRows(), 3);
    // Nothing is selected in the first column yet, so the second has no tree to show.
    EXPECT_EQ (b.browser->getColumn (1)->getNumRows(), 0);

    // The selection is handled inside this call: the next column and the panel's value are checked
    // at once, while the script callback runs later and is waited for.
    b.browser->getColumn (0)->getList().selectRow (2);
    // Two ValueTrees are equal only if they refer to the same node, so the column must show the
    // fixture's own child and not a copy with the same content.
    EXPECT_EQ (b.browser->getColumn (1)->getTree(), root.getChild (2));
    EXPECT_EQ (b.browser->getColumn (1)->getNumRows(), 4);
    auto* panel = b.d.component ("P");
    EXPECT_EQ (panel->getValue().toString(), "map2");
    ASSERT_TRUE (test::pumpUntil ([&] { return b.calls() == 1; }, 5000)) << "the control callback ran";

    // The last column has no next one, but its selection still reaches the script.
    b.browser->getColumn (1)->getList().selectRow (3);
    EXPECT_EQ (panel->getValue().toString(), "s23");
    ASSERT_TRUE (test::pumpUntil ([&] { return b.calls() == 2; }, 5000));

    // The selected row is drawn with the item colour at 0x4c and a white outline at 0x66.
    const auto img = test::paintToImage (*b.browser);
    // The row's position is relative to the column, so the column's origin (203, 3) is added to
    // get a point in the browser's image.
    const auto rowArea = b.browser->getColumn (1)->getList().getRowPosition (3, false).translated (203, 3);
    // 20 pixels in from the right edge and at half height, the sample lies on the fill and clear
    // of the outline.
    const auto fill = img.getPixelAt (rowArea.getRight() - 20, rowArea.getCentreY());
    const auto bg = juce::Colour (0xf7000000);
    // The fill is translucent, so the expected colour is the item colour mixed over the
    // background. The tolerance of 3 below covers rounding while blending.
    const auto expected = bg.overlaidWith (juce::Colour (0xff90ffb1).withAlpha ((juce::uint8) 0x4c));
    EXPECT_NEAR (fill.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (fill.getRed(), expected.getRed(), 3);
}

TEST (SampleMapBrowser, TheStoredLayoutAlwaysHoldsSamplerIdAndSampleList)
{
    // Both pointers are null: storing and restoring the layout must work without a controller and
    // without an interface around the panel.
    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type":"SampleMapBrowser"})"));
    auto* browser = dynamic_cast<SampleMapBrowser*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getColour (FloatingTileContent::ColourHolder::bgColour).getARGB(), 0xf7000000u);
    EXPECT_EQ (browser->getColour (FloatingTileContent::ColourHolder::itemColour1).getARGB(), 0xff90ffb1u);

    const auto stored = browser->toDynamicObject();
    ASSERT_TRUE (stored.hasProperty ("SamplerId"));
    EXPECT_TRUE (stored["SamplerId"].isString());
    EXPECT_EQ (stored["SamplerId"].toString(), "");
    ASSERT_TRUE (stored["SampleList"].isArray());
    EXPECT_EQ (stored["SampleList"].size(), 0);

    // Restoring takes both back as stored; entries that are no texts are skipped.
    browser->fromDynamicObject (juce::JSON::parse (R"({"Type":"SampleMapBrowser","SamplerId":"Sampler1","SampleList":["a",3,"b"]})"));
    EXPECT_EQ (browser->getSamplerId(), "Sampler1");
    EXPECT_EQ (browser->getSampleList().joinIntoString (","), "a,b");
    const auto again = browser->toDynamicObject();
    // The 3 was dropped while reading, so it is missing from the next stored layout as well.
    // Skipping shortens the list and leaves no empty slot.
    EXPECT_EQ (juce::JSON::toString (again["SampleList"], true), R"(["a", "b"])");

    // Without columns the panel lays out nothing and shows its background.
    browser->setSize (100, 50);
    const auto img = test::paintToImage (*browser);
    EXPECT_EQ (img.getPixelAt (50, 25).getARGB(), 0xf7000000u);
}

TEST (SampleMapBrowser, HugeAndDeepTreesAndOddSizesStayCheap)
{
    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type":"SampleMapBrowser"})"));
    auto* browser = dynamic_cast<SampleMapBrowser*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (browser, nullptr);

    juce::ValueTree wide ("Root");
    for (int i = 0; i < 100000; ++i)
        wide.appendChild (juce::ValueTree ("E", { { "Name", "Entry " + juce::String (i) }, { "ID", i } }), nullptr);

    // Both handles refer to the same node at first. The loop then moves "at" down, so each child
    // becomes the parent of the next: 100 levels with one child each.
    juce::ValueTree deep ("Root"), at = deep;
    for (int i = 0; i < 100; ++i)
    {
        juce::ValueTree child ("E", { { "Name", "Level " + juce::String (i) }, { "ID", i } });
        at.appendChild (child, nullptr);
        at = child;
    }

    browser->setColumns (wide, 3);
    browser->setSize (600, 400);
    EXPECT_EQ (browser->getColumn (0)->getNumRows(), 100000);
    // The last row is a leaf, so the second column must come out with 0 rows. ListBox makes
    // components for the visible rows only, which keeps the painting below independent of the
    // 100000 entries.
    browser->getColumn (0)->getList().selectRow (99999);
    EXPECT_EQ (browser->getColumn (1)->getNumRows(), 0);
    test::paintToImage (*browser);

    browser->setColumns (deep, 4);
    // The order matters: a column has no row 0 until the one before it has a selection.
    for (int c = 0; c < 4; ++c)
        browser->getColumn (c)->getList().selectRow (0);
    // Column 0 shows the root's children, column 1 those of "Level 0", column 2 those of "Level
    // 1", and so column 3 holds the node "Level 2".
    EXPECT_EQ (browser->getColumn (3)->getTree()["Name"].toString(), "Level 2");

    // There are columns 0 to 3, and column 0 has a single row, so one call names a column and the
    // other a row that does not exist. Both must simply return.
    browser->rowSelected (7, 0);
    browser->rowSelected (0, 5);

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (8000, 8000) })
    {
        browser->setSize (size.x, size.y);
        // At 8000 each of the four columns gets 2000. At 0 the inset cannot fit, so containment is
        // not asked for and the layout only has to survive.
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE (browser->getLocalBounds().contains (browser->getColumn (c)->getBounds()) || size.x == 0);
    }
}

} // namespace script_display_tests
} // namespace quor
