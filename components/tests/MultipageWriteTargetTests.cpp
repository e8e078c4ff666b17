// Where a dialog may write: every action and task that writes, copies, moves, extracts or
// downloads reaches only the dialog's own folders (the temporary folder, the project folder,
// what its tasks made and what the user picked), whatever form the target takes.
#include <gtest/gtest.h>

#include "components/multipage/factory/Actions.h"
#include "components/multipage/factory/Inputs.h"
#include "components/tests/MultipageTaskFixture.h"
#include "quor_test/FolderContents.h"
#include "quor_test/HostilePaths.h"

#include <cstdlib>

#include <unistd.h>

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
/** A folder outside the temporary folder (beside the test program), so no own folder holds it. */
struct OutsideFolder
{
    // The folder member is initialised before this body runs, so its path is ready to be created.
    // A failure is recorded with EXPECT, since ASSERT returns from its function and can't be used
    // in a constructor.
    OutsideFolder() { EXPECT_TRUE (folder.createDirectory().wasOk()); }
    // Deletes by the path fixed at construction, along with whatever a test left below it.
    ~OutsideFolder() { folder.deleteRecursively(); }

    // The process id and a fresh Uuid keep the names apart, both for test programs running side by
    // side and for two instances alive in one test, such as the one in ScopedHome and the "out"
    // folder beside it.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getParentDirectory()
                                  .getChildFile ("write-targets-" + juce::String ((int) ::getpid()) + "-" + juce::Uuid().toDashedString());
};

/** HOME pointed at a folder of the test's own while it runs, so that a "~" target which got
    through would land there and never in the real home folder. */
struct ScopedHome
{
    // The old value is copied into a juce::String before setenv runs, because the pointer from
    // getenv may no longer be valid once the variable is changed.
    ScopedHome() : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
    {
        ::setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

    // Declared before "previous" so that the folder exists by the time the constructor's body puts
    // its path in HOME.
    OutsideFolder home;
    const juce::String previous;
};

/** The target forms that must be refused, and one that may be written, for a folder "own"
    (the dialog's) holding a link "link" to the outside folder. */
struct TargetForms
{
    // Both folders must exist already. They are held as paths only, so their lifetime stays with
    // the caller.
    TargetForms (const juce::File& ownFolder, const juce::File& outsideFolder) : own (ownFolder), outside (outsideFolder)
    {
        // symlink fails when the name is taken, so one folder can serve one TargetForms only; the
        // tests make a new temporary folder for each.
        EXPECT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), own.getChildFile ("link").getFullPathName().toRawUTF8()), 0);
    }

    // One way of spelling a target: "what" labels the failure trace, "target" is the text given to
    // the dialog, and "allowed" tells whether the write should succeed.
    struct Form
    {
        const char* what;
        juce::String target;
        bool allowed;
    };

    // Builds the five spellings for one file or folder name. The allowed one comes last, so a loop
    // over them meets the four refused ones while nothing has been written yet.
    std::vector<Form> forms (const juce::String& name) const
    {
        // "/.." once per level of the own folder climbs to the root; the outside path follows.
        juce::String climb = own.getFullPathName();

        // The root is its own parent, which ends the loop. For /tmp/x two rounds give
        // "/tmp/x/../..", and appending /out/n gives "/tmp/x/../../out/n". That text begins with
        // the own folder's path yet names /out/n, so comparing the start of the text would not
        // tell that it leads out.
        for (auto f = own; f.getParentDirectory() != f; f = f.getParentDirectory())
            climb << "/..";

        return { { "absolute outside", outside.getChildFile (name).getFullPathName(), false },
                 { "climbing out with ..", climb + outside.getChildFile (name).getFullPathName(), false },
                 { "home folder by ~", "~/" + name, false },
                 { "through a link inside", own.getChildFile ("link/" + name).getFullPathName(), false },
                 { "inside", own.getChildFile (name).getFullPathName(), true } };
    }

    // Looking at direct children is enough: anything written deeper would need a folder at this
    // level. It holds only for an outside folder that starts empty.
    bool nothingOutside() const { return outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0; }

    juce::File own, outside;
};

