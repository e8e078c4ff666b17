// The broadcaster's items name the boxes of their children and the interface components make
// them: each item kind through a body factory, the refresh light and the radio indicator, and
// the display's map that lays the boxes out under their rows.

#include "BroadcasterDisplayTestSupport.h"

#include "WidgetTestSupport.h"
#include "components/script_debug/ComponentMapItems.h"
#include "scripting/api_objects/BroadcasterItems.h"

namespace quor::broadcaster_map_item_tests
{
using ScriptingObjects::ScriptBroadcaster;
using namespace ScriptingObjects;

// Broadcaster t has five listeners, r one, and sv, sr, sp and sy only a source each, so the tests
// can ask for both kinds of item by id. The radio group number 5 on b0 and b1 has to match the one
// in attachToRadioGroup, and the text "Gain" on K1 is what the painting check looks for.
const char* const mapScript =
    "const var k1 = Content.addKnob(\"K1\", 0, 0); k1.set(\"text\", \"Gain\");\n"
    "const var k2 = Content.addKnob(\"K2\", 150, 0);\n"
    "const var b0 = Content.addButton(\"b0\", 0, 60); b0.set(\"radioGroup\", 5); b0.set(\"text\", \"Zero\");\n"
    "const var b1 = Content.addButton(\"b1\", 0, 90); b1.set(\"radioGroup\", 5);\n"
    "const var t = Engine.createBroadcaster({\"id\": \"t\", \"args\": [\"component\", \"property\", \"value\"]});\n"
    "t.addComponentValueListener([\"K1\", \"K2\"], \"values\", 0);\n"
    "t.addComponentPropertyListener([\"K1\", \"K2\"], [\"text\", \"x\"], \"props\", 0);\n"
    "t.addListener([1, 2, 3], \"plain\", function(component, property, value) {});\n"
    "t.addListener([{\"a\": 1}, [4, 5]], \"nested\", function(component, property, value) {});\n"
    "t.addDelayedListener(100, [6, 7], \"later\", function(component, property, value) {});\n"
    "const var r = Engine.createBroadcaster({\"id\": \"r\", \"args\": [\"v\"]});\n"
    "r.addComponentRefreshListener([\"K1\", \"K2\"], \"repaint\", \"refresh\");\n"
    "const var sv = Engine.createBroadcaster({\"id\": \"sv\", \"args\": [\"component\", \"value\"]});\n"
    "sv.attachToComponentValue([\"K1\", \"K2\"], \"vs\");\n"
    "const var sr = Engine.createBroadcaster({\"id\": \"sr\", \"args\": [\"index\"]});\n"
    "sr.attachToRadioGroup(5, \"rs\");\n"
    "const var sp = Engine.createBroadcaster({\"id\": \"sp\", \"args\": [\"component\", \"property\", \"value\"]});\n"
    "sp.attachToComponentProperties([\"K1\"], [\"text\", \"x\", \"y\"], \"ps\");\n"
    "const var sy = Engine.createBroadcaster({\"id\": \"sy\", \"args\": [\"id\", \"visible\"]});\n"
    "sy.attachToComponentVisibility([\"K2\"], \"ys\");\n";

// GoogleTest builds a new fixture for each test, so control values and listeners changed by one
// test do not reach the next. The installed makers are static in ScriptBroadcaster and do outlive
// a fixture, so a test that replaces one has to put it back.
struct MapFixture : public ::testing::Test
{
    // The script member is initialised before this body runs, so the broadcasters exist before the
    // makers are registered. That is enough, because the makers are first needed when boxes are
    // built.
    MapFixture() { registerBroadcasterMapItems(); }

    // Evaluates the name of a script variable. A failed cast is recorded but does not stop the
    // test, so a caller that wants to stop there asserts on the returned pointer.
    ScriptBroadcaster* broadcaster (const char* name)
    {
        // The raw pointer stays valid after the temporary result is gone because the script's
        // const var still holds the broadcaster.
        auto* b = dynamic_cast<ScriptBroadcaster*> (script.eval (name).getObject());
        EXPECT_NE (b, nullptr) << name;
        return b;
    }

    /** The target of the broadcaster whose metadata id is the text. */
    ScriptBroadcaster::TargetBase* target (ScriptBroadcaster& b, const juce::String& id)
    {
        for (int i = 0; i < b.getNumTargets(); ++i)
            if (auto* t = b.getTarget (i); t != nullptr && t->metadata.id.toString() == id)
                return t;

        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer, so the failure is added by hand and null goes back to the caller.
        ADD_FAILURE() << "no target " << id;
        return nullptr;
    }

