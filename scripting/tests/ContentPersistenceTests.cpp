/*
 * Drives the saving and restoring of scripted content through a test processor and checks both the
 * result and what survives a refusal. Component properties and control values travel as two
 * separate trees: the first rebuilds the components, the second is matched to them by id, so
 * properties are restored before values. The tests send these trees through a processor tree,
 * preset files or a byte stream, then read the components back. Work on a compiled processor's
 * content goes through runOnScriptThread, with results passed out by reference. Damaged input must
 * give a failed Result and leave the earlier values, components or files as they were.
 */
#include "ContentTestProcessor.h"
#include "quor_test/FullDisk.h"
#include "scripting/content/ContentStateReader.h"
#include "scripting/content/ScriptLabel.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/UniqueTemporaryFolder.h"

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
    // Several tests depend on this layout. It makes four components but three saved values,
    // because Temp opts out, and the order of the add calls decides the child indexes, so Drive is
    // child 0. The callback copies its value into seen, which lets a test tell a delivered value
    // from one that was merely stored.
    const char* script =
        "reg seen = 0;\n"
        "inline function cb(c, v) { seen = v; }\n"
        "const var drive = Content.addKnob(\"Drive\", 10, 20); drive.set(\"max\", 10); drive.setControlCallback(cb);\n"
        "const var on = Content.addButton(\"On\", 0, 60);\n"
        "const var title = Content.addLabel(\"Title\", 0, 90); title.set(\"saveInPreset\", true);\n"
        "const var temp = Content.addKnob(\"Temp\"); temp.set(\"saveInPreset\", false);\n";

    // Builds one entry of a values tree in the shape the save writes: the type, the id that links
    // it to a component, and the value.
    juce::ValueTree control (const char* type, const char* id, const juce::var& value)
    {
        return juce::ValueTree ("Control", { { "type", type }, { "id", id }, { "value", value } });
    }
}

// Saves from one processor and restores into a second one, so nothing can pass by being left over
// in memory. The value 7.25 is exact in binary, which allows an exact comparison even after
// rounding to float.
TEST (ContentPersistence, ValuesAndPropertiesRoundTripThroughTheProcessorTree)
{
    juce::ValueTree saved ("Processor");

    {
        ContentTestProcessor p;
        ASSERT_TRUE (p.compile (script).wasOk());
        p.runOnScriptThread ([&]
        {
            p.component ("Drive")->setValue (7.25);
            p.component ("On")->setValue (1);
            p.component ("Title")->setValue ("hello");
            // Temp gets a value other than its default on purpose. It is missing from the saved
            // values, so the second processor must show 0.0 and not 0.9.
            p.component ("Temp")->setValue (0.9);
            p.component ("Drive")->setScriptProperty ("tooltip", "Drive amount");
        });

        p.saveContentProperties (saved);
        p.saveControlValues (saved);
    }

    const auto values = saved.getChildWithName ("Content");
    ASSERT_EQ (values.getNumChildren(), 3) << "Temp is not saved";
    EXPECT_EQ (values.getChild (0)["id"].toString(), "Drive");
    EXPECT_EQ (values.getChild (0)["type"].toString(), "ScriptSlider");
    EXPECT_EQ ((double) values.getChild (0)["value"], 7.25);

    // Properties sit one level deeper than values, under UIData. Temp counts here, giving four
    // children, because saveInPreset keeps a component's value out of the save but not its
    // properties.
    const auto properties = saved.getChildWithName ("UIData").getChildWithName ("ContentProperties");
    ASSERT_EQ (properties.getNumChildren(), 4);
    EXPECT_EQ (properties["DeviceType"].toString(), "Desktop");
    const auto driveTree = properties.getChild (0);
    EXPECT_EQ ((double) driveTree["max"], 10.0);
    EXPECT_EQ (driveTree["tooltip"].toString(), "Drive amount");
    EXPECT_FALSE (driveTree.hasProperty ("min")) << "defaults are not stored";
    EXPECT_FALSE (driveTree.hasProperty ("visible"));

    // A fresh processor: the properties rebuild the components before the script runs,
    // the script's add calls find them by name, and the values come back.
    ContentTestProcessor q;
    // This must come before the value restore and before the compile: it creates the components
    // that the values are matched to and that the script's add calls then find.
    ASSERT_TRUE (q.restoreContentProperties (saved).wasOk());
    ASSERT_EQ (q.getContent().getNumComponents(), 4);
    auto* rebuiltDrive = q.component ("Drive");
    EXPECT_EQ (rebuiltDrive->getPropertyValue ("tooltip").toString(), "Drive amount");
    ASSERT_TRUE (q.restoreControlValues (saved).wasOk());

    ASSERT_TRUE (q.compile (script).wasOk());
    // Compares pointers, so an equal but newly built component would fail. The script has to adopt
    // the object that the property restore made.
    EXPECT_EQ (q.component ("Drive"), rebuiltDrive) << "onInit reused the stored component";
    EXPECT_EQ (q.getContent().getNumComponents(), 4);
    EXPECT_EQ ((double) q.component ("Drive")->getValue(), 7.25);
    EXPECT_EQ ((int) q.component ("On")->getValue(), 1);
    EXPECT_EQ (q.component ("Title")->getValue().toString(), "hello");
    EXPECT_EQ ((double) q.component ("Temp")->getValue(), 0.0);
    // The variable and its callback exist only once the script has compiled, and seen starts at 0.
    // Reading 7.25 therefore means the value restored earlier was handed to the callback during or
    // after the compile.
    EXPECT_EQ ((double) q.eval ("seen"), 7.25) << "the restore ran the control callback";
}