// Gives the JSON of one FileAction, to be placed in a page. The tests run it themselves by calling
// perform().
juce::String fileAction (const char* type, const juce::String& source, const juce::String& target)
{
    // The var made in the return statement takes over this reference-counted object and frees it,
    // so there is no delete here.
    auto* o = new juce::DynamicObject();
    o->setProperty ("Type", "FileAction");
    o->setProperty ("EventTrigger", "OnCall");
    o->setProperty ("ActionType", type);
    o->setProperty ("Source", source);
    o->setProperty ("Target", target);
    // JSON::toString escapes the values, so a source that is itself JSON, such as {"a": 1},
    // survives as a plain string.
    return juce::JSON::toString (juce::var (o), true);
}

// Writes an archive with the single entry "entry.txt" and hands back the same path, so that a call
// can sit inside the expression that builds a task's JSON.
juce::File writeZip (const juce::File& zip)
{
    juce::ZipFile::Builder builder;
    // The builder owns the stream it is given. 18 is the length of the text, and true makes the
    // stream keep its own copy of it.
    builder.addEntry (new juce::MemoryInputStream ("inside the archive", 18, true), 9, "entry.txt", juce::Time::getCurrentTime());
    // The stream is flushed when it is destroyed on return, so the archive is complete on disk
    // before the caller uses the path.
    juce::FileOutputStream out (zip);
    EXPECT_TRUE (out.openedOk());
    builder.writeToStream (out, nullptr);
    return zip;
}
} // namespace

// Runs four writers against five target forms, twenty dialogs in all, each with its own fixture.
TEST (MultipageWriteTargets, FileActionsThatWriteReachOnlyTheDialogsOwnFolders)
{
    const ScopedHome home;
    const char* writers[] = { "WriteString", "WriteObject", "CopyFile", "MoveFile" };

    for (const auto* type : writers)
    {
        // New folders for each writer, so that a file left by the allowed form of one writer can't
        // be taken for the work of the next.
        TempFolder tmp;
        OutsideFolder out;
        const TargetForms targets (tmp.getFolder(), out.folder);
        // Looked up while HOME is redirected, so this is the place a "~/" target would reach in
        // this test.
        const auto inHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("quor-write-target.txt");

        for (const auto& form : targets.forms ("quor-write-target.txt"))
        {
            SCOPED_TRACE (juce::String (type) + ", " + form.what + ": " + form.target);
            const auto source = tmp.getFolder().getChildFile ("a.txt");
            // Written again for each form, so that the source's survival is a statement about this
            // run. The content is JSON because WriteObject is given it as well.
            source.replaceWithText ("{\"a\": 1}");
            // The two Write actions take the content itself as their source, while CopyFile and
            // MoveFile take the path of a file.
            const auto text = juce::String (type).startsWith ("Write") ? source.loadFileAsString() : source.getFullPathName();

            TaskFixture f (onePage ({ fileAction (type, text, form.target) }));
            auto* a = f.find<factory::Action>();
            ASSERT_NE (a, nullptr);
            a->perform();

            if (form.allowed)
            {
                EXPECT_TRUE (a->getLastResult().wasOk()) << a->getLastResult().getErrorMessage();
                EXPECT_TRUE (juce::File (form.target).existsAsFile());
                continue;
            }

            // Refused before anything is written, and the refusal is logged and shown.
            EXPECT_TRUE (a->getLastResult().getErrorMessage().startsWith ("Refusing to write " + form.target)) << a->getLastResult().getErrorMessage();
            EXPECT_TRUE (f.hasLineStartingWith ("ERROR: Refusing to write "));
            // The state check has to return the very message that perform() left, not merely some
            // failure.
            EXPECT_EQ (a->checkState (f.state->globalState).getErrorMessage(), a->getLastResult().getErrorMessage());
            EXPECT_TRUE (targets.nothingOutside());
            EXPECT_FALSE (inHome.exists());
            // This matters for MoveFile, the one writer here that would remove its source.
            EXPECT_TRUE (source.existsAsFile()) << "a refused move keeps its source";
        }
    }
}