    // Gives the index that the display uses for the target's row and its line of boxes. A missing
    // id yields -1 without recording a failure, so it must be checked before it is used as an
    // index.
    int targetIndex (ScriptBroadcaster& b, const juce::String& id)
    {
        for (int i = 0; i < b.getNumTargets(); ++i)
            if (b.getTarget (i)->metadata.id.toString() == id)
                return i;

        return -1;
    }

    /** The boxes the item's factory makes for its children. */
    std::vector<std::unique_ptr<ComponentWithPreferredSize>> boxesOf (ScriptBroadcaster::ItemBase& item)
    {
        // The item registers its own body makers on a fresh factory, and each child is then
        // offered to that factory. The updater is set first, so it is there when bodies are made.
        ComponentWithPreferredSize::BodyFactory factory;
        factory.updater = script.mc.getGlobalUIUpdater();
        item.registerSpecialBodyItems (factory);
        // This parent exists only during the call while the boxes outlive it. The tests measure
        // and paint them on their own.
        juce::Component parent;
        std::vector<std::unique_ptr<ComponentWithPreferredSize>> boxes;

        // A child for which the factory returns null is skipped, so the result can be shorter than
        // the child array, down to empty.
        for (const auto& child : item.createChildArray())
            if (auto* body = factory.create (&parent, child))
                boxes.emplace_back (body);

        return boxes;
    }

    // Boxes without a script component connection and boxes whose component is null both give an
    // empty string, which is what the "" entries in the case table stand for.
    juce::String componentName (ComponentWithPreferredSize& box)
    {
        if (auto* m = dynamic_cast<MapItemWithScriptComponentConnection*> (&box); m != nullptr && m->getScriptComponent() != nullptr)
            return m->getScriptComponent()->getName().toString();

        return {};
    }