// Pins down how a stored value is made fit for a control: numbers are rounded to float precision,
// unusable numbers become 0.0, text is kept or read as a number depending on the flag, and bad
// JSON text gives a void var.
TEST (ContentPersistence, CleanControlValueTable)
{
    struct Row { juce::var stored; bool keepStrings; juce::var expected; };
    // The limits are those of float. 0.1 comes back as the double nearest to 0.1f, 1.0e-40 is
    // below the smallest normal float (about 1.2e-38) and becomes 0, and 1.0e300 is above the
    // largest (about 3.4e38) and also becomes 0. The exponent -0000000000012 is just -12 with
    // leading zeros, so that text must keep its value.
    const Row rows[] = {
        { 0.1, false, (double) 0.1f },
        { "abc", true, "abc" },
        { "abc", false, 0.0 },
        { "0.5", false, 0.5 },
        { std::numeric_limits<double>::infinity(), false, 0.0 },
        { std::nan (""), false, 0.0 },
        { 1.0e-40, false, 0.0 },
        { 1.0e300, false, 0.0 },
        { "JSON{", false, juce::var() },
        // Texts whose digits JUCE's number reader overflows on (an exponent held in an int).
        { "1e99999999999", false, 0.0 },
        { "2.5E-0000000000012", false, (double) 2.5e-12f },
        { "JSON[1e99999999999]", false, juce::var() },
    };

    for (auto& r : rows)
    {
        const auto v = ScriptingApi::Content::cleanControlValue (r.stored, r.keepStrings);
        // Equality of juce::var converts between types, so the number 0.5 and the text "0.5" can
        // compare equal. The isString check makes the type count as well.
        EXPECT_TRUE (v == r.expected && v.isString() == r.expected.isString()) << r.stored.toString() << " -> " << v.toString();
    }

    // Text that starts with JSON is parsed into a structured value even though keepStrings is
    // false, so it does not fall into the plain text to number path.
    const auto array = ScriptingApi::Content::cleanControlValue ("JSON[1,2,3]", false);
    ASSERT_TRUE (array.isArray());
    EXPECT_EQ (array.size(), 3);
    EXPECT_EQ ((int) array[2], 3);

    // Nesting deep enough to end the JSON parser's stack is refused before parsing.
    const auto deep = ScriptingApi::Content::cleanControlValue ("JSON" + juce::String::repeatedString ("[", 100000), false);
    EXPECT_TRUE (deep.isVoid());
}

