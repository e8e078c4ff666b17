/*
 * Tests what the engine keeps on disk: product folders, the two settings files, folder redirects
 * and external script files. Nearly every settings or folder test starts with a temporary
 * application data folder, which has to outlive the objects that read and write inside it, since a
 * settings manager also writes when it is destroyed. That is why many managers live in a block of
 * their own, with the file checked after the block. The script tests pair a code document with its
 * file and ask after each write whether the file, the document's save point and the reported
 * reason agree. Damaged files, full disks and odd paths recur throughout, and the usual rule is
 * that what was on disk stays there.
 */
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/GlobalScriptCompileBroadcaster.h"
#include "core/main_controller/MainController.h"
#include "core/settings/GlobalSettingManager.h"
#include "core/tests/FakeAudioDevice.h"
#include "quor_test/FullDisk.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quor;

namespace
{
// Answers in place of the user. It records the title of each yes/no question, so a test can tell
// both that a question was asked and that none was.
struct FakeQuestions : FileHandlerBase::UserQuestions
{
    bool askYesNo (const juce::String& title, const juce::String&, int) override { asked.add (title); return answer; }
    juce::File chooseFolder (const juce::String&) override { return chosen; }

    bool answer = true;
    // Stays an empty File until a test sets it, which amounts to choosing no folder.
    juce::File chosen;
    juce::StringArray asked;
};

juce::File productFolder() { return FrontendHandler::getProductDataFolder(); }
} // namespace

// createProductFolders returns true when it had something to create and false when everything was
// in place. A second start must leave an unchanged settings file alone.
TEST (ProductFolders, FirstStartCreatesTheFoldersAndTheSecondRewritesNothing)
{
    // Declared before the handler and the managers, so it is destroyed after them and their last
    // writes still land in the temporary folder.
    test::TemporaryAppData appData;
    FrontendHandler handler (nullptr);

    EXPECT_TRUE (handler.createProductFolders());
    const auto root = appData.getFolder().getChildFile ("KELVOR").getChildFile ("KLV ORVO VIVA");
    EXPECT_TRUE (root.getChildFile ("User Presets").isDirectory());
    EXPECT_TRUE (root.getChildFile ("AudioFiles").isDirectory());

    { GlobalSettingManager settings; } // shutdown writes the settings
    const auto settingsFile = root.getChildFile ("GeneralSettings.xml");
    ASSERT_TRUE (settingsFile.existsAsFile());
    const auto past = juce::Time (2001, 1, 1, 0, 0);
    // The old time stamp reveals a rewrite even when the new bytes equal the old ones.
    settingsFile.setLastModificationTime (past);

    EXPECT_FALSE (handler.createProductFolders());
    {
        GlobalSettingManager settings;
        // This manager loads the file, changes nothing and ends with the block. The end of a
        // manager is a moment when settings are written, so the stamp is checked after it.
        settings.loadGeneralSettings (false);
    }
    EXPECT_EQ (settingsFile.getLastModificationTime(), past);
}

