// The sample installation dialog: what it asks, what OK checks, what reaches the archiver,
// and how the result ends (messages, redirect, samples-found state, the archive's deletion).
#include "frontend/SampleDataImporter.h"

#include "lossless_codec/archive/ArchiveFormat.h"
#include "lossless_codec/archive/VorcArchiveWriter.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "components/panels/DeactiveOverlay.h"
#include "components/settings/CustomSettingsWindow.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/api_objects/ScriptingApiSettings.h"
#include "scripting/tests/ApiTestTree.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ReadOnlyPlace.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

namespace sample_importer_tests
{
using namespace quor;

// Stands in for the window that shows the dialog. It is a component as well as a modal base, so
// host.clearModalComponent() can close one dialog before the next is opened.
struct ModalHost : public juce::Component,
                   public ModalBaseWindow
{
    ModalHost() { setSize (1000, 800); }
};

// One message as the window hook received it. The icon stays the plain number passed in: the tests
// expect 0 for the opening question and for a failed installation, 1 when OK refuses the archive.
struct Window
{
    juce::String title, message;
    int icon;
};

/** An archiver that records its request and answers as told. */
struct TestArchiver : public vorc::VorcArchiver
{
    // Belongs to the fixture and not to the archiver, because the factory makes a new archiver for
    // each run and gives it away. What a run recorded can therefore still be read after its
    // archiver is gone.
    struct Script
    {
        bool succeeds = true;
        juce::String criticalError;
        // Atomic because the loading thread raises it while the test's thread may read it. The
        // plain fields have no such protection, so read them after waitForEnd().
        std::atomic<int> calls { 0 };
        // A copy of the request, but its totalProgress is still the caller's pointer. The tests
        // compare that pointer with null and don't read through it once the run is over.
        DecompressData last;
        juce::Thread* lastThread = nullptr;
        bool redirectExistedAfterReturn = false;
    };

    TestArchiver (Script& s, juce::Thread* thread, Listener* listener) : VorcArchiver (thread, listener), script (s) {}

    bool extractSampleData (const DecompressData& data) override
    {
        ++script.calls;
        script.last = data;
        script.lastThread = getThreadToWatch();

        if (auto* listener = getListener())
        {
            listener->onStatusMessage ("Part 1 of 1");

            // The error is reported apart from the return value, so a script can report damage and
            // still return true. ACriticalErrorWinsOverTheResult needs that combination.
            if (script.criticalError.isNotEmpty())
                listener->onCriticalError (script.criticalError);
        }

        if (data.totalProgress != nullptr)
            *data.totalProgress = 1.0;

        return script.succeeds;
    }

    Script& script;
};

// Replaces three static hooks (message windows, file choosers, archiver factory) with lambdas that
// record and answer, so a test runs without anyone at the screen. The lambdas capture this, so the
// hooks must be put back before the fixture is destroyed. A usual test sets the answers, calls
// open(), presses OK, waits for the end and then reads windows and script.
struct Importer : public ::testing::Test
{
    void SetUp() override
    {
        folder = test::createUniqueTemporaryFolder ("importer");
        archive = folder.getChildFile ("KLV ORVO VIVA Resources 1.0.0.qa1");
        // Plain text is enough here: TestArchiver never reads the file, it just has to exist for
        // OK to accept it. The test with the engine's archiver writes a real archive over it.
        ASSERT_TRUE (archive.replaceWithText ("not really an archive"));
        target = folder.getChildFile ("Target");
        ASSERT_TRUE (target.createDirectory().wasOk());

        previousWindows = PresetHandler::setWindowFunction ([this] (PresetHandler::WindowKind, const juce::String& title,
                                                                    const juce::String& message, int icon)
        {
            windows.add ({ title, message, icon });

            // Runs after the message is recorded and while the caller is still inside its window
            // call, so a test can look at the state of that very moment. The check is needed
            // because calling an empty std::function throws.
            if (onWindow)
                onWindow (title);

            return true;
        });

        previousChooser = SampleDataImporter::setChooser ([this] (const juce::String& title, const juce::File& start,
                                                                  const juce::String& pattern, bool isFolder)
        {
            // Joins every argument into one string, so a single comparison checks them all. A
            // folder request has an empty pattern and ends in "||folder". The answer is read from
            // the fixture at the time of the call, so a test may change it before open().
            choosers.add (title + "|" + start.getFullPathName() + "|" + pattern + "|" + (isFolder ? "folder" : "file"));
            return isFolder ? chosenTarget : chosenArchive;
        });

        previousFactory = vorc::VorcArchiver::setFactory ([this] (juce::Thread* t, vorc::VorcArchiver::Listener* l) { return std::make_unique<TestArchiver> (script, t, l); });
        chosenArchive = archive;
        chosenTarget = target;
    }

