// The script's user-preset handler: versions, the pre, post and custom callbacks around real
// loads and saves of the controller's preset handler, preprocessing, the persistency report
// and custom automation.
#include "ApiTestTree.h"
#include "ScriptObjectFixture.h"
#include "core/main_controller/CodeHandler.h"
#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "core/main_controller/presets/ModuleStateManager.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/MidiProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/api_objects/ScriptUserPresetHandler.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/ExternalProgram.h"

#include <cstring>

namespace quor::script_processor_test
{
namespace
{

/** Both are doubles with the same bits (-0.0 is not 0.0). */
bool sameBits (const juce::var& a, const juce::var& b)
{
    // Comparing bytes finds a difference in the last bit. Values of another type are turned down
    // by the isDouble() checks, so an int 42 does not equal a double 42.0.
    const auto x = (double) a, y = (double) b;
    return a.isDouble() && b.isDouble() && std::memcmp (&x, &y, sizeof (double)) == 0;
}

/** The interface content a preset load needs before it restores the custom data. */
struct StubContent : public PresetInterfaceContent
{
    // Just enough for the handler to save and load: restoring the controls does nothing, so what a
    // test sees comes from the callbacks and the custom data.
    juce::String getInterfaceProcessorId() const override { return "Interface"; }
    juce::ValueTree createPresetTree() const override { return juce::ValueTree ("Content"); }
    void restoreFromPresetTree (const juce::ValueTree&) override {}
};

// Adds to the script fixture a preset handler with stub content, a temporary data folder and a
// helper for preset trees.
struct PresetFixture : public ScriptObjectFixture
{
    void SetUp() override
    {
        // The base class is set up first, as the handler belongs to its controller. The handler
        // gets the address of a member, not a copy.
        ScriptObjectFixture::SetUp();
        presets().setInterfaceContent (&content);
    }

    UserPresetHandler& presets() { return mc.getUserPresetHandler(); }

    // Builds the smallest preset the tests need: a version and a Content tree with one control.
    // The control's value is text starting with "JSON", the form in which an object is kept in a
    // property. It is static so that helpers outside the fixture can build on it.
    static juce::ValueTree makePreset (const juce::String& customJson = {})
    {
        juce::ValueTree preset ("Preset");
        preset.setProperty ("Version", "1.0.0", nullptr);
        juce::ValueTree content ("Content");
        content.appendChild (juce::ValueTree ("Control", { { "type", "ScriptSlider" }, { "id", "Knob1" }, { "value", "JSON{\"k\": 1}" } }), nullptr);
        preset.appendChild (content, nullptr);

        if (customJson.isNotEmpty())
            preset.appendChild (juce::ValueTree ("CustomJSON", { { "data", customJson } }), nullptr);

        return preset;
    }

    // Empties the console queue, so calling it before an action discards older lines and the next
    // call returns just what the action wrote.
    juce::StringArray drainConsole()
    {
        juce::StringArray lines;
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    }