    script_processor_test::InterfaceScript script { mapScript };
};

// Runs one table over targets and sources alike: for each item it compares the number of boxes,
// their type, their component and their preferred size.
TEST_F (MapFixture, EachItemKindMakesItsBoxForItsChildren)
{
    struct Case
    {
        const char* broadcaster;
        const char* item; // a target's id, or "source"
        // May be left null when the item makes no boxes, as for "later", because it is called once
        // per box only.
        std::function<bool (ComponentWithPreferredSize&)> isRightKind;
        juce::StringArray components; // the boxes' script components in order ("" for none)
        int width, height;            // -1: not fixed by the kind
    };

    // The argument is a typed null pointer that serves to deduce T and is never dereferenced. The
    // result accepts a box if a dynamic_cast to T succeeds.
    auto is = [] (auto* typeTag)
    {
        using T = std::remove_pointer_t<decltype (typeTag)>;
        return std::function<bool (ComponentWithPreferredSize&)> ([] (ComponentWithPreferredSize& c) { return dynamic_cast<T*> (&c) != nullptr; });
    };

    const juce::String blinkText ("repaint");
    // Measured at run time, since the width of the text depends on the font that the machine
    // supplies for Consolas.
    const int blinkWidth = juce::Font ("Consolas", 14.0f, juce::Font::plain).getStringWidth (blinkText) + 50;

    // A property box is 32 high per listed property plus 29: "props" lists text and x, giving 93,
    // three properties give 125, and the single visibility row gives 61.
    const std::vector<Case> cases {
        { "t", "values", is ((ComponentValueDisplay*) nullptr), { "K1", "K2" }, 170, 52 },
        { "t", "props", is ((ComponentPropertyMapItem*) nullptr), { "K1", "K2" }, -1, 2 * 32 + 29 },
        { "t", "plain", is ((PrimitiveArrayDisplay*) nullptr), { "" }, -1, -1 },
        { "t", "nested", is ((PrimitiveArrayDisplay*) nullptr), { "" }, -1, -1 },
        { "t", "later", nullptr, {}, -1, -1 },
        { "r", "refresh", is ((RefreshBlinkComponent*) nullptr), { "K1", "K2" }, blinkWidth, 32 },
        { "sv", "source", is ((ComponentValueDisplay*) nullptr), { "K1", "K2" }, 170, 52 },
        { "sr", "source", is ((RadioButtonItem*) nullptr), { "b0", "b1" }, 100, 28 },
        { "sp", "source", is ((ComponentPropertyMapItem*) nullptr), { "K1" }, -1, 3 * 32 + 29 },
        { "sy", "source", is ((ComponentPropertyMapItem*) nullptr), { "K2" }, -1, 32 + 29 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.broadcaster) + " " + c.item);
        auto* b = broadcaster (c.broadcaster);
        ASSERT_NE (b, nullptr);
        ScriptBroadcaster::ItemBase* item = nullptr;

        // The word "source" is reserved in the table for the broadcaster's first source; other
        // words are looked up as target ids.
        if (juce::String (c.item) == "source")
            item = b->getNumSources() > 0 ? b->getSource (0) : nullptr;
        else
            item = target (*b, c.item);

        ASSERT_NE (item, nullptr);
        auto boxes = boxesOf (*item);
        // Has to stop the case on a mismatch, because the loop below uses the box index to read
        // the expected components.
        ASSERT_EQ ((int) boxes.size(), c.components.size());

        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_TRUE (c.isRightKind (*boxes[i])) << i;
            EXPECT_EQ (componentName (*boxes[i]), c.components[(int) i]) << i;
            EXPECT_NE (boxes[i]->asComponent(), nullptr);

            if (c.width >= 0)
            {
                EXPECT_EQ (boxes[i]->getPreferredWidth(), c.width) << i;
            }

            if (c.height >= 0)
            {
                EXPECT_EQ (boxes[i]->getPreferredHeight(), c.height) << i;
            }
        }
    }

    // The arrays' lines: three elements for the plain array, the nested array's two.
    auto plain = boxesOf (*target (*broadcaster ("t"), "plain"));
    // The listener object here is [{"a": 1}, [4, 5]]. Only the inner array gives a box; the object
    // element adds neither a box nor a line.
    auto nested = boxesOf (*target (*broadcaster ("t"), "nested"));
    ASSERT_EQ (plain.size(), 1u);
    ASSERT_EQ (nested.size(), 1u);
    EXPECT_EQ (dynamic_cast<PrimitiveArrayDisplay&> (*plain[0]).cachedValues, juce::Array<juce::var> ({ 1, 2, 3 }));
    EXPECT_EQ (dynamic_cast<PrimitiveArrayDisplay&> (*nested[0]).cachedValues, juce::Array<juce::var> ({ 4, 5 }));

    // The property rows are the listed properties; the visibility box shows "visible".
    auto props = boxesOf (*broadcaster ("sp")->getSource (0));
    auto vis = boxesOf (*broadcaster ("sy")->getSource (0));
    ASSERT_EQ (props.size(), 1u);
    ASSERT_EQ (vis.size(), 1u);
    juce::StringArray propNames, visNames;

    for (auto& row : dynamic_cast<ComponentPropertyMapItem&> (*props[0]).rows)
        propNames.add (row->name.toString());

    for (auto& row : dynamic_cast<ComponentPropertyMapItem&> (*vis[0]).rows)
        visNames.add (row->name.toString());

    EXPECT_EQ (propNames, juce::StringArray ({ "text", "x", "y" }));
    EXPECT_EQ (visNames, juce::StringArray ({ "visible" }));

    // Without an installed maker an item makes nothing, and the maker counts once it is back.
    const auto saved = ScriptBroadcaster::getMapItemCreator (ScriptBroadcaster::MapItemKind::componentValue);
    // If no maker were installed to begin with, the empty result expected below would prove
    // nothing.
    ASSERT_NE (saved, nullptr);
    ScriptBroadcaster::setMapItemCreator (ScriptBroadcaster::MapItemKind::componentValue, nullptr);
    // A failure here must not leave the test early, since the static slot is still null and the
    // next line restores it. EXPECT carries on where ASSERT would return.
    EXPECT_TRUE (boxesOf (*target (*broadcaster ("t"), "values")).empty());
    ScriptBroadcaster::setMapItemCreator (ScriptBroadcaster::MapItemKind::componentValue, saved);
    EXPECT_EQ (boxesOf (*target (*broadcaster ("t"), "values")).size(), 2u);

    // Out-of-range kinds are ignored.
    ScriptBroadcaster::setMapItemCreator (ScriptBroadcaster::MapItemKind::numKinds, saved);
    // The value passed in was not null, so a null answer shows that the setter did not keep it for
    // this kind.
    EXPECT_EQ (ScriptBroadcaster::getMapItemCreator (ScriptBroadcaster::MapItemKind::numKinds), nullptr);
}

