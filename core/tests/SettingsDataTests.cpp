/*
 * Tests the settings model from its value tree to its effects on the engine. Most tests build a
 * SettingsFixture, then either ask the model directly or push a value through set(), which stores
 * it in the tree before reporting the change, and read the outcome from the model or the
 * controller. Case tables drive many of them, with a trace that names the failing row. The help
 * text tests walk the ids in the fixed order that allSettingIds() returns, so that order is part
 * of what is checked. Desktop scale and window function outlive a single test, so whoever changes
 * them puts them back. The tests that consult cmark or python3 skip themselves when the program is
 * missing.
 */
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/settings/GlobalSettingManager.h"
#include "core/settings/SettingCatalogue.h"
#include "core/settings/SettingsData.h"
#include "core/tests/FakeAudioDevice.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/HostileXmlDocuments.h"
#include "quor_test/MemoryLimit.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace quor;

namespace
{
/** Every id the lookups know: the listed ids of all categories and the eight unlisted ones. */
juce::StringArray allSettingIds()
{
    // The order matters as much as the content: the pinned help text rows are compared with this
    // list index by index. An id listed in two categories keeps its first position and is counted
    // once, which the totals in the tests rely on.
    juce::StringArray ids;

    for (const auto& category : SettingCatalogue::getAllCategories())
        for (const auto& id : SettingCatalogue::getIdsForCategory (category))
            ids.addIfNotAlreadyThere (id);

    // addArray does not look for duplicates, so these eight must stay out of the category lists.
    // If one were listed there as well, it would appear twice and shift the totals and the row
    // positions.
    ids.addArray ({ "ExportSetup", "Driver", "Device", "Output", "Samplerate", "BufferSize", "MidiInput", "MidiChannels" });
    return ids;
}

/** Answers the message and yes/no windows and records them. */
struct AnsweredWindows
{
    // The installed function captures this, so the object has to stay where it was built for as
    // long as the function is in place. Every window gets the same answer, fixed at construction.
    explicit AnsweredWindows (bool answer = true)
    {
        previous = PresetHandler::setWindowFunction ([this, answer] (PresetHandler::WindowKind kind, const juce::String& title,
                                                                     const juce::String& message, int icon)
        {
            // Recorded in the order of the calls, so a test can check both how many windows
            // appeared and what they said.
            shown.add ({ kind, title, message, icon });
            return answer;
        });
    }

    // The body of the destructor runs before the members are destroyed, so the old function is
    // back in place while the list that the lambda writes to still exists.
    ~AnsweredWindows() { PresetHandler::setWindowFunction (previous); }

    struct Shown
    {
        PresetHandler::WindowKind kind;
        juce::String title, message;
        int icon;
    };

    juce::Array<Shown> shown;
    PresetHandler::WindowFunction previous;
};

// The order of the members is needed: the temporary application data is in place before the
// controller and the model are built and outlives both, and the model holds a pointer to the
// controller, which therefore has to be built first and destroyed last of the two.
struct SettingsFixture
{
    test::TemporaryAppData appData;
    MainController mc;
    QuorSettings::Data data { &mc };

    // Stores the value under OtherSettings whatever category the id belongs to. An id that the
    // product tree lacks, such as CodeFontSize or MidiChannels, gets a new child there.
    void set (const juce::Identifier& id, const juce::var& value)
    {
        // The tree is written before the change is reported because a reaction may need settings
        // other than the reported one. Reporting EnableAutosave as Yes, for example, starts the
        // timer with the interval that an earlier call stored.
        data.getTree().getChildWithName ("OtherSettings").getOrCreateChildWithName (id, nullptr).setProperty ("value", value, nullptr);
        data.settingWasChanged (id, value);
    }
};

// Returns cmark's XML form of the text. The exit code is not looked at: if cmark prints nothing,
// the callers notice it because parseXML then returns null and their assertion stops the test.
juce::String runCmark (const juce::String& markdown)
{
    const auto input = juce::File::createTempFile (".md");
    input.replaceWithText (markdown);
    juce::String xml;
    test::runProgram ({ "cmark", "-t", "xml", input.getFullPathName() }, &xml);
    input.deleteFile();
    return xml;
}
} // namespace

//==============================================================================
// The model

TEST (SettingsData, TheProductTreeHoldsTheTenOtherSettingsThenTheEmptyDeviceCategories)
{
    SettingsFixture f;
    const auto root = f.data.getTree();

    ASSERT_TRUE (root.hasType ("SettingRoot"));
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_TRUE (root.getChild (0).hasType ("OtherSettings"));
    EXPECT_TRUE (root.getChild (1).hasType ("AudioSettings"));
    EXPECT_TRUE (root.getChild (2).hasType ("MidiSettings"));
    EXPECT_EQ (root.getChild (1).getNumChildren(), 0);
    EXPECT_EQ (root.getChild (2).getNumChildren(), 0);

    // The rows are in the order of the tree's children, since the loop below uses one index for
    // both. The undefined entry stands for a setting that is held without a usable value.
    const std::pair<const char*, juce::var> expected[] = {
        { "UseOpenGL", "No" }, { "GlobalSamplePath", "" }, { "EnableAutosave", "Yes" }, { "AutosaveInterval", 5 },
        { "AudioThreadGuardEnabled", "Yes" }, { "ExternalEditorPath", "" }, { "AutoShowWorkspace", "Yes" },
        { "EnableShaderLineNumbers", juce::var::undefined() }, { "ShowWelcomeScreen", "Yes" }, { "GlobalQuorScaleFactor", "100%" },
    };

    const auto other = root.getChild (0);
    ASSERT_EQ (other.getNumChildren(), 10);

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (expected[i].first);
        EXPECT_TRUE (other.getChild (i).hasType (expected[i].first));
        const auto value = other.getChild (i)["value"];

        // An undefined value is not the same as an absent property, which a ValueTree reads as
        // void. The child therefore has to hold the undefined value itself.
        if (expected[i].second.isUndefined())
            EXPECT_TRUE (value.isUndefined());
        else
        {
            EXPECT_EQ (value.toString(), expected[i].second.toString());
            // Comparing the texts alone would accept the string 5 for the integer 5, so the type
            // is compared as well. AutosaveInterval is the one row that expects an integer.
            EXPECT_EQ (value.isInt(), expected[i].second.isInt());
        }
    }
}