// Writes six values through one manager, checks the file's text, and reads it back through
// another.
TEST (ProductFolders, GeneralSettingsRoundTripKeepsTheAttributeOrder)
{
    test::TemporaryAppData appData;
    {
        GlobalSettingManager s;
        s.diskMode = 1;
        s.globalScaleFactor = 1.25;
        s.voiceAmountMultiplier = 4;
        // 6 is binary 110. The lowest bit stands for all channels and is off, and the next two
        // switch on channels 1 and 2, which is what the filter checks at the end expect.
        s.midiChannels = 6;
        s.allSamplesFound = true;
        s.useOpenGL = true;
    }

    // The file exists only because the block above has ended: no save was called.
    const auto text = GlobalSettingManager::getGeneralSettingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto written = juce::parseXML (text);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "GLOBAL_SETTINGS");
    // The attributes are listed in the order in which they must be written, with numbers and flags
    // as text.
    const char* const order[][2] = { { "DISK_MODE", "1" }, { "SCALE_FACTOR", "1.25" }, { "VOICE_AMOUNT_MULTIPLIER", "4" },
                                     { "MIDI_CHANNELS", "6" }, { "SAMPLES_FOUND", "1" }, { "OPEN_GL", "1" } };
    // An ASSERT, because the loop goes through six attributes by index.
    ASSERT_EQ (written->getNumAttributes(), 6);

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (written->getAttributeName (i), order[i][0]);
        EXPECT_EQ (written->getAttributeValue (i), order[i][1]);
    }

    GlobalSettingManager r;
    FrontendHandler handler (nullptr);
    // Set to false first, so that a true afterwards can only come from SAMPLES_FOUND in the file.
    handler.setSamplesFound (false);
    ASSERT_TRUE (r.loadGeneralSettings (true, &handler));
    EXPECT_EQ (r.diskMode, 1);
    EXPECT_EQ (r.globalScaleFactor, 1.25);
    EXPECT_EQ (r.voiceAmountMultiplier, 4);
    EXPECT_TRUE (r.useOpenGL);
    EXPECT_TRUE (handler.areSamplesFound());
    EXPECT_FALSE (r.getMidiChannelFilter().enableAllChannels);
    EXPECT_TRUE (r.getMidiChannelFilter().isChannelEnabled (1));
    EXPECT_TRUE (r.getMidiChannelFilter().isChannelEnabled (2));
    EXPECT_FALSE (r.getMidiChannelFilter().isChannelEnabled (3));

    // No stray temporary sibling is left behind by the writes.
    EXPECT_EQ (productFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST (ProductFolders, BadSettingsFilesFallBackToDefaults)
{
    // The texts range from an empty file and a cut-off tag to well-formed XML with a different
    // root tag. In the last one the scale and voice attributes carry values that must not be taken
    // over.
    const char* const cases[] = { "", "<GLOBAL_SETTINGS DISK_MODE=\"1\"", "\xff\xfe\x00garbage",
                                  "<OTHER SCALE_FACTOR=\"nan\" VOICE_AMOUNT_MULTIPLIER=\"9\"/>" };

    for (auto* content : cases)
    {
        test::TemporaryAppData appData;
        GlobalSettingManager::getGeneralSettingsFile().replaceWithText (content);

        bool checked = false;
        GlobalSettingManager s;
        // The replacement check only notes that it was called. The test compares that note with
        // the result of the load instead of fixing in advance which texts count as readable.
        s.missingSampleCheck = [&checked] { checked = true; return true; };
        const bool read = s.loadGeneralSettings (true);

        EXPECT_EQ (s.diskMode, 0) << content;
        EXPECT_EQ (s.globalScaleFactor, 1.0) << content;
        EXPECT_EQ (checked, read) << "the sample check runs only for a readable file without SAMPLES_FOUND";
    }
}

// A settings file the engine could not read is the user's (a hand edit gone wrong, a file of
// another version, a sync tool's half copy): the next save keeps it beside the new file as
// "GeneralSettings.xml.corrupt", with its bytes, where the save wrote over it and it was gone.
TEST (ProductFolders, ASettingsFileThatCouldNotBeReadIsKeptBesideTheNextSave)
{
    using Make = std::function<void (const juce::File&)>;
    // Each case puts its own kind of damage at the path of the settings file. Where raw bytes are
    // written from an array, sizeof minus one leaves out the terminating zero.
    const struct { const char* what; Make make; } cases[] = {
        { "random bytes", [] (const juce::File& f) { juce::Random r (3); juce::MemoryBlock b (4096); r.fillBitsRandomly (b.getData(), b.getSize()); f.replaceWithData (b.getData(), b.getSize()); } },
        { "truncated", [] (const juce::File& f) { f.replaceWithText ("<GLOBAL_SETTINGS DISK_MODE=\"1\" SCALE_F"); } },
        { "not UTF-8", [] (const juce::File& f) { const char text[] = "<GLOBAL_SETTINGS NAME=\"caf\xe9\"/>"; f.replaceWithData (text, sizeof (text) - 1); } },
        { "larger than the reader takes", [] (const juce::File& f) { f.replaceWithText ("<GLOBAL_SETTINGS DISK_MODE=\"1\" PAD=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"/>"); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::TemporaryAppData appData;
        const auto file = GlobalSettingManager::getGeneralSettingsFile();
        c.make (file);
        // Stays empty when the path is a folder. The byte comparison below is skipped in that
        // case, as there is no file to compare.
        juce::MemoryBlock before;

        if (file.existsAsFile())
            file.loadFileAsData (before);

        {
            GlobalSettingManager s;
            // The failed load comes first so that the manager knows the file is unreadable by the
            // time it saves.
            EXPECT_FALSE (s.loadGeneralSettings (false));
            s.voiceAmountMultiplier = 4;
            // A save succeeds although the path is taken by something unreadable, even by a
            // folder: that has to be moved aside before the new file can have the name.
            EXPECT_TRUE (s.saveSettingsAsXml());
        }

        const auto kept = file.getSiblingFile ("GeneralSettings.xml.corrupt");
        EXPECT_TRUE (kept.exists()) << "the unread file is kept";
        // What was there is kept as the kind of thing it was, so a folder remains a folder under
        // the new name.
        EXPECT_EQ (kept.isDirectory(), juce::String (c.what) == "a folder");

        if (kept.existsAsFile())
        {
            juce::MemoryBlock after;
            kept.loadFileAsData (after);
            EXPECT_TRUE (after == before) << "the kept file has the bytes it had";
        }

        // A fresh manager, so the value 4 has to come from the file and not from memory.
        GlobalSettingManager again;
        EXPECT_TRUE (again.loadGeneralSettings (false)) << "the new settings are a file of their own";
        EXPECT_EQ (again.voiceAmountMultiplier, 4);
    }
}

namespace
{
/** One fake device of one fake type, so that a device manager holds a set-up it can store. */
struct FakeDeviceType : public juce::AudioIODeviceType
{
    // This name is the one the device manager selects by, and it comes back as the deviceType
    // attribute of the stored set-up.
    FakeDeviceType() : juce::AudioIODeviceType ("FakeType") {}
    // Nothing to look for: the list of names is fixed.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        // The caller becomes the owner of the new device, as JUCE requires of createDevice.
        return new test::FakeAudioDevice ({ "Left", "Right" }, 3);
    }
};
} // namespace

// The same for the stand-alone program's "DeviceSettings.xml": its save keeps what it could
// not read beside the set-up it writes.
TEST (ProductFolders, ADeviceSettingsFileThatCouldNotBeReadIsKeptBesideTheNextSave)
{
    for (const auto* what : { "truncated", "a folder" })
    {
        SCOPED_TRACE (what);
        test::TemporaryAppData appData;
        const auto file = GlobalSettingManager::getDeviceSettingsFile();
        // Cut off in the middle of an attribute value, so it can't be parsed as XML.
        const juce::String damaged ("<DEVICESETUP deviceType=\"Fake");

        if (juce::String (what) == "a folder")
            file.createDirectory();
        else
            file.replaceWithText (damaged);

        // Both kinds of damage read as no data at all. This is asked before the driver exists,
        // while the damaged item is still in place.
        EXPECT_EQ (AudioProcessorDriver::getDeviceData(), nullptr);

        AudioProcessorDriver driver;
        // The device manager is taken from the driver right after this call, so the device objects
        // have to be created first.
        driver.createDeviceObjects();
        auto& devices = *driver.getDeviceManager();
        // The order matters: the type has to be registered before it can be selected, and selected
        // before a device of that type can be named in the set-up.
        devices.addAudioDeviceType (std::make_unique<FakeDeviceType>());
        devices.setCurrentAudioDeviceType ("FakeType", true);
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "Fake";
        // An empty string means success. The true marks the set-up as the user's choice, and
        // JUCE's device manager only has a state to store after such a choice.
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());

        const auto saved = driver.saveDeviceSettingsAsXml();
        EXPECT_TRUE (saved.wasOk()) << saved.getErrorMessage();

        const auto kept = file.getSiblingFile ("DeviceSettings.xml.corrupt");
        EXPECT_TRUE (kept.exists()) << "the unread file is kept";

        if (kept.existsAsFile())
        {
            EXPECT_EQ (kept.loadFileAsString(), damaged);
        }

        // Read back from disk by a static call, so the result doesn't depend on what the driver
        // holds in memory.
        const auto stored = AudioProcessorDriver::getDeviceData();
        ASSERT_NE (stored, nullptr) << "the set-up is a file of its own";
        EXPECT_EQ (stored->getStringAttribute ("deviceType"), "FakeType");
    }
}

// The device file is read when a manager is constructed. A later load of the general file replaces
// those values, including ones the general file doesn't mention.
TEST (ProductFolders, DeviceScaleFactorIsSinglePrecisionAndTheGeneralOneReplacesIt)
{
    test::TemporaryAppData appData;
    GlobalSettingManager::getDeviceSettingsFile().replaceWithText ("<DEVICESETUP SCALE_FACTOR=\"1.1\" OPEN_GL=\"1\"/>");

    GlobalSettingManager s;
    // The device file's factor passes through a float, and 1.1f widened to double is about
    // 1.10000002, not 1.1. Comparing with the plain literal would fail here, whereas the general
    // file's factor below is exactly 1.1.
    EXPECT_EQ (s.globalScaleFactor, (double) 1.1f);
    EXPECT_TRUE (s.useOpenGL);

    GlobalSettingManager::getGeneralSettingsFile().replaceWithText ("<GLOBAL_SETTINGS SCALE_FACTOR=\"1.1\"/>");
    s.loadGeneralSettings (false);
    EXPECT_EQ (s.globalScaleFactor, 1.1);
    EXPECT_EQ (s.voiceAmountMultiplier, 2);
    EXPECT_TRUE (s.getMidiChannelFilter().enableAllChannels);
    // The device file switched this on. The general file has no OPEN_GL, so loading it puts the
    // default back instead of leaving the earlier value.
    EXPECT_FALSE (s.useOpenGL);
}

TEST (ProductFolders, NumbersInTheSettingsFilesAreReadAsTheirTextsSafelyAllow)
{
    // JUCE's attribute reader sums an exponent's digits in an int: "1e4294967306" read as 1e10.
    // Such a text reads as 0 here, and a factor that is not a usable size is the default.
    struct Row
    {
        const char* text;
        double generalScale;
        int voices;
        double deviceScale;
    };

    // The voice number is held between 1 and 8: "0" and "-2" give 1, and "4e0000001", which is 4
    // times 10, gives 8. For "nan" it is the default of 2. A scale of zero or below, or one that
    // is no number, becomes 1.0, while 40 is taken as it is.
    const Row rows[] = { { "1e4294967306", 1.0, 1, 1.0 }, { "0", 1.0, 1, 1.0 },       { "nan", 1.0, 2, 1.0 },
                         { "-2", 1.0, 1, 1.0 },           { "1.5", 1.5, 1, (double) 1.5f }, { "4e0000001", 40.0, 8, 40.0 } };

    for (const auto& row : rows)
    {
        test::TemporaryAppData appData;
        const juce::String text (row.text);
        GlobalSettingManager::getDeviceSettingsFile().replaceWithText ("<DEVICESETUP SCALE_FACTOR=\"" + text + "\"/>");

        GlobalSettingManager s;
        EXPECT_EQ (s.globalScaleFactor, row.deviceScale) << "device file, " << row.text;

        // Written only after the manager has been constructed, so the check above sees the device
        // file alone.
        GlobalSettingManager::getGeneralSettingsFile().replaceWithText ("<GLOBAL_SETTINGS SCALE_FACTOR=\"" + text
                                                                        + "\" VOICE_AMOUNT_MULTIPLIER=\"" + text + "\"/>");
        ASSERT_TRUE (s.loadGeneralSettings (false)) << row.text;
        EXPECT_EQ (s.globalScaleFactor, row.generalScale) << "general file, " << row.text;
        EXPECT_EQ (s.voiceAmountMultiplier, row.voices) << row.text;
    }
}

TEST (ProductFolders, ScaleFactorListenersHearAChangeOnce)
{
    // Records every value it is told, so the length of the list is the number of calls.
    struct L : GlobalSettingManager::ScaleFactorListener
    {
        void onScaleFactorChanged (float f) override { values.add (f); }
        juce::Array<float> values;
    } l;

    test::TemporaryAppData appData;
    GlobalSettingManager s;
    // Registering the same listener twice must not double its calls, and applying the same factor
    // twice must not repeat them. Without either rule the list would hold more than the single 1.5
    // expected below.
    s.addScaleFactorListener (&l);
    s.addScaleFactorListener (&l);
    s.applyScaleFactor (1.5, 2);
    s.applyScaleFactor (1.5, 2);
    EXPECT_EQ (l.values, juce::Array<float> ({ 1.5f }));
}

TEST (ProductFolders, RedirectFilesAreWrittenKeptAndReplacedAsTheUserSays)
{
    test::TemporaryAppData appData;
    const auto folder = appData.getFolder().getChildFile ("Samples");
    const auto target = appData.getFolder().getChildFile ("Elsewhere");
    // The target has to exist before the redirect is written: a missing one is refused, as the
    // "Unplugged" case shows.
    target.createDirectory();
    const auto link = FileHandlerBase::getLinkFile (folder);

    EXPECT_TRUE (FileHandlerBase::writeFolderRedirectFile (folder, target));
    EXPECT_EQ (link.loadFileAsString(), target.getFullPathName()) << "the whole text is the path, no line end";

    // Same target: nothing asked, nothing written.
    FakeQuestions q;
    // False here means that nothing was written, not that something went wrong: the link already
    // names this target.
    EXPECT_FALSE (FileHandlerBase::writeFolderRedirectFile (folder, target, &q));
    EXPECT_TRUE (q.asked.isEmpty());

    // A target that is momentarily missing keeps the link.
    EXPECT_FALSE (FileHandlerBase::writeFolderRedirectFile (folder, appData.getFolder().getChildFile ("Unplugged"), &q));
    EXPECT_EQ (link.loadFileAsString(), target.getFullPathName());

    // Another existing target: the message thread asks; "no" keeps the old link.
    const auto other = appData.getFolder().getChildFile ("Other");
    other.createDirectory();
    q.answer = false;
    EXPECT_FALSE (FileHandlerBase::writeFolderRedirectFile (folder, other, &q));
    // One entry in total, which also confirms that the call with the missing target asked nothing.
    EXPECT_EQ (q.asked, juce::StringArray ("Already there"));
    q.answer = true;
    EXPECT_TRUE (FileHandlerBase::writeFolderRedirectFile (folder, other, &q));
    EXPECT_EQ (link.loadFileAsString(), other.getFullPathName());
}

// The sample location is whatever the link file says, provided that its text is one plausible
// absolute path. Otherwise the answer is an empty File.
TEST (ProductFolders, SampleLocationFollowsTheRedirectAndHostileLinksAreIgnored)
{
    test::TemporaryAppData appData;
    FrontendHandler handler (nullptr);
    EXPECT_EQ (handler.getSampleLocation(), juce::File());

    const auto wanted = appData.getFolder().getChildFile ("MySamples");
    ASSERT_TRUE (handler.writeSampleFolderRedirect (wanted));
    EXPECT_TRUE (handler.isSampleLocationRedirected());
    // The link now names a folder that is gone. The next query has to follow it all the same and
    // make the folder again.
    wanted.deleteRecursively();
    EXPECT_EQ (handler.getSampleLocation(), wanted);
    EXPECT_TRUE (wanted.isDirectory()) << "a missing redirect target is created";

    const auto own = appData.getFolder().getFullPathName();
    // Two of the texts begin with a real folder's path, so what rules them out is only the ".." or
    // the second line. The others are relative, written with a drive letter, or 6000 characters
    // long.
    const juce::String hostile[] = { "relative/path", own + "/a/../../etc", own + "/x\n" + own + "/y", "C:\\Samples",
                                     juce::String::repeatedString ("/a", 3000) };

    for (const auto& text : hostile)
    {
        handler.getSampleLinkFile().replaceWithText (text);
        EXPECT_EQ (handler.getSampleLocation(), juce::File()) << text;
    }
}

TEST (ProductFolders, ResolveSubDirectoryAsksOnlyOnTheMessageThreadAndRedirectsTheKindConcerned)
{
    test::TemporaryAppData appData;
    FrontendHandler handler (nullptr);
    FakeQuestions q;
    handler.setUserQuestions (&q);

    const auto root = handler.getRootFolder();
    EXPECT_EQ (handler.resolveSubDirectory (FileHandlerBase::Images), root.getChildFile ("Images/")) << "a missing folder keeps its path";
    // An ordinary file sits where the folder should be. Unlike a missing folder, which keeps its
    // path, this gives an empty File.
    root.getChildFile ("MidiFiles").replaceWithText ("not a folder");
    EXPECT_EQ (handler.resolveSubDirectory (FileHandlerBase::MidiFiles), juce::File());

    const auto images = root.getChildFile ("Images");
    images.createDirectory();
    const auto gone = appData.getFolder().getChildFile ("Gone");
    // The link is written directly, because writeFolderRedirectFile would refuse a target that
    // doesn't exist.
    FileHandlerBase::getLinkFile (images).replaceWithText (gone.getFullPathName());

    // Off the message thread: no window, the missing target comes back as it is.
    juce::File fromThread;
    // The handler is used by one thread at a time: the test waits for the join before it reads
    // fromThread or touches the handler again.
    std::thread t ([&] { fromThread = handler.resolveSubDirectory (FileHandlerBase::Images); });
    t.join();
    EXPECT_EQ (fromThread, gone);
    EXPECT_TRUE (q.asked.isEmpty());

    // On the message thread the user picks a new folder: it becomes the Images redirect.
    q.chosen = appData.getFolder().getChildFile ("NewImages");
    q.chosen.createDirectory();
    EXPECT_EQ (handler.resolveSubDirectory (FileHandlerBase::Images), q.chosen);
    // One title in the list: the query from the other thread had left it empty, so this question
    // belongs to the call just made.
    EXPECT_EQ (q.asked, juce::StringArray ("Missing Sample Folder"));
    EXPECT_EQ (FileHandlerBase::getLinkFile (images).loadFileAsString(), q.chosen.getFullPathName());
    // The question speaks of samples, but the folder asked for was Images, so the Samples folder
    // must not get a link.
    EXPECT_FALSE (FileHandlerBase::getLinkFile (root.getChildFile ("Samples")).exists());

    handler.checkSubDirectories();
    EXPECT_TRUE (handler.isSubDirectoryRedirected (FileHandlerBase::Images));
    EXPECT_FALSE (handler.isSubDirectoryRedirected (FileHandlerBase::Scripts));
}

// A project folder replaces the product's folders for as long as it is set, and an empty File
// switches back.
TEST (ProductFolders, AProjectFolderAnswersForEveryKindButTheLibrariesAndMakesNone)
{
    // The development tools run the engine on a project: every folder query of the handler
    // (pools, scripts, networks, documentation, samples) then names the project's own folder,
    // and no folder is created for it; the loadable libraries stay the machine's.
    test::TemporaryAppData appData;
    const auto project = test::createUniqueTemporaryFolder ("project-folders");
    FrontendHandler handler (nullptr);
    handler.setProjectFolder (project);

    for (int kind = 0; kind < FileHandlerBase::numSubDirectories; ++kind)
    {
        const auto folder = handler.getSubDirectory (kind);

        // The libraries are the one kind that keeps its product folder. All others are the project
        // folder plus the name of the kind.
        const auto expected = kind == FileHandlerBase::Binaries ? productFolder().getChildFile (FrontendHandler::binariesFolderName)
                                                                 : project.getChildFile (FileHandlerBase::getFolderName (kind));
        EXPECT_EQ (folder, expected) << kind;

        // A query only names the folder. The product's library folder may exist, which is why the
        // check is limited to folders inside the project.
        EXPECT_FALSE (folder.isDirectory() && folder.isAChildOf (project)) << "made for kind " << kind;
    }

    // The kinds run from 0 to numSubDirectories - 1, and the numbers on either side give an empty
    // File.
    EXPECT_EQ (handler.getSubDirectory (-1), juce::File());
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::numSubDirectories), juce::File());

    // The pools' file lists read the project's files of the kind.
    project.getChildFile ("Images").createDirectory();
    project.getChildFile ("Images/a.png").replaceWithText ("x");
    project.getChildFile ("Images/b.txt").replaceWithText ("x");
    // The text file is left out, because the list is filtered by the wildcard that belongs to the
    // kind.
    EXPECT_EQ (handler.getFileList (FileHandlerBase::Images), juce::Array<juce::File> ({ project.getChildFile ("Images/a.png") }));

    // A redirect of the project's samples is followed as the product's is.
    const auto elsewhere = test::createUniqueTemporaryFolder ("project-samples");
    project.getChildFile ("Samples").createDirectory();
    ASSERT_TRUE (FileHandlerBase::writeFolderRedirectFile (project.getChildFile ("Samples"), elsewhere));
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Samples), elsewhere);

    // From here the same handler answers for the product again, so the image folder that exists in
    // the project is no longer found.
    handler.setProjectFolder ({});
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Images), juce::File()) << "the product has no image folder";
    elsewhere.deleteRecursively();
    project.deleteRecursively();
}