    void TearDown() override
    {
        // The dialog goes first: closing it waits for its thread, which may still use the hooks
        // and the files. The hooks are restored next, and the folder is deleted last, when nothing
        // works in it any more.
        host.clearModalComponent();
        vorc::VorcArchiver::setFactory (previousFactory);
        SampleDataImporter::setChooser (previousChooser);
        PresetHandler::setWindowFunction (previousWindows);
        folder.deleteRecursively();
    }

    // Both questions are asked and answered while the dialog opens, so chosenArchive and
    // chosenTarget must be set before this call. Afterwards windows already holds two entries,
    // which tests clear before they count what OK adds. The dialog is kept in a SafePointer, which
    // turns null when the component is deleted.
    SampleDataImporter* open()
    {
        auto* d = new SampleDataImporter (mc, host);
        d->setModalBaseWindowComponent (&host);
        dialog = d;
        return d;
    }

    // Calls the handler directly instead of simulating a click, so a refusal by OK is already in
    // windows when this returns. A dialog must be open, since the pointer isn't checked.
    void press (const juce::String& name) { dialog->buttonClicked (dialog->getButton (name)); }

    /** Waits for the window that ends the task. */
    bool waitForEnd()
    {
        // Looks at the last window's title for at most 10000 ms while messages are handled. A test
        // that runs several installations must clear windows before each one, or the title left
        // from the run before would end the wait at once.
        return test::pumpUntil ([this] { return lastWindowTitle() == "Error during sample installation" || lastWindowTitle() == "Samples imported"; }, 10000);
    }

    juce::String lastWindowTitle() const { return windows.isEmpty() ? juce::String() : windows.getLast().title; }