// A preset restore covers the saved controls that the tree leaves out too: Drive has no entry and
// goes back to its default, while On and Title take the values they are given.
TEST (ContentPersistence, PresetRestoreDefaultsMissingControlsAndDeliversValues)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (script).wasOk());
    // Both controls start away from 0, otherwise the zeros expected below would already hold
    // before the restore.
    p.runOnScriptThread ([&] { p.component ("Drive")->setValue (3.0); p.component ("On")->setValue (1); });

    juce::ValueTree values ("Content");
    values.appendChild (control ("ScriptButton", "On", 0), nullptr);
    values.appendChild (control ("ScriptLabel", "Title", "text stays"), nullptr);

    // The result lives outside the lambda, which writes it by reference. It is read straight after
    // the call, so runOnScriptThread has to finish the work before it returns.
    juce::Result r = juce::Result::ok();
    p.runOnScriptThread ([&] { r = p.getContent().restoreFromPresetTree (values); });
    ASSERT_TRUE (r.wasOk());
    EXPECT_EQ ((double) p.component ("Drive")->getValue(), 0.0) << "no child: back to the default";
    EXPECT_EQ ((double) p.eval ("seen"), 0.0) << "and the default is delivered";
    EXPECT_EQ ((int) p.component ("On")->getValue(), 0);
    EXPECT_EQ (p.component ("Title")->getValue().toString(), "text stays");
}

// Checks that a control bound to a macro passes its restored value on in macro units. K runs up to
// 10, so 5.0 is the middle, 0.5, and 0.5 * 127 = 63.5. "Macro 3" arrives as index 2 because the
// recorded index counts from zero.
TEST (ContentPersistence, MacroFromPresetRestore)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\"); k.set(\"max\", 10); k.set(\"macroControl\", \"Macro 3\");").wasOk());
    juce::ValueTree values ("Content");
    values.appendChild (control ("ScriptSlider", "K", 5.0), nullptr);
    p.runOnScriptThread ([&] { p.getContent().restoreFromPresetTree (values); });

    // Searches the whole record instead of one position, so other macro messages before or after
    // the expected one do not matter.
    bool sawHalf = false;

    for (auto& m : p.macroValues)
        sawHalf = sawHalf || (m.first == 2 && m.second == 63.5f);

    EXPECT_TRUE (sawHalf);
}