TEST (SettingsData, ValuesOfUnheldSettingsAreTheirDefaultsWithTogglesAsBools)
{
    SettingsFixture f;

    // The product tree does not hold CompileTimeout, so the value comes from the default. The type
    // is checked apart from the number because a text 5 would convert to 5.0 as well.
    const auto timeout = f.data.getSettingValue ("CompileTimeout");
    EXPECT_TRUE (timeout.isDouble());
    EXPECT_EQ ((double) timeout, 5.0);
    EXPECT_TRUE (f.data.getSettingValue ("CodeFontSize").isDouble());
    EXPECT_EQ ((double) f.data.getSettingValue ("CodeFontSize"), 17.0);

    const auto callstack = f.data.getSettingValue ("EnableCallstack");
    // Both checks are needed: the text No would also convert to false, so the second one alone
    // could not tell a real bool from the stored text.
    EXPECT_TRUE (callstack.isBool());
    EXPECT_FALSE ((bool) callstack);
    EXPECT_TRUE ((bool) f.data.getSettingValue ("EnableAutosave"));
    EXPECT_EQ (f.data.getSettingValue ("CompanyURL").toString(), "https://www.example.com");
    EXPECT_TRUE (f.data.getSettingValue ("NoSuchSetting").isUndefined());
    // Name is a listed id with a help text, yet it reads as undefined while the tree does not hold
    // it, just like an id that nobody knows.
    EXPECT_TRUE (f.data.getSettingValue ("Name").isUndefined());

    // The engine reads through the model: a held value reaches the compile time-out.
    EXPECT_EQ (f.mc.getScriptCompileBroadcaster().getCompileTimeout(), 5.0);
    // Child 0 is OtherSettings. The change is not reported through settingWasChanged, so the 12.0
    // below shows that the time-out is looked up when it is asked for, and that the text 12 is
    // turned into a number on the way.
    f.data.getTree().getChild (0).appendChild (juce::ValueTree ("CompileTimeout").setProperty ("value", "12", nullptr), nullptr);
    EXPECT_EQ (f.mc.getScriptCompileBroadcaster().getCompileTimeout(), 12.0);
}

TEST (SettingsData, TypedCompileTimeoutsThatAreNoUsableNumberStayBounded)
{
    struct Case
    {
        juce::var value;
        double seconds;
    };

    // The rows fix a range of 2 to 3600 seconds. A negative number and a text without digits both
    // end at the lower bound, 1e308 at the upper one, while nan and a void value give the default
    // of 5. A number inside the range passes unchanged, as text or as a double.
    const Case cases[] = { { "7.5", 7.5 }, { "abc", 2.0 }, { "1e308", 3600.0 }, { "nan", 5.0 }, { "-3", 2.0 },
                           { juce::var(), 5.0 }, { 8.0, 8.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString());
        EXPECT_EQ (GlobalScriptCompileBroadcaster::getCompileTimeout (c.value), c.seconds);
    }
}

TEST (SettingsData, TheDefaultScriptFolderIsNamedButNotCreated)
{
    SettingsFixture f;
    const juce::File folder (f.data.getDefaultSetting ("GlobalScriptPath").toString());

    EXPECT_EQ (folder.getFileName(), "scripts");
    EXPECT_TRUE (folder.isAChildOf (f.appData.getFolder()));
    // Asking for a default must have no effect on the disk, so the folder is still missing after
    // its path was returned.
    EXPECT_FALSE (folder.exists());

    // This default lies in the user's documents directory and not below the application data, so
    // just the path text is compared and nothing is created there.
    EXPECT_EQ (f.data.getDefaultSetting ("DefaultProjectFolder").toString(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("QUOR Projects").getFullPathName());
}

TEST (SettingsData, DeviceDefaultsWithoutADeviceManagerAreEmptyOrZero)
{
    SettingsFixture f;

    // The fixture's controller comes without a device manager, which is the condition for all the
    // device defaults below: texts are empty and numbers are zero instead of a null pointer being
    // followed.
    EXPECT_EQ (f.data.getDeviceManager(), nullptr);
    EXPECT_EQ (f.data.getDefaultSetting ("Driver").toString(), "");
    EXPECT_EQ (f.data.getDefaultSetting ("Device").toString(), "");
    EXPECT_EQ (f.data.getDefaultSetting ("Output").toString(), "");
    EXPECT_EQ ((double) f.data.getDefaultSetting ("Samplerate"), 0.0);
    EXPECT_EQ ((int) f.data.getDefaultSetting ("BufferSize"), 0);
    EXPECT_EQ ((juce::int64) f.data.getDefaultSetting ("MidiInput"), 0);
    EXPECT_EQ (f.data.getDefaultSetting ("MidiChannels").toString(), "");
    // This default is not a constant but follows the debug logger. It is No here because nothing
    // is being logged, and it turns to Yes once logging starts.
    EXPECT_EQ (f.data.getDefaultSetting ("EnableDebugMode").toString(), "No");
}

TEST (SettingsData, CategoryFilesAreReadThroughTheBoundedReader)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::Identifier expectedType;
        int expectedChildren;
    };

    // 5000 opening tags inside each other without an end tag. A parser that recurses once per
    // level would be 5000 calls deep before it noticed that the text just stops.
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";

    // Three outcomes are covered. A DEVICESETUP root, which the device manager writes to the same
    // file, yields an empty category. Another well-formed root is taken over with its own type and
    // children. Text that is unreadable, too deep or ten characters above the size limit also
    // yields an empty category of the requested type.
    const Case cases[] = {
        { "device manager file", "<DEVICESETUP deviceType=\"ALSA\"/>", "AudioSettings", 0 },
        { "other root used as read", "<Anything><Foo value=\"1\"/></Anything>", "Anything", 1 },
        { "not XML", "this is no XML", "AudioSettings", 0 },
        { "deeply nested", deep, "AudioSettings", 0 },
        { "huge", juce::String::repeatedString ("x", (int) SettingsFileReader::maxFileBytes + 10), "AudioSettings", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new fixture for every row, so neither the file nor the tree of the row before can
        // influence the result.
        SettingsFixture f;
        // Asked for after the fixture exists, so the path is resolved while the temporary
        // application data is in place.
        const auto file = QuorSettings::Data::getFileForSetting ("AudioSettings");
        // The settings folder may not exist yet in the new application data, and replaceWithText
        // needs it to write the file.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (c.text));

        f.data.loadSettingsFromFile ("AudioSettings");

        // A reloaded category moves to the end of the root.
        const auto last = f.data.getTree().getChild (f.data.getTree().getNumChildren() - 1);
        EXPECT_TRUE (last.hasType (c.expectedType));
        EXPECT_EQ (last.getNumChildren(), c.expectedChildren);
        // When the file brings a root of another type, the old AudioSettings node must be gone and
        // not remain beside the new one. For the Anything row this means that the tree no longer
        // has a child called AudioSettings.
        EXPECT_FALSE (f.data.getTree().getChildWithName ("AudioSettings").isValid() && c.expectedType != juce::Identifier ("AudioSettings"));
    }
}