// The target lies in the dialog's own folder, so the write itself is in order and the refusal has
// to come from the source, which a move would remove.
TEST (MultipageWriteTargets, AMoveFromOutsideIsADeleteThereAndIsRefused)
{
    TempFolder tmp;
    OutsideFolder out;
    const auto source = out.folder.getChildFile ("theirs.txt");
    source.replaceWithText ("theirs");

    TaskFixture f (onePage ({ fileAction ("MoveFile", source.getFullPathName(), tmp.getFolder().getChildFile ("m.txt").getFullPathName()) }));
    auto* a = f.find<factory::Action>();
    ASSERT_NE (a, nullptr);
    a->perform();

    EXPECT_TRUE (a->getLastResult().getErrorMessage().startsWith ("Refusing to delete " + source.getFullPathName()));
    EXPECT_EQ (source.loadFileAsString(), "theirs");
    // The refused move leaves no copy behind either, so it doesn't turn into a plain copy.
    EXPECT_FALSE (tmp.getFolder().getChildFile ("m.txt").exists());
}

TEST (MultipageWriteTargets, TasksThatWriteReachOnlyTheDialogsOwnFolders)
{
    struct Task
    {
        const char* type;
        // Returns the task's "Source" and "Target" keys as a JSON fragment. Some of these
        // functions also create the source file in the own folder, so a call has effects on disk.
        std::function<juce::String (const juce::File& own, const juce::String& target)> keys;
    };

    const ScopedHome home;
    const Task tasks[] = {
        { "UnzipTask", [] (const juce::File& own, const juce::String& t) {
              // The archive is a real one, so a bad source can't be the reason for the failure.
              return R"("Source": )" + quoted (writeZip (own.getChildFile ("a.zip")).getFullPathName()) + R"(, "Target": )" + quoted (t);
          } },
        { "CopySiblingFile", [] (const juce::File& own, const juce::String& t) {
              own.getChildFile ("s.txt").replaceWithText ("s");
              return R"("Source": )" + quoted (own.getChildFile ("s.txt").getFullPathName()) + R"(, "Target": )" + quoted (t);
          } },
        { "VorcDecoder", [] (const juce::File& own, const juce::String& t) {
              // The source is never created. The refusal to write is still expected in the log, so
              // the target has to be judged even when there is nothing to decode.
              return R"("Source": )" + quoted (own.getChildFile ("none.vorc").getFullPathName()) + R"(, "Target": )" + quoted (t);
          } },
        { "DownloadTask", [] (const juce::File&, const juce::String& t) {
              // The target is a file below the given form, since a download writes a file and not
              // a folder. The source is a loopback address, so no outside network is involved.
              return R"("Source": "http://127.0.0.1:9/file.bin", "Target": )" + quoted (t + "/file.bin");
          } },
    };

    for (const auto& task : tasks)
    {
        TempFolder tmp;
        OutsideFolder out;
        const TargetForms targets (tmp.getFolder(), out.folder);

        for (const auto& form : targets.forms ("target-folder"))
        {
            // The inside form is passed over, as the decoder has no source with which it could
            // succeed. That leaves four tasks with four refused forms each.
            if (! form.allowed)
            {
                SCOPED_TRACE (juce::String (task.type) + ", " + form.what + ": " + form.target);
                // The keys function runs while this text is put together, so the source files
                // exist before the dialog is built.
                TaskFixture f (onePage ({ R"({"Type": ")" + juce::String (task.type) + R"(", "ID": "t", "EventTrigger": "OnCall", )"
                                          + task.keys (tmp.getFolder(), form.target) + "}" }));
                auto* t = f.find();
                ASSERT_NE (t, nullptr);
                t->perform();
                // perform() leaves the work to a job, so the failed flag and the log are read
                // after the jobs have ended. A timeout stops the test here.
                ASSERT_TRUE (f.waitForJobs (30000));

                EXPECT_TRUE (t->getJob().failed.load());
                EXPECT_TRUE (f.hasLineStartingWith ("ERROR: Refusing to write ")) << f.lines.joinIntoString ("\n");
                EXPECT_TRUE (targets.nothingOutside());
                EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("target-folder").exists());
            }
        }
    }
}