// Feeds trees that break one rule at a time to the restores. Each must fail as a whole, with no
// value applied, no component lost and the old property tree still in use.
TEST (ContentPersistence, DamagedTreesAreRefusedAndTheStateStays)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (script).wasOk());
    p.runOnScriptThread ([&] { p.component ("Drive")->setValue (4.0); });

    // Builds a single chain, each node the only child of the one before. A ValueTree is a handle
    // to a shared node, so moving t down the chain leaves top at the root, and returning top keeps
    // the whole chain alive.
    auto deepTree = [] (const char* root, const char* child, int depth)
    {
        juce::ValueTree top (root), t = top;

        for (int i = 0; i < depth; ++i)
        {
            juce::ValueTree c (child);
            c.setProperty ("id", "n" + juce::String (i), nullptr);
            t.appendChild (c, nullptr);
            t = c;
        }

        return top;
    };

    // One node over the limit by its children alone, and only one level deep, so the node count is
    // what gets it refused and not the depth.
    juce::ValueTree wide ("Content");

    for (int i = 0; i < ScriptingApi::Content::maxTreeNodes + 1; ++i)
        wide.appendChild (juce::ValueTree ("Control"), nullptr);

    // The value is an object, which a control value may not be, although the id and type match a
    // real component.
    juce::ValueTree withObject ("Content");
    withObject.appendChild (control ("ScriptSlider", "Drive", juce::var (new juce::DynamicObject())), nullptr);

    juce::ValueTree wrongChild ("Content");
    wrongChild.appendChild (juce::ValueTree ("Something"), nullptr);

    // In order: a wrong root type, too deep, too many nodes, an object as a value, and a child
    // that is not a Control.
    const juce::ValueTree badValues[] = { juce::ValueTree ("Preset"), deepTree ("Content", "Control", 80), wide, withObject, wrongChild };

    for (auto& bad : badValues)
    {
        // Starts as ok on each pass, so a failure seen below comes from this restore and not from
        // the previous tree.
        juce::Result r = juce::Result::ok();
        p.runOnScriptThread ([&] { r = p.getContent().restoreFromPresetTree (bad); });
        EXPECT_TRUE (r.failed()) << bad.getType().toString();
        EXPECT_EQ ((double) p.component ("Drive")->getValue(), 4.0) << "the old value stays";

        // Sends the same tree through the processor's own restore, which takes the values from a
        // child named Content. The tree with the wrong root type cannot take that place and is
        // left out.
        if (bad.hasType ("Content"))
        {
            juce::ValueTree processorTree ("Processor");
            // A node can have one parent at a time, so a copy is appended and the tree in the
            // table stays a root.
            processorTree.appendChild (bad.createCopy(), nullptr);
            p.runOnScriptThread ([&] { r = p.restoreControlValues (processorTree); });
            EXPECT_TRUE (r.failed());
            EXPECT_EQ ((double) p.component ("Drive")->getValue(), 4.0);
        }
    }

    // Equality of ValueTree handles means the same underlying node, not equal contents. The check
    // below therefore shows that the content still holds this very tree and has not swapped in
    // another.
    const auto before = p.getContent().getContentProperties();
    const juce::ValueTree badProperties[] = { juce::ValueTree ("Content"), deepTree ("ContentProperties", "Component", 80) };

    for (auto& bad : badProperties)
    {
        juce::Result r = juce::Result::ok();
        p.runOnScriptThread ([&] { r = p.getContent().setContentPropertyTree (bad, true); });
        EXPECT_TRUE (r.failed()) << r.getErrorMessage();
        EXPECT_EQ (p.getContent().getContentProperties(), before) << "the old tree is kept";
        EXPECT_EQ (p.getContent().getNumComponents(), 4);
    }
}

// An unknown type does not fail the restore. It drops that component with everything below it,
// while its siblings are still built and their numbers go through the float clean-up.
TEST (ContentPersistence, UnknownTypesSkipTheirSubtreeAndNumbersAreSanitised)
{
    ContentTestProcessor p;
    juce::ValueTree props ("ContentProperties");
    juce::ValueTree unknown ("Component", { { "type", "ScriptMystery" }, { "id", "M" } });
    // The child has a known type, so it would be built if the walk went on below the unknown
    // parent. The count of one component further down shows that it does not.
    unknown.appendChild (juce::ValueTree ("Component", { { "type", "ScriptSlider" }, { "id", "Child" } }), nullptr);
    props.appendChild (unknown, nullptr);
    // Three kinds of number: NaN becomes 0, 0.1 is rounded to 0.1f, and 1.0e-42 is too small for a
    // normal float and becomes 0.
    props.appendChild (juce::ValueTree ("Component", { { "type", "ScriptSlider" }, { "id", "K" }, { "x", std::nan ("") },
                                                        { "max", 0.1 }, { "min", 1.0e-42 } }), nullptr);

    juce::Result r = juce::Result::ok();
    p.runOnScriptThread ([&] { r = p.getContent().setContentPropertyTree (props, true); });
    ASSERT_TRUE (r.wasOk());
    ASSERT_EQ (p.getContent().getNumComponents(), 1);
    auto* k = p.component ("K");
    EXPECT_EQ ((double) k->getPropertyValue ("x"), 0.0);
    EXPECT_EQ ((double) k->getPropertyValue ("max"), (double) 0.1f);
    EXPECT_EQ ((double) k->getPropertyValue ("min"), 0.0);
}