// A settings file became a tree through JUCE's own conversion, which reserves whatever a
// binary attribute's count claims: "2000000000.A" took 2 GB, "-1.A" threw std::bad_alloc.
TEST (SettingsData, HostileSettingsFilesReadAsTheEmptyCategoryWithinBoundedMemory)
{
    for (const auto& c : test::hostileXmlDocuments ("AudioSettings"))
    {
        SCOPED_TRACE (c.name);
        SettingsFixture f;
        const auto file = QuorSettings::Data::getFileForSetting ("AudioSettings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (c.text));

        // The limit is 256 MB, far below the sizes that the attribute counts claim, so a load that
        // reserves memory on the word of the file fails here.
        const bool withinMemory = test::runsWithinMemory (256 * 1024 * 1024, [&] { f.data.loadSettingsFromFile ("AudioSettings"); });
        EXPECT_TRUE (withinMemory);

        // The load below runs without the limit, so it is left out for a document that has just
        // failed within it. Otherwise that document could exhaust the memory of the whole test
        // run.
        if (! withinMemory)
            continue;

        f.data.loadSettingsFromFile ("AudioSettings");
        const auto node = f.data.getTree().getChildWithName ("AudioSettings");
        EXPECT_EQ (node.getNumProperties(), 0);
        EXPECT_EQ (node.getNumChildren(), 0);
    }

    // A sound binary attribute still reads.
    SettingsFixture f;
    // The length is given explicitly, so the block holds the three bytes without the zero that
    // ends the literal.
    const juce::MemoryBlock bytes ("\x01\x02\x03", 3);
    const auto file = QuorSettings::Data::getFileForSetting ("GeneralSettings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // JUCE marks a binary property with the prefix base64: in front of the attribute name and
    // writes the byte count, a dot and then the data. Here the count of 3 agrees with the data, so
    // the property comes back under the plain name kept.
    ASSERT_TRUE (file.replaceWithText ("<GeneralSettings base64:kept=\"" + bytes.toBase64Encoding() + "\"/>"));
    f.data.loadSettingsFromFile ("GeneralSettings");
    const auto* kept = f.data.getTree().getChildWithName ("GeneralSettings")["kept"].getBinaryData();
    // Null means that the property was not read as binary data. This has to stop the test, because
    // the next line dereferences the pointer.
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (*kept, bytes);
}

TEST (SettingsData, FilesBelongOnlyToTheDeviceAndGeneralCategories)
{
    // The path lookup is static, so no controller or model is needed, just the temporary
    // application data.
    test::TemporaryAppData appData;

    EXPECT_EQ (QuorSettings::Data::getFileForSetting ("AudioSettings").getFileName(), "DeviceSettings.xml");
    // Both device categories share one file, so whatever is stored there concerns audio and MIDI
    // together.
    EXPECT_EQ (QuorSettings::Data::getFileForSetting ("MidiSettings").getFileName(), "DeviceSettings.xml");
    EXPECT_EQ (QuorSettings::Data::getFileForSetting ("GeneralSettings").getFileName(), "GeneralSettings.xml");
    // A default constructed File means that the category has no file of its own. Callers have to
    // expect this for any category outside the device and general ones.
    EXPECT_EQ (QuorSettings::Data::getFileForSetting ("OtherSettings"), juce::File());
    EXPECT_EQ (QuorSettings::Data::getFileForSetting ("ProjectSettings"), juce::File());
}

TEST (SettingsData, OptionsAndKinds)
{
    SettingsFixture f;

    // An empty list does not mean an unknown id: MidiInput and CodeFontSize are known settings
    // without a fixed choice of values.
    EXPECT_TRUE (f.data.getOptionsFor ("MidiInput").isEmpty());
    EXPECT_TRUE (f.data.getOptionsFor ("CodeFontSize").isEmpty());
    EXPECT_EQ (f.data.getOptionsFor ("EnableAutosave"), juce::StringArray ({ "Yes", "No" }));
    EXPECT_EQ (f.data.getOptionsFor ("GlobalQuorScaleFactor"), juce::StringArray ({ "75%", "85%", "100%", "125%", "150%" }));
    EXPECT_EQ (f.data.getOptionsFor ("ExpansionType"), juce::StringArray ({ "Disabled", "FilesOnly", "Encrypted", "Full", "Custom" }));
    EXPECT_EQ (f.data.getOptionsFor ("VST3Category").size(), 18);
    EXPECT_EQ (f.data.getOptionsFor ("AAXCategoryFX").size(), 11);

    // All channels comes first, followed by the sixteen channels, so the index in this list equals
    // the channel number: entry 16 is Channel 16.
    const auto channels = f.data.getOptionsFor ("MidiChannels");
    ASSERT_EQ (channels.size(), 17);
    EXPECT_EQ (channels[0], "All channels");
    EXPECT_EQ (channels[16], "Channel 16");

    EXPECT_TRUE (f.data.isFileId ("ExternalEditorPath"));
    EXPECT_TRUE (f.data.isFileId ("GlobalSamplePath"));
    EXPECT_FALSE (f.data.isFileId ("AutosaveInterval"));
    // MidiInput is shown as a list of toggles although its option list is empty, whereas
    // MidiChannels is a plain choice from 17 options.
    EXPECT_TRUE (f.data.isToggleListId ("MidiInput"));
    EXPECT_FALSE (f.data.isToggleListId ("MidiChannels"));

    // Counts the ids whose first option is Yes. Index 0 of an empty StringArray gives an empty
    // string, so ids without options add nothing. Adding or removing a toggle setting changes this
    // total.
    int toggles = 0;
    for (const auto& id : allSettingIds())
        toggles += f.data.getOptionsFor (juce::Identifier (id))[0] == "Yes" ? 1 : 0;
    EXPECT_EQ (toggles, 43);
}

TEST (SettingsData, DisplayNamesGiveTheIdBackWithoutBlanks)
{
    // A blank goes in front of a capital that follows a small letter or a digit, and a run of
    // capitals is not split. VST3Category therefore becomes VST3 Category, while OSXStaticLibs
    // becomes OSXStatic Libs because the S follows the capital X.
    const std::pair<const char*, const char*> cases[] = {
        { "ExtraDefinitionsWindows", "Extra Definitions Windows" }, { "OSXStaticLibs", "OSXStatic Libs" },
        { "VST3Category", "VST3 Category" }, { "UUID", "UUID" }, { "OtherSettings", "Other Settings" },
    };

    for (const auto& [id, name] : cases)
        EXPECT_EQ (QuorSettings::Data::getDisplayName (id), name);

    // Blanks are the sole difference between name and id, so removing them has to give the id back
    // for every known setting, not just for the examples above.
    for (const auto& id : allSettingIds())
        EXPECT_EQ (QuorSettings::Data::getDisplayName (juce::Identifier (id)).removeCharacters (" "), id);
}

TEST (SettingsData, CreateXmlForCategoryDropsTheSampleRedirectOfProjectSettings)
{
    // Built by hand because the fixture's product tree has no ProjectSettings category.
    juce::ValueTree project ("ProjectSettings");
    project.appendChild (juce::ValueTree ("Name").setProperty ("value", "Synth", nullptr), nullptr);
    project.appendChild (juce::ValueTree ("RedirectSampleFolder").setProperty ("value", "/x", nullptr), nullptr);

    const auto xml = QuorSettings::Data::createXmlForCategory (project);
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByName ("Name"), nullptr);
    EXPECT_EQ (xml->getChildByName ("RedirectSampleFolder"), nullptr);
    EXPECT_EQ (project.getNumChildren(), 2); // the tree keeps it
    // An invalid tree gives a null pointer and not an empty element, so callers have to check the
    // result before they use it.
    EXPECT_EQ (QuorSettings::Data::createXmlForCategory ({}), nullptr);
}

//==============================================================================
// Help texts, read by Debian's CommonMark parser

TEST (SettingsData, EightySixHelpTextsEachOpenWithTheirDisplayNameAsHeadline)
{
    if (! test::isProgramAvailable ({ "cmark", "--version" }))
        GTEST_SKIP() << "cmark is not installed (scripts/setup.sh installs it)";

    SettingsFixture f;
    // These four are known ids without a help text. With 90 ids in all, 86 texts remain, which is
    // the number expected below.
    const juce::StringArray withoutText { "CompanyURL", "CompanyCopyright", "ExtraDefinitionsNetworkDll", "AddFade" };

    // One cmark run over all texts: each text becomes its own document section, split at a
    // thematic break that no help text contains.
    juce::String all;
    // Filled in step with the joined text, so the index of a name is also the index of its
    // section.
    juce::StringArray names;

    for (const auto& id : allSettingIds())
    {
        const auto text = f.data.getMarkdownText (juce::Identifier (id));

        if (withoutText.contains (id))
        {
            EXPECT_TRUE (text.isEmpty()) << id;
            continue;
        }

        // The line feed after the name is part of the comparison, so the headline must be exactly
        // the display name and not merely begin with it.
        ASSERT_TRUE (text.startsWith ("### " + QuorSettings::Data::getDisplayName (juce::Identifier (id)) + "\n")) << id;
        // The blank lines keep the break apart from the blocks around it. A text that left a code
        // fence open would swallow the break and all the headings after it, and the section count
        // at the end would fall short of 86.
        all << text << "\n\n* * *\n\n";
        names.add (QuorSettings::Data::getDisplayName (juce::Identifier (id)));
    }

    EXPECT_EQ (names.size(), 86);
    EXPECT_TRUE (f.data.getMarkdownText ("NoSuchSetting").isEmpty());

    const auto doc = juce::parseXML (runCmark (all));
    ASSERT_NE (doc, nullptr);

    // Every section starts with a level 3 heading whose text is the display name.
    int section = 0;
    // True at the start and after each break, false once the first block of a section was checked.
    // The last text is followed by a break too, which sets this to true again, but no block comes
    // after it and so the count is not affected.
    bool expectHeading = true;

    // Visits the top level blocks of the document and does not descend into them, so nothing
    // inside a list or a quote can be taken for the start of a section.
    for (auto* block : doc->getChildIterator())
    {
        if (block->hasTagName ("thematic_break"))
        {
            expectHeading = true;
            continue;
        }

        if (! expectHeading)
            continue;

        // More sections than names means that a text contains a thematic break of its own, and
        // every later heading would then be compared with the wrong name.
        ASSERT_LT (section, names.size());
        EXPECT_TRUE (block->hasTagName ("heading")) << names[section];
        EXPECT_EQ (block->getIntAttribute ("level"), 3) << names[section];
        EXPECT_EQ (block->getAllSubText().trim(), names[section]);
        ++section;
        expectHeading = false;
    }

    EXPECT_EQ (section, 86);

    // The compile time-out's example is one code block with the loop in it.
    const auto timeoutDoc = juce::parseXML (runCmark (f.data.getMarkdownText ("CompileTimeout")));
    ASSERT_NE (timeoutDoc, nullptr);
    int codeBlocks = 0;

    for (auto* block : timeoutDoc->getChildIterator())
    {
        if (block->hasTagName ("code_block"))
        {
            ++codeBlocks;
            EXPECT_EQ (block->getStringAttribute ("info"), "javascript");
            // The literal holds the line feed of every line. The second one at the end comes from
            // an empty line between the loop and the closing fence, so that line is part of the
            // expected text.
            EXPECT_EQ (block->getAllSubText(), "while(true)\n x++;\n\n");
        }
    }

    EXPECT_EQ (codeBlocks, 1);
}

// Guards the wording of the catalogue: any edit to a help text, a new id or a changed order makes
// a row differ. After an intended change the rows have to be printed again and replaced.
TEST (SettingCatalogue, EveryHelpTextKeepsItsLinesWordForWord)
{
    // Per id in allSettingIds() order: the number of lines and the hash of the lines joined
    // by line feeds, taken from the catalogue when the texts were written. An id without a
    // text has no lines.
    struct PinnedText
    {
        const char* id;
        int numLines;
        juce::int64 hash;
    };

    const PinnedText pins[] = {
        { "Name", 1, 6105282937778118639LL },
        { "Version", 3, -1020089927112006391LL },
        { "Description", 1, 4705072337878052731LL },
        { "BundleIdentifier", 2, -1506751378086782429LL },
        { "PluginCode", 2, -141643807388260100LL },
        { "EmbedAudioFiles", 2, 1346500022371491294LL },
        { "EmbedImageFiles", 2, 8708822056632903125LL },
        { "SupportFullDynamicsVORC", 2, 3021922227481815889LL },
        { "AdditionalDspLibraries", 1, -84234038088004014LL },
        { "OSXStaticLibs", 1, 1685964509852784444LL },
        { "WindowsStaticLibFolder", 2, 395171432835170155LL },
        { "ExtraDefinitionsWindows", 4, -4087097298610010364LL },
        { "ExtraDefinitionsOSX", 4, -9051167818476545380LL },
        { "ExtraDefinitionsIOS", 4, 5293869310389075528LL },
        { "ExtraDefinitionsLinux", 4, -7118754978444673715LL },
        { "ExtraDefinitionsNetworkDll", 0, 0LL },
        { "AppGroupID", 2, 1276473262421206817LL },
        { "RedirectSampleFolder", 2, 1654484317303124906LL },
        { "AAXCategoryFX", 1, 2205268933910879720LL },
        { "VST3Category", 2, 6222930305077041522LL },
        { "SupportMonoFX", 1, 7783333250452011884LL },
        { "EnableMidiInputFX", 1, 6524467172149016901LL },
        { "EnableMidiOut", 1, -434504221719361318LL },
        { "EnableSoundGeneratorsFX", 2, -1755095762889303494LL },
        { "VST3Support", 1, -6684023182757012362LL },
        { "UseRawFrontend", 2, 5420944607906362934LL },
        { "ExpansionType", 8, -3232643862887884876LL },
        { "EncryptionKey", 2, -8452158399047681800LL },
        { "LinkExpansionsToProject", 2, 5736622077517518454LL },
        { "ReadOnlyFactoryPresets", 1, 3206941199646033538LL },
        { "ForceStereoOutput", 1, 2645495165543806453LL },
        { "AdminPermissions", 1, 5431058196112122829LL },
        { "EmbedUserPresets", 1, -6354440032350525648LL },
        { "OverwriteOldUserPresets", 1, 2391484745685126104LL },
        { "EnableGlobalPreprocessor", 1, -8385929243678511393LL },
        { "UseGlobalAppDataFolderWindows", 1, -6006449244882746769LL },
        { "UseGlobalAppDataFolderMacOS", 1, -1827657065097439342LL },
        { "DefaultUserPreset", 1, 8234086612628700674LL },
        { "CompileWithPerfetto", 2, 4800450294522758609LL },
        { "CompileWithDebugSymbols", 1, 8202997028196429505LL },
        { "IncludeLorisInFrontend", 1, -5145222145428509188LL },
        { "Company", 1, 9074365748001740993LL },
        { "CompanyCode", 2, -3961474165586427361LL },
        { "CompanyURL", 0, 0LL },
        { "CompanyCopyright", 0, 0LL },
        { "TeamDevelopmentID", 1, 8919271179047173480LL },
        { "QuorPath", 2, 518527687507410816LL },
        { "VisualStudioVersion", 1, -6372941988945930737LL },
        { "UseIPP", 2, 5736284186021870104LL },
        { "LegacyCPUSupport", 1, -3112406607649017195LL },
        { "RebuildPoolFiles", 2, 6527201226120706699LL },
        { "Support32BitMacOS", 1, -6734256545286196610LL },
        { "CustomNodePath", 1, 2230602348845109349LL },
        { "FaustPath", 1, 5724044029280722601LL },
        { "FaustExternalEditor", 1, -6468285620525605284LL },
        { "EnableLoris", 1, -877137227741053536LL },
        { "DefaultProjectFolder", 1, 2210328195000588477LL },
        { "UUID", 1, -7045068072885498409LL },
        { "Tags", 1, 4062891734844652525LL },
        { "EnableCallstack", 2, -2146522099120802533LL },
        { "EnableOptimizations", 2, 5618760211927232242LL },
        { "GlobalScriptPath", 2, -1724605186550478404LL },
        { "CompileTimeout", 7, -3470751728564249657LL },
        { "CodeFontSize", 2, 7276879841080397651LL },
        { "EnableDebugMode", 2, -1501091723185593481LL },
        { "SaveConnectedFilesOnCompile", 1, -1299039868528062683LL },
        { "EnableMousePositioning", 1, -2207967510280521089LL },
        { "WarnIfUndefinedParameters", 1, -5363730369383495072LL },
        { "UseOpenGL", 2, -1009051030384978006LL },
        { "GlobalSamplePath", 2, -802685530935619463LL },
        { "EnableAutosave", 2, 1653570670795061709LL },
        { "AutosaveInterval", 1, 7054964093923944363LL },
        { "AudioThreadGuardEnabled", 1, 1221774080999271678LL },
        { "ExternalEditorPath", 2, -6677543619752364705LL },
        { "AutoShowWorkspace", 2, 8931911965303005518LL },
        { "EnableShaderLineNumbers", 1, 1302590307369921411LL },
        { "ShowWelcomeScreen", 1, 2934149783282939008LL },
        { "GlobalQuorScaleFactor", 2, 2775626469450405119LL },
        { "DocRepository", 1, 1313983765778272769LL },
        { "RefreshOnStartup", 1, 7632413644121198713LL },
        { "PlayOnRecompile", 1, -7527417405555997094LL },
        { "AddFade", 0, 0LL },
        { "ExportSetup", 1, -4791398601547102968LL },
        { "Driver", 1, 5081729851556911525LL },
        { "Device", 1, 1500045493372747528LL },
        { "Output", 1, 4792878999698856323LL },
        { "Samplerate", 1, 4068726142920836995LL },
        { "BufferSize", 1, -6399690337890222379LL },
        { "MidiInput", 1, -1267054095338190416LL },
        { "MidiChannels", 1, -2239392662820839367LL },
    };

    const auto ids = allSettingIds();
    // The hash covers the line breaks as well, so moving a word to the next line changes it. The
    // number of lines is still needed beside it: no lines at all and one empty line both join to
    // the empty string and share its hash of 0.
    const auto hashOf = [] (const juce::StringArray& lines) { return lines.joinIntoString ("\n").hashCode64(); };

    // QUOR_PRINT_HELP_TEXTS prints the rows of the running code (how the rows above were taken).
    if (juce::SystemStats::getEnvironmentVariable ("QUOR_PRINT_HELP_TEXTS", {}).isNotEmpty())
        for (const auto& id : ids)
            std::printf ("        { \"%s\", %d, %lldLL },\n", id.toRawUTF8(), SettingCatalogue::getHelpLines (id).size(),
                         (long long) hashOf (SettingCatalogue::getHelpLines (id)));

    // Placed after the printing, so the new rows still come out when an id was added and this line
    // ends the test. It also keeps both indices in the loop below within their lists.
    ASSERT_EQ (std::size (pins), (size_t) ids.size());

    for (size_t i = 0; i < std::size (pins); ++i)
    {
        const auto lines = SettingCatalogue::getHelpLines (ids[(int) i]);
        // Comparing the id at the same index catches a changed order, which the hashes would
        // report as a series of altered texts.
        EXPECT_EQ (ids[(int) i], pins[i].id);
        EXPECT_EQ (lines.size(), pins[i].numLines) << pins[i].id;
        EXPECT_EQ (hashOf (lines), pins[i].hash) << pins[i].id;
    }

    EXPECT_TRUE (SettingCatalogue::getHelpLines ("NoSuchSetting").isEmpty());
}

//==============================================================================
// Checks

TEST (SettingChecks, TheEdgesOfEachRule)
{
    SettingsFixture f;
    const auto folder = f.appData.getFolder().getChildFile ("quor");
    // Creates quor along with core. The subfolder core is what separates this folder from the
    // empty one in the QuorPath rows: both exist, but just this one is accepted.
    ASSERT_TRUE (folder.getChildFile ("core").createDirectory().wasOk());
    const auto emptyFolder = f.appData.getFolder().getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory().wasOk());

    // The messages are compared in full, including their line breaks, so a change of wording in a
    // check has to be made here too.
    const juce::String autosave = "The autosave interval must be between 1 and 30 minutes";
    const juce::String version = "The version number is not a valid semantic version number. Use something like 1.0.0.\n"
                                 " This is required for the user presets to detect whether it should ask for updating the presets after a version bump.";
    const juce::String code = "The code doesn't match the required formula. Use something like 'Abcd'\nThis is required for exported AU plugins to pass the AU validation.";

    struct Case
    {
        const char* id;
        juce::var value;
        juce::String message;
    };

    // An empty message means that the value is accepted. The autosave range includes both ends, 1
    // and 30, while 0.5 is declined and not rounded up. The value nan is declined as well,
    // although it is neither below 1 nor above 30. Settings without a rule accept anything: abc%
    // passes as a scale factor here and is ignored later, when the reaction applies it.
    const Case cases[] = {
        { "AutosaveInterval", "30", {} }, { "AutosaveInterval", "1", {} }, { "AutosaveInterval", 5, {} },
        { "AutosaveInterval", "0.5", autosave }, { "AutosaveInterval", "31", autosave }, { "AutosaveInterval", "abc", autosave },
        { "AutosaveInterval", "nan", autosave }, { "AutosaveInterval", "1e308", autosave },
        { "Version", "1.0.0", {} }, { "Version", "v1.2.3", {} }, { "Version", "1.0", version }, { "Version", "1.0.0.1", version },
        { "PluginCode", "Abcd", {} }, { "PluginCode", "ABcd", code }, { "PluginCode", "Abc", code }, { "PluginCode", "Abcde", code },
        { "CompanyCode", "Xyzw", {} },
        { "Name", "My Synth_2-b", {} }, { "Name", "", "The project name / company name must not be empty" },
        { "Name", "Synth!", "Illegal Project name\nThe Project name must not contain exotic characters" },
        { "Company", "", "The project name / company name must not be empty" },
        { "BundleIdentifier", "myCompany.product", "myCompany.product doesn't match the required format." },
        { "QuorPath", folder.getFullPathName(), {} },
        { "QuorPath", emptyFolder.getFullPathName(), "The QUOR path does not contain the QUOR source code" },
        { "QuorPath", "relative/path", "The QUOR path is not a valid directory" },
        { "GlobalScriptPath", emptyFolder.getFullPathName(), {} },
        { "GlobalScriptPath", emptyFolder.getChildFile ("missing").getFullPathName(), "The global script folder is not a valid directory" },
        { "GlobalQuorScaleFactor", "abc%", {} },
        { "UnknownSetting", "anything", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.value.toString());
        EXPECT_EQ (f.data.checkInput (c.id, c.value), c.message);
    }
}