TEST (MultipageWriteTargets, ATargetOfTheWrongKindIsRefusedNamingItsFullPath)
{
    // A download onto a folder said only "Target must not be a directory", and a copy into a
    // file "Target is not a directory": which of the dialog's paths was meant was not said.
    // Every task that checks what its target is names the full path it refused.
    struct Task
    {
        const char* type;
        bool targetIsAFolder; ///< the wrong kind for this task: a folder, else a file
        const char* refusal;  ///< the line's start before the target's full path
        std::function<juce::String (const juce::File& own, const juce::String& target)> keys;
    };

    // A download needs a file as its target, so it is given a folder; the other three need a
    // folder and are given a file.
    const Task tasks[] = {
        { "DownloadTask", true, "Target must not be a directory: ", [] (const juce::File&, const juce::String& t) {
              // Here the target is used as it is, with no file name added, so that the download
              // meets the existing folder itself.
              return R"("Source": "http://127.0.0.1:9/file.bin", "Target": )" + quoted (t);
          } },
        { "CopySiblingFile", false, "Target is not a directory: ", [] (const juce::File& own, const juce::String& t) {
              own.getChildFile ("s.txt").replaceWithText ("s");
              return R"("Source": )" + quoted (own.getChildFile ("s.txt").getFullPathName()) + R"(, "Target": )" + quoted (t);
          } },
        { "UnzipTask", false, "Can't create directory ", [] (const juce::File& own, const juce::String& t) {
              return R"("Source": )" + quoted (writeZip (own.getChildFile ("a.zip")).getFullPathName()) + R"(, "Target": )" + quoted (t);
          } },
        { "VorcDecoder", false, "Can't create directory ", [] (const juce::File& own, const juce::String& t) {
              return R"("Source": )" + quoted (own.getChildFile ("none.qa1").getFullPathName()) + R"(, "Target": )" + quoted (t);
          } },
    };

    for (const auto& task : tasks)
    {
        TempFolder tmp;
        // The target is inside the dialog's own folder, so its place is no ground for refusal and
        // its kind is what counts. The space in the name shows that the path is reported whole.
        const auto target = tmp.getFolder().getChildFile ("the target");

        if (task.targetIsAFolder)
        {
            ASSERT_TRUE (target.createDirectory().wasOk());
        }
        else
        {
            ASSERT_TRUE (target.replaceWithText ("a file"));
        }

        SCOPED_TRACE (juce::String (task.type) + " onto " + (task.targetIsAFolder ? "a folder" : "a file"));
        TaskFixture f (onePage ({ R"({"Type": ")" + juce::String (task.type) + R"(", "ID": "t", "EventTrigger": "OnCall", )"
                                  + task.keys (tmp.getFolder(), target.getFullPathName()) + "}" }));
        auto* t = f.find();
        ASSERT_NE (t, nullptr);
        t->perform();
        ASSERT_TRUE (f.waitForJobs (30000));

        EXPECT_TRUE (t->getJob().failed.load());
        // The count must be exactly one, so a refusal that is missing or logged twice fails the
        // test.
        EXPECT_EQ (f.count ("ERROR: " + juce::String (task.refusal) + target.getFullPathName()), 1) << f.lines.joinIntoString ("\n");
        EXPECT_EQ (target.isDirectory(), task.targetIsAFolder) << "the target is left as it was";

        // The kind alone would not reveal a file that was overwritten, so its text is compared
        // too.
        if (! task.targetIsAFolder)
        {
            EXPECT_EQ (target.loadFileAsString(), "a file");
        }
    }
}