    test::TemporaryAppData appData;
    StubContent content;
};

// Independent reference: python's packaging.version for well-formed versions.
bool pythonSaysOlder (const juce::String& version)
{
    // The version is pasted into a Python one-liner that prints True if it is older than 1.0.0.
    const juce::String code = "from packaging.version import Version; print(Version('" + version + "') < Version('1.0.0'))";
    juce::String out;
    // A run that fails counts as "not older", so a machine without Python or the package fails the
    // test at "0.9.9" instead of passing unnoticed.
    return test::runProgram ({ "/usr/bin/python3", "-c", code }, &out) == 0 && out.trim() == "True";
}

TEST_F (PresetFixture, VersionsCompareAsPythonsPackagingDoes)
{
    ASSERT_TRUE (run ("const var uph = Engine.createUserPresetHandler();").wasOk());

    // "0.10.0" and "1.0.10" are here because comparing parts as text, or only their first digit,
    // would go wrong on them.
    for (auto* v : { "0.9.9", "1.0.0", "v1.0.1", "0.10.0", "1.0.10", "2.0.0", "0.0.1", "1.1.0", "V0.99.99" })
    {
        // The reference gets the bare number, while the handler has to cope with a leading v or V
        // itself.
        const auto expected = pythonSaysOlder (juce::String (v).removeCharacters ("vV"));
        EXPECT_EQ ((bool) eval ("uph.isOldVersion(\"" + juce::String (v) + "\")"), expected) << v;
    }

    // Texts that are not three parts count as 0.0.0.
    for (auto* v : { "1.0", "abc", "", "1.0.0.0" })
        EXPECT_TRUE ((bool) eval ("uph.isOldVersion(\"" + juce::String (v) + "\")")) << v;
}

// Follows one custom state through a save and a load. The save callback's object becomes a
// CustomJSON tree, that tree goes into a new preset, and loading it must call the pre, load and
// post callbacks of two handlers that share one controller.
TEST_F (PresetFixture, LoadsRunEveryHandlersCallbacksAndTheCustomModel)
{
    // Handler a gets a number as its pre callback, which is ignored without an error, so that b's
    // callback can be seen to run alone.
    ASSERT_TRUE (run ("const var a = Engine.createUserPresetHandler(); const var b = Engine.createUserPresetHandler();"
                      "a.setPreCallback(5);"
                      "b.setPreCallback(function(file) { Test.hit(\"preB\", file.toString(0)); });"
                      "a.setPostCallback(function(file) { Test.hit(\"postA\", [typeof file, a.isCurrentlyLoadingPreset()]); });"
                      "b.setPostCallback(function(file) { Test.hit(\"postB\", typeof file); });"
                      "a.setUseCustomUserPresetModel(function(data) { Test.hit(\"load\", [data.x, a.isCurrentlyLoadingPreset()]); },"
                      "                              function(name) { Test.hit(\"save\", name); return { \"x\": 42 }; }, false);").wasOk());
    EXPECT_TRUE (presets().isUsingCustomDataModel());

    // The stored custom state comes from the save callback, with the name "Unused".
    juce::ValueTree stored ("Preset");
    // Runs the save callback before it returns, so the hit can be checked without waiting.
    ASSERT_TRUE (presets().storeManagedState (stored, "CustomJSON"));
    ASSERT_EQ (p.hitsNamed ("save").size(), 1);
    EXPECT_EQ (p.hitsNamed ("save")[0].value.toString(), "Unused");
    // The keys of the returned object become properties of the tree: { "x": 42 } is stored as x =
    // 42.
    const auto customState = stored.getChildWithName ("CustomJSON");
    EXPECT_EQ ((int) customState["x"], 42);

    clearHits();
    auto preset = makePreset();
    // A copy, because a ValueTree can have only one parent and this one still belongs to stored.
    preset.appendChild (customState.createCopy(), nullptr);
    // The file does not exist, so the callbacks that take a file get something other than a file
    // object.
    const auto missing = appData.getFolder().getChildFile ("missing.preset");
    ASSERT_TRUE (presets().applyUserPresetTree (preset, {}, missing, false).wasOk());

    // The post callbacks may arrive after the load call has returned, so the test waits for both
    // before it looks at any hit.
    ASSERT_TRUE (waitForHits ("postA", 1) && waitForHits ("postB", 1));
    EXPECT_EQ (p.hitsNamed ("preB").size(), 1) << "the second handler's pre callback ran; the number never does";
    ASSERT_EQ (p.hitsNamed ("load").size(), 1);
    EXPECT_EQ (p.hitsNamed ("load")[0].value, juce::var (juce::Array<juce::var> { 42, true })) << "inside the load";
    // By the time the post callback runs, the loading flag is down again, unlike in the load
    // callback.
    EXPECT_EQ (juce::JSON::toString (p.hitsNamed ("postA")[0].value, true), "[\"undefined\", false]") << "a missing file gives undefined";
    EXPECT_EQ (p.hitsNamed ("postB")[0].value.toString(), "undefined");

    // A save callback that returns a list stores an empty state.
    ASSERT_TRUE (run ("a.setUseCustomUserPresetModel(function(data) {}, function(name) { return [1, 2]; }, false);").wasOk());
    juce::ValueTree again ("Preset");
    presets().storeManagedState (again, "CustomJSON");
    // The sum is also 0 if there is no CustomJSON child at all, because a missing child reads as
    // an empty tree. Nothing of the list may be stored in either case.
    EXPECT_EQ (again.getChildWithName ("CustomJSON").getNumProperties() + again.getChildWithName ("CustomJSON").getNumChildren(), 0);

    // One function and one number change nothing.
    ASSERT_TRUE (run ("a.setUseCustomUserPresetModel(function(data) {}, 5, true);").wasOk());
    // The incomplete call passes true for the persistent object, so this getter would show it if
    // any part of the call had been taken over.
    EXPECT_FALSE (presets().isUsingPersistentObject());
}

// With preprocessing on, the pre callback gets the preset as a script object instead of a file. It
// changes that object in place, and the object is then turned back into a tree.
TEST_F (PresetFixture, PreprocessingRoundTripsJsonValues)
{
    // The first flag turns preprocessing on, the second unpacks stored texts. The callback reads
    // the object's 1 and puts a 2 in its place.
    ASSERT_TRUE (run ("const var uph = Engine.createUserPresetHandler(); uph.setEnableUserPresetPreprocessing(true, true);"
                      "uph.setPreCallback(function(obj) {"
                      "  Test.hit(\"pre\", [obj.version, obj.Content[0].value.k]);"
                      "  obj.Content[0].value = { \"k\": 2 };"
                      "});").wasOk());

    // The callback runs inside this call, so its hits are there on return.
    const auto transformed = presets().transformPendingPreset (makePreset());
    ASSERT_EQ (p.hitsNamed ("pre").size(), 1);
    EXPECT_EQ (juce::JSON::toString (p.hitsNamed ("pre")[0].value, true), "[\"1.0.0\", 1]");

    const auto content = transformed.getChildWithName ("Content");
    ASSERT_EQ (content.getNumChildren(), 1);
    const auto value = content.getChild (0)["value"].toString();
    ASSERT_TRUE (value.startsWith ("JSON")) << value;
    // The four characters of the "JSON" prefix are cut off before parsing. The 2 shows that the
    // callback's change reached the tree.
    EXPECT_EQ ((int) juce::JSON::parse (value.substring (4))["k"], 2);

    // Unpacking off: the value arrives as its text.
    clearHits();
    // Setting a pre callback again replaces the earlier one, which would have looked for a k
    // inside a plain text.
    ASSERT_TRUE (run ("uph.setEnableUserPresetPreprocessing(true, false);"
                      "uph.setPreCallback(function(obj) { Test.hit(\"raw\", obj.Content[0].value); });").wasOk());
    presets().transformPendingPreset (makePreset());
    ASSERT_EQ (p.hitsNamed ("raw").size(), 1);
    EXPECT_EQ (p.hitsNamed ("raw")[0].value.toString(), "JSON{\"k\": 1}");
}

namespace
{
/** The text form of tables and slider packs, made here with JUCE's own encoder: little-endian
    floats in the memory block's Base64 form. */
juce::String floatsAsText (std::initializer_list<float> values)
{
    // The size is given in bytes, four for each float. JUCE's text form has the byte count in
    // front, so it differs from plain Base64 and can't be built with another encoder.
    juce::Array<float> a (values);
    return juce::MemoryBlock (a.getRawDataPointer(), (size_t) a.size() * sizeof (float)).toBase64Encoding();
}

// Adds four controls behind the knob, one for each way of treating "data": a table (1), a slider
// pack (2), an audio waveform (3) and a plain slider (4). The test callbacks use these indices.
juce::ValueTree presetWithComplexData()
{
    auto preset = PresetFixture::makePreset();
    auto content = preset.getChildWithName ("Content");
    // A table is a row of points with three numbers each, so these six floats are the points (0,
    // 0.25, 0.5) and (1, 0.75, 0.5).
    content.appendChild (juce::ValueTree ("Control", { { "type", "ScriptTable" }, { "id", "T" },
                                                       { "data", floatsAsText ({ 0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f }) } }), nullptr);
    content.appendChild (juce::ValueTree ("Control", { { "type", "ScriptSliderPack" }, { "id", "P" },
                                                       { "data", floatsAsText ({ 0.5f, 1.0f, 0.125f }) } }), nullptr);
    // The data of a waveform is a file reference and has to pass through as text.
    content.appendChild (juce::ValueTree ("Control", { { "type", "ScriptAudioWaveform" }, { "id", "W" },
                                                       { "data", "{PROJECT_FOLDER}loop.wav" } }), nullptr);
    // A plain slider has no complex data, so this text must not reach the script when unpacking is
    // on.
    content.appendChild (juce::ValueTree ("Control", { { "type", "ScriptSlider" }, { "id", "S" }, { "data", "abc" } }), nullptr);
    return preset;
}
} // namespace

// The control's type decides how "data" is unpacked for the callback and packed again afterwards.
// The callback changes two controls and adds two, so values that were never packed before are
// covered too.
TEST_F (PresetFixture, UnpackedComplexDataReachesThePreCallbackAsListsAndIsPackedByItsType)
{
    // The added table names its data before its type, and the added slider pack has a text where a
    // list is needed; both are checked in the result.
    ASSERT_TRUE (run ("const var uph = Engine.createUserPresetHandler(); uph.setEnableUserPresetPreprocessing(true, true);"
                      "uph.setPreCallback(function(obj) {"
                      "  Test.hit(\"table\", obj.Content[1].data);"
                      "  Test.hit(\"pack\", obj.Content[2].data);"
                      "  Test.hit(\"wave\", obj.Content[3].data);"
                      "  Test.hit(\"other\", typeof obj.Content[4].data);"
                      "  obj.Content[1].data = [[0, 0.25, 0.5], [1, 0.5, 0.5]];"
                      "  obj.Content[2].data = [0.5, 1, 0.125, 0.25];"
                      "  obj.Content.push({ \"data\": [[0, 1, 0.5], [1, 0, 0.5]], \"type\": \"ScriptTable\", \"id\": \"Late\" });"
                      "  obj.Content.push({ \"type\": \"ScriptSliderPack\", \"id\": \"Text\", \"data\": \"not a list\" });"
                      "});").wasOk());

    const auto transformed = presets().transformPendingPreset (presetWithComplexData());

    ASSERT_EQ (p.hitsNamed ("table").size(), 1);
    // The table arrives as one list of three numbers per point, the slider pack as a flat list.
    EXPECT_EQ (juce::JSON::toString (p.hitsNamed ("table")[0].value, true), "[[0.0, 0.25, 0.5], [1.0, 0.75, 0.5]]");
    EXPECT_EQ (juce::JSON::toString (p.hitsNamed ("pack")[0].value, true), "[0.5, 1.0, 0.125]");
    EXPECT_EQ (p.hitsNamed ("wave")[0].value.toString(), "{PROJECT_FOLDER}loop.wav");
    EXPECT_EQ (p.hitsNamed ("other")[0].value.toString(), "undefined");

    const auto content = transformed.getChildWithName ("Content");
    // Five controls from the preset and two added by the callback.
    ASSERT_EQ (content.getNumChildren(), 7);
    // The points are flattened again in order: [[0, 0.25, 0.5], [1, 0.5, 0.5]] becomes six floats.
    EXPECT_EQ (content.getChild (1)["data"].toString(), floatsAsText ({ 0.0f, 0.25f, 0.5f, 1.0f, 0.5f, 0.5f }));
    // The list grew from three to four values, so the length is taken from the script's list and
    // not from the old text.
    EXPECT_EQ (content.getChild (2)["data"].toString(), floatsAsText ({ 0.5f, 1.0f, 0.125f, 0.25f }));
    EXPECT_EQ (content.getChild (3)["data"].toString(), "{PROJECT_FOLDER}loop.wav") << "an audio file reference survives";
    EXPECT_EQ (content.getChild (4)["data"].toString(), "") << "a type without complex data";
    EXPECT_EQ (content.getChild (5)["data"].toString(), floatsAsText ({ 0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.5f }))
        << "a data written before its type is still packed by the type";
    // In the tree the type comes first, although the script object lists it last.
    EXPECT_EQ (content.getChild (5).getPropertyName (0).toString(), "type");
    EXPECT_EQ (content.getChild (6)["data"].toString(), "") << "a text where a list belongs";

    // Unpacking off: the texts pass both ways unchanged.
    clearHits();
    ASSERT_TRUE (run ("uph.setEnableUserPresetPreprocessing(true, false);"
                      "uph.setPreCallback(function(obj) { Test.hit(\"rawTable\", obj.Content[1].data); });").wasOk());
    // The same preset again, now with a callback that only reads, so each text must come back as
    // it was.
    const auto untouched = presets().transformPendingPreset (presetWithComplexData());
    ASSERT_EQ (p.hitsNamed ("rawTable").size(), 1);
    EXPECT_EQ (p.hitsNamed ("rawTable")[0].value.toString(), floatsAsText ({ 0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f }));
    EXPECT_EQ (untouched.getChildWithName ("Content").getChild (2)["data"].toString(), floatsAsText ({ 0.5f, 1.0f, 0.125f }));
}

// The preset's texts a script receives as values (the custom data model's state, the
// preprocessing object's module, automation and MPE trees) are numbers where the whole text is
// one decimal number, an exponent included, and stay text otherwise.
TEST_F (PresetFixture, PresetTextsThatAreNumbersReachTheScriptAsNumbers)
{
    // The expected value also fixes the type: 1e7 must arrive as a double, 42 as an integer and
    // "0x10" as text.
    struct Case { const char* text; juce::var out; };
    // The row with e-324 is the smallest positive double; a number reader that loses precision or
    // rounds to zero fails there. The later rows look like numbers in part, but not as a whole,
    // and stay text.
    const Case cases[] = { { "1.0e7", 1e7 }, { "1.0e16", 1e16 }, { "1e-7", 1e-7 }, { "-2.5e-10", -2.5e-10 },
                           { "4.940656458412465e-324", 5e-324 }, { "0.5", 0.5 }, { "42", 42 }, { "1e", "1e" },
                           { "e5", "e5" }, { "0x10", "0x10" }, { " 1", " 1" }, { "1.2.3", "1.2.3" }, { "inf", "inf" },
                           { "nan", "nan" }, { "Knob1", "Knob1" } };

    // Unpacking is off here, so the conversion from text to number does not depend on that flag.
    ASSERT_TRUE (run ("const var uph = Engine.createUserPresetHandler(); uph.setEnableUserPresetPreprocessing(true, false);"
                      "uph.setPreCallback(function(obj) {"
                      "  Test.hit(\"Modules\", obj.Modules.v); Test.hit(\"MidiAutomation\", obj.MidiAutomation.v);"
                      "  Test.hit(\"MPEData\", obj.MPEData.v);"
                      "});").wasOk());

    for (const auto& c : cases)
    {
        clearHits();
        auto preset = makePreset();

        // The text goes into the same property of three trees, since each is handed to the script
        // and has to be converted alike.
        for (auto* id : { "Modules", "MidiAutomation", "MPEData" })
            preset.appendChild (juce::ValueTree (id, { { "v", c.text } }), nullptr);

        presets().transformPendingPreset (preset);

        for (auto* id : { "Modules", "MidiAutomation", "MPEData" })
        {
            ASSERT_EQ (p.hitsNamed (id).size(), 1) << id;
            const auto v = p.hitsNamed (id)[0].value;
            // The type is checked first, because JUCE compares an integer and a text by value and
            // would accept "42" for 42. Doubles are compared bit by bit.
            EXPECT_TRUE (v.hasSameTypeAs (c.out) && (c.out.isDouble() ? sameBits (v, c.out) : v == c.out))
                << id << ": " << c.text << " gave '" << v.toString() << "'";
        }
    }

    // Now the same texts go through the other path, a real load with a custom data model.
    // Preprocessing is turned off, so the load callback is the one that sees them.
    ASSERT_TRUE (run ("uph.setEnableUserPresetPreprocessing(false, false);"
                      "uph.setUseCustomUserPresetModel(function(data) { Test.hit(\"load\", data.v); },"
                      "                                function(name) { return {}; }, false);").wasOk());
    const auto missing = appData.getFolder().getChildFile ("missing.preset");

    for (const auto& c : cases)
    {
        clearHits();
        auto preset = makePreset();
        preset.appendChild (juce::ValueTree ("CustomJSON", { { "v", c.text } }), nullptr);
        // An empty description of the load result is not enough; the value is taken from the hit
        // that the load callback leaves.
        ASSERT_TRUE (presets().applyUserPresetTree (preset, {}, missing, false).wasOk());
        ASSERT_TRUE (waitForHits ("load", 1)) << c.text;
        const auto v = p.hitsNamed ("load")[0].value;
        EXPECT_TRUE (v.hasSameTypeAs (c.out) && (c.out.isDouble() ? sameBits (v, c.out) : v == c.out))
            << "the custom model's state: " << c.text << " gave '" << v.toString() << "'";
    }
}

TEST_F (PresetFixture, RunTestWritesItsReportToTheConsole)
{
    // Lines written while the fixture was set up must not end up in the comparison.
    drainConsole();
    ASSERT_TRUE (run ("const var uph = Engine.createUserPresetHandler(); uph.runTest();").wasOk());

    // The whole report for a project without components, slots or module states, so each count is
    // 0 and the persistency check has nothing to warn about.
    const juce::String expected = "\n"
                                  "| ====================== USER PRESET TEST ================== |\n"
                                  "| Stats: isCustomModel: false\n"
                                  "|        isCustomAutomation: false\n"
                                  "|        numSaveInPreset: 0\n"
                                  "|        totalComponents: 0\n"
                                  "|        automationSlots: 0\n"
                                  "|        moduleStates: 0\n"
                                  "| ========================================================== |\n"
                                  "Testing persistency of connected components...\n"
                                  "...OK\n";
    // The joiner would add a bar at each border between messages, so the comparison also fixes how
    // the report is divided into messages.
    EXPECT_EQ (drainConsole().joinIntoString ("|"), expected);
}

// One knob is connected to an effect that is also stored as a module state, and is not saved
// itself; a second knob has no connection. The report has to warn about the first and pass over
// the second.
TEST_F (PresetFixture, RunTestListsModuleStatesAndTheComponentsTheyRestore)
{
    // The effect has to be in the chain first, as both the module state and the knob refer to it
    // by its id.
    auto* fx = new api_test::TestPlainFx (&mc, "Gain1");
    mc.getMainSynthChain()->getEffectChain()->getHandler()->add (fx, nullptr);
    ASSERT_TRUE (mc.getModuleStateManager().addModuleState ("Gain1").wasOk());

    ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("const var K = Content.addKnob(\"K\", 0, 0);\n"
                                                        "K.set(\"processorId\", \"Gain1\"); K.set(\"saveInPreset\", false);\n"
                                                        "const var L = Content.addKnob(\"L\", 0, 50);\n"
                                                        "const var uph = Engine.createUserPresetHandler();\n")));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    drainConsole();
    ASSERT_TRUE (run ("uph.runTest();").wasOk());