TEST (SettingChecks, TheTwoPatternRowsAgreeWithPythonsSearch)
{
    if (! test::isProgramAvailable ({ "python3", "--version" }))
        GTEST_SKIP() << "python3 is not installed";

    // Python reads \w as ASCII here (re.ASCII), as ECMAScript does. The dialects differ on a
    // trailing line break, which Python's '$' accepts: no input ends in one.
    SettingsFixture f;
    // The patterns have an end anchor but no start anchor, so xcom.a.b and agroup.x.y match. A
    // fourth part as in com.a.b.c, a trailing blank or an exclamation mark prevents a match, and
    // so do capitals and a letter outside ASCII.
    const juce::StringArray inputs { "com.myCompany.product", "com.a_b.c_d", "com.a.b.c", "xcom.a.b", "com.a", "com..b",
                                     "com.a.b ", "COM.a.b", "group.my.app", "group.my", "agroup.x.y", "group.x.y!", "com.ä.b" };

    // Both patterns run over all inputs, so the names made for one setting serve as mismatches for
    // the other.
    for (const auto& [id, pattern] : { std::pair<const char*, const char*> { "BundleIdentifier", R"(com\.[\w_]+\.[\w_]+$)" },
                                       std::pair<const char*, const char*> { "AppGroupID", R"(group\.[\w_]+\.[\w_]+$)" } })
    {
        juce::String script;
        // Prints one line with 1 or 0 for each argument, in the order given. With -c the first
        // entry of sys.argv is the option itself, hence the slice from 1.
        script << "import re, sys\n"
               << "for s in sys.argv[1:]:\n"
               << "    print('1' if re.search(r'" << pattern << "', s, re.ASCII) else '0')\n";

        juce::StringArray args { "python3", "-c", script };
        args.addArray (inputs);
        juce::String output;
        ASSERT_EQ (test::runProgram (args, &output), 0);
        const auto answers = juce::StringArray::fromLines (output.trim());
        // Must hold before the loop, since the answers are matched to the inputs by position
        // alone.
        ASSERT_EQ (answers.size(), inputs.size());

        for (int i = 0; i < inputs.size(); ++i)
        {
            SCOPED_TRACE (juce::String (id) + ": '" + inputs[i] + "'");
            // Compares two verdicts: an empty message from the check has to coincide with a match
            // found by Python.
            EXPECT_EQ (f.data.checkInput (id, inputs[i]).isEmpty(), answers[i] == "1");
        }
    }
}

