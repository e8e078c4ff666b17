// The script floating tile: its properties and defaults, what each property writes into the
// tile description, setContentData, and bad input from scripts.

#include "ScriptProcessorTestSupport.h"
#include "scripting/content/ScriptFloatingTile.h"

namespace quor
{
namespace
{
using namespace script_processor_test;

struct TileScript : public InterfaceScript
{
    explicit TileScript (const juce::String& extra = {})
        : InterfaceScript ("const var T = Content.addFloatingTile(\"T\", 5, 6);\n" + extra) {}

    ScriptFloatingTile* tile() { return dynamic_cast<ScriptFloatingTile*> (content().getComponentWithName ("T")); }

    juce::String data() { return juce::JSON::toString (tile()->getContentData(), true); }
};

TEST (ScriptFloatingTile, PropertiesDefaultsAndHiddenIds)
{
    TileScript s;
    auto* t = s.tile();
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->getObjectName().toString(), "ScriptFloatingTile");
    EXPECT_EQ (t->getPosition(), juce::Rectangle<int> (5, 6, 200, 100));

    struct Case { const char* id; juce::var value; };
    const Case defaults[] = { { "ContentType", "Empty" }, { "Font", "Default" }, { "FontSize", 14.0 }, { "Data", "{\n}" },
                              { "updateAfterInit", true }, { "itemColour3", 0 }, { "saveInPreset", false } };

    for (const auto& c : defaults)
        EXPECT_EQ (s.eval (juce::String ("T.get(\"") + c.id + "\")"), c.value) << c.id;

    const auto names = t->getAllPropertyNames();

    for (auto* hidden : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "defaultValue", "pluginParameterName",
                          "text", "tooltip", "useUndoManager", "processorId", "parameterId", "isMetaParameter", "linkedTo", "automationID" })
        EXPECT_FALSE (names.contains (hidden)) << hidden;

    // The six own ids follow the base ids in their order.
    EXPECT_EQ (t->getIdFor (ScriptFloatingTile::itemColour3).toString(), "itemColour3");
    EXPECT_EQ (t->getIdFor (ScriptFloatingTile::Data).toString(), "Data");
    EXPECT_EQ (t->getNumIds(), (int) ScriptFloatingTile::numFloatingTileProperties);

    // Nothing written yet: the display shows the empty panel.
    EXPECT_TRUE (t->getContentData().isVoid());
}

TEST (ScriptFloatingTile, PropertiesWriteTheTileDescription)
{
    TileScript s;
    auto* t = s.tile();
    ASSERT_TRUE (s.run ("T.set(\"ContentType\", \"PresetBrowser\");"
                        "T.set(\"itemColour\", 0xFF112233); T.set(\"itemColour2\", 0xFF445566); T.set(\"itemColour3\", 7);"
                        "T.set(\"bgColour\", 0xFF000001); T.set(\"Font\", \"Oxygen\"); T.set(\"FontSize\", 18);").wasOk());

    auto d = t->getContentData();
    EXPECT_EQ (d["Type"].toString(), "PresetBrowser");
    EXPECT_EQ ((juce::int64) d["ColourData"]["itemColour1"], (juce::int64) 0xFF112233) << s.data();
    EXPECT_EQ ((juce::int64) d["ColourData"]["itemColour2"], (juce::int64) 0xFF445566);
    EXPECT_EQ ((int) d["ColourData"]["itemColour3"], 7);
    EXPECT_EQ ((juce::int64) d["ColourData"]["bgColour"], (juce::int64) 0xFF000001);
    EXPECT_FALSE (d["ColourData"].hasProperty ("itemColour")) << "stored as itemColour1";
    EXPECT_EQ (d["Font"].toString(), "Oxygen");
    EXPECT_EQ ((int) d["FontSize"], 18);

    // Data merges its keys and keeps the others; text that is no object changes nothing.
    ASSERT_TRUE (s.run ("T.set(\"Data\", JSON.stringify({ \"ShowFolderButton\": false, \"NumColumns\": 2 }));").wasOk());
    d = t->getContentData();
    EXPECT_EQ (d["Type"].toString(), "PresetBrowser");
    EXPECT_FALSE ((bool) d["ShowFolderButton"]);
    EXPECT_EQ ((int) d["NumColumns"], 2);

    const auto before = s.data();

    for (auto* bad : { "T.set(\"Data\", \"not json\");", "T.set(\"Data\", \"[1, 2]\");", "T.set(\"Data\", \"5\");" })
    {
        ASSERT_TRUE (s.run (bad).wasOk()) << bad;
        EXPECT_EQ (s.data(), before) << bad;
    }

    EXPECT_EQ (s.eval ("T.get(\"Data\")").toString(), "5") << "the property keeps its text";

    // The description is a copy: changing it does not reach the component.
    auto copy = t->getContentData();
    copy.getDynamicObject()->setProperty ("Type", "Keyboard");
    EXPECT_EQ (t->getContentData()["Type"].toString(), "PresetBrowser");
}