    // The messages carry their own line breaks, so they are joined without a separator and then
    // split into lines.
    const auto report = drainConsole().joinIntoString ("");
    auto lines = juce::StringArray::fromLines (report);
    EXPECT_TRUE (lines.contains ("|        moduleStates: 1"));
    EXPECT_TRUE (lines.contains ("|        totalComponents: 2"));

    const auto persistency = lines.indexOf ("Testing persistency of connected components...");
    // indexOf() gives -1 if the heading is missing; stopping here keeps the offsets below from
    // pointing at unrelated lines.
    ASSERT_GE (persistency, 0) << report;
    // The knob K breaks two rules at once and gets a line for each: its value is not saved, and
    // its processor is restored by another route.
    EXPECT_EQ (lines[persistency + 1], "WARNING: K is connected to a processor but does not have saveInPreset enabled");
    EXPECT_EQ (lines[persistency + 2], "WARNING: K is connected to a processor that is restored with a module state.");
    EXPECT_EQ (lines[persistency + 3], "...OK") << "the unconnected knob gives no line";

    const auto info = lines.indexOf ("| ============== Module State Information ================== |");
    ASSERT_GT (info, persistency) << report;
    EXPECT_EQ (lines[info + 1], "Module State for Gain1");

    // The XML text between the name and the closing bar is the module's stored state.
    const auto end = lines.indexOf ("| ========================================================== |", false, info + 1);
    // The search for the bar starts after the heading, because the same bar also closes the
    // statistics further up. At least one line must lie between the module's name and the bar.
    ASSERT_GT (end, info + 2);
    juce::StringArray xmlLines;
    xmlLines.addArray (lines, info + 2, end - info - 2);
    const auto xml = juce::parseXML (xmlLines.joinIntoString ("\n"));
    ASSERT_NE (xml, nullptr) << xmlLines.joinIntoString ("\n");
    EXPECT_TRUE (xml->hasTagName ("Processor"));
    EXPECT_EQ (xml->getStringAttribute ("ID"), "Gain1");
    // The state of the editor is left out of what a module state stores.
    EXPECT_EQ (xml->getChildByName ("EditorStates"), nullptr);
    // Reading one past the end is allowed here: a StringArray gives an empty string for an index
    // it does not have.
    EXPECT_TRUE (lines[end + 1].isEmpty()) << "the report ends with the bar";
}