// Each block is the life of one manager. What a block leaves on disk is checked by the next one,
// so their order must be kept.
TEST (ProductFolders, SettingsKeptInAFolderAreReadAndWrittenThereOnly)
{
    test::TemporaryAppData appData;
    const auto productSettings = productFolder().getChildFile ("GeneralSettings.xml");
    const auto project = test::createUniqueTemporaryFolder ("project-settings");
    const auto missing = project.getChildFile ("gone");

    {
        GlobalSettingManager s;
        // The folder has to be chosen before loading or changing anything, or the product's own
        // file would be the one in use.
        s.setGeneralSettingsFolder (project);
        EXPECT_EQ (s.getGeneralSettingsFileInUse(), project.getChildFile ("GeneralSettings.xml"));
        EXPECT_FALSE (s.loadGeneralSettings (false)) << "the project has no settings yet";
        // Changed without a save. The file checked after the block is written when the manager
        // ends.
        s.voiceAmountMultiplier = 4;
    }

    EXPECT_TRUE (project.getChildFile ("GeneralSettings.xml").existsAsFile());
    EXPECT_FALSE (productSettings.existsAsFile()) << "nothing written into the product's data folder";

    {
        GlobalSettingManager s;
        s.setGeneralSettingsFolder (project);
        EXPECT_TRUE (s.loadGeneralSettings (false));
        EXPECT_EQ (s.voiceAmountMultiplier, 4);
    }

    {
        // A folder the user has not trusted is read but never written.
        GlobalSettingManager s;
        s.setGeneralSettingsFolder (project);
        s.setGeneralSettingsWritable (false);
        EXPECT_TRUE (s.loadGeneralSettings (false));
        EXPECT_EQ (s.voiceAmountMultiplier, 4);
        // Gives the manager a value that differs from the file, so that a write, now or at its
        // end, would show up as 2 in the next block.
        s.voiceAmountMultiplier = 2;
        EXPECT_FALSE (s.saveSettingsAsXml());
    }

    {
        GlobalSettingManager s;
        s.setGeneralSettingsFolder (project);
        EXPECT_TRUE (s.loadGeneralSettings (false));
        EXPECT_EQ (s.voiceAmountMultiplier, 4) << "the read-only manager wrote nothing, not even when it ended";
    }

    {
        // A folder that does not exist is not made: nothing is written anywhere.
        GlobalSettingManager s;
        // Neither the explicit save nor the end of this manager may create the folder or fall back
        // to the product's file, which is why both are checked after the block.
        s.setGeneralSettingsFolder (missing);
        EXPECT_FALSE (s.saveSettingsAsXml());
    }

    EXPECT_FALSE (missing.exists());
    EXPECT_FALSE (productSettings.existsAsFile());
    project.deleteRecursively();
}