//==============================================================================
// Output names

using FakeDevice = quor::test::FakeAudioDevice;

TEST (SettingChecks, ChannelPairsAreNamedByTheirCommonPrefix)
{
    // The shared beginning is compared without regard to case and keeps the spelling of the first
    // name, so out 3 and Out 4 give out 3 + 4. Leading blanks count in that comparison but are
    // trimmed from the result, which is why the Main pair with a blank in front is written out in
    // full. Equal names are repeated instead of leaving nothing behind the plus.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "Output 1", "Output 2", "Output 1 + 2" }, { "Left", "Right", "Left + Right" },
        { "out 3", "Out 4", "out 3 + 4" }, { "Main L", "Main R", "Main L + R" }, { " Main L ", "Main R", "Main L + Main R" }, { "A", "A", "A + A" },
    };

    for (const auto& [first, second, pair] : cases)
        EXPECT_EQ (QuorSettings::Data::getNameForChannelPair (first, second), pair);

    // No device at all gives an empty name, the same answer as a device without active channels
    // further down.
    EXPECT_EQ (QuorSettings::Data::getCurrentOutputName (nullptr), "");

    juce::BigInteger channels34;
    // Bits count from zero, so starting at 2 with a length of 2 activates the third and fourth
    // channel, which form the pair Output 3 + 4.
    channels34.setRange (2, 2, true);
    FakeDevice device ({ "Output 1", "Output 2", "Output 3", "Output 4", "Mono" }, channels34);
    // With an odd number of channels the last one has no partner and stands under its own name.
    EXPECT_EQ (QuorSettings::Data::getChannelPairNames (&device), juce::StringArray ({ "Output 1 + 2", "Output 3 + 4", "Mono" }));
    EXPECT_EQ (QuorSettings::Data::getCurrentOutputName (&device), "Output 3 + 4");

    FakeDevice silent ({ "Output 1", "Output 2" }, {});
    EXPECT_EQ (QuorSettings::Data::getCurrentOutputName (&silent), "");
}