//==============================================================================
const char* slotDefinitions = "[{\"ID\": \"A\", \"min\": 0, \"max\": 1, \"connections\": []},"
                              " {\"ID\": \"B\", \"min\": 0, \"max\": 1, \"connections\": []}]";

// Covers the life of a slot list: refused without a custom model, applied in slot order, undone,
// and given a new callback. A slot is addressed by its position in the definitions, so A is 0 and
// B is 1.
TEST_F (PresetFixture, CustomAutomationNeedsTheModelAndAppliesListsInSlotOrder)
{
    ASSERT_TRUE (run ("const var uph = Engine.createUserPresetHandler();").wasOk());
    // Without a custom data model the list is an error, whereas the two queries after it just
    // answer "not found" and false.
    EXPECT_TRUE (run ("uph.setCustomAutomation(" + juce::String (slotDefinitions) + ");").failed());
    EXPECT_EQ (eval ("uph.getAutomationIndex(\"A\")"), juce::var (-1));
    EXPECT_EQ (eval ("uph.setAutomationValue(0, 0.5)"), juce::var (false));

    // The order matters: first the model, then the list, then the callbacks, which are attached by
    // slot id. SyncNotification and true both ask for a synchronous call, as the hits below are
    // checked without waiting.
    ASSERT_TRUE (run ("uph.setUseCustomUserPresetModel(function(d) {}, function(n) { return {}; }, false);"
                      "uph.setCustomAutomation(" + juce::String (slotDefinitions) + ");"
                      "uph.attachAutomationCallback(\"A\", function(index, value) { Test.hit(\"slot\", [index, value]); }, SyncNotification);"
                      "uph.attachAutomationCallback(\"B\", function(index, value) { Test.hit(\"slot\", [index, value]); }, true);").wasOk());
    EXPECT_EQ (eval ("uph.getAutomationIndex(\"B\")"), juce::var (1));

    // An index outside the two slots gives false and does not stop the script.
    for (auto* bad : { "uph.setAutomationValue(2, 0.5)", "uph.setAutomationValue(-1, 0.5)" })
        EXPECT_EQ (eval (bad), juce::var (false)) << bad;

    // A reversed list is applied in slot order; the script's list keeps its order.
    clearHits();
    ASSERT_TRUE (run ("var data = [{\"id\": \"B\", \"value\": 0.5}, {\"id\": \"A\", \"value\": 0.25}];"
                      "uph.updateAutomationValues(data, SyncNotification, false);").wasOk());
    // The list names B before A, but the hits arrive as slot 0 with 0.25 and then slot 1 with 0.5.
    const auto hits = p.hitsNamed ("slot");
    ASSERT_EQ (hits.size(), 2);
    EXPECT_EQ (hits[0].value, juce::var (juce::Array<juce::var> { 0, 0.25 }));
    EXPECT_EQ (hits[1].value, juce::var (juce::Array<juce::var> { 1, 0.5 }));
    // The sorting must not touch the caller's array.
    EXPECT_EQ (eval ("data[0].id").toString(), "B");

    // Undo restores only the slots the update named.
    ASSERT_TRUE (run ("uph.updateAutomationValues([{\"id\": \"A\", \"value\": 0.9}], false, true);").wasOk());
    // The last argument made this update undoable. The object list has one entry for each slot in
    // slot order, and the values are compared as floats because 0.9 has no exact float form.
    EXPECT_FLOAT_EQ ((float) (double) eval ("uph.createObjectForAutomationValues()[0].value"), 0.9f);
    // Takes A from 0.9 back to 0.25; B was not part of the update and stays at 0.5.
    mc.getControlUndoManager()->undo();
    EXPECT_FLOAT_EQ ((float) (double) eval ("uph.createObjectForAutomationValues()[0].value"), 0.25f);
    EXPECT_FLOAT_EQ ((float) (double) eval ("uph.createObjectForAutomationValues()[1].value"), 0.5f);

    // Objects, NaN and lists of other things are refused.
    for (auto* bad : { "uph.updateAutomationValues({\"id\": \"A\", \"value\": 1}, false, false);",
                       "uph.updateAutomationValues([5], false, false);",
                       "uph.setAutomationValue(0, Math.sqrt(-1));",
                       "uph.attachAutomationCallback(\"nothing\", function(i, v) {}, true);" })
        EXPECT_TRUE (run (bad).failed()) << bad;

    // An asynchronous callback hears (index, value) later, on the scripting thread.
    clearHits();
    // Attaching to B a second time replaces its synchronous callback instead of adding another
    // one.
    ASSERT_TRUE (run ("uph.attachAutomationCallback(\"B\", function(index, value) { Test.hit(\"async\", [index, value]); }, AsyncNotification);"
                      "uph.setAutomationValue(1, 0.75);").wasOk());
    ASSERT_TRUE (waitForHits ("async", 1));
    EXPECT_EQ (p.hitsNamed ("async")[0].value, juce::var (juce::Array<juce::var> { 1, 0.75 }));
    EXPECT_EQ (p.hitsNamed ("async")[0].threadName, "Javascript Thread");
    // Checked after the asynchronous hit has arrived, when a leftover synchronous callback would
    // have left its hit already.
    EXPECT_EQ (p.hitsNamed ("slot").size(), 0) << "the replaced callback of B is gone";
}