// One action is performed twice with the same outside target, before and after the pick, so the
// user's choice is the only thing that changes the outcome.
TEST (MultipageWriteTargets, AFolderTheUserPickedIsTheDialogsToWriteInto)
{
    OutsideFolder out;
    TaskFixture f (onePage ({ R"({"Type": "FileSelector", "ID": "dir", "Directory": true, "Required": true})",
                              fileAction ("WriteString", "picked", out.folder.getChildFile ("w.txt").getFullPathName()) }));
    auto* a = f.find<factory::Action>();
    auto* selector = f.find<factory::FileSelector> ("dir");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (selector, nullptr);

    a->perform();
    EXPECT_TRUE (a->getLastResult().getErrorMessage().startsWith ("Refusing to write ")) << "not picked yet";
    EXPECT_FALSE (out.folder.getChildFile ("w.txt").exists());

    // The order matters: the path is entered, the selector's check has to accept it, and then the
    // action is performed again.
    selector->getSelector().pathEditor.setText (out.folder.getFullPathName(), false);
    ASSERT_TRUE (selector->checkState ({}).wasOk());
    // The same action object is used again, so this also shows that an earlier refusal doesn't
    // stick to it.
    a->perform();
    EXPECT_TRUE (a->getLastResult().wasOk()) << a->getLastResult().getErrorMessage();
    EXPECT_EQ (out.folder.getChildFile ("w.txt").loadFileAsString(), "picked");
}