//==============================================================================
// Reactions on the engine

TEST (SettingReactions, TheAutosaveTimerFollowsBothSettings)
{
    SettingsFixture f;
    auto& saver = f.mc.getAutoSaver();

    // The value arrives as text, as a user would type it, and counts minutes: 12 becomes 720000
    // milliseconds.
    f.set ("AutosaveInterval", "12");
    EXPECT_TRUE (saver.isRunning());
    EXPECT_EQ (saver.getIntervalMilliseconds(), 12 * 60000);

    f.set ("AutosaveInterval", "0"); // a declined check leaves it in the tree
    // A value outside the range does not keep the former 12 minutes but falls back to 5, which is
    // 300000 milliseconds. A text without a number does the same.
    EXPECT_EQ (saver.getIntervalMilliseconds(), 5 * 60000);

    f.set ("AutosaveInterval", "abc");
    EXPECT_EQ (saver.getIntervalMilliseconds(), 5 * 60000);

    f.set ("EnableAutosave", "No");
    EXPECT_FALSE (saver.isRunning());

    // A new interval must not start a timer that the user switched off. The value still goes into
    // the tree, and switching autosave on again picks it up from there, which gives the 20 minutes
    // below.
    f.set ("AutosaveInterval", "20");
    EXPECT_FALSE (saver.isRunning());

    f.set ("EnableAutosave", "Yes");
    EXPECT_EQ (saver.getIntervalMilliseconds(), 20 * 60000);
}