// A store that fails half way must report the error, leave the earlier preset byte for byte
// readable and remove whatever it had begun to write.
TEST (ContentPersistence, APresetThatRunsOutOfSpaceIsAnErrorAndKeepsTheOldFile)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("content-presets-full");
    ContentTestProcessor p;
    p.presetFolder = folder;
    ASSERT_TRUE (p.compile (script).wasOk());

    juce::Result r = juce::Result::ok();
    p.runOnScriptThread ([&] { r = p.getContent().storeAllControlsAsPreset ("a.xml"); });
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    const auto before = folder.getChildFile ("a.xml").loadFileAsString();

    p.runOnScriptThread ([&]
    {
        // The new value makes the second preset differ from the first. Without it, an overwritten
        // file would look the same as an untouched one.
        p.component ("Drive")->setValue (3.0);
        // A local of the lambda, so it covers the store but is gone before the checks below read
        // the folder.
        const quor::test::FullDisk full;
        r = p.getContent().storeAllControlsAsPreset ("a.xml");
    });

    EXPECT_TRUE (r.failed());
    EXPECT_EQ (r.getErrorMessage(), "Can't write " + folder.getChildFile ("a.xml").getFullPathName() + ": the file took only part of the content (is the disk full?)");
    EXPECT_EQ (folder.getChildFile ("a.xml").loadFileAsString(), before) << "the old file is untouched";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing is left beside it";
    folder.deleteRecursively();
}

// Follows preset files through store, second store and restore by name, and checks that a file
// which cannot be read as a preset is never overwritten.
TEST (ContentPersistence, PresetFiles)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("content-presets");
    ContentTestProcessor p;
    p.presetFolder = folder;
    ASSERT_TRUE (p.compile (script).wasOk());
    p.runOnScriptThread ([&] { p.component ("Drive")->setValue (2.0); });

    juce::Result r = juce::Result::ok();
    p.runOnScriptThread ([&] { r = p.getContent().storeAllControlsAsPreset ("a.xml"); });
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // Stores under the same name with a new value. The entry is keyed by the processor, so the
    // file must end with one child holding 3.0, not with two entries.
    p.runOnScriptThread ([&] { p.component ("Drive")->setValue (3.0); r = p.getContent().storeAllControlsAsPreset ("a.xml"); });
    ASSERT_TRUE (r.wasOk());

    auto xml = juce::parseXML (folder.getChildFile ("a.xml"));
    ASSERT_NE (xml, nullptr);
    const auto preset = juce::ValueTree::fromXml (*xml);
    EXPECT_EQ (preset.getType().toString(), "Preset");
    ASSERT_EQ (preset.getNumChildren(), 1) << "a second store replaces the processor's entry";
    EXPECT_EQ (preset.getChild (0)["Processor"].toString(), "Interface");
    // XML attributes come back as text, so the value is the string form of 3.0 and the cast turns
    // it into a number again.
    EXPECT_EQ ((double) preset.getChild (0).getChildWithProperty ("id", "Drive")["value"], 3.0);

    // A file that is not XML is left as it is.
    const auto notXml = folder.getChildFile ("b.xml");
    notXml.replaceWithText ("not xml at all <<<");
    p.runOnScriptThread ([&] { r = p.getContent().storeAllControlsAsPreset ("b.xml"); });
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().endsWith (" is not a valid .xml file"));
    EXPECT_EQ (notXml.loadFileAsString(), "not xml at all <<<");

    // Bytes that are not UTF-8 are refused before the XML reader sees them.
    const auto binary = folder.getChildFile ("c.xml");
    const unsigned char bytes[] = { 0x3c, 0xff, 0xfe, 0x80, 0x3e };
    binary.replaceWithData (bytes, sizeof (bytes));
    p.runOnScriptThread ([&] { r = p.getContent().storeAllControlsAsPreset ("c.xml"); });
    EXPECT_TRUE (r.failed());
    EXPECT_EQ (binary.getSize(), (juce::int64) sizeof (bytes));

    // Markup that JUCE's parser never returns from is refused, and quickly.
    const auto hanging = folder.getChildFile ("d.xml");
    hanging.replaceWithText ("<Preset><?x?>b</Preset>");
    // Measured inside the lambda, so the time belongs to the thread that does the store and not to
    // the one waiting for it. The limit is scaled because sanitizer builds run slower.
    double seconds = 0;
    p.runOnScriptThread ([&] { seconds = quor::test::threadSecondsFor ([&] { r = p.getContent().storeAllControlsAsPreset ("d.xml"); }); });
    EXPECT_TRUE (r.getErrorMessage().endsWith (" is not a valid .xml file"));
    EXPECT_LT (seconds, 1.0 * quor::test::sanitizerTimeFactor);
    EXPECT_EQ (hanging.loadFileAsString(), "<Preset><?x?>b</Preset>");

    // Restoring a name the preset tree does not have restores nothing.
    juce::ValueTree presets ("Presets");
    juce::ValueTree entry ("Preset", { { "FileName", "known" } });
    // The nesting that a restore by name walks: Presets, then a Preset found by its FileName, then
    // the Content whose Processor names this processor, then the controls.
    auto content = juce::ValueTree ("Content", { { "Processor", "Interface" } });
    content.appendChild (control ("ScriptSlider", "Drive", 9.0), nullptr);
    entry.appendChild (content, nullptr);
    presets.appendChild (entry, nullptr);
    p.presetTree = presets;

    p.runOnScriptThread ([&] { r = p.getContent().restoreAllControlsFromPreset ("unknown"); });
    EXPECT_TRUE (r.failed());
    // Missing controls are reset to their defaults during a preset restore, so the name has to be
    // resolved before any control is touched. Drive still holds 3.0 from the second store.
    EXPECT_EQ ((double) p.component ("Drive")->getValue(), 3.0) << "nothing was reset";

    p.runOnScriptThread ([&] { r = p.getContent().restoreAllControlsFromPreset ("known"); });
    EXPECT_TRUE (r.wasOk());
    EXPECT_EQ ((double) p.component ("Drive")->getValue(), 9.0);

    folder.deleteRecursively();
}