    // The order of these members matters: the app data is made before the controller and removed
    // after it, and the host, declared after the controller, is destroyed while the controller
    // still exists.
    test::TemporaryAppData appData;
    MainController mc;
    ModalHost host;
    juce::Component::SafePointer<SampleDataImporter> dialog;
    juce::File folder, archive, target, chosenArchive, chosenTarget;
    juce::Array<Window> windows;
    juce::StringArray choosers;
    std::function<void (const juce::String&)> onWindow;
    TestArchiver::Script script;
    PresetHandler::WindowFunction previousWindows;
    SampleDataImporter::Chooser previousChooser;
    vorc::VorcArchiver::Factory previousFactory;
};

TEST_F (Importer, ItAsksForTheArchiveAndTheFolderThenSaysWhatIsMissing)
{
    struct Case
    {
        bool archiveChosen, targetExists;
        const char* status;
    };

    const Case cases[] = { { true, true, "Press OK to extract the samples" },
                           { true, false, "Please choose the target directory" },
                           { false, true, "Please choose the Sample Archive file" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        windows.clear();
        choosers.clear();
        chosenArchive = c.archiveChosen ? archive : juce::File();
        // This is a path where nothing exists, not an empty File. An empty one means the chooser
        // was dismissed, which leaves the default location as target, and that folder exists.
        chosenTarget = c.targetExists ? target : folder.getChildFile ("not there");

        auto* d = open();
        EXPECT_EQ (d->getStatusText(), c.status);
        EXPECT_EQ (d->getName(), "Install Sample Archive");

        ASSERT_EQ (windows.size(), 2);
        EXPECT_EQ (windows[0].title, "Choose the Sample Archive");
        EXPECT_EQ (windows[0].message, "Please select the KLV ORVO VIVA Resources 1.0.0.qa1 file that you've downloaded");
        EXPECT_EQ (windows[1].title, "Choose the Sample location folder");
        EXPECT_EQ (windows[1].message, "Please select the location where you want to install the samples");
        EXPECT_EQ (windows[0].icon, 0);

        const auto defaultLocation = SampleDataImporter::getDefaultSampleLocation();
        EXPECT_EQ (defaultLocation, FrontendHandler::getProductDataFolder().getChildFile ("Samples"));
        EXPECT_TRUE (defaultLocation.isDirectory());
        juce::StringArray expectedChoosers;
        expectedChoosers.add ("Choose the Sample Archive|" + juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + "|*.qa1|file");
        // The expected order is archive first, then folder: the second chooser starts in the
        // default location, which must therefore exist by the time it is asked.
        expectedChoosers.add ("Choose the Sample location folder|" + defaultLocation.getFullPathName() + "||folder");
        EXPECT_EQ (choosers, expectedChoosers);

        auto* overwrite = d->getComboBoxComponent ("overwrite");
        ASSERT_NE (overwrite, nullptr);
        EXPECT_EQ (overwrite->getNumItems(), 3);
        // The order of the items is part of the contract, because the selected index itself
        // reaches the archiver as overwriteMode: "Force overwrite" arrives as 2.
        EXPECT_EQ (overwrite->getItemText (2), "Force overwrite");
        EXPECT_EQ (d->getComboBoxComponent ("deleteArchive")->getText(), "No");
        host.clearModalComponent();
    }

    // A dismissed folder chooser leaves the default location as the target.
    chosenTarget = juce::File();
    auto* d = open();
    EXPECT_EQ (d->getTargetSelector().getCurrentFile(), SampleDataImporter::getDefaultSampleLocation());
}

TEST_F (Importer, OKRefusesAFolderAsArchiveAndAMissingTarget)
{
    // A folder does exist, so a check for mere existence would let it pass; OK has to ask for a
    // file.
    chosenArchive = folder;
    open();
    // Drops the two questions asked while opening, so the count of 1 below is the refusal alone.
    windows.clear();
    press ("OK");
    ASSERT_EQ (windows.size(), 1);
    EXPECT_EQ (windows[0].title, "No Sample Archive selected");
    EXPECT_EQ (windows[0].message, SampleDataImporter::getArchiveMessage());
    EXPECT_EQ (windows[0].icon, 1);
    EXPECT_EQ (dialog->getCurrentThread(), nullptr);

    host.clearModalComponent();
    chosenArchive = archive;
    chosenTarget = folder.getChildFile ("missing");
    open();
    windows.clear();
    press ("OK");
    ASSERT_EQ (windows.size(), 1);
    EXPECT_EQ (windows[0].title, "No Sample Location selected");
    EXPECT_EQ (windows[0].message, "Please select the location where you want to install the samples");
    // The counter isn't reset between the two halves, so 0 covers both refusals.
    EXPECT_EQ (script.calls.load(), 0);
}

TEST_F (Importer, ATargetDeletedAfterOKEndsInTheTargetMessage)
{
    mc.getFrontendHandler().setSamplesFound (false);
    auto* d = open();
    // The two steps are called by hand so that the target can vanish between them. The check
    // passes while the folder exists, so the thread has to find out for itself that it is gone.
    ASSERT_TRUE (d->checkConditionsBeforeStartingThread());
    ASSERT_TRUE (target.deleteRecursively());
    d->runThread();

    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (windows.getLast().message, "You haven't specified a valid target directory");
    EXPECT_EQ (script.calls.load(), 0);
    EXPECT_FALSE (mc.getFrontendHandler().areSamplesFound());
    EXPECT_FALSE (target.exists()) << "nothing written";
}

TEST_F (Importer, ACriticalErrorWinsOverTheResult)
{
    struct Case
    {
        bool succeeds;
        const char* critical;
        const char* message;
    };

    // The second row is the telling one: the archiver returns true, yet its critical error decides
    // the outcome. In the third row there is no error text, so the general message is shown.
    const Case cases[] = { { false, "Part 2 is damaged", "Part 2 is damaged" },
                           { true, "Part 2 is damaged", "Part 2 is damaged" },
                           { false, "", "Something went wrong during extraction" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        windows.clear();
        script.succeeds = c.succeeds;
        script.criticalError = c.critical;
        open();
        press ("OK");
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (windows.getLast().title, "Error during sample installation");
        EXPECT_EQ (windows.getLast().message, c.message);
        EXPECT_EQ (windows.getLast().icon, 0);
        EXPECT_TRUE (archive.existsAsFile());
        host.clearModalComponent();
    }
}

TEST_F (Importer, TheOverwriteIndexAndTheChosenFilesReachTheArchiver)
{
    for (const int index : { 0, 1, 2 })
    {
        SCOPED_TRACE (index);
        windows.clear();
        auto* d = open();
        // No change notification is sent, so the dialog has to read the box when OK is pressed
        // instead of following its changes.
        d->getComboBoxComponent ("overwrite")->setSelectedItemIndex (index, juce::dontSendNotification);
        press ("OK");
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (script.last.overwriteMode, index);
        EXPECT_EQ (script.last.sourceFile, archive);
        EXPECT_EQ (script.last.targetDirectory, target);
        EXPECT_NE (script.lastThread, nullptr);
        EXPECT_NE (script.last.totalProgress, nullptr);
        host.clearModalComponent();
    }
}

TEST_F (Importer, TheArchiveWithEveryPartIsDeletedOnlyAfterASuccessWithYes)
{
    struct Case
    {
        const char* deleteChoice;
        bool succeeds, deleted;
    };

    const Case cases[] = { { "Yes", true, true }, { "Yes", false, false }, { "No", true, false } };

    // The archive is every numbered part beside the first one; the files next to it with
    // names like it are no part of it and stay.
    const auto stem = archive.getFileNameWithoutExtension();
    // The numbers leave a gap on purpose: nothing lies between .qa2 and .qa10, so a search that
    // stops at the first missing part would leave .qa10 behind, as would one that reads a single
    // digit.
    const juce::File parts[] = { archive, archive.getSiblingFile (stem + ".qa2"), archive.getSiblingFile (stem + ".qa10") };
    // Each name breaks one condition: another extension, a letter where the number belongs,
    // another stem, and more text after the number.
    const juce::File neighbours[] = { archive.getSiblingFile (stem + ".txt"), archive.getSiblingFile (stem + ".qab"),
                                      archive.getSiblingFile ("Other.qa1"), archive.getSiblingFile (stem + ".qa1.bak") };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deleteChoice) + (c.succeeds ? " success" : " failure"));

        // Written anew for every case, since the first case deletes all of them.
        for (const auto& f : parts)
            ASSERT_TRUE (f.replaceWithText ("archive"));

        for (const auto& f : neighbours)
            ASSERT_TRUE (f.replaceWithText ("kept"));

        windows.clear();
        script.succeeds = c.succeeds;
        auto* d = open();
        d->getComboBoxComponent ("deleteArchive")->setText (c.deleteChoice, juce::dontSendNotification);
        press ("OK");
        ASSERT_TRUE (waitForEnd());

        for (const auto& f : parts)
            EXPECT_EQ (! f.existsAsFile(), c.deleted) << f.getFileName();

        for (const auto& f : neighbours)
            EXPECT_TRUE (f.existsAsFile()) << f.getFileName();

        host.clearModalComponent();
    }
}