TEST (SettingReactions, OnlyScaleFactorsFrom75To150PercentReachTheDesktop)
{
    SettingsFixture f;
    auto& desktop = juce::Desktop::getInstance();
    // The desktop is shared by the whole process, so its scale is kept here and put back at the
    // end. The checks in between do not end the test early, so that last step is reached even if
    // one fails.
    const auto before = desktop.getGlobalScaleFactor();

    f.set ("GlobalQuorScaleFactor", "150%");
    EXPECT_EQ (desktop.getGlobalScaleFactor(), 1.5f);

    // Two percentages outside the range, a text without a number and an empty one. Starting from
    // 150% shows that an ignored value leaves the current scale alone, where a reset to 100% would
    // go unnoticed if the scale were already 1.0.
    for (const auto* ignored : { "175%", "50%", "abc%", "" })
    {
        f.set ("GlobalQuorScaleFactor", ignored);
        EXPECT_EQ (desktop.getGlobalScaleFactor(), 1.5f) << ignored;
    }

    f.set ("GlobalQuorScaleFactor", "75%");
    EXPECT_EQ (desktop.getGlobalScaleFactor(), 0.75f);

    desktop.setGlobalScaleFactor (before);
}

TEST (SettingReactions, TheMidiChannelSettingFiltersTheMainChain)
{
    SettingsFixture f;
    auto& channels = f.mc.getMainSynthChain()->getActiveChannelData();

    f.set ("MidiChannels", "Channel 3");
    EXPECT_FALSE (channels.enableAllChannels.load());

    // Channels are numbered from 1 to 16 here, as in the option texts, and selecting one has to
    // switch off the fifteen others.
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ (channels.isChannelEnabled (c), c == 3) << c;

    // Unlike an unusable scale factor, an unknown option is not ignored: channel 3 is switched
    // off, and the filter does not open to all channels instead.
    f.set ("MidiChannels", "No such option");
    EXPECT_FALSE (channels.enableAllChannels.load());
    EXPECT_FALSE (channels.isChannelEnabled (3));

    f.set ("MidiChannels", "All channels");
    EXPECT_TRUE (channels.enableAllChannels.load());
}