TEST (ScriptFloatingTile, SetContentDataReplacesTheDescriptionAndTellsTheDisplayEvenForTheSameType)
{
    TileScript s;
    auto* t = s.tile();
    ASSERT_TRUE (s.run ("T.set(\"ContentType\", \"Keyboard\");").wasOk());

    // Count the "ContentType" changes the display would hear.
    struct Counter : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { count += id.toString() == "ContentType" ? 1 : 0; }
        int count = 0;
    } counter;

    auto tree = t->getPropertyValueTree();
    tree.addListener (&counter);

    ASSERT_TRUE (s.run ("var obj = { \"Type\": \"Keyboard\", \"LowKey\": 24 }; T.setContentData(obj); obj.LowKey = 99;").wasOk());
    EXPECT_GE (counter.count, 1) << "the same type still reaches the display";
    EXPECT_EQ (s.eval ("T.get(\"ContentType\")").toString(), "Keyboard");
    EXPECT_EQ ((int) t->getContentData()["LowKey"], 24) << "a copy of the script's object";

    // A value that is no object is stored as it is; the type stays; the next write makes an object.
    counter.count = 0;
    ASSERT_TRUE (s.run ("T.setContentData(5);").wasOk());
    EXPECT_EQ ((int) t->getContentData(), 5);
    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (s.eval ("T.get(\"ContentType\")").toString(), "Keyboard");
    ASSERT_TRUE (s.run ("T.set(\"Font\", \"Oxygen\");").wasOk());
    EXPECT_EQ (s.data(), juce::JSON::toString (juce::JSON::parse ("{\"Font\": \"Oxygen\"}"), true));

    tree.removeListener (&counter);

    // The value is stored and returned unchanged.
    ASSERT_TRUE (s.run ("T.setValue(\"anything\");").wasOk());
    EXPECT_EQ (s.eval ("T.getValue()").toString(), "anything");
}

TEST (ScriptFloatingTile, TheTypeIsAppliedFirstAndItsOptionsComeFromTheRegisteredPanels)
{
    TileScript s;
    auto* t = s.tile();

    // Set from one object, the type comes first: the description's Type is the object's.
    t->setPropertiesFromObject (juce::JSON::parse (R"({"Font": "Oxygen", "ContentType": "Keyboard", "Data": "{\"Type\": \"Ignored\", \"X\": 1}"})"));
    EXPECT_EQ (t->getContentData()["Type"].toString(), "Ignored") << "Data applied after the type overrides it";
    EXPECT_EQ ((int) t->getContentData()["X"], 1);

    ScriptFloatingTile::setPanelTypeSource ([] { return juce::StringArray { "Empty", "Keyboard", "PresetBrowser" }; });
    EXPECT_EQ (t->getPropertyOptions ("ContentType").joinIntoString (","), "Empty,Keyboard,PresetBrowser");
    ScriptFloatingTile::setPanelTypeSource ({});
    EXPECT_TRUE (t->getPropertyOptions ("ContentType").isEmpty());

    const auto fonts = t->getPropertyOptions ("Font");
    EXPECT_EQ (fonts[0], "Default");
    EXPECT_EQ (fonts[1], "Oxygen");
    EXPECT_EQ (fonts[2], "Source Code Pro");

    // A huge Data text is refused by the property check with a located error, nothing stored.
    const auto big = s.run ("T.set(\"Data\", \"" + juce::String::repeatedString ("x", 200000) + "\");");
    EXPECT_TRUE (big.failed());
    EXPECT_EQ ((int) t->getContentData()["X"], 1);
}

} // namespace
} // namespace quor