TEST_F (PresetFixture, AnIntegerRereadsEachSlotFromThatConnectionWithoutWritingAnyConnection)
{
    // One slot of 0..1 driven into the chain's gain (0..1) and its balance (-100..100), one
    // slot without connections.
    auto* chain = mc.getMainSynthChain();
    // With an integer argument, updateAutomationValues() reads each slot's value back from its
    // connection with that index. The slot Free has nothing to read from, so it is given 0.5 here
    // to show later that it was left alone.
    ASSERT_TRUE (run ("const var uph = Engine.createUserPresetHandler();"
                      "uph.setUseCustomUserPresetModel(function(d) {}, function(n) { return {}; }, false);"
                      "uph.setCustomAutomation([{\"ID\": \"A\", \"min\": 0, \"max\": 1, \"connections\": ["
                      "  {\"processorId\": \"Master Chain\", \"parameterId\": \"Gain\"},"
                      "  {\"processorId\": \"Master Chain\", \"parameterId\": \"Balance\"}]},"
                      " {\"ID\": \"Free\", \"min\": 0, \"max\": 1, \"connections\": []}]);"
                      "uph.attachAutomationCallback(\"A\", function(index, value) { Test.hit(\"A\", [index, value]); }, SyncNotification);"
                      "uph.attachAutomationCallback(\"Free\", function(index, value) { Test.hit(\"Free\", value); }, SyncNotification);"
                      "uph.setAutomationValue(1, 0.5);").wasOk());

    struct Case
    {
        // Pasted into the call as it stands: connection index, notification and undo flag.
        const char* argument;
        float expected; // the slot's value: the connection's, clamped to the slot's range
    };

    // The index is clamped to the connections; sendMessage and the undo flag play no part.
    const Case cases[] = {
        { "0, false, false", 0.25f },
        { "1, false, false", 1.0f },
        { "7, SyncNotification, true", 1.0f },
        { "-3, AsyncNotification, false", 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        // Attribute 0 is the gain and 1 the balance. Both are set again for each row, so a row
        // does not depend on the one before, and the hits caused by setting them are cleared
        // afterwards.
        chain->setAttribute (0, 0.25f, dispatch::DispatchType::sync);
        chain->setAttribute (1, 50.0f, dispatch::DispatchType::sync);
        clearHits();

        ASSERT_TRUE (run ("uph.updateAutomationValues(" + juce::String (c.argument) + ");").wasOk());

        // The slot holds the value that was read and limited to its range.
        EXPECT_FLOAT_EQ (presets().getCustomAutomationSlots().getCustomAutomationSlot (0)->getLastValue(), c.expected);
        EXPECT_FLOAT_EQ (chain->getAttribute (0), 0.25f) << "the gain is read or left, never written";
        EXPECT_FLOAT_EQ (chain->getAttribute (1), 50.0f) << "the balance is read or left, never written";

        // Reported once, synchronously, before the call returned.
        const auto hits = p.hitsNamed ("A");
        // One hit, and no waiting: even the row with AsyncNotification is reported before the call
        // returns.
        ASSERT_EQ (hits.size(), 1);
        EXPECT_EQ (hits[0].value, juce::var (juce::Array<juce::var> { 0, (double) c.expected }));

        // A slot without connections keeps its value and reports nothing.
        EXPECT_FLOAT_EQ (presets().getCustomAutomationSlots().getCustomAutomationSlot (1)->getLastValue(), 0.5f);
        EXPECT_EQ (p.hitsNamed ("Free").size(), 0);
    }

    // Holds for all rows, including the one that passed true as the undo flag.
    EXPECT_FALSE (mc.getControlUndoManager()->canUndo()) << "an integer is no undoable step";
}

TEST_F (PresetFixture, ControlsNamingASlotFollowTheListThatIsSetAfterThemInEveryInterface)
{
    // Both knobs name their slot in onInit, before any list exists: they wait for the list.
    // One is in the interface whose handler sets the list, one in another script module.
    auto* other = new JavascriptMidiProcessor (&mc, "Other");
    // The second script module sits in the same controller, and its knob names the slot without
    // having a preset handler of its own.
    mc.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (other, nullptr);
    ASSERT_TRUE (other->parseSnippetsFromString (makeScript ("const var K = Content.addKnob(\"K\", 0, 0);\n"
                                                             "K.set(\"automationID\", \"A\");\n")));
    ASSERT_TRUE (compileAndWait (*other).r.wasOk());

    ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("const var uph = Engine.createUserPresetHandler();\n"
                                                        "uph.setUseCustomUserPresetModel(function(d) {}, function(n) { return {}; }, false);\n"
                                                        "const var K = Content.addKnob(\"K\", 0, 0);\n"
                                                        "K.set(\"automationID\", \"A\");\n")));
    // Compiling only enables the custom model. The list is set later, so both knobs name a slot
    // that does not exist yet.
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    // Fetched once and used in both rounds, since setting a list does not compile the scripts
    // again and the components stay the same.
    ScriptComponent* knobs[] = { p.getScriptingContent()->getComponentWithName ("K"),
                                 other->getScriptingContent()->getComponentWithName ("K") };
    const char* names[] = { "the handler's own interface", "another script module's interface" };
    auto& slots = presets().getCustomAutomationSlots();

    // The first list finds the knobs waiting, the second one attached to a slot of the list
    // it replaces.
    const juce::String definitions = "[{\"ID\": \"Other\", \"min\": 0, \"max\": 1, \"connections\": []},"
                                     " {\"ID\": \"A\", \"min\": 0, \"max\": 1, \"connections\": []}]";

    // Each round uses another value, so the second one can't pass on what the first left in the
    // knobs.
    for (const float value : { 0.5f, 0.75f })
    {
        // The same definitions are set again in the second round. The slots are not published
        // here, so the knobs have to move to the slots of the new list.
        ASSERT_TRUE (run ("uph.setCustomAutomation(" + definitions + ");").wasOk());
        ASSERT_EQ (slots.getNumCustomAutomationSlots(), 2);

        // A host or MIDI move of the slot shows on the knobs, without a control callback.
        slots.getCustomAutomationSlot (1)->call (value, dispatch::DispatchType::sync);

        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE (juce::String (names[i]) + " at " + juce::String (value));
            ASSERT_NE (knobs[i], nullptr);
            // A is deliberately the second slot; a knob that simply took the first one would fail
            // here.
            EXPECT_EQ (knobs[i]->getCustomAutomationSlot(), slots.getCustomAutomationSlot (1));
            EXPECT_FLOAT_EQ ((float) (double) knobs[i]->getValue(), value);
        }
    }
}