// Covers the way in for raw bytes. The reader has to reject a stream that is cut short, nested too
// deep, wrong in its counts or of the other kind, and still accept a correct one.
TEST (ContentPersistence, OutsideBytesGoThroughTheBoundedReader)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (script).wasOk());
    p.runOnScriptThread ([&] { p.component ("Drive")->setValue (4.0); });

    // Writes JUCE's binary form of a tree, the same form the reader takes, so the damaged blocks
    // below differ from a correct stream in one known way.
    auto bytesOf = [] (const juce::ValueTree& t)
    {
        juce::MemoryOutputStream out;
        t.writeToStream (out);
        return out.getMemoryBlock();
    };

    juce::ValueTree good ("Content");
    good.appendChild (control ("ScriptSlider", "Drive", 6.0), nullptr);
    const auto goodBytes = bytesOf (good);

    juce::ValueTree deep ("Content"), t = deep;

    for (int i = 0; i < 200; ++i)
    {
        juce::ValueTree c ("Control");
        t.appendChild (c, nullptr);
        t = c;
    }

    const auto deepBytes = bytesOf (deep);
    juce::MemoryBlock truncated (goodBytes.getData(), goodBytes.getSize() / 2);
    // A stream begins with the type name and its terminator. "Content" takes 7 + 1 bytes, so index
    // 8 is the first byte of the property count that follows.
    juce::MemoryBlock hugeCount (goodBytes);
    static_cast<char*> (hugeCount.getData())[8] = (char) 0x7f; // a count far beyond the bytes

    using Kind = ContentStateReader::Kind;
    // The last pair holds undamaged bytes under the wrong kind: a values tree offered as
    // properties must be refused for its root type.
    const std::pair<const juce::MemoryBlock*, Kind> refused[] = {
        { &truncated, Kind::ControlValues }, { &deepBytes, Kind::ControlValues },
        { &hugeCount, Kind::ControlValues }, { &goodBytes, Kind::ContentProperties },
    };

    for (auto& r : refused)
    {
        juce::Result result = juce::Result::ok();
        p.runOnScriptThread ([&] { result = ContentStateReader::restore (p, r.second, r.first->getData(), r.first->getSize()); });
        EXPECT_TRUE (result.failed());
        EXPECT_EQ ((double) p.component ("Drive")->getValue(), 4.0);
        EXPECT_EQ (p.getContent().getNumComponents(), 4);
    }

    // Starts as a failure, so the ok checked below can only come from the restore itself.
    juce::Result result = juce::Result::fail ("");
    p.runOnScriptThread ([&] { result = ContentStateReader::restore (p, Kind::ControlValues, goodBytes.getData(), goodBytes.getSize()); });
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ ((double) p.component ("Drive")->getValue(), 6.0);
}