// Calls timerCallback by hand, so each state change happens at a known step and no real timer has
// to fire.
TEST_F (MapFixture, TheRefreshLightBlinksPerRefreshAndTheRadioIndicatorFollowsTheButton)
{
    auto blinks = boxesOf (*target (*broadcaster ("r"), "refresh"));
    ASSERT_EQ (blinks.size(), 2u);
    auto& light = dynamic_cast<RefreshBlinkComponent&> (*blinks[0]);
    EXPECT_EQ (light.refreshType, "repaint");
    light.timerCallback();
    EXPECT_EQ (light.alpha, 0.0f) << "no refresh yet";

    const auto before = light.refreshTime->lastTime.load();
    // The synchronous send stamps the refresh time before run returns, so no messages need
    // pumping. The light itself changes only at its next tick, which compares the stamp.
    ASSERT_EQ (script.run ("r.sendSyncMessage(1);"), juce::Result::ok());
    ASSERT_NE (light.refreshTime->lastTime.load(), before) << "the refresh is stamped";
    light.timerCallback();
    EXPECT_EQ (light.alpha, 1.0f);

    int ticks = 0;

    // From 1.0 in steps of 0.05 the light takes 20 ticks. The limit of 100 turns a light that
    // never fades into a failed count instead of an endless loop.
    while (light.alpha > 0.0f && ticks < 100)
    {
        light.timerCallback();
        ++ticks;
    }

    EXPECT_EQ (ticks, 20) << "fades by 0.05 a tick";

    // The lit square is the accent colour, the unlit one only faint.
    light.alpha = 1.0f;
    // The box has no display to lay it out, so it needs its preferred size before it can be
    // painted. It is 32 high, which puts the sampled point (16, 16) at half its height.
    light.setSize (light.getPreferredWidth(), light.getPreferredHeight());
    const auto lit = test::paintToImage (light).getPixelAt (16, 16);
    EXPECT_GT (lit.getGreen(), 200);
    EXPECT_GT (lit.getAlpha(), 200);
    light.alpha = 0.0f;
    EXPECT_LT (test::paintToImage (light).getPixelAt (16, 16).getAlpha(), 60);

    auto radios = boxesOf (*broadcaster ("sr")->getSource (0));
    ASSERT_EQ (radios.size(), 2u);
    auto& zero = dynamic_cast<RadioButtonItem&> (*radios[0]);
    auto& one = dynamic_cast<RadioButtonItem&> (*radios[1]);
    // Only this indicator is painted, so only it needs bounds. At a height of 28 the ring's centre
    // is at (14, 14).
    zero.setSize (100, 28);
    ASSERT_EQ (script.run ("b0.setValue(1);"), juce::Result::ok());
    // The indicators take over the button values in their tick, so both must be ticked after a
    // script change before their state is read.
    zero.timerCallback();
    one.timerCallback();
    EXPECT_TRUE (zero.on);
    EXPECT_FALSE (one.on);
    // Has to be sampled now, while b0 is on; the same pixel is read again below after b0 is
    // switched off.
    const auto filled = test::paintToImage (zero).getPixelAt (14, 14).getAlpha();
    // Clears b0 explicitly, so the check does not depend on the radio group switching it off.
    ASSERT_EQ (script.run ("b0.setValue(0); b1.setValue(1);"), juce::Result::ok());
    zero.timerCallback();
    one.timerCallback();
    EXPECT_FALSE (zero.on);
    EXPECT_TRUE (one.on);
    EXPECT_GT (filled, 100);
    EXPECT_EQ (test::paintToImage (zero).getPixelAt (14, 14).getAlpha(), 0) << "the empty ring's centre";
}

