// Dialog constant providers: project and system values, plug-in folders, the file logger, the
// folder scanner and the persistent settings file (its XML checked by xmllint, its JSON by jq).
#include <gtest/gtest.h>

#include "test_support/quor_test/ExternalProgram.h"
#include "test_support/quor_test/FullDisk.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include "components/multipage/factory/Actions.h"
#include "components/multipage/factory/ConstantProviders.h"
#include "components/tests/MultipageTaskFixture.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
/** A home folder of this test's own, so the application-data folder is a temporary one. */
struct TemporaryHome
{
    TemporaryHome() { setenv ("HOME", folder.getFolder().getFullPathName().toRawUTF8(), 1); }
    ~TemporaryHome() { setenv ("HOME", oldHome.toRawUTF8(), 1); }

    juce::File appData() const { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }

    const juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    TempFolder folder;
};

int runConstantsTool (const juce::StringArray& args, juce::String* output = nullptr)
{
    return test::runProgram (args, output, 60000);
}
} // namespace

TEST (MultipageConstants, ProjectSystemAndPluginFolderValues)
{
    TemporaryHome home;
    // No "Properties": the dialog's defaults.
    TaskFixture f (R"({"Children": [{"Type": "List", "Children": [{"Type": "ProjectInfo"}, {"Type": "OperatingSystem"}, {"Type": "PluginDirectories"}]}]})");

    EXPECT_EQ (f.global ("company").toString(), "MyCompany");
    EXPECT_EQ (f.global ("product").toString(), "MyProject");
    EXPECT_EQ (f.global ("version").toString(), "1.0.0");

    EXPECT_TRUE (f.global ("OS").isInt()) << "the number, not its text";
    EXPECT_EQ ((int) f.global ("OS"), 3);

    const std::pair<const char*, juce::var> system[] = {
        { "WINDOWS", false }, { "MAC_OS", false }, { "LINUX", true }, { "NOT_WINDOWS", true }, { "NOT_MAC_OS", true },
        { "NOT_LINUX", false }, { "OS_String", "LINUX" }, { "LINK_FILENAME", "LinkLinux" },
    };

    for (const auto& [key, value] : system)
        EXPECT_EQ (f.global (key), value) << key;

    const auto homeFolder = home.folder.getFolder();
    EXPECT_EQ (f.global ("vst3Directory").toString(), homeFolder.getChildFile (".vst3").getFullPathName());
    EXPECT_EQ (f.global ("vstDirectory").toString(), homeFolder.getChildFile (".vst").getFullPathName());
    EXPECT_EQ (f.global ("aaxDirectory").toString(), "");
    EXPECT_TRUE (f.lines.contains ("Load constant OS = 3"));
}