// Restores the two seed files into a bare processor that has compiled no script, so the components
// come from the stored properties alone. The files must stay in step with the names, order and
// values checked here.
TEST (ContentPersistence, FuzzSeedsRestore)
{
    const juce::File seeds (QUOR_CONTENT_SEEDS);
    juce::MemoryBlock properties, values;
    ASSERT_TRUE (seeds.getChildFile ("properties").loadFileAsData (properties));
    ASSERT_TRUE (seeds.getChildFile ("values").loadFileAsData (values));

    ProcessorWithScriptingContent holder;
    // Needed first: the restore fills this content, and the reference taken below points to it.
    holder.createContent();
    using Kind = ContentStateReader::Kind;

    // The first byte is the fuzzer's choice of tree.
    auto r = ContentStateReader::restore (holder, Kind::ContentProperties, static_cast<const char*> (properties.getData()) + 1, properties.getSize() - 1);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto& content = *holder.getScriptingContent();
    // Components are numbered parent before child, which is why Child at index 1 belongs to index
    // 0, and its parent's next siblings follow it.
    ASSERT_EQ (content.getNumComponents(), 4);
    EXPECT_EQ (content.getComponentAt (1)->getName().toString(), "Child");
    EXPECT_EQ (content.getComponentAt (1)->getParentScriptComponent(), content.getComponentAt (0));
    EXPECT_EQ ((double) content.getComponentAt (0)->getPropertyValue ("max"), 5000.0);
    EXPECT_EQ (content.getComponentAt (2)->getLinkedComponent(), content.getComponentAt (0));

    // Skips the leading byte in both the pointer and the size, as for the properties. Values go
    // second because they need the components to exist.
    r = ContentStateReader::restore (holder, Kind::ControlValues, static_cast<const char*> (values.getData()) + 1, values.getSize() - 1);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ ((double) content.getComponentAt (0)->getValue(), 0.5);
    EXPECT_EQ (content.getComponentAt (3)->getValue().toString(), "text");
}

namespace
{
    /** The "Component" trees below a tree, depth first. */
    int countComponentTrees (const juce::ValueTree& tree)
    {
        // The ContentProperties root adds nothing, so the total equals the number of component
        // trees. A lost tree lowers it and a duplicated one raises it.
        int n = tree.hasType ("Component") ? 1 : 0;

        for (const auto& child : tree)
            n += countComponentTrees (child);

        return n;
    }

    // Gives an empty string for a component at the top level, because its parent is the
    // ContentProperties root, which has no id.
    juce::String parentIdOf (ContentTestProcessor& p, const char* name)
    {
        return p.component (name)->getPropertyValueTree().getParent()["id"].toString();
    }
}