TEST_F (Importer, ASuccessWritesTheRedirectThenSetsTheSamplesFound)
{
    auto& handler = mc.getFrontendHandler();
    handler.setSamplesFound (false);
    // Both start at the opposite of what is expected, so the test also fails if the callback never
    // runs.
    bool redirectAtMessage = false, foundAtMessage = true;

    onWindow = [&] (const juce::String& title)
    {
        if (title == "Samples imported")
        {
            redirectAtMessage = handler.getSampleLocation() == target;
            foundAtMessage = handler.areSamplesFound();
        }
    };

    open();
    press ("OK");
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (windows.getLast().title, "Samples imported");
    EXPECT_EQ (windows.getLast().message, "All samples were imported successfully. Please relaunch the instrument.");
    EXPECT_TRUE (redirectAtMessage) << "written on the loading thread, before the completion";
    EXPECT_FALSE (foundAtMessage);
    // The flag was still false inside the message call and is true here, which shows that it is
    // set after the user has been told.
    EXPECT_TRUE (handler.areSamplesFound());
    EXPECT_EQ (handler.getSampleLocation(), target);
    EXPECT_TRUE (archive.existsAsFile()) << "kept with deleteArchive at No";
}

// A sample folder chosen while the link to it cannot be written (the product's data folder is
// read-only, the disk full): each of the four places that set the folder says so, none of them
// says it was changed, and the link names the folder it named before.
TEST_F (Importer, ASampleFolderWhoseLinkCannotBeWrittenIsSaidByEveryCallerAndTheOldLinkStays)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto& handler = mc.getFrontendHandler();
    const auto before = folder.getChildFile ("Before");
    ASSERT_TRUE (before.createDirectory().wasOk());
    // A link must exist beforehand, or there would be no old one to keep and the comparison with
    // before would prove nothing.
    ASSERT_TRUE (handler.writeSampleFolderRedirect (before));
    ASSERT_EQ (handler.getSampleLocation(), before);

    // This chooser, the overlay's and the fixture's own all answer with target, so every caller
    // below tries to move the link from Before to Target.
    auto previousChooser = PresetHandler::setChooserFunction ([this] (const PresetHandler::ChooserRequest&) { return target; });
    DeactiveOverlay::Dialogs::get().chooseDirectory = [this] (const juce::String&, const juce::File&) { return target; };
    DeactiveOverlay::Dialogs::get().showMessage = [this] (const juce::String& title, const juce::String& text, int icon)
    {
        windows.add ({ title, text, icon });
    };

    // Each entry triggers one change and returns only what was said outside a window. Three return
    // an empty string, because their messages land in windows; the script has no window, so its
    // console lines are returned.
    const std::pair<const char*, std::function<juce::String()>> callers[] = {
        { "the settings form", [&]
          {
              CustomSettingsWindow form (&mc, true);
              form.buttonClicked (form.getButtonForProperty (CustomSettingsWindow::SampleLocation));
              return juce::String();
          } },
        { "the overlay's folder button", [&]
          {
              DeactiveOverlay overlay (&mc);
              overlay.setState (OverlayMessageBroadcaster::SamplesNotFound, true);
              overlay.buttonClicked (&overlay.getChooseFolderButton());
              return juce::String();
          } },
        { "the installer", [&]
          {
              open();
              press ("OK");
              // Waits inside the callback, so the loading thread tries to write the link while the
              // data folder is still read-only.
              EXPECT_TRUE (waitForEnd());
              return juce::String();
          } },
        { "a script", [&]
          {
              api_test::TestInterfaceProcessor owner (&mc, "Interface");
              ScriptingApi::Settings settings (&owner);
              settings.setSampleFolder (juce::var (new ScriptingObjects::ScriptFile (&owner, target)));
              juce::StringArray lines;
              mc.getConsoleHandler().drainConsole ([&lines] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
              return lines.joinIntoString ("\n");
          } },
    };

    for (const auto& [name, change] : callers)
    {
        SCOPED_TRACE (name);
        windows.clear();
        juce::String said;

        {
            // The inner scope ends the lock before the results are checked and before the next
            // caller is set up.
            test::ReadOnlyPlace locked (FrontendHandler::getProductDataFolder());

            // Folder permissions don't hold back a user such as root. The link would then be
            // written and the case would test nothing, so it is skipped.
            if (! locked.isEnforced())
                GTEST_SKIP() << "the file system lets this user write into a read-only folder";

            said = change();
        }

        // Puts windows and console lines into one text, so the same two checks fit every caller,
        // whichever way it speaks.
        for (const auto& w : windows)
            said << "\n" << w.title << ": " << w.message;

        EXPECT_EQ (handler.getSampleLocation(), before) << "the link moved";
        EXPECT_TRUE (said.contains ("was not changed")) << said;

        for (const auto* success : { "Sample Folder relocated", "Sample Folder changed", "Samples imported" })
            EXPECT_FALSE (said.contains (success)) << said;
    }

    DeactiveOverlay::Dialogs::get() = {};
    PresetHandler::setChooserFunction (previousChooser);
}