// The target is the dialog's own and the archive is readable, which leaves the cleanup's deletion
// of an outside archive as the thing to refuse. The test doesn't settle whether anything is
// unpacked first.
TEST (MultipageWriteTargets, AnUnzipCleanupRemovesOnlyAnArchiveOfTheDialogsOwnFolders)
{
    TempFolder tmp;
    OutsideFolder out;
    const auto zip = writeZip (out.folder.getChildFile ("theirs.zip"));
    const auto target = tmp.getFolder().getChildFile ("t");

    TaskFixture f (onePage ({ R"({"Type": "UnzipTask", "ID": "u", "EventTrigger": "OnCall", "Cleanup": true, "Source": )"
                              + quoted (zip.getFullPathName()) + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
    auto* t = f.find();
    ASSERT_NE (t, nullptr);
    t->perform();
    ASSERT_TRUE (f.waitForJobs (30000));

    EXPECT_TRUE (t->getJob().failed.load());
    EXPECT_TRUE (f.hasLineStartingWith ("ERROR: Refusing to delete " + zip.getFullPathName())) << f.lines.joinIntoString ("\n");
    EXPECT_TRUE (zip.existsAsFile());
}

// A save follows a link at the name it writes: a link in the dialog's folder that leads out of
// its folders (to a file there, or to a name there that does not exist yet) is refused by
// every action and task that writes, and what it leads to stays as it was; a link that stays
// inside is written through and kept.
TEST (MultipageWriteTargets, ALinkAtAWrittenNameThatLeadsOutIsRefusedAndOneThatStaysInsideIsWrittenThrough)
{
    struct Writer
    {
        // Used for more than the trace: a name ending in "a folder" makes the test put the link in
        // "copies/dest" instead of "dest", so a new writer's name has to keep to this.
        const char* name;
        // Writes "linked.txt" in own/dest (a file's copy: its own name; a folder's: below it).
        std::function<bool (const juce::File& own, const juce::File& link)> write; // true: reported as written
    };

    // Returns false when the action isn't found, since ASSERT can't be used in a lambda that
    // returns a value. In the refused cases that would look like a refusal, but the cases that
    // expect true, with the same writer, would then fail.
    const auto runAction = [] (const char* type, const juce::String& source, const juce::File& target)
    {
        TaskFixture f (onePage ({ fileAction (type, source, target.getFullPathName()) }));
        auto* a = f.find<factory::Action>();

        if (a == nullptr)
            return false;

        a->perform();
        return a->getLastResult().wasOk();
    };

    const auto runCopyTask = [] (const juce::File& source, const juce::File& targetFolder)
    {
        TaskFixture f (onePage ({ R"({"Type": "CopySiblingFile", "ID": "t", "EventTrigger": "OnCall", "Source": )" + quoted (source.getFullPathName())
                                  + R"(, "Target": )" + quoted (targetFolder.getFullPathName()) + "}" }));
        auto* t = f.find();

        if (t == nullptr)
            return false;

        t->perform();
        // The order of the two conditions counts: the failed flag is read once the jobs have
        // ended, and a timeout is reported as not written.
        return f.waitForJobs (30000) && ! t->getJob().failed.load();
    };

    // The dialog's asset copy: an asset read from a file of the same name is written into the folder.
    const auto runCopyAsset = [] (const juce::File& source, const juce::File& targetFolder)
    {
        // The task's source "${a}" refers to the asset by its ID, while the asset itself names the
        // file on disk.
        TaskFixture f (R"({"Properties": {"Header": "T"}, "Assets": [{"Type": 1, "ID": "a", "Filename": )" + quoted (source.getFullPathName()) + "}],"
                       R"( "Children": [{"Type": "List", "Children": [{"Type": "CopyAsset", "ID": "c", "EventTrigger": "OnCall", "Source": "${a}", "Target": )"
                       + quoted (targetFolder.getFullPathName()) + "}]}]}");
        auto* t = f.find();

        // The size is checked first because the next step takes the element at index 0.
        if (t == nullptr || f.state->assets.size() != 1)
            return false;

        // The content is read from the file before the task is performed, so the copy has
        // something to write.
        f.state->assets[0]->loadFromFile();
        t->perform();
        return f.waitForJobs (30000) && ! t->getJob().failed.load();
    };

    // The lambdas hold references to the three helpers above, which live as long as this array.
    // Each writer's content contains "new", the mark by which a successful write is recognised
    // below.
    const Writer writers[] = {
        { "FileAction WriteString", [&] (const juce::File&, const juce::File& link) { return runAction ("WriteString", "new", link); } },
        { "FileAction WriteObject", [&] (const juce::File&, const juce::File& link) { return runAction ("WriteObject", "{\"a\": \"new\"}", link); } },
        { "FileAction CopyFile", [&] (const juce::File& own, const juce::File& link) {
              own.getChildFile ("source.txt").replaceWithText ("new");
              return runAction ("CopyFile", own.getChildFile ("source.txt").getFullPathName(), link);
          } },
        { "CopySiblingFile, a file", [&] (const juce::File& own, const juce::File& link) {
              // The source has the link's own file name, because the copy keeps the name:
              // own/sources/linked.txt lands on own/dest/linked.txt. Keeping it under "sources"
              // stops it from being the link itself.
              const auto source = own.getChildFile ("sources").getChildFile (link.getFileName());
              source.getParentDirectory().createDirectory();
              source.replaceWithText ("new");
              return runCopyTask (source, link.getParentDirectory());
          } },
        { "CopySiblingFile, a folder", [&] (const juce::File& own, const juce::File& link) {
              // The folder "dest" is copied into own/copies: its file lands on the link.
              const auto source = own.getChildFile ("sources").getChildFile ("dest").getChildFile (link.getFileName());
              source.getParentDirectory().createDirectory();
              source.replaceWithText ("new");
              // Going up twice from own/copies/dest/linked.txt gives own/copies. Copying the
              // folder own/sources/dest there makes its file arrive at the link.
              return runCopyTask (source.getParentDirectory(), link.getParentDirectory().getParentDirectory());
          } },
        { "CopyAsset", [&] (const juce::File& own, const juce::File& link) {
              const auto source = own.getChildFile ("sources").getChildFile (link.getFileName());
              source.getParentDirectory().createDirectory();
              source.replaceWithText ("new");
              return runCopyAsset (source, link.getParentDirectory());
          } },
    };

    for (const auto& w : writers)
    {
        // With true the link leads to an existing file, which could be overwritten; with false it
        // dangles, and a write through it would create the file outside.
        for (const bool outsideExists : { true, false })
        {
            SCOPED_TRACE (juce::String (w.name) + (outsideExists ? ", a link to a file outside" : ", a link to a name outside that does not exist yet"));
            TempFolder tmp;
            OutsideFolder out;
            const auto own = tmp.getFolder();
            // Where the link lies. The folder copy needs one more level, because it adds the
            // source folder's name "dest" below its target.
            const auto dest = own.getChildFile (juce::String (w.name).endsWith ("a folder") ? "copies/dest" : "dest");
            ASSERT_TRUE (dest.createDirectory().wasOk());

            const auto theirs = out.folder.getChildFile ("linked.txt");

            if (outsideExists)
            {
                ASSERT_TRUE (theirs.replaceWithText ("theirs"));
            }

            const auto link = dest.getChildFile ("linked.txt");
            // The call is made on the file linked to, and the argument is where the link is
            // placed. The file linked to need not exist.
            ASSERT_TRUE (theirs.createSymbolicLink (link, true));

            EXPECT_FALSE (w.write (own, link)) << "refused";
            // Compares the path stored in the link, which also works when the link dangles. It
            // would differ if the writer had replaced the link with a file.
            EXPECT_EQ (link.getNativeLinkedTarget(), theirs.getFullPathName()) << "the link stays";
            EXPECT_EQ (outsideExists ? theirs.loadFileAsString() : juce::String(), outsideExists ? "theirs" : "");
            EXPECT_EQ (theirs.exists(), outsideExists) << "nothing is written outside";
        }

        // A link whose text passes ".." after a link is written where the system (and so the
        // check) resolves it: inside, and nothing outside changes, or outside, and refused.
        for (const bool inward : { true, false })
        {
            // After a link, ".." means different things to the system and to the text. If d links
            // to /x/y, the system reads d/../f as /x/f, while shortening the text gives an f
            // beside d.
            SCOPED_TRACE (juce::String (w.name) + (inward ? ", a link with \"..\" the system reads inside" : ", a link with \"..\" the system reads outside"));
            TempFolder tmp;
            OutsideFolder out;
            const auto own = tmp.getFolder();
            const auto dest = own.getChildFile (juce::String (w.name).endsWith ("a folder") ? "copies/dest" : "dest");
            ASSERT_TRUE (dest.createDirectory().wasOk());
            const auto links = inward ? quor::test::LinksThroughParent::inward (dest, out.folder, "linked.txt")
                                      : quor::test::LinksThroughParent::outward (dest, out.folder, "linked.txt");
            // Taken after the links are set up and before the write, so whatever the setup put in
            // the outside folder is not mistaken for something written.
            const auto outsideBefore = quor::test::describeFolderContents (out.folder);

            // The expected result is the case itself: an inward link is reported as written, an
            // outward one is not.
            EXPECT_EQ (w.write (own, links.link), inward);
            EXPECT_EQ (quor::test::describeFolderContents (out.folder), outsideBefore) << "nothing is written outside";
            EXPECT_TRUE (links.link.isSymbolicLink()) << "the link stays";

            if (inward)
            {
                // The content has to arrive at the place the system resolves to. contains() is
                // used because WriteObject is given JSON in which "new" is just one value.
                EXPECT_TRUE (links.systemPlace.loadFileAsString().contains ("new")) << links.systemPlace.loadFileAsString();
            }
            else
            {
                // For the outward link, the place that the shortened text would name must not have
                // been written instead.
                EXPECT_FALSE (links.textPlace.exists());
            }
        }

        // A link that stays inside the folder written into is saved through, and stays a link.
        SCOPED_TRACE (juce::String (w.name) + ", a link inside");
        TempFolder tmp;
        const auto own = tmp.getFolder();
        const auto dest = own.getChildFile (juce::String (w.name).endsWith ("a folder") ? "copies/dest" : "dest");
        ASSERT_TRUE (dest.createDirectory().wasOk());
        // The link and its file lie in the same folder, the one written into, so following the
        // link leaves neither that folder nor the dialog's.
        const auto real = dest.getChildFile ("real.txt");
        ASSERT_TRUE (real.replaceWithText ("old"));
        const auto link = dest.getChildFile ("linked.txt");
        ASSERT_TRUE (real.createSymbolicLink (link, true));

        EXPECT_TRUE (w.write (own, link));
        // Saving by putting a new file at the link's name would fail here, and real.txt would
        // still say "old" in the check that follows.
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_TRUE (real.loadFileAsString().contains ("new")) << real.loadFileAsString();
    }
}