TEST (ContentPersistence, RestoredParentsInAnyOrderMoveEveryTreeOnce)
{
    // Stored parents that name later siblings, each other and themselves: the restore moves
    // trees out of the child lists it walks. Every component must be built once, from its
    // own tree, and end inside the property tree, whatever the order of the stored trees.
    struct Scenario { const char* name; const char* parents[3]; const char* expectedParents[3]; };
    const Scenario scenarios[] = {
        { "a chain through later siblings", { "B", "C", "" },  { "B", "C", "" } },
        { "each names itself",              { "A", "B", "C" }, { "", "", "" } },
        { "two name each other",            { "B", "A", "" },  { nullptr, nullptr, "" } },
        { "all three in a ring",            { "B", "C", "A" }, { nullptr, nullptr, nullptr } },
        { "all under the last",             { "C", "C", "" },  { "C", "C", "" } },
    };
    const char* names[] = { "A", "B", "C" };
    // Has to start sorted, because next_permutation stops after the last ordering. At that point
    // it also puts the array back in sorted order, so each scenario begins again at A, B, C and
    // sees all 6 orders.
    int order[] = { 0, 1, 2 };

    for (const auto& s : scenarios)
    {
        do
        {
            juce::ValueTree props ("ContentProperties");

            for (int i : order)
                props.appendChild (juce::ValueTree ("Component", { { "type", "ScriptPanel" }, { "id", names[i] },
                                                                    { "parentComponent", s.parents[i] } }), nullptr);

            ContentTestProcessor p;
            juce::Result r = juce::Result::ok();
            p.runOnScriptThread ([&] { r = p.getContent().setContentPropertyTree (props, true); });
            const auto where = juce::String (s.name) + ", order " + names[order[0]] + names[order[1]] + names[order[2]];

            ASSERT_TRUE (r.wasOk()) << where;
            ASSERT_EQ (p.getContent().getNumComponents(), 3) << where;
            EXPECT_EQ (countComponentTrees (p.getContent().getContentProperties()), 3) << where;

            for (int i = 0; i < 3; ++i)
            {
                auto* c = p.component (names[i]);
                ASSERT_NE (c, nullptr) << where;
                // True at any depth below the root, so a nested component passes, but a tree that
                // was taken out of its list and never put back fails.
                EXPECT_TRUE (c->getPropertyValueTree().isAChildOf (p.getContent().getContentProperties())) << where;

                if (s.expectedParents[i] != nullptr)
                {
                    EXPECT_EQ (parentIdOf (p, names[i]), s.expectedParents[i]) << where << ": " << names[i];
                }
            }

            // Rebuilding from the moved trees finds the same components again.
            p.runOnScriptThread ([&] { p.getContent().rebuildComponents(); });
            EXPECT_EQ (p.getContent().getNumComponents(), 3) << where;
        }
        while (std::next_permutation (std::begin (order), std::end (order)));
    }
}

// Asks for a chain four times deeper than allowed. The restore must succeed and keep every
// component, but stop nesting exactly at the limit.
TEST (ContentPersistence, RestoredParentsCannotNestDeeperThanTheLimit)
{
    // Each of a long flat list names the one before it as parent: the moves stop at the depth
    // the restores and rebuilds walk recursively, and the rest stay where they are.
    const int count = ScriptingApi::Content::maxTreeDepth * 4;
    juce::ValueTree props ("ContentProperties");

    for (int i = 0; i < count; ++i)
        props.appendChild (juce::ValueTree ("Component", { { "type", "ScriptPanel" }, { "id", "P" + juce::String (i) },
                                                            { "parentComponent", i == 0 ? juce::String() : "P" + juce::String (i - 1) } }), nullptr);

    ContentTestProcessor p;
    // This ASSERT leaves only the lambda when it fails, not the test, so the component count is
    // asserted again outside.
    p.runOnScriptThread ([&] { ASSERT_TRUE (p.getContent().setContentPropertyTree (props, true).wasOk()); });
    ASSERT_EQ (p.getContent().getNumComponents(), count);

    int deepest = 0;
    // Held in a std::function because the lambda has to call itself by name. The root counts as
    // depth 0, so P0 at the top level is at depth 1.
    std::function<void (const juce::ValueTree&, int)> walk = [&] (const juce::ValueTree& t, int depth)
    {
        deepest = juce::jmax (deepest, depth);

        for (const auto& child : t)
            walk (child, depth + 1);
    };
    walk (p.getContent().getContentProperties(), 0);
    // Equality checks both sides: going deeper would break the limit, and stopping earlier would
    // refuse parents that still fit.
    EXPECT_EQ (deepest, ScriptingApi::Content::maxTreeDepth);
    EXPECT_EQ (countComponentTrees (p.getContent().getContentProperties()), count);
}