TEST (ProductFolders, PathsAndWildcards)
{
    struct Case { const char* path; bool absolute; const char* reference; };
    // A wildcard at the start is cut off and the rest is kept. A path with a drive letter is
    // reduced to its last folder and file name with forward slashes, "Samples/kick.wav", while the
    // one starting with a slash keeps just "kick.wav". Both styles count as absolute on whichever
    // platform the test runs.
    const Case cases[] = {
        { "{GLOBAL_SAMPLE_FOLDER}", false, "" },
        { "{PROJECT_FOLDER}Drums/kick.wav", false, "Drums/kick.wav" },
        { "C:\\Users\\x\\Samples\\kick.wav", true, "Samples/kick.wav" },
        { "/home/other/Samples/kick.wav", true, "kick.wav" },
        { "kick.wav", false, "kick.wav" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (FileHandlerBase::isAbsolutePathCrossPlatform (c.path), c.absolute) << c.path;
        EXPECT_EQ (FileHandlerBase::getFileReferenceFromPath (c.path), juce::String (c.reference)) << c.path;
    }

    EXPECT_EQ (FileHandlerBase::getFolderName (12), "DspNetworks");
    EXPECT_EQ (FileHandlerBase::getWildcardForFiles (4), "*.preset");
    EXPECT_EQ (FileHandlerBase::getWildcardForFiles (6), "*.js");
    EXPECT_EQ (FileHandlerBase::getWildcardForFiles (5), FileHandlerBase::getWildcardForFiles (0));

    // Numbers outside the known kinds have no folder name, and their wildcard matches every file
    // instead of none.
    for (int k : { 13, 99, -1 })
    {
        EXPECT_EQ (FileHandlerBase::getFolderName (k), "");
        EXPECT_EQ (FileHandlerBase::getWildcardForFiles (k), "*.*");
    }
}

TEST (ProductFolders, CheckSampleReferencesReportsTheFirstMissingSampleOfAnyMap)
{
    test::TemporaryAppData appData;
    FrontendHandler handler (nullptr);
    const auto samples = appData.getFolder().getChildFile ("S");
    handler.writeSampleFolderRedirect (samples);
    // Creating the file also creates the Drums folder above it. The redirect has to be set before
    // the check, since references are looked up in the sample location.
    samples.getChildFile ("Drums/kick.wav").create();

    // Builds a sample map with one child for each file name, which is as much as the reference
    // check needs.
    auto map = [] (std::initializer_list<const char*> files)
    {
        juce::ValueTree m ("samplemap");

        for (auto* f : files)
            m.appendChild (juce::ValueTree ("sample", { { "FileName", f } }), nullptr);

        return m;
    };

    const auto complete = map ({ "{PROJECT_FOLDER}Drums/kick.wav" });
    const auto incomplete = map ({ "{PROJECT_FOLDER}Drums/kick.wav", "{PROJECT_FOLDER}Drums/snare.wav" });

    EXPECT_EQ (handler.checkSampleReferences ({ complete }), "");
    // The complete map comes first, so the search has to go on to the second one. The missing
    // sample is named without the wildcard, and an empty answer means that nothing is missing.
    EXPECT_EQ (handler.checkSampleReferences ({ complete, incomplete }), "Drums/snare.wav");
}

// Both ways an external script is written go through one checked write: a disk that fills up
// half way keeps the script that was there and the document stays unsaved; with room again the
// document is written and saved.
TEST (ScriptFiles, EveryScriptWriteThatRunsOutOfSpaceKeepsTheOldFileAndTheDocumentUnsaved)
{
    GlobalScriptCompileBroadcaster b;
    // The second writer ignores the script it is given, because the broadcaster goes through all
    // the scripts it holds. It captures the broadcaster by reference, so b has to be declared
    // before this table.
    const std::pair<const char*, std::function<void (ExternalScriptFile&)>> writers[] = {
        { "saveFile", [] (ExternalScriptFile& s) { s.saveFile(); } },
        { "writeExternalScriptFiles", [&b] (ExternalScriptFile&) { b.writeExternalScriptFiles(); } },
    };

    for (const auto& [name, write] : writers)
    {
        const auto folder = test::createUniqueTemporaryFolder ("script-writes");
        const auto file = folder.getChildFile ("Script.js");
        const juce::String old = "// the old script, whole\n";
        ASSERT_TRUE (file.replaceWithText (old, false, false, "\n")) << name;

        // Opened after the old text is on disk, so the document starts out with that text and the
        // replacement below counts as an edit.
        auto script = b.findOrCreateExternalScriptFile (file);
        juce::String text;

        for (int i = 0; i < 100; ++i)
            text << "var line" << i << " = \"a line of a script longer than the room on the disk\";\n";

        script->getFileDocument().replaceAllContent (text);

        {
            // The lack of space lasts as long as this object. The block ends before the checks,
            // which leaves room again for the second write.
            const test::FullDisk full;
            write (*script);
        }

        EXPECT_EQ (file.loadFileAsString(), old) << name << ": the old script is untouched";
        // The one entry is the script itself, so no temporary file may remain from the failed
        // write.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << name << ": nothing is left beside it";
        EXPECT_TRUE (script->getFileDocument().hasChangedSinceSavePoint()) << name << ": an unwritten document is no saved one";

        write (*script);
        EXPECT_EQ (file.loadFileAsString(), text) << name << ": with room again it writes";
        EXPECT_FALSE (script->getFileDocument().hasChangedSinceSavePoint()) << name;
        folder.deleteRecursively();
    }
}

// A script file the broadcaster keeps (an included file the engine watches) holds the file's
// text from the start: writing every script file back keeps each as it is on disk, where it
// wrote the empty document over it. A file that cannot be read is not written over either.
TEST (ScriptFiles, WritingEveryScriptBackKeepsTheFilesNobodyEdited)
{
    const auto folder = test::createUniqueTemporaryFolder ("script-keep");
    GlobalScriptCompileBroadcaster b;
    const juce::String text = "// an included script\nvar x = 1;\n";
    const auto readable = folder.getChildFile ("Helpers.js");
    const auto unreadable = folder.getChildFile ("Bad.js");
    ASSERT_TRUE (readable.replaceWithText (text, false, false, "\n"));
    // The bytes 0x80 and 0xff can't stand in UTF-8 like this, so the file can't be read as text
    // although it exists and opens.
    const char badBytes[] = "var y = 2; // \x80\xff\n";
    ASSERT_TRUE (unreadable.replaceWithData (badBytes, sizeof (badBytes) - 1));

    auto kept = b.findOrCreateExternalScriptFile (readable);
    auto refused = b.findOrCreateExternalScriptFile (unreadable);
    // Carriage returns are dropped so that the comparison is about the text and not about the
    // document's line ends.
    EXPECT_EQ (kept->getFileDocument().getAllContent().removeCharacters ("\r"), text);
    // Loading must not look like an edit, or an untouched script would be taken for one with
    // unsaved changes.
    EXPECT_FALSE (kept->getFileDocument().hasChangedSinceSavePoint());

    b.writeExternalScriptFiles();
    EXPECT_EQ (readable.loadFileAsString(), text);
    juce::MemoryBlock after;
    ASSERT_TRUE (unreadable.loadFileAsData (after));
    // Compared as bytes, because the content can't be compared as text.
    EXPECT_EQ (after, juce::MemoryBlock (badBytes, sizeof (badBytes) - 1));

    // An edit is written, except over a file that could not be read: the document never held
    // its text, so a save would put what was typed in place of all of it.
    kept->getFileDocument().replaceAllContent ("var edited = 1;\n");
    // Both documents now have unsaved changes. What separates them is that one was read and the
    // other was not.
    refused->getFileDocument().replaceAllContent ("typed into the empty document\n");
    b.writeExternalScriptFiles();
    EXPECT_EQ (readable.loadFileAsString(), "var edited = 1;\n");
    juce::MemoryBlock afterEdit;
    ASSERT_TRUE (unreadable.loadFileAsData (afterEdit));
    EXPECT_EQ (afterEdit, juce::MemoryBlock (badBytes, sizeof (badBytes) - 1)) << "the unread file is kept";
    EXPECT_TRUE (refused->getReadProblem().contains ("UTF-8")) << refused->getReadProblem();
    EXPECT_TRUE (kept->getReadProblem().isEmpty());
    folder.deleteRecursively();
}

// A save of a script file that does not happen says which file and why, through each way a
// save is asked for: the file's own save, the save of every script file, and the recompile of
// every script, which saves them first and puts what it could not save in the console as an
// error. A file that could not be read is still never written over (the document never held
// its text), and a disk that fills up keeps the old file. Each was silent: the edit was lost.
TEST (ScriptFiles, EveryScriptSaveThatDoesNotHappenSaysWhyAndKeepsTheFile)
{
    // One way of asking for a save, together with a function that returns the message the user
    // gets. An empty string means that there was nothing to complain about.
    struct Save
    {
        const char* name;
        std::function<juce::String (MainController&, ExternalScriptFile&)> run; // what the user is told
    };

    const Save saves[] = {
        { "saveFile", [] (MainController&, ExternalScriptFile& s) { return s.saveFile().getErrorMessage(); } },
        { "writeExternalScriptFiles", [] (MainController& mc, ExternalScriptFile&)
          { return mc.getScriptCompileBroadcaster().writeExternalScriptFiles().getErrorMessage(); } },
        { "recompileAllScripts", [] (MainController& mc, ExternalScriptFile&)
          {
              // The recompile itself returns OK even when a script could not be saved. The reason
              // has to be collected from the console.
              EXPECT_EQ (mc.getModuleTreeLoader().recompileAllScripts(), Dispatchable::OK);
              juce::StringArray errors;
              mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m)
              {
                  // Console messages of level 1 are the errors, and the rest is ignored. This
                  // numbering is not the one of RuntimeError, where an error is level 0.
                  if (m.level == 1)
                      errors.add (m.text);
              });
              return errors.joinIntoString ("\n");
          } },
    };

    const char badBytes[] = "var y = 2; // \x80\xff\n";
    const juce::MemoryBlock unreadableBytes (badBytes, sizeof (badBytes) - 1);
    juce::String longText;

    for (int i = 0; i < 100; ++i)
        longText << "var line" << i << " = \"a line of a script longer than the room on the disk\";\n";

    for (const auto& save : saves)
    {
        const auto folder = test::createUniqueTemporaryFolder ("script-saves");
        // A new controller for each way of saving, so that no script or console message from the
        // previous one can mix with its results.
        MainController mc;
        auto& b = mc.getScriptCompileBroadcaster();

        // An edit of a file that could not be read: refused, with the reading's reason.
        {
            const auto file = folder.getChildFile ("Bad.js");
            ASSERT_TRUE (file.replaceWithData (badBytes, sizeof (badBytes) - 1));
            auto script = b.findOrCreateExternalScriptFile (file);
            // Confirms that the reading failed and left a reason, as the checks below look for
            // that very text in the message.
            ASSERT_TRUE (script->getReadProblem().isNotEmpty());
            script->getFileDocument().replaceAllContent ("typed into the empty document\n");

            const auto said = save.run (mc, *script);
            EXPECT_TRUE (said.startsWith ("Can't write " + file.getFullPathName() + ": ")) << save.name << ": " << said;
            EXPECT_TRUE (said.contains ("could not be read")) << save.name << ": " << said;
            EXPECT_TRUE (said.contains (script->getReadProblem())) << save.name << ": " << said;
            juce::MemoryBlock after;
            ASSERT_TRUE (file.loadFileAsData (after));
            EXPECT_EQ (after, unreadableBytes) << save.name << ": the unread file is kept";
            EXPECT_TRUE (script->getFileDocument().hasChangedSinceSavePoint()) << save.name;
            // Two of the three ways save every script the broadcaster holds. If this one still
            // counted as edited, its refusal would turn up among the messages about Script.js.
            script->getFileDocument().setSavePoint(); // out of the next case's way
        }

        // An edit that the disk has no room for: the old file stays, the reason is given.
        {
            const auto file = folder.getChildFile ("Script.js");
            const juce::String old = "// the old script, whole\n";
            ASSERT_TRUE (file.replaceWithText (old, false, false, "\n"));
            auto script = b.findOrCreateExternalScriptFile (file);
            script->getFileDocument().replaceAllContent (longText);

            // Declared outside the block, so the checks run when the disk has room again and the
            // message is still at hand.
            juce::String said;
            {
                const test::FullDisk full;
                said = save.run (mc, *script);
            }

            EXPECT_TRUE (said.startsWith ("Can't write " + file.getFullPathName() + ": ")) << save.name << ": " << said;
            // The check of the beginning alone would pass for a message without any reason, so the
            // text also has to be longer than that beginning.
            EXPECT_GT (said.length(), ("Can't write " + file.getFullPathName() + ": ").length()) << save.name << ": a reason follows";
            EXPECT_EQ (file.loadFileAsString(), old) << save.name;
            EXPECT_TRUE (script->getFileDocument().hasChangedSinceSavePoint()) << save.name;

            // With room again the save happens and says nothing.
            EXPECT_EQ (save.run (mc, *script), "") << save.name;
            EXPECT_EQ (file.loadFileAsString(), longText) << save.name;
        }

        folder.deleteRecursively();
    }
}