TEST_F (Importer, TheEnginesArchiverInstallsARealArchiveAndReportsADamagedOne)
{
    enum class Archive { real, text, fifoAsSecondPart, deviceAsSecondPart };

    struct Case
    {
        const char* name;
        Archive archive;
        const char* title;
        const char* message; ///< contained in the last window's message
    };

    // A part that is no regular file is refused without waiting for a FIFO's writer or reading
    // a device, and the window names it.
    const Case cases[] = {
        { "a real archive", Archive::real, "Samples imported", "All samples were imported successfully." },
        { "text named like an archive", Archive::text, "Error during sample installation", "is not a sample archive" },
        { "a FIFO as the second part", Archive::fifoAsSecondPart, "Error during sample installation", ".qa2 can't be read: it is not a regular file" },
        { "a link to /dev/zero as the second part", Archive::deviceAsSecondPart, "Error during sample installation",
          ".qa2 can't be read: it is not a regular file" },
    };

    // An empty factory brings back the engine's own archiver, so from here on script plays no
    // part.
    vorc::VorcArchiver::setFactory ({});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        windows.clear();
        // Emptied for each case: readme.txt from the first, successful case would otherwise still
        // be there and look like an installation by a later one.
        target.deleteRecursively();
        ASSERT_TRUE (target.createDirectory().wasOk());
        mc.getFrontendHandler().setSamplesFound (false);

        const auto secondPart = vorc::ArchiveFormat::getPartFile (archive, 2);
        secondPart.deleteFile();

        if (c.archive == Archive::text)
        {
            ASSERT_TRUE (archive.replaceWithText ("not really an archive"));
        }
        else
        {
            // Two parts where a part is broken: each file is larger than a part may be.
            vorc::VorcArchiveWriter writer;
            writer.addFile ("Samples/readme.txt", juce::MemoryBlock ("installed", 9), juce::Time::getCurrentTime());
            writer.addFile ("Samples/second.txt", juce::MemoryBlock ("second", 6), juce::Time::getCurrentTime());
            // The second argument limits the size of a part in bytes. With 1 << 30 (1073741824)
            // both small files fit into one part; with 40 the archive is split, which gives the
            // broken cases a second part to replace.
            ASSERT_TRUE (writer.write (archive, c.archive == Archive::real ? (juce::int64) 1 << 30 : 40).wasOk());
        }

        if (c.archive == Archive::fifoAsSecondPart)
        {
            // The part just written has to go first, since mkfifo fails when the name is taken.
            ASSERT_TRUE (secondPart.deleteFile());
            ASSERT_EQ (::mkfifo (secondPart.getFullPathName().toRawUTF8(), 0600), 0);
        }
        else if (c.archive == Archive::deviceAsSecondPart)
        {
            ASSERT_TRUE (secondPart.deleteFile());
            // The link itself looks harmless; what it leads to is a device that never reaches an
            // end of file, so reading it to the end would not finish.
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (secondPart, true));
        }

        const bool installs = c.archive == Archive::real;

        // Should the archiver's thread block in the FIFO's open after all, the guard lets it go
        // on, so closing the dialog (which waits for that thread) returns and the test fails
        // instead of hanging.
        test::HangGuard guard ([secondPart] { test::HostilePaths::releaseFifoReaders (secondPart); });
        open();
        press ("OK");
        const bool ended = waitForEnd();
        EXPECT_TRUE (ended);

        // After a timeout the last window may be just an opening question, so its text isn't
        // compared. The cleanup below still runs, which an assertion that leaves the test here
        // would prevent.
        if (ended)
        {
            EXPECT_EQ (windows.getLast().title, c.title);
            EXPECT_TRUE (windows.getLast().message.contains (c.message)) << windows.getLast().message;
            EXPECT_EQ (mc.getFrontendHandler().areSamplesFound(), installs);
            // loadFileAsString gives an empty string for a missing file, so "" stands for nothing
            // installed.
            EXPECT_EQ (target.getChildFile ("Samples/readme.txt").loadFileAsString(), installs ? "installed" : "");
            EXPECT_TRUE (archive.existsAsFile());
        }

        host.clearModalComponent();
        // Dismissed after the dialog is closed, because closing waits for the thread that the
        // guard may have to release.
        guard.dismiss();
        EXPECT_FALSE (guard.hasFired()) << "the installation waited for a writer of the FIFO";
    }
}