// Once slots are published, host parameters refer to the slot objects. A new list may then change
// a slot's settings, but must keep the objects and their number.
TEST_F (PresetFixture, PublishedSlotsAreUpdatedInPlace)
{
    ASSERT_TRUE (run ("const var uph = Engine.createUserPresetHandler();"
                      "uph.setUseCustomUserPresetModel(function(d) {}, function(n) { return {}; }, false);"
                      "uph.setCustomAutomation(" + juce::String (slotDefinitions) + ");").wasOk());

    auto& slots = presets().getCustomAutomationSlots();
    // Kept from before publishing, to compare identity afterwards.
    const auto first = slots.getCustomAutomationSlot (0);
    // From this call on, a new list is applied to the existing slots instead of replacing them.
    slots.setSlotsPublished();

    ASSERT_TRUE (run ("uph.setCustomAutomation([{\"ID\": \"A\", \"min\": 0, \"max\": 10, \"connections\": []},"
                      " {\"ID\": \"B\", \"min\": 0, \"max\": 1, \"connections\": []}]);").wasOk());
    EXPECT_EQ (slots.getCustomAutomationSlot (0), first) << "the host parameter's slot stays";
    // Read through the old pointer, so the new range of 0 to 10 was written into the same object.
    EXPECT_EQ (first->getRange().end, 10.0f);

    // A list with one slot in place of two is an error, and the list in use stays complete.
    EXPECT_TRUE (run ("uph.setCustomAutomation([{\"ID\": \"A\", \"min\": 0, \"max\": 1, \"connections\": []}]);").failed());
    EXPECT_EQ (slots.getNumCustomAutomationSlots(), 2);
}

} // namespace
} // namespace quor::script_processor_test