TEST_F (MapFixture, TheDisplaysMapLaysTheBoxesOutUnderTheirRows)
{
    auto* t = broadcaster ("t");
    ASSERT_NE (t, nullptr);
    // The test sets no bounds itself, so the layout checked below is the one the display gives
    // itself on construction.
    ScriptBroadcaster::Display d (*t, nullptr, script.mc.getGlobalUIUpdater());
    ASSERT_EQ (d.getNumRows(), 5);

    const int values = targetIndex (*t, "values"), props = targetIndex (*t, "props"), later = targetIndex (*t, "later");
    ASSERT_GE (values, 0);
    ASSERT_GE (props, 0);
    ASSERT_GE (later, 0);
    EXPECT_EQ (d.getMapItemsOfTarget (values).size(), 2);
    EXPECT_EQ (d.getMapItemsOfTarget (props).size(), 2);
    EXPECT_EQ (d.getMapItemsOfTarget (later).size(), 0);
    EXPECT_EQ (d.getMapItemsOfTarget (targetIndex (*t, "plain")).size(), 1);

    // Rows and lines: each line of boxes (as high as its tallest box + 5) lies between its row
    // and the next one; the boxes sit left to right with their preferred sizes.
    EXPECT_EQ (d.getHeight(), d.getPreferredHeight());
    // The fixed parts take 60 and each of the five rows 28, which makes 200 before any boxes. The
    // loop adds one line height per target, for example 52 + 5 = 57 for "values".
    int expected = 60 + 5 * 28;

    for (int i = 0; i < d.getNumRows(); ++i)
    {
        const auto& line = d.getMapItemsOfTarget (i);
        const auto rowBottom = d.getRow (i)->getBottom();
        // After the last row the value field marks the end of the line. It sits 5 lower than a
        // following row would, hence the subtraction.
        const auto nextTop = i + 1 < d.getNumRows() ? d.getRow (i + 1)->getY() : d.getValueField().getY() - 5;
        // The first box starts 5 from the left edge, so a second value display begins at 5 + 170 +
        // 5 = 180.
        int tallest = 0, x = 5;

        for (auto* box : line)
        {
            auto* c = box->asComponent();
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->getParentComponent(), &d);
            EXPECT_TRUE (c->isVisible());
            EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (x, rowBottom, box->getPreferredWidth(), box->getPreferredHeight())) << i;
            x += box->getPreferredWidth() + 5;
            tallest = juce::jmax (tallest, box->getPreferredHeight());
        }

        // A target without boxes, such as "later", takes no space at all, not even the margin of
        // 5.
        EXPECT_EQ (nextTop - rowBottom, tallest > 0 ? tallest + 5 : 0) << i;
        expected += tallest > 0 ? tallest + 5 : 0;
    }

    EXPECT_EQ (d.getPreferredHeight(), expected);

    // A value display of the map shows its component's text.
    auto& valueBox = dynamic_cast<ComponentValueDisplay&> (*d.getMapItemsOfTarget (values)[0]);
    EXPECT_EQ (componentName (valueBox), "K1");
    // Paints the whole display, so the box's bounds can be used directly as image coordinates. The
    // scan covers the upper left part of the box, and counting more than ten bright pixels leaves
    // room for font differences.
    const auto image = test::paintToImage (d);
    const auto vb = valueBox.getBounds();
    int lit = 0;

    for (int y = vb.getY() + 8; y < vb.getY() + 26; ++y)
        for (int x = vb.getX() + 8; x < vb.getX() + 60; ++x)
            lit += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

    EXPECT_GT (lit, 10) << "the text \"Gain\"";

    // A source's boxes lie under the caption row, above the first target row.
    auto* sv = broadcaster ("sv");
    ASSERT_NE (sv, nullptr);
    ScriptBroadcaster::Display sd (*sv, nullptr, script.mc.getGlobalUIUpdater());
    ASSERT_EQ (sd.getNumSourceMaps(), 1);
    ASSERT_EQ (sd.getMapItemsOfSource (0).size(), 2);
    // The second box starts at x = 180 and lies directly under the caption row, which is 28 high.
    EXPECT_EQ (sd.getMapItemsOfSource (0)[1]->asComponent()->getBounds(), juce::Rectangle<int> (5 + 170 + 5, 28, 170, 52));
    // This broadcaster has no targets, so no row height is added: 60 + 57 = 117.
    EXPECT_EQ (sd.getHeight(), 60 + 52 + 5);
    EXPECT_EQ (sd.getValueField().getY(), 28 + 52 + 5 + 5);

    // A target added later gets its boxes on the next tick and the display grows.
    const int before = d.getHeight();
    ASSERT_EQ (script.run ("t.addComponentValueListener([\"K2\"], \"more\", 0);"), juce::Result::ok());
    // Stands in for the display's timer, which is where new targets are noticed. The new row adds
    // 28 and its single value box 52 + 5, so the height grows by 85.
    d.timerCallback();
    ASSERT_EQ (d.getNumRows(), 6);
    EXPECT_EQ (d.getMapItemsOfTarget (targetIndex (*t, "more")).size(), 1);
    EXPECT_EQ (d.getHeight(), before + 28 + 52 + 5);
}

} // namespace quor::broadcaster_map_item_tests