TEST (MultipageConstants, DirectoryScannerListsMatchingEntriesSortedAndNeverHiddenOnes)
{
    TempFolder tmp;
    const auto dir = tmp.getFolder();
    for (auto* name : { "b.wav", "A.wav", "c.txt", ".hidden.wav" })
        dir.getChildFile (name).replaceWithText ("x");
    dir.getChildFile ("Sub").createDirectory();
    dir.getChildFile ("sub2").createDirectory();
    dir.getChildFile ("Sub/inner.wav").replaceWithText ("x");

    struct Case
    {
        juce::String keys;
        juce::StringArray expected;
    };

    const auto p = [&] (const char* n) { return dir.getChildFile (n).getFullPathName(); };
    const Case cases[] = {
        { R"("Wildcard": "*.wav", "RelativePath": true)", { "A.wav", "b.wav" } },
        { R"("Wildcard": "")", { p ("A.wav"), p ("b.wav"), p ("c.txt") } },
        { R"("Directory": true, "RelativePath": true)", { "Sub", "sub2" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        TaskFixture f (pages ({ R"({"Type": "DirectoryScanner", "ID": "files", "Source": "$dir", )" + c.keys + "}" }));
        f.setGlobal ("dir", dir.getFullPathName());
        f.dialog->refreshCurrentPage();
        juce::StringArray got;
        for (auto& v : *f.global ("files").getArray())
            got.add (v.toString());
        EXPECT_EQ (got, c.expected);
    }

    TaskFixture relative (pages ({ R"({"Type": "DirectoryScanner", "ID": "files", "Source": "relative/folder"})" }));
    ASSERT_TRUE (relative.global ("files").isArray());
    EXPECT_EQ (relative.global ("files").size(), 0);
}

// A folder a dialog lists is the user's, with whatever it holds: only what can be named and
// opened is listed, and the dialog's log says what was passed over and why. A FIFO, a link to
// nothing, a link to itself and a name that is not UTF-8 (a name no later step could open) were
// listed as files; a link to a file elsewhere and a link to a folder are listed as before.
TEST (MultipageConstants, DirectoryScannerListsOnlyWhatCanBeOpenedAndLogsTheRest)
{
    TempFolder tmp, elsewhere;
    const auto dir = tmp.getFolder();
    ASSERT_TRUE (dir.getChildFile ("a.wav").replaceWithText ("x"));
    ASSERT_TRUE (dir.getChildFile ("folder.wav").createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getFolder().getChildFile ("outside.wav").replaceWithText ("x"));
    const auto at = [&] (const char* name) { return (dir.getFullPathName() + "/" + name).toStdString(); };
    ASSERT_EQ (::mkfifo (at ("fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ (::symlink ("missing.wav", at ("gone.wav").c_str()), 0);
    ASSERT_EQ (::symlink (at ("self.wav").c_str(), at ("self.wav").c_str()), 0);
    ASSERT_EQ (::symlink (elsewhere.getFolder().getChildFile ("outside.wav").getFullPathName().toRawUTF8(), at ("out.wav").c_str()), 0);
    ASSERT_EQ (::symlink (elsewhere.getFolder().getFullPathName().toRawUTF8(), at ("linked.wav").c_str()), 0);
    const auto notUtf8 = at ("caf\xe9.wav");
    if (auto* file = std::fopen (notUtf8.c_str(), "w"))
        std::fclose (file);

    struct Case
    {
        juce::String keys;
        juce::StringArray expected;
        juce::StringArray logged;
    };

    const auto d = dir.getFullPathName();
    const Case cases[] = {
        { R"("Wildcard": "*.wav", "RelativePath": true)", { "a.wav", "out.wav" },
          { "Skipped " + d + "/fifo.wav: it is not a regular file", "Skipped " + d + "/gone.wav: it is a link to nothing",
            "Skipped " + d + "/self.wav: it is a link that leads round in a loop", "Skipped a name that is not UTF-8 in " + d + ": \"caf\\xE9.wav\"" } },
        { R"("Wildcard": "*.wav", "Directory": true, "RelativePath": true)", { "folder.wav", "linked.wav" },
          { "Skipped a name that is not UTF-8 in " + d + ": \"caf\\xE9.wav\"" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        TaskFixture f (pages ({ R"({"Type": "DirectoryScanner", "ID": "files", "Source": "$dir", )" + c.keys + "}" }));
        f.setGlobal ("dir", d);
        f.lines.clear();
        f.dialog->refreshCurrentPage();
        juce::StringArray got;
        for (auto& v : *f.global ("files").getArray())
            got.add (v.toString());
        EXPECT_EQ (got.joinIntoString (", "), c.expected.joinIntoString (", "));

        for (const auto& line : c.logged)
            EXPECT_TRUE (f.lines.contains (line)) << line << "\nin\n" << f.lines.joinIntoString ("\n");
    }

    ::unlink (notUtf8.c_str());
}

TEST (MultipageConstants, FileLoggerWritesTheLogToAnAbsolutePathOnly)
{
    TempFolder tmp;
    const auto log = tmp.getFolder().getChildFile ("install.log");

    TaskFixture none (pages ({ R"({"Type": "FileLogger", "Filename": "relative.log"})" }));
    EXPECT_EQ (none.state->getLogFile(), juce::File());

    TaskFixture f (R"({"GlobalState": {"folder": )" + quoted (tmp.getFolder().getFullPathName())
                   + R"(}, "Children": [{"Type": "List", "Children": [{"Type": "FileLogger", "Filename": "$folder/install.log"}]}]})");
    EXPECT_EQ (f.state->getLogFile(), log);
    f.state->logMessage (MessageType::Action, "a line for the file");
    EXPECT_TRUE (log.loadFileAsString().contains ("a line for the file"));
}

TEST (MultipageConstants, PersistentSettingsReadDefaultsAndFilesAndWriteThemBack)
{
    TemporaryHome home;
    const auto properties = juce::String (R"("Properties": {"Company": "Kelvor", "ProjectName": "Orvo"})");

    const auto description = [&] (const juce::String& keys) {
        return "{" + properties + R"(, "Children": [{"Type": "List", "Children": [{"Type": "PersistentSettings", "ID": "settings", "Filename": "prefs.txt", )"
               + keys + "}]}]}";
    };

    // Items: trimmed keys, values without their quotes, a line without ":" is a key with an empty value.
    {
        TaskFixture f (description (R"("Items": "  volume : \"0.5\" \nname: 'Kel'\nflag")"));
        EXPECT_EQ (f.global ("volume").toString(), "0.5");
        EXPECT_TRUE (f.global ("volume").isString());
        EXPECT_EQ (f.global ("name").toString(), "Kel");
        EXPECT_EQ (f.global ("flag").toString(), "");

        auto* s = f.find<factory::PersistentSettings>();
        ASSERT_NE (s, nullptr);
        const auto file = s->getSettingsFile();
        EXPECT_EQ (file, home.appData().getChildFile ("Kelvor/prefs.xml"));

        f.setGlobal ("volume", 0.75);
        ASSERT_TRUE (s->checkState (f.state->globalState).wasOk());
        EXPECT_TRUE (f.lines.contains ("change setting volume in file prefs.txt: 0.5 -> 0.75"));
        EXPECT_FALSE (file.loadFileAsString().containsChar ('\r'));
        juce::String out;
        EXPECT_EQ (runConstantsTool ({ "xmllint", "--noout", file.getFullPathName() }, &out), 0) << out;
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "settings");
        EXPECT_EQ (xml->getStringAttribute ("volume"), "0.75");
    }

    // Child elements with a "value" each, read back into the same keys.
    {
        TaskFixture f (description (R"("UseChildState": true, "UseProject": true, "Items": "a: 1\nb: 2")"));
        auto* s = f.find<factory::PersistentSettings>();
        const auto file = s->getSettingsFile();
        EXPECT_EQ (file, home.appData().getChildFile ("Kelvor/Orvo/prefs.xml"));
        f.setGlobal ("b", "changed");
        ASSERT_TRUE (s->checkState (f.state->globalState).wasOk());
        EXPECT_EQ (runConstantsTool ({ "xmllint", "--noout", file.getFullPathName() }), 0);
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        ASSERT_NE (xml->getChildByName ("b"), nullptr);
        EXPECT_EQ (xml->getChildByName ("b")->getStringAttribute ("value"), "changed");

        TaskFixture again (description (R"("UseChildState": true, "UseProject": true, "Items": "a: 1\nb: 2")"));
        EXPECT_EQ (again.global ("b").toString(), "changed");
        EXPECT_EQ (again.global ("a").toString(), "1");
    }

    // JSON: the file's object overrides the defaults, an array in the file keeps them.
    {
        const auto file = home.appData().getChildFile ("Kelvor/prefs.json");
        file.create();
        file.replaceWithText (R"({"a": 42, "extra": "yes"})");
        TaskFixture f (description (R"("ParseJSON": true, "Items": "a: 1")"));
        EXPECT_EQ ((int) f.global ("a"), 42);
        EXPECT_EQ (f.global ("extra").toString(), "yes");
        ASSERT_TRUE (f.find<factory::PersistentSettings>()->checkState (f.state->globalState).wasOk());
        juce::String out;
        EXPECT_EQ (runConstantsTool ({ "jq", "-e", ".a == 42 and .extra == \"yes\"", file.getFullPathName() }, &out), 0) << out;

        file.replaceWithText ("[1, 2]");
        TaskFixture g (description (R"("ParseJSON": true, "Items": "a: 1")"));
        EXPECT_EQ (g.global ("a").toString(), "1");
    }

    // No items and no file: nothing to write.
    {
        TaskFixture f (description (R"("Filename": "empty.txt")"));
        auto* s = f.find<factory::PersistentSettings>();
        ASSERT_TRUE (s->checkState (f.state->globalState).wasOk());
        EXPECT_TRUE (f.hasLineStartingWith ("Skip writing empty setting file to "));
        EXPECT_FALSE (s->getSettingsFile().exists());
    }

    // No company: no file, no constants, and the page check fails.
    {
        TaskFixture f (R"({"Properties": {"Company": ""}, "Children": [{"Type": "List", "Children": [{"Type": "PersistentSettings", "ID": "s", "Filename": "p", "Items": "k: v"}]}]})");
        EXPECT_FALSE (f.state->globalState.hasProperty ("k"));
        EXPECT_EQ (f.find<factory::PersistentSettings>()->checkState (f.state->globalState).getErrorMessage(),
                   "Can't write setting file p: the dialog names no company, whose folder would keep it");
    }

    // A settings file that is a symbolic link (to a file kept elsewhere): the file the link
    // names gets the settings and the link keeps its place, as the other writers do.
    {
        TaskFixture f (description (R"("Filename": "linked.txt", "Items": "k: v")"));
        auto* s = f.find<factory::PersistentSettings>();
        const auto file = s->getSettingsFile();
        const auto elsewhere = test::createUniqueTemporaryFolder ("settings-elsewhere").getChildFile ("kept.txt");
        ASSERT_TRUE (elsewhere.replaceWithText ("old"));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        file.deleteFile();
        ASSERT_TRUE (elsewhere.createSymbolicLink (file, true));
        ASSERT_TRUE (s->checkState (f.state->globalState).wasOk());
        EXPECT_TRUE (file.isSymbolicLink()) << "the link keeps its place";
        EXPECT_TRUE (elsewhere.loadFileAsString().contains ("k")) << elsewhere.loadFileAsString();
        file.deleteFile();
        elsewhere.getParentDirectory().deleteRecursively();
    }

    // A write that cannot happen is reported, not taken for a save.
    {
        TaskFixture f (description (R"("Filename": "blocked.txt", "Items": "k: v")"));
        auto* s = f.find<factory::PersistentSettings>();
        const auto file = s->getSettingsFile();
        file.createDirectory();
        file.getChildFile ("keep").replaceWithText ("x");
        EXPECT_EQ (s->checkState (f.state->globalState).getErrorMessage(), "Can't write " + file.getFullPathName() + ": it is a folder");
        EXPECT_TRUE (file.getChildFile ("keep").existsAsFile());
    }
}

// Each settings file of the dialog that cannot be written says which file and why, in the
// words of the checked writer, and keeps the file that was there; one that has no place to be
// written says what the dialog lacks. A failed write used to say "Can't write setting file" only.
TEST (MultipageConstants, EverySettingsFileThatCannotBeWrittenSaysWhichAndWhyAndKeepsTheOldOne)
{
    TemporaryHome home;
    const auto settingsFolder = home.appData().getChildFile ("Kelvor/Orvo");

    const auto dialog = [] (const juce::String& properties, const juce::String& element) {
        return R"({"Properties": {)" + properties + R"(}, "Children": [{"Type": "List", "Children": [)" + element + "]}]}";
    };

    const juce::String both = R"("Company": "Kelvor", "ProjectName": "Orvo")";
    juce::String manyItems;

    for (int i = 0; i < 40; ++i)
        manyItems << "key" << i << ": a value longer than the room left on the disk\\n";

    const auto settings = [&] (const juce::String& keys) {
        return R"({"Type": "PersistentSettings", "ID": "settings", "Filename": "prefs", "UseProject": true, )" + keys + "}";
    };

    // Each writer: its dialog, the file it writes, and a run of its write (the page check).
    struct Writer
    {
        juce::String name, description;
        juce::File file;
    };

    const Writer writers[] = {
        { "settings as XML", dialog (both, settings (R"("Items": ")" + manyItems + "\"")), settingsFolder.getChildFile ("prefs.xml") },
        { "settings as JSON", dialog (both, settings (R"("ParseJSON": true, "Items": ")" + manyItems + "\"")), settingsFolder.getChildFile ("prefs.json") },
        { "link file", dialog (both, R"({"Type": "AppDataFileWriter", "ID": "samples", "Target": "LinkFile", "EventTrigger": "OnSubmit"})"),
          settingsFolder.getChildFile ("LinkLinux") },
    };

    const auto runWrite = [] (multipage::test_support::TaskFixture& f) {
        if (auto* s = f.find<factory::PersistentSettings>())
            return s->checkState (f.state->globalState);

        auto* a = f.find<factory::AppDataFileWriter>();
        f.setGlobal ("samples", "/data/samples/" + juce::String::repeatedString ("long-folder-name/", 40));
        return a->checkState (f.state->globalState);
    };

    for (const auto& w : writers)
    {
        // A folder in the file's place: refused before a byte is written, the folder kept.
        {
            ASSERT_TRUE (w.file.getChildFile ("inside").create().wasOk()) << w.name;
            multipage::test_support::TaskFixture f (w.description);
            EXPECT_EQ (runWrite (f).getErrorMessage(), "Can't write " + w.file.getFullPathName() + ": it is a folder") << w.name;
            EXPECT_TRUE (w.file.getChildFile ("inside").existsAsFile()) << w.name;
            ASSERT_TRUE (w.file.deleteRecursively()) << w.name;
        }

        // A disk that fills up half way: the old file stays whole and the reason is given.
        {
            ASSERT_TRUE (w.file.replaceWithText ("old")) << w.name;
            multipage::test_support::TaskFixture f (w.description);
            juce::Result r = juce::Result::ok();
            {
                const test::FullDisk full;
                r = runWrite (f);
            }
            const auto message = r.getErrorMessage();
            EXPECT_TRUE (message.startsWith ("Can't write " + w.file.getFullPathName() + ": ")) << w.name << ": " << message;
            EXPECT_GT (message.length(), ("Can't write " + w.file.getFullPathName() + ": ").length()) << w.name << ": a reason follows";
            EXPECT_EQ (w.file.loadFileAsString(), "old") << w.name;
            EXPECT_EQ (settingsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << w.name << ": nothing is left beside it";
            ASSERT_TRUE (w.file.deleteFile()) << w.name;
        }
    }

    // No place to write: what the dialog lacks is said.
    const std::pair<juce::String, juce::String> placeless[] = {
        { dialog (R"("Company": "")", settings (R"("Items": "k: v")")), "Can't write setting file prefs: the dialog names no company, whose folder would keep it" },
        { dialog (R"("Company": "Kelvor", "ProjectName": "")", settings (R"("Items": "k: v")")),
          "Can't write setting file prefs: the dialog names no project, whose folder would keep it" },
        { dialog (both, R"({"Type": "PersistentSettings", "ID": "settings", "Items": "k: v"})"), "Can't write setting file: it has no \"Filename\"" },
    };

    for (const auto& [description, expected] : placeless)
    {
        multipage::test_support::TaskFixture f (description);
        EXPECT_EQ (f.find<factory::PersistentSettings>()->checkState (f.state->globalState).getErrorMessage(), expected) << description;
    }
}