TEST (ScriptFiles, IncludeLookupAndEmbeddedContent)
{
    GlobalScriptCompileBroadcaster b;
    const auto folder = test::createUniqueTemporaryFolder ("script-files");
    const auto f = folder.getChildFile ("Inc.js");
    auto a = b.findOrCreateExternalScriptFile (f);
    // The same path in capitals has to lead to the entry that already exists. The file was never
    // created, so the lookup works on the path alone.
    auto c = b.findOrCreateExternalScriptFile (juce::File (f.getFullPathName().toUpperCase()));
    EXPECT_EQ (a.get(), c.get()) << "the path compares without case";
    EXPECT_EQ (b.getExternalScriptFileCount(), 1);
    // With one script held, index 0 is the only valid one, and its neighbours on both sides give
    // null.
    EXPECT_EQ (b.getExternalScriptFileAt (-1), nullptr);
    EXPECT_EQ (b.getExternalScriptFileAt (1), nullptr);

    juce::ValueTree scripts ("ExternalScripts");
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "ui\\Desktop\\Layout.js" }, { "Content", "var x = 1;" } }), nullptr);
    b.setExternallyDefinedScripts (scripts);

    // A file that could not be read is told apart from one that is not there by its kind, not
    // by its words (a reason that reads as the missing one is still an unreadable file):
    // readers keep their way with a missing file and say why for the other.
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Bad.css" }, { "Problem", "can't be read: it is not a regular file" } }), nullptr);
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Odd.css" }, { "Problem", "not found" } }), nullptr);
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Empty.css" }, { "Content", "" } }), nullptr);
    // Handed over a second time, now that the tree has its additional entries.
    b.setExternallyDefinedScripts (scripts);

    using Kind = GlobalScriptCompileBroadcaster::EmbeddedFile::Kind;
    struct Case
    {
        const char* name;
        Kind kind;
        const char* content;
        const char* reason;
    };

    // The stored name has backslashes but is found with forward slashes, and {DEVICE} stands for
    // Desktop here. Asking with backslashes or in another case finds nothing, unlike the lookup of
    // script files by path above. An entry with empty content is found, which keeps it apart from
    // a missing one.
    const Case cases[] = {
        { "ui/{DEVICE}/Layout.js", Kind::found, "var x = 1;", "" },
        { "ui/Desktop/Layout.js", Kind::found, "var x = 1;", "" },
        { "ui\\Desktop\\Layout.js", Kind::notFound, "", "not found" },
        { "ui/desktop/Layout.js", Kind::notFound, "", "not found" },
        { "Empty.css", Kind::found, "", "" },
        { "Missing.css", Kind::notFound, "", "not found" },
        { "Bad.css", Kind::unreadable, "", "can't be read: it is not a regular file" },
        { "Odd.css", Kind::unreadable, "", "not found" },
    };

    for (const auto& c : cases)
    {
        const auto file = b.findEmbeddedFile (c.name);
        EXPECT_TRUE (file.kind == c.kind) << c.name << ": kind " << (int) file.kind;
        EXPECT_EQ (file.content, c.content) << c.name;
        // The problem field is filled for an unreadable file only. A missing one leaves it empty,
        // and its "not found" appears in the result made by toResult.
        EXPECT_EQ (file.problem, c.kind == Kind::unreadable ? c.reason : "") << c.name;
        EXPECT_EQ (file.toResult().wasOk(), c.kind == Kind::found) << c.name;
        EXPECT_EQ (file.toResult().getErrorMessage(), c.reason) << c.name;
    }

    EXPECT_EQ (GlobalScriptCompileBroadcaster::getExpansionNameFromReference ("{EXP::Drums}kit/a.wav"), "Drums");
    // Without the opening "{EXP::" there is no expansion name, even though a closing brace is
    // present.
    EXPECT_EQ (GlobalScriptCompileBroadcaster::getExpansionNameFromReference ("Drums}kit"), "");

    b.setSettingsSource ([] (const juce::Identifier&) { return juce::var (0.5); });
    // The setting of 0.5 is not used as it stands: the timeout comes back as 2.0.
    EXPECT_EQ (b.getCompileTimeout(), 2.0);
    folder.deleteRecursively();
}

