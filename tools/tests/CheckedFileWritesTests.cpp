// The writers of this area that put a user's file in place: a write cut by a full disk is a
// failure and never takes the place of the file that was there.
#include "tools/code_editor/EditorSettingsFile.h"
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownFrontMatter.h"
#include "tools/platform/SiblingFileWriter.h"
#include "quor_test/FullDisk.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace quor
{
namespace
{
// 19 characters, far below the 1000 bytes that the later size check asks for, so the two contents
// cannot be mistaken for each other.
const juce::String oldText = "the old file, whole";

// Gives 200 lines of 55 to 57 characters, about 11,290 in all and plain ASCII, so characters and
// bytes count the same.
juce::String longText()
{
    juce::String s;

    for (int i = 0; i < 200; ++i)
        s << "line " << i << " of a text much longer than the room on the disk\n";

    return s;
}

// One writer under test. fileName must be the name the writer itself ends up with:
// createDocumentFile gets only the folder and "page", so its row has to say "page.md" for the
// checks to look at the right file.
struct Writer
{
    const char* name;
    const char* fileName;
    bool hasOldFile; // false: the writer only makes a file that is not there yet
    // Gives the writer's own word on success as one bool. Two rows turn a Result into it, the
    // third asks whether the returned File exists.
    std::function<bool (const juce::File&)> write;
};

TEST (CheckedFileWrites, EveryWriterThatRunsOutOfSpaceFailsAndKeepsTheOldFile)
{
    const Writer writers[] = {
        { "EditorSettingsFile::store", "settings.json", true,
          [] (const juce::File& f) { return mcl::EditorSettingsFile::store (f, "Key", longText()).wasOk(); } },
        { "Markdown2HtmlConverter::writeToFile", "page.html", true,
          [] (const juce::File& f) { return Markdown2HtmlConverter (nullptr, longText()).writeToFile (f).wasOk(); } },
        { "MarkdownFrontMatter::createDocumentFile", "page.md", false,
          [] (const juce::File& f) { return MarkdownFrontMatter::createDocumentFile (f.getParentDirectory(), "page", longText(), "A", juce::Time (2024, 0, 1, 0, 0)).existsAsFile(); } },
    };

    for (const auto& w : writers)
    {
        // Each row gets a folder of its own, so the count of children below sees only what this
        // writer left.
        const auto folder = test::createUniqueTemporaryFolder ("checked-writes");
        const auto file = folder.getChildFile (w.fileName);

        if (w.hasOldFile)
        {
            // The old text must really be there first, or the comparison after the cut write would
            // prove nothing.
            ASSERT_TRUE (file.replaceWithText (oldText)) << w.name;
        }

        bool written = true;

        {
            // The block ends the full disk before the checks read the folder and before the second
            // write, which needs room again. That is why written is declared outside it.
            const test::FullDisk full;
            written = w.write (file);
        }

        if (w.hasOldFile)
        {
            EXPECT_FALSE (written) << w.name << ": a cut write is no success";
            EXPECT_EQ (file.loadFileAsString(), oldText) << w.name << ": the old file is untouched";
        }
        else
        {
            // A writer that only makes new files has no old content to keep, so the folder is what
            // gets checked here and not the value it returned.
            EXPECT_FALSE (file.exists()) << w.name << ": no cut file is left to be taken for the whole one";
        }

        // One child is the old file itself, none is right where there was no file. A temporary
        // file left by the cut write would raise the count.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), w.hasOldFile ? 1 : 0)
            << w.name << ": nothing is left beside it";

        // The same target again: the first two writers now replace the old file, the third makes
        // its file for the first time. A leftover of the failed try that blocked a new one would
        // show here.
        EXPECT_TRUE (w.write (file)) << w.name << ": with room again it writes";
        // More than 1000 bytes can't be the 19 of the old text, so the new content did arrive.
        EXPECT_GT (file.getSize(), 1000) << w.name;
        folder.deleteRecursively();
    }
}

// A failed write is said as "Can't write <path>: <reason>": the path once, then the writer's
// reason (a folder in the file's place, a full disk) or the caller's own. A folder copy said
// "Error at writing file <path>" and no reason.
TEST (CheckedFileWrites, AFailedWriteNamesThePathOnceAndTheReason)
{
    const auto folder = test::createUniqueTemporaryFolder ("checked-writes");
    const auto inTheWay = folder.getChildFile ("page.html");
    // Creating the child makes page.html a folder, and one that is not empty.
    ASSERT_TRUE (inTheWay.getChildFile ("inside").create().wasOk());
    // A regular file with two uses: the target of a write on a full disk, and the parent in paths
    // such as full.html/inside.html, which can't be opened because a file stands where a folder is
    // needed.
    const auto full = folder.getChildFile ("full.html");
    ASSERT_TRUE (full.replaceWithText (oldText));

    struct Case
    {
        const char* what;
        // The path the message must name, which is not always the one handed over: copyFolder gets
        // the top folder but has to name the entry it failed at, such as sub/page.html.
        juce::File target;
        // Does the failing work and gives its message. It runs in the loop further down, not while
        // the table is built, so the cases act on the folder in table order.
        std::function<juce::String()> describe;
        juce::String reasonHolds;
    };

    // A folder copy's source, and targets where it cannot write.
    const auto made = [] (const juce::File& f, const juce::String& text) { return f.create().wasOk() && f.replaceWithText (text); };
    // The source holds one file, sub/page.html. Each target below spoils one step of its copy: sub
    // is a file, page.html is a folder, or page.html is an old file on a full disk.
    const auto source = folder.getChildFile ("source");
    ASSERT_TRUE (made (source.getChildFile ("sub/page.html"), longText()));
    const auto fileForFolder = folder.getChildFile ("file-for-folder");
    ASSERT_TRUE (made (fileForFolder.getChildFile ("sub"), oldText));
    const auto folderForFile = folder.getChildFile ("folder-for-file");
    ASSERT_TRUE (folderForFile.getChildFile ("sub/page.html/inside").create().wasOk());
    const auto fullCopy = folder.getChildFile ("full-copy");
    ASSERT_TRUE (made (fullCopy.getChildFile ("sub/page.html"), oldText));
    // Exists only until its own case deletes it, between writing the temporary file and moving it.
    const auto gone = folder.getChildFile ("gone");
    ASSERT_TRUE (gone.createDirectory().wasOk());
    const auto cutAtTheEnd = folder.getChildFile ("cut-at-the-end.txt");
    // A copy that succeeds by mistake gives an empty message, which fails the check for "Can't
    // write".
    const auto copyFolder = [&source] (const juce::File& target) { return SiblingFileWriter::copyFolder (source, target, nullptr, nullptr).getErrorMessage(); };

    // Rows for writeText, describeStreamFailure and finishStream pass through describeFailure,
    // since those give the bare reason. The rows for writeToFile, copyFolder and
    // putTemporaryInPlace are taken as they come, as their message already has the path; wrapping
    // them too would say it twice.
    const Case cases[] = {
        { "the writer's text, a folder in the file's place", inTheWay,
          [&] { return SiblingFileWriter::describeFailure (inTheWay, SiblingFileWriter::writeText (inTheWay, "x").getErrorMessage()); }, "folder" },
        { "a caller's own reason", inTheWay, [&] { return SiblingFileWriter::describeFailure (inTheWay, "the tree makes no XML"); }, "the tree makes no XML" },
        { "Markdown2HtmlConverter::writeToFile onto a folder", inTheWay,
          [&] { return Markdown2HtmlConverter (nullptr, longText()).writeToFile (inTheWay).getErrorMessage(); }, "folder" },
        { "Markdown2HtmlConverter::writeToFile on a full disk", full,
          [&] {
              // Lives until the returned message is built, so the whole write runs without room.
              const test::FullDisk disk;
              return Markdown2HtmlConverter (nullptr, longText()).writeToFile (full).getErrorMessage();
          },
          "the file took only part of the content (is the disk full?)" },
        { "SiblingFileWriter::copyFolder, a target that cannot be made", full.getChildFile ("copy"),
          [&] { return copyFolder (full.getChildFile ("copy")); }, "folder" },
        { "SiblingFileWriter::copyFolder, a file where a folder goes", fileForFolder.getChildFile ("sub"),
          [&] { return copyFolder (fileForFolder); }, "folder" },
        { "SiblingFileWriter::copyFolder, a folder where a file goes", folderForFile.getChildFile ("sub/page.html"),
          [&] { return copyFolder (folderForFile); }, "it is a folder" },
        { "SiblingFileWriter::describeStreamFailure, a file where the folder goes", full.getChildFile ("inside.html"),
          [&] {
              juce::FileOutputStream out (full.getChildFile ("inside.html"));
              return SiblingFileWriter::describeFailure (full.getChildFile ("inside.html"), SiblingFileWriter::describeStreamFailure (out));
          },
          "Not a directory" },
        { "SiblingFileWriter::finishStream, a file where the folder goes", full.getChildFile ("inside.html"),
          [&] {
              // The stream never opened, so finishing it has to report the error of the open and
              // not pass for a finished write.
              juce::FileOutputStream out (full.getChildFile ("inside.html"));
              return SiblingFileWriter::describeFailure (full.getChildFile ("inside.html"), SiblingFileWriter::finishStream (out));
          },
          "Not a directory" },
        { "SiblingFileWriter::finishStream, a disk that fills up at the last bytes", cutAtTheEnd,
          [&] {
              // Opened before the disk is full, so that the open succeeds and the failure is left
              // to the end.
              juce::FileOutputStream out (cutAtTheEnd);
              const test::FullDisk disk (16);
              // All of it still in the stream's buffer: only the flush meets the full disk.
              const auto buffered = out.writeText (longText().substring (0, 1000), false, false, "\n");
              // The 1000 bytes fit in the stream's default buffer of 16384. If the set-up fails,
              // the plain text given instead has no "Can't write" and fails the case, as in the
              // two cases with a temporary file.
              return buffered ? SiblingFileWriter::describeFailure (cutAtTheEnd, SiblingFileWriter::finishStream (out)) : juce::String ("not buffered");
          },
          "took only part" },
        { "SiblingFileWriter::putTemporaryInPlace onto a folder", inTheWay,
          [&] {
              const juce::TemporaryFile temp (inTheWay);
              return temp.getFile().replaceWithText ("x") ? SiblingFileWriter::putTemporaryInPlace (temp).getErrorMessage() : juce::String ("no temporary file");
          },
          "it is a folder" },
        { "SiblingFileWriter::putTemporaryInPlace, its folder gone meanwhile", gone.getChildFile ("page.html"),
          [&] {
              const juce::TemporaryFile temp (gone.getChildFile ("page.html"));
              // The order matters: the temporary file is written while its folder exists, then
              // goes with it. The reason names the folder, which is only the front part of the
              // target's path, so the path still counts as said once.
              return temp.getFile().replaceWithText ("x") && gone.deleteRecursively() ? SiblingFileWriter::putTemporaryInPlace (temp).getErrorMessage()
                                                                                      : juce::String ("no temporary file");
          },
          "there is no folder " + gone.getFullPathName() },
        { "SiblingFileWriter::copyFolder on a full disk", fullCopy.getChildFile ("sub/page.html"),
          [&] {
              const test::FullDisk disk;
              return copyFolder (fullCopy);
          },
          "the file took only part of the content (is the disk full?)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = c.describe();
        const auto path = c.target.getFullPathName();
        EXPECT_TRUE (text.startsWith ("Can't write " + path + ": ")) << text;
        // First and last place are the same when the path occurs once. Both would be -1 if it were
        // missing, which the check before this one catches.
        EXPECT_EQ (text.indexOf (path), text.lastIndexOf (path)) << "the path is said once: " << text;
        // Only the text after the path is searched: "file-for-folder" in a path would otherwise
        // satisfy the reason "folder".
        EXPECT_TRUE (text.fromFirstOccurrenceOf (path + ": ", false, false).contains (c.reasonHolds)) << text;
    }

    // Looked at after the whole table, so no case may have harmed the old contents.
    EXPECT_EQ (full.loadFileAsString(), oldText);
    EXPECT_EQ (fileForFolder.getChildFile ("sub").loadFileAsString(), oldText);
    EXPECT_EQ (fullCopy.getChildFile ("sub/page.html").loadFileAsString(), oldText);
    folder.deleteRecursively();
}


// An append opens its target where it lies, and a log's name can come from outside (a dialog's
// description): a FIFO, a device or a folder there is refused with its path and the reason,
// at once (the open does not wait for a reader of the pipe, and the move to the file's end
// fails), and nothing is written; a regular file, a link to one, or nothing is appended to.
TEST (CheckedFileWrites, AnAppendTakesOnlyARegularFileOrNothing)
{
    const auto folder = test::createUniqueTemporaryFolder ("checked-appends");
    const auto log = folder.getChildFile ("log.txt");
    ASSERT_TRUE (log.replaceWithText (oldText));
    const auto pipe = folder.getChildFile ("pipe.txt");
    // Must succeed: with nothing at this path, the append would make a regular file and the case
    // would test something else.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto inTheWay = folder.getChildFile ("folder.txt");
    ASSERT_TRUE (inTheWay.getChildFile ("inside").create().wasOk());
    const auto linkToPipe = folder.getChildFile ("link-to-pipe.txt");
    // The file the call is made on is what the link points to; the argument is where the link
    // goes.
    ASSERT_TRUE (pipe.createSymbolicLink (linkToPipe, true));
    const auto linkToLog = folder.getChildFile ("link-to-log.txt");
    ASSERT_TRUE (log.createSymbolicLink (linkToLog, true));

    struct Case
    {
        const char* what;
        juce::File target;
        bool takes;
    };

    const Case cases[] = {
        { "a FIFO", pipe, false },
        { "a link to a FIFO", linkToPipe, false },
        { "a folder", inTheWay, false },
        { "a device", juce::File ("/dev/null"), false },
        { "a regular file", log, true },
        { "a link to a regular file", linkToLog, true },
        { "nothing yet", folder.getChildFile ("new.txt"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Adds a single "+" to each target, so the contents at the end tell how many appends
        // reached a file.
        const auto r = SiblingFileWriter::append (c.target, [] (juce::OutputStream& out) { return out.writeText ("+", false, false, nullptr); });
        EXPECT_EQ (r.wasOk(), c.takes) << r.getErrorMessage();

        if (! c.takes)
        {
            // For a link, the path named is that of the link and not of the pipe behind it.
            EXPECT_TRUE (r.getErrorMessage().startsWith (c.target.getFullPathName() + " could not be written: ")) << r.getErrorMessage();
        }
    }

    // One "+" came by the file's own name and one through the link, so the link was followed and
    // not replaced by a new file.
    EXPECT_EQ (log.loadFileAsString(), oldText + "++");
    EXPECT_EQ (folder.getChildFile ("new.txt").loadFileAsString(), "+");
    // Still only "inside": the refused append put nothing into the folder.
    EXPECT_EQ (inTheWay.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    folder.deleteRecursively();
}

} // namespace
} // namespace quor