// Run without a display by its own test command (frontend/CMakeLists.txt), as a headless host
// runs the engine: the dialog is a JUCE alert window, which crashed the program as it was made
// without a screen to lay itself out on. Its rows hold the choices, so nothing can be installed
// without it: opening it says so in the log, with or without a chooser that would answer.
struct ImporterWithoutADisplay : public Importer
{
    void SetUp() override
    {
        if (test::hasDisplay())
            GTEST_SKIP() << "run by the test command without a display";

        Importer::SetUp();
    }
};

TEST_F (ImporterWithoutADisplay, OpeningItLogsWhyAndInstallsNothing)
{
    for (const bool chooserInstalled : { true, false })
    {
        SCOPED_TRACE (chooserInstalled ? "a chooser that answers" : "the engine's chooser");
        // The fixture's chooser answers; without it the engine's chooser would be asked.
        const auto fixtureChooser = chooserInstalled ? SampleDataImporter::Chooser() : SampleDataImporter::setChooser ({});
        // Compared with a count taken beforehand rather than with 0, as other top-level windows
        // may already exist.
        const auto windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
        windows.clear();
        choosers.clear();

        test::CapturedLog log;
        // Goes through the importer's own static open, not the fixture's open(), which would
        // construct the dialog directly. A null result tells the caller that no dialog exists.
        EXPECT_EQ (SampleDataImporter::open (mc, host, &host), nullptr);
        EXPECT_TRUE (log.contains ("Install Sample Archive: this needs a window and there is no screen to show one on, so it is not opened"))
            << log.getLines().joinIntoString ("\n");

        // Gives a window or question that was merely posted to the message loop 50 ms to appear
        // before the counts are checked.
        test::pumpMessages (50);
        EXPECT_TRUE (windows.isEmpty());
        EXPECT_TRUE (choosers.isEmpty());
        EXPECT_EQ (script.calls.load(), 0);
        EXPECT_EQ (host.getNumChildComponents(), 0);
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore) << "a window was made";
        // Restores the chooser only in the round that took it out. In the other round
        // fixtureChooser is empty, and setting it would remove the fixture's chooser.
        if (! chooserInstalled)
            SampleDataImporter::setChooser (fixtureChooser);
    }
}

} // namespace sample_importer_tests