TEST (ScriptFiles, CompileBroadcastOrderAndRuntimeErrorTable)
{
    struct L : GlobalScriptCompileListener
    {
        // Keeps a reference to the shared log, so the log has to be declared before the listeners
        // and outlive them.
        L (juce::StringArray& l, juce::String n) : log (l), name (n) {}
        void onScriptCompiled (Dispatchable*) override { log.add (name); }
        juce::StringArray& log;
        juce::String name;
    };

    juce::StringArray log;
    GlobalScriptCompileBroadcaster b;
    L second (log, "second"), first (log, "first");
    // Registering it twice must still give a single call. The true passed for the listener named
    // "first" puts it ahead, although it is added later.
    b.addScriptListener (&second, false);
    b.addScriptListener (&second, false);
    b.addScriptListener (&first, true);
    {
        // Dies at the end of this block without being removed, so the notification below has to
        // skip its entry.
        L gone (log, "gone");
        b.addScriptListener (&gone, true);
    }

    b.notifyScriptCompiled (nullptr);
    EXPECT_EQ (log, juce::StringArray ({ "first", "second" }));

    struct Row { const char* line; int level; const char* file; int lineNumber; const char* message; };
    const Row rows[] = {
        { "Inc.js(12): warning: unused variable", 1, "Inc.js", 12, "unused variable" },
        { "Inc.js(3): error: missing ;", 0, "Inc.js", 3, "missing ;" },
        { "Inc.js(7)", 2, "Inc.js", 7, "" },
        { "no parenthesis at all", 2, "no parenthesis at all", 0, "" },
        { "Inc.js(5): : : oops", 2, "Inc.js", 5, "" },
    };

    for (const auto& r : rows)
    {
        const ExternalScriptFile::RuntimeError e (r.line);
        EXPECT_EQ (e.file, r.file) << r.line;
        EXPECT_EQ (e.line, r.lineNumber) << r.line;
        EXPECT_EQ (e.level, r.level) << r.line;
        EXPECT_EQ (e.message, r.message) << r.line;
    }

    const auto folder = test::createUniqueTemporaryFolder ("script-errors");
    ExternalScriptFile file (folder.getChildFile ("E.js"));
    file.setRuntimeErrors ("A.js(1): error: x\n\nB.js(2): warning: y\n");
    // The text has an empty line in the middle and a line end at the close. Neither becomes an
    // entry, so two errors remain.
    ASSERT_EQ (file.getRuntimeErrors().size(), 2);
    EXPECT_EQ (file.getRuntimeErrors()[1].level, 1);
    EXPECT_EQ (file.getRuntimeErrors()[1].file, "B.js");
    folder.deleteRecursively();
}