TEST (SettingReactions, TheDebugLoggerStartsAndStops)
{
    SettingsFixture f;

    f.set ("EnableDebugMode", "Yes");
    EXPECT_TRUE (f.mc.getDebugLogger().isLogging());
    // Nothing stored this default. It is derived from the logger that the line before started,
    // which is why it differs from the No of a new fixture.
    EXPECT_EQ (f.data.getDefaultSetting ("EnableDebugMode").toString(), "Yes");

    f.set ("EnableDebugMode", "No");
    EXPECT_FALSE (f.mc.getDebugLogger().isLogging());
}

TEST (SettingReactions, GuardFontSizeAndCallstackReachTheEngine)
{
    SettingsFixture f;

    f.set ("AudioThreadGuardEnabled", "No");
    EXPECT_FALSE (f.mc.getKillStateHandler().isReportingIllegalCalls());
    f.set ("AudioThreadGuardEnabled", "Yes");
    EXPECT_TRUE (f.mc.getKillStateHandler().isReportingIllegalCalls());

    // Declared after the fixture and therefore destroyed before the broadcasters it listens to.
    // The macro allows weak references to it, which become null at that moment instead of
    // dangling.
    struct Receiver
    {
        float fontSize = 0.0f;
        int callstackCalls = 0;
        bool callstack = false;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    } receiver;

    auto& scripts = f.mc.getScriptCompileBroadcaster();
    scripts.codeFontSizeBroadcaster.addListener (receiver, [] (Receiver& r, float size) { r.fontSize = size; }, false);
    // Counting the calls shows more than the flag does: registering must not call the listener by
    // itself, and one change must lead to exactly one call.
    scripts.callstackBroadcaster.addListener (receiver, [] (Receiver& r, bool on) { r.callstack = on; ++r.callstackCalls; }, false);

    f.set ("CodeFontSize", "20");
    EXPECT_EQ (scripts.getCodeFontSize(), 20.0f);
    // No message loop runs between the change and this check, so the listener has to be called
    // before set() returns.
    EXPECT_EQ (receiver.fontSize, 20.0f);

    f.set ("CodeFontSize", "abc"); // no size: nothing changes
    EXPECT_EQ (scripts.getCodeFontSize(), 20.0f);

    f.set ("EnableCallstack", "Yes");
    EXPECT_EQ (receiver.callstackCalls, 1);
    EXPECT_TRUE (receiver.callstack);
    // The broadcaster also keeps the state itself, so code that did not listen at the time of the
    // change can still ask for it.
    EXPECT_TRUE (scripts.isCallstackEnabled());
}

TEST (SettingReactions, OpenGLOnlyTellsAndDeviceRowsNeedADeviceManager)
{
    SettingsFixture f;
    AnsweredWindows windows;

    f.set ("UseOpenGL", "Yes");
    // Has to stop the test when no window was recorded, since the next lines read entry 0.
    ASSERT_EQ (windows.shown.size(), 1);
    EXPECT_EQ (windows.shown[0].title, "Reopen QUOR window");
    EXPECT_EQ (windows.shown[0].message, "Restart QUOR (or reopen this window) in order to apply the new Graphics setting");
    EXPECT_EQ (windows.shown[0].icon, 0);

    // Without a device manager (the plug-in) the device rows do nothing and show nothing.
    for (const auto& [id, value] : { std::pair<const char*, juce::var> { "Driver", "ALSA" }, { "Device", "Card" },
                                     { "Output", "Output 1 + 2" }, { "Samplerate", 48000.0 }, { "BufferSize", "256" },
                                     { "MidiInput", (juce::int64) 0x7fffffffffffffff } })
        f.data.settingWasChanged (id, value);

    // Still the one window from UseOpenGL. The device rows were reported through settingWasChanged
    // directly and not through set(), so they left no entries under OtherSettings either.
    EXPECT_EQ (windows.shown.size(), 1);
}

TEST (SettingReactions, NumbersThatAreNoNumbersChangeNothing)
{
    SettingsFixture f;
    auto& desktop = juce::Desktop::getInstance();
    const auto scale = desktop.getGlobalScaleFactor();

    // Four kinds of unusable input: a double that is no number, one far beyond every range, a text
    // without digits and a void value. All three numeric settings get each of them, so a plain
    // conversion in any of the reactions would show.
    for (const auto& v : { juce::var (std::nan ("")), juce::var (1e308), juce::var ("abc%"), juce::var() })
    {
        f.set ("GlobalQuorScaleFactor", v);
        f.set ("CodeFontSize", v);
        f.set ("AutosaveInterval", v);
    }

    EXPECT_EQ (desktop.getGlobalScaleFactor(), scale);
    // 17 is the default size and nothing has replaced it. A conversion that read abc% as zero
    // would have left 0 here.
    EXPECT_EQ (f.mc.getScriptCompileBroadcaster().getCodeFontSize(), 17.0f);
    // Five minutes is both the default interval and the one used for unusable values, so the
    // expected result is the same after every round.
    EXPECT_EQ (f.mc.getAutoSaver().getIntervalMilliseconds(), 5 * 60000);
}
