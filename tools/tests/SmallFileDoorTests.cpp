// Small files through the door: the write by rename replaces only regular files (a device, a
// FIFO, a folder, a link that leads to one of them, into a missing folder or round in a loop
// stays what it was, and no sibling is left), writes through a link to the file it names and
// keeps the link, writes a set of files whole or not at all, and a program's file argument
// that is not a small regular file is refused at once (a FIFO never blocks it, /dev/zero never
// fills its memory).
#include "tools/platform/FontData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/WebDownload.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/FolderContents.h"
#include "quor_test/FullDisk.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <array>
#include <functional>
#include <vector>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace small_file_door_tests
{

using namespace quor;

TEST (WriteByRename, EveryWriterReplacesOnlyRegularFilesAndLeavesEveryOtherKindAsItWas)
{
    const auto folder = test::createUniqueTemporaryFolder ("write_by_rename");
    const auto hostile = test::HostilePaths::make (folder, "target", 0);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = hostile.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    const auto dangling = folder.getChildFile ("dangling");
    folder.getChildFile ("missing-folder").getChildFile ("missing").createSymbolicLink (dangling, true);

    const auto source = folder.getChildFile ("source");
    ASSERT_TRUE (source.replaceWithText ("new"));

    using Writer = std::function<juce::String (const juce::File&)>; // the refusal's text, empty when written
    const std::pair<const char*, Writer> writers[] = {
        { "SiblingFileWriter::write", [] (const juce::File& f) {
              return SiblingFileWriter::write (f, [] (juce::OutputStream& out) { return out.writeText ("new", false, false, nullptr); }).getErrorMessage();
          } },
        { "SiblingFileWriter::writeText", [] (const juce::File& f) { return SiblingFileWriter::writeText (f, "new").getErrorMessage(); } },
        { "SiblingFileWriter::replaceText", [] (const juce::File& f) { return SiblingFileWriter::replaceText (f, "new", "\n").getErrorMessage(); } },
        { "SiblingFileWriter::copy", [&source] (const juce::File& f) { return SiblingFileWriter::copy (source, f).getErrorMessage(); } },
        { "WebDownload::toFile", [] (const juce::File& f) {
              WebRequest request;
              request.url = juce::URL ("http://127.0.0.1:9/never-asked");
              return WebDownload::toFile (request, f).error;
          } },
    };

    const std::pair<const char*, juce::File> targets[] = {
        { "a link to /dev/zero", hostile.deviceLink },
        { "a FIFO", hostile.fifo },
        { "a folder", hostile.folder },
        { "a link loop", hostile.linkLoop },
        { "a link into a folder that does not exist", dangling },
    };

    for (const auto& [writerName, write] : writers)
    {
        for (const auto& [targetName, target] : targets)
        {
            SCOPED_TRACE (juce::String (writerName) + ", " + targetName);
            const auto before = test::HostilePaths::describeEntry (target);
            const auto refusal = write (target);
            EXPECT_TRUE (refusal.contains ("could not be written: it is")) << refusal;
            EXPECT_EQ (test::HostilePaths::describeEntry (target), before);
        }
    }

    // A regular file of 0 bytes or 1 byte is replaced.
    for (const char* content : { "", "x" })
    {
        const auto f = folder.getChildFile ("regular");
        f.replaceWithText (content);
        EXPECT_TRUE (SiblingFileWriter::writeText (f, "new").wasOk());
        EXPECT_EQ (f.loadFileAsString(), "new");
    }

    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0) << "no sibling is left";
    EXPECT_FALSE (folder.getChildFile ("missing-folder").exists()) << "no folder is made for a link";
    folder.deleteRecursively();

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

/** Where a link leads, as the system reads it; empty when f is no link. */
juce::String linkText (const juce::File& f)
{
    return f.isSymbolicLink() ? f.getNativeLinkedTarget() : juce::String();
}

/** The folder emptied, with a copy's source and target folders in it and one outside both. */
std::array<juce::File, 3> freshCopyFolders (const juce::File& folder)
{
    folder.deleteRecursively();
    const std::array<juce::File, 3> folders { folder.getChildFile ("source"), folder.getChildFile ("target"), folder.getChildFile ("outside") };

    for (const auto& f : folders)
        f.createDirectory();

    return folders;
}

using Writer = std::function<juce::Result (const juce::File&)>;

/** Each way the sibling writer writes a file, each writing the text given (the copy copies the
    source, which holds it). */
std::vector<std::pair<const char*, Writer>> everyWriterOf (const juce::String& text, const juce::File& source)
{
    const auto writeIt = [text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); };

    return {
        { "SiblingFileWriter::write", [writeIt] (const juce::File& f) { return SiblingFileWriter::write (f, writeIt); } },
        { "SiblingFileWriter::writeAll", [writeIt] (const juce::File& f) { return SiblingFileWriter::writeAll ({ { f, writeIt } }); } },
        { "SiblingFileWriter::writeText", [text] (const juce::File& f) { return SiblingFileWriter::writeText (f, text); } },
        { "SiblingFileWriter::replaceText", [text] (const juce::File& f) { return SiblingFileWriter::replaceText (f, text, "\n"); } },
        { "SiblingFileWriter::copy", [source] (const juce::File& f) { return SiblingFileWriter::copy (source, f); } },
    };
}

// A save onto a link goes to the file it names, as a text editor saves: the link stays, and
// the file at its end (through a chain, relative or absolute, into another folder) gets the
// content, written beside that file. A link that names nothing yet writes what it names.
TEST (WriteByRename, EveryWriterSavesThroughALinkToTheFileItNamesAndKeepsTheLink)
{
    const auto folder = test::createUniqueTemporaryFolder ("write_through_link");
    const auto shared = folder.getChildFile ("shared");
    const auto project = folder.getChildFile ("project");
    ASSERT_TRUE (shared.createDirectory().wasOk());
    ASSERT_TRUE (project.createDirectory().wasOk());

    const auto source = folder.getChildFile ("source");
    ASSERT_TRUE (source.replaceWithText ("new"));

    const auto writers = everyWriterOf ("new", source);

    struct Case
    {
        const char* name;
        std::function<juce::File()> make; // the link the save is given
        juce::File named;                 // the file that gets the content
        bool existed;
    };

    const auto real = shared.getChildFile ("script.js");
    const auto link = project.getChildFile ("script.js");
    const Case cases[] = {
        { "an absolute link", [&] { real.createSymbolicLink (link, true); return link; }, real, true },
        { "a relative link into another folder", [&] {
              ::symlink ("../shared/script.js", link.getFullPathName().toRawUTF8());
              return link;
          }, real, true },
        { "a chain of two links", [&] {
              const auto middle = shared.getChildFile ("middle.js");
              ::symlink ("script.js", middle.getFullPathName().toRawUTF8());
              middle.createSymbolicLink (link, true);
              return link;
          }, real, true },
        { "a link to a file that does not exist yet", [&] { real.createSymbolicLink (link, true); return link; }, real, false },
    };

    for (const auto& [writerName, write] : writers)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (writerName) + ", " + c.name);
            shared.deleteRecursively();
            project.deleteRecursively();
            ASSERT_TRUE (shared.createDirectory().wasOk());
            ASSERT_TRUE (project.createDirectory().wasOk());

            if (c.existed)
            {
                ASSERT_TRUE (real.replaceWithText ("old"));
            }

            const auto given = c.make();
            const auto linkBefore = linkText (given);
            ASSERT_TRUE (linkBefore.isNotEmpty());

            const auto r = write (given);
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            EXPECT_EQ (linkText (given), linkBefore) << "the link stays as it was";
            EXPECT_EQ (c.named.loadFileAsString(), "new");
            EXPECT_FALSE (c.named.isSymbolicLink());
            EXPECT_EQ (given.loadFileAsString(), "new");

            for (const auto& f : { shared, project })
                EXPECT_EQ (f.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0) << "no sibling is left";
        }
    }

    folder.deleteRecursively();
}

// Links that lead nowhere a file can be written are refused with a reason that says why,
// before anything is written: a link into a folder that does not exist, links that lead
// round in a loop (a chain longer than the system follows is one), a link to a folder.
TEST (WriteByRename, ALinkThatCannotLeadToAFileIsRefusedWithItsReason)
{
    const auto folder = test::createUniqueTemporaryFolder ("write_link_refusals");
    const auto link = folder.getChildFile ("saved.txt");

    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };

    const Case cases[] = {
        { "a link into a missing folder", [&] { folder.getChildFile ("gone/saved.txt").createSymbolicLink (link, true); }, "whose folder does not exist" },
        { "a link to itself", [&] { ::symlink ("saved.txt", link.getFullPathName().toRawUTF8()); }, "leads round in a loop" },
        { "two links that name each other", [&] {
              ::symlink ("other.txt", link.getFullPathName().toRawUTF8());
              ::symlink ("saved.txt", folder.getChildFile ("other.txt").getFullPathName().toRawUTF8());
          }, "leads round in a loop" },
        { "a chain of 41 links", [&] {
              for (int i = 0; i < 41; ++i)
                  ::symlink (("l" + juce::String (i + 1)).toRawUTF8(), folder.getChildFile ("l" + juce::String (i)).getFullPathName().toRawUTF8());

              folder.getChildFile ("l41").replaceWithText ("end");
              ::symlink ("l0", link.getFullPathName().toRawUTF8());
          }, "leads round in a loop" },
        { "a link to a folder, named with a slash at its end", [&] {
              folder.getChildFile ("sub").createDirectory();
              ::symlink ("sub/", link.getFullPathName().toRawUTF8());
          }, "it is a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        c.make();
        const auto before = test::HostilePaths::describeEntry (link);
        const auto r = SiblingFileWriter::writeText (link, "new");
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().startsWith (link.getFullPathName() + " could not be written: ")) << r.getErrorMessage();
        EXPECT_TRUE (r.getErrorMessage().contains (c.reason)) << r.getErrorMessage();
        EXPECT_EQ (test::HostilePaths::describeEntry (link), before);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0) << "no sibling is left";
        EXPECT_FALSE (folder.getChildFile ("gone").exists());
    }

    folder.deleteRecursively();
}

// A folder copy writes only inside its target: a link in the target that leads out of it (to
// a file, to a name that does not exist yet, to a folder) stops the copy there and nothing
// outside changes; a link that stays inside the target is written through and kept.
TEST (WriteByRename, AFolderCopyNeverWritesThroughALinkThatLeadsOutOfItsTarget)
{
    const auto folder = test::createUniqueTemporaryFolder ("copy_folder_links");

    struct Case
    {
        const char* name;
        const char* entry;                                 // in the source, and the link's name in the target
        std::function<juce::File (const juce::File& outside)> linkTo; // what the link in the target names
        bool allowed;
    };

    const Case cases[] = {
        { "a link to a file outside", "a.txt", [] (const juce::File& outside) {
              outside.getChildFile ("a.txt").replaceWithText ("theirs");
              return outside.getChildFile ("a.txt");
          }, false },
        { "a link to a name outside that does not exist yet", "b.txt", [] (const juce::File& outside) { return outside.getChildFile ("b.txt"); }, false },
        { "a link to a folder outside", "sub/c.txt", [] (const juce::File& outside) { return outside; }, false },
        { "a link to a file inside the target", "d.txt", [] (const juce::File&) { return juce::File(); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto [source, target, outside] = freshCopyFolders (folder);
        ASSERT_TRUE (source.isDirectory() && target.isDirectory() && outside.isDirectory());

        ASSERT_TRUE (source.getChildFile (c.entry).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (source.getChildFile (c.entry).replaceWithText ("new"));

        const auto linked = c.allowed ? target.getChildFile ("real.txt") : c.linkTo (outside);

        if (c.allowed)
        {
            ASSERT_TRUE (linked.replaceWithText ("old"));
        }

        const auto linkName = juce::String (c.entry).upToFirstOccurrenceOf ("/", false, false);
        ASSERT_TRUE (linked.createSymbolicLink (target.getChildFile (linkName), true));
        const auto outsideBefore = outside.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size();

        const auto r = SiblingFileWriter::copyFolder (source, target, nullptr, nullptr);
        EXPECT_EQ (r.wasOk(), c.allowed) << r.getErrorMessage();
        EXPECT_TRUE (target.getChildFile (linkName).isSymbolicLink()) << "the link stays";
        EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), outsideBefore) << "nothing is made outside";

        if (c.allowed)
        {
            EXPECT_EQ (linked.loadFileAsString(), "new");
        }
        else
        {
            EXPECT_TRUE (r.getErrorMessage().startsWith ("Refusing to write " + target.getChildFile (linkName).getFullPathName())) << r.getErrorMessage();

            if (linked.existsAsFile())
            {
                EXPECT_EQ (linked.loadFileAsString(), "theirs");
            }
        }
    }

    folder.deleteRecursively();
}

/** Where the system's lookup of f leads (every link resolved); empty when it leads nowhere. */
juce::String systemPath (const juce::File& f)
{
    char buffer[PATH_MAX];
    return ::realpath (f.getFullPathName().toRawUTF8(), buffer) != nullptr ? juce::String (juce::CharPointer_UTF8 (buffer)) : juce::String();
}

// A link whose text passes ".." after a link ("hop/../f", hop a link to another folder) is
// written where the system reads it, the link first and then the "..": the writer read the
// text as a path, dropped "hop/.." and wrote a different file, outside the folder a check of
// the resolved link had let through, or inside one it had refused.
TEST (WriteByRename, EveryWriterSavesThroughALinkWithDotDotWhereTheSystemResolvesIt)
{
    const auto folder = test::createUniqueTemporaryFolder ("write_dot_dot_link");
    const auto source = folder.getChildFile ("source");
    ASSERT_TRUE (source.replaceWithText ("new"));

    const auto writers = everyWriterOf ("new", source);

    using Make = test::LinksThroughParent (*) (const juce::File&, const juce::File&, const juce::String&);
    const std::pair<const char*, Make> kinds[] = {
        { "the system leads inside, the text outside", &test::LinksThroughParent::inward },
        { "the system leads outside, the text inside", &test::LinksThroughParent::outward },
    };

    for (const auto& [writerName, write] : writers)
    {
        for (const auto& [kindName, make] : kinds)
        {
            SCOPED_TRACE (juce::String (writerName) + ", " + kindName);
            const auto own = folder.getChildFile ("own");
            const auto outside = folder.getChildFile ("outside");
            own.deleteRecursively();
            outside.deleteRecursively();
            ASSERT_TRUE (own.createDirectory().wasOk());
            ASSERT_TRUE (outside.createDirectory().wasOk());

            const auto links = make (own, outside, "saved.txt");
            ASSERT_NE (links.systemPlace, links.textPlace);
            const auto textBefore = test::HostilePaths::describeEntry (links.textPlace);
            const auto linkBefore = linkText (links.link);

            const auto r = write (links.link);
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            EXPECT_EQ (systemPath (links.link), links.systemPlace.getFullPathName()) << "the write lands where realpath says";
            EXPECT_EQ (links.systemPlace.loadFileAsString(), "new");
            EXPECT_EQ (links.link.loadFileAsString(), "new");
            EXPECT_EQ (test::HostilePaths::describeEntry (links.textPlace), textBefore) << "the place the text names stays as it was";
            EXPECT_EQ (linkText (links.link), linkBefore) << "the link stays";
        }
    }

    folder.deleteRecursively();
}

// A folder copy checks and writes the same place for a link with ".." in the target: one the
// system resolves to a place inside the target is written there and nothing outside changes;
// one the system resolves outside is refused with its name and writes nothing anywhere.
TEST (WriteByRename, AFolderCopyWritesALinkWithDotDotWhereItsCheckResolvedIt)
{
    const auto folder = test::createUniqueTemporaryFolder ("copy_folder_dot_dot");

    for (const bool inward : { true, false })
    {
        SCOPED_TRACE (inward ? "the system leads inside the target" : "the system leads outside the target");
        const auto [source, target, outside] = freshCopyFolders (folder);
        ASSERT_TRUE (source.isDirectory() && target.isDirectory() && outside.isDirectory());

        ASSERT_TRUE (source.getChildFile ("a.txt").replaceWithText ("new"));
        const auto links = inward ? test::LinksThroughParent::inward (target, outside, "a.txt")
                                  : test::LinksThroughParent::outward (target, outside, "a.txt");

        if (inward)
        {
            ASSERT_TRUE (links.textPlace.replaceWithText ("theirs"));
        }

        const auto outsideBefore = test::describeFolderContents (outside);
        const auto r = SiblingFileWriter::copyFolder (source, target, nullptr, nullptr);
        EXPECT_EQ (test::describeFolderContents (outside), outsideBefore) << "nothing outside changes";
        EXPECT_TRUE (links.link.isSymbolicLink()) << "the link stays";

        if (inward)
        {
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            EXPECT_EQ (links.systemPlace.loadFileAsString(), "new");
            EXPECT_EQ (links.textPlace.loadFileAsString(), "theirs");
        }
        else
        {
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().startsWith ("Refusing to write " + links.link.getFullPathName() + ": a link there leads outside "))
                << r.getErrorMessage();
            EXPECT_FALSE (links.textPlace.exists()) << "nor inside";
        }
    }

    folder.deleteRecursively();
}

// A set of files written together is written whole or not at all: a refused target, a
// failed write or a place taken by something else as the files move in, at the first, a
// middle or the last file, leaves every old file as it was, makes none of the new ones, and
// leaves nothing beside them.
// A copy whose source is swapped for a FIFO while it runs (the source a link that another
// thread points at a regular file and at a FIFO, in turn) copies the file or refuses the FIFO,
// and never waits for a writer of the FIFO, alone or inside a folder copy: the copy checked the
// source by name and then opened it again by name, and that second open blocked on a FIFO put
// there in between.
TEST (WriteByRename, ACopyWhoseSourceIsSwappedForAFifoCopiesOrRefusesAndNeverWaits)
{
    const auto folder = test::createUniqueTemporaryFolder ("copy_swapped_source");
    const auto sources = folder.getChildFile ("sources");
    const auto regular = sources.getChildFile ("regular");
    const auto fifo = sources.getChildFile ("fifo");
    const auto source = sources.getChildFile ("source");
    const auto next = folder.getChildFile ("next");
    const auto copies = folder.getChildFile ("copies");
    ASSERT_TRUE (sources.createDirectory().wasOk());
    ASSERT_TRUE (copies.createDirectory().wasOk());
    ASSERT_TRUE (regular.replaceWithText ("the content"));
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (regular.createSymbolicLink (source, true));

    std::atomic<bool> stop { false };
    std::thread swapper ([&]
    {
        for (bool toFifo = true; ! stop.load(); toFifo = ! toFifo)
        {
            // A new link takes the source's name with one rename: the name always leads somewhere.
            ::unlink (next.getFullPathName().toRawUTF8());

            if (::symlink ((toFifo ? fifo : regular).getFullPathName().toRawUTF8(), next.getFullPathName().toRawUTF8()) == 0)
                ::rename (next.getFullPathName().toRawUTF8(), source.getFullPathName().toRawUTF8());
        }
    });

    // Each copier writes the source's copy at copies/source; a folder copy also skips the
    // source when the FIFO is there as it walks by.
    const std::pair<const char*, std::function<juce::Result()>> copiers[] = {
        { "SiblingFileWriter::copy", [&] { return SiblingFileWriter::copy (source, copies.getChildFile ("source")); } },
        { "SiblingFileWriter::copyFolder", [&] { return SiblingFileWriter::copyFolder (sources, copies, nullptr, nullptr); } },
    };

    for (const auto& [name, copy] : copiers)
    {
        SCOPED_TRACE (name);
        const auto copied = copies.getChildFile ("source");

        // Copies go on until both outcomes have been met often (a bounded number of them at most).
        int whole = 0, notCopied = 0, count = 0;
        bool waited = false;

        for (; count < 20000 && ! waited && (whole < 50 || notCopied < 50); ++count)
        {
            copied.deleteFile();
            test::HangGuard guard ([fifo] { test::HostilePaths::releaseFifoReaders (fifo); });
            const auto r = copy();
            guard.dismiss();
            waited = guard.hasFired();

            if (r.failed())
            {
                ++notCopied;
                EXPECT_TRUE (r.getErrorMessage().endsWith (source.getFullPathName() + " is not a regular file")) << r.getErrorMessage();
                EXPECT_FALSE (copied.exists()) << "a refused copy writes nothing";
            }
            else if (copied.exists())
            {
                ++whole;
                EXPECT_EQ (copied.loadFileAsString(), "the content");
            }
            else
            {
                ++notCopied; // the folder copy met the FIFO and skipped it
            }
        }

        EXPECT_FALSE (waited) << "copy " << count << " waited for a writer of the FIFO";
        EXPECT_GE (whole, 50) << "of " << count << " copies";
        EXPECT_GE (notCopied, 50) << "of " << count << " copies";
    }

    stop = true;
    swapper.join();
    EXPECT_EQ (test::HostilePaths::describeEntry (fifo), juce::String ((int) S_IFIFO)) << "the FIFO stays";
    folder.deleteRecursively();
}

TEST (WriteByRename, ASetOfFilesIsWrittenWholeOrLeavesEveryOldFileAsItWas)
{
    const auto folder = test::createUniqueTemporaryFolder ("write_all");
    const juce::StringArray names { "a.txt", "b.txt", "c.txt" };

    enum class Failure { folderInTheWay, writeFails, placeTakenMeanwhile };

    for (const auto failure : { Failure::folderInTheWay, Failure::writeFails, Failure::placeTakenMeanwhile })
    {
        for (int failing = 0; failing < names.size(); ++failing)
        {
            // The others have old content; "b.txt" is new in the second round.
            for (const bool secondIsNew : { false, true })
            {
                SCOPED_TRACE ("failure " + juce::String ((int) failure) + " at file " + juce::String (failing) + (secondIsNew ? ", the second file new" : ""));
                folder.deleteRecursively();
                ASSERT_TRUE (folder.createDirectory().wasOk());

                for (int i = 0; i < names.size(); ++i)
                {
                    if (! (secondIsNew && i == 1) && ! (failure == Failure::folderInTheWay && i == failing))
                    {
                        ASSERT_TRUE (folder.getChildFile (names[i]).replaceWithText ("old " + names[i]));
                    }
                }

                if (failure == Failure::folderInTheWay)
                {
                    ASSERT_TRUE (folder.getChildFile (names[failing]).getChildFile ("inside").createDirectory().wasOk());
                }

                std::vector<SiblingFileWriter::FileContent> files;

                for (int i = 0; i < names.size(); ++i)
                {
                    files.push_back ({ folder.getChildFile (names[i]), [&, i] (juce::OutputStream& out)
                    {
                        // The last write puts a folder where the failing file goes, once that
                        // file's sibling is written: its place is taken as the files move in.
                        if (failure == Failure::placeTakenMeanwhile && i == names.size() - 1)
                        {
                            const auto place = folder.getChildFile (names[failing]);
                            place.deleteFile();
                            EXPECT_TRUE (place.getChildFile ("inside").createDirectory().wasOk());
                        }

                        return out.writeText ("new " + names[i], false, false, nullptr) && ! (failure == Failure::writeFails && i == failing);
                    } });
                }

                const auto r = SiblingFileWriter::writeAll (files);
                EXPECT_TRUE (r.failed());
                EXPECT_TRUE (r.getErrorMessage().contains (names[failing])) << r.getErrorMessage();

                for (int i = 0; i < names.size(); ++i)
                {
                    const auto f = folder.getChildFile (names[i]);

                    if (i == failing && (failure == Failure::folderInTheWay || failure == Failure::placeTakenMeanwhile))
                    {
                        EXPECT_TRUE (f.getChildFile ("inside").isDirectory()) << names[i] << ": what is in the way stays";
                    }
                    else if (secondIsNew && i == 1)
                    {
                        EXPECT_FALSE (f.exists()) << names[i] << ": a new file is not made";
                    }
                    else
                    {
                        EXPECT_EQ (f.loadFileAsString(), "old " + names[i]);
                    }
                }

                EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0) << "no sibling or kept file is left";
            }
        }
    }

    // With nothing in the way every file takes its new content, and nothing is kept beside.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("a.txt").replaceWithText ("old"));
    std::vector<SiblingFileWriter::FileContent> files;

    for (const auto& n : names)
        files.push_back ({ folder.getChildFile (n), [n] (juce::OutputStream& out) { return out.writeText ("new " + n, false, false, nullptr); } });

    ASSERT_TRUE (SiblingFileWriter::writeAll (files).wasOk());

    for (const auto& n : names)
        EXPECT_EQ (folder.getChildFile (n).loadFileAsString(), "new " + n);

    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0);
    folder.deleteRecursively();
}

// A writer that goes back to fill in a header once the body is written (an audio writer's chunk
// sizes) ends short of the file's end. Its write is whole, and the size check counts to the
// furthest byte written: it called such a write cut. A cut one is still a failure.
TEST (WriteByRename, AWriterThatSeeksBackToFillInAHeaderIsWrittenAndACutOneFails)
{
    const auto folder = test::createUniqueTemporaryFolder ("write_seek_back");
    const auto target = folder.getChildFile ("sound.bin");
    const juce::String body = juce::String::repeatedString ("body ", 40);
    const auto withHeader = [&body] (juce::OutputStream& out)
    {
        return out.writeText ("????", false, false, nullptr) && out.writeText (body, false, false, nullptr) && out.setPosition (0)
            && out.writeText ("HEAD", false, false, nullptr);
    };

    using Write = std::function<juce::Result (const SiblingFileWriter::WriteFunction&)>;
    const std::pair<const char*, Write> writers[] = {
        { "SiblingFileWriter::write", [&target] (const SiblingFileWriter::WriteFunction& w) { return SiblingFileWriter::write (target, w); } },
        { "SiblingFileWriter::writeAll", [&target] (const SiblingFileWriter::WriteFunction& w) { return SiblingFileWriter::writeAll ({ { target, w } }); } },
    };

    for (const auto& [name, write] : writers)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (target.replaceWithText ("old"));

        const auto r = write (withHeader);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), "HEAD" + body);

        ASSERT_TRUE (target.replaceWithText ("old"));
        juce::Result cut = juce::Result::ok();
        {
            const test::FullDisk full;
            cut = write ([&body] (juce::OutputStream& out)
            {
                // Like an audio writer, it does not look at what the body's writes did.
                out.writeText ("????", false, false, nullptr);
                out.writeText (body, false, false, nullptr);
                out.flush();
                return out.setPosition (0) && out.writeText ("HEAD", false, false, nullptr);
            });
        }
        EXPECT_TRUE (cut.failed());
        EXPECT_EQ (target.loadFileAsString(), "old") << "the old file stays";
    }
}

// A file named at the longest a name may be is written: its sibling's name keeps only the
// start of it, where a sibling of the whole name was longer than a folder takes.
TEST (WriteByRename, AFileWithTheLongestNameAFolderTakesIsWritten)
{
    const auto folder = test::createUniqueTemporaryFolder ("write_long_name");

    for (const auto& name : { juce::String::repeatedString ("n", 255), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 127) })
    {
        const auto f = folder.getChildFile (name);
        const auto r = SiblingFileWriter::writeText (f, "new");
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (f.loadFileAsString(), "new");
        EXPECT_TRUE (SiblingFileWriter::writeText (f, "newer").wasOk()) << "and replaced";
        EXPECT_EQ (f.loadFileAsString(), "newer");
    }

    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0);
    folder.deleteRecursively();
}

TEST (FontFiles, TheReaderOfEveryFontFileTakesOnlyANonEmptyRegularFileWithinItsCap)
{
    // The product's and the documentation's fonts are both read by FontData::readFile.
    const auto folder = test::createUniqueTemporaryFolder ("font_files");
    const auto hostile = test::HostilePaths::make (folder, "font.ttf", FontData::maxFileBytes);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = hostile.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    auto cases = hostile.all();
    cases.add ({ "a link loop", hostile.linkLoop });
    cases.add ({ "0 bytes", folder.getChildFile ("empty.ttf") });
    folder.getChildFile ("empty.ttf").create();

    for (const auto& [name, file] : cases)
    {
        juce::MemoryBlock bytes ("untouched", 9);
        EXPECT_TRUE (FontData::readFile (file, bytes).failed()) << name;
        EXPECT_EQ (bytes, juce::MemoryBlock ("untouched", 9)) << name;
    }

    // One byte is read, and is no font.
    const auto one = folder.getChildFile ("one.ttf");
    one.replaceWithText ("x");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (FontData::readFile (one, bytes).wasOk());
    EXPECT_EQ (bytes.getSize(), 1u);
    EXPECT_TRUE (FontData::check (bytes.getData(), bytes.getSize()).failed());
    folder.deleteRecursively();

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

TEST (ProgramFileArguments, TheMarkdownProgramRefusesWhatIsNotASmallRegularFileAtOnce)
{
    const auto folder = test::createUniqueTemporaryFolder ("markdown_arguments");
    const auto hostile = test::HostilePaths::make (folder, "page.md", 64 * 1024 * 1024);
    auto cases = hostile.all();
    cases.add ({ "a link loop", hostile.linkLoop });
    cases.add ({ "a missing file", folder.getChildFile ("missing.md") });

    for (const auto& [name, file] : cases)
    {
        // A reader that waited on the FIFO or read /dev/zero would be ended at the time-out
        // (exit code -1), not hang the suite.
        juce::String output;
        EXPECT_EQ (test::runProgram ({ QUOR_MARKDOWN_TOOL, file.getFullPathName() }, &output, 20000), 2) << name << ": " << output;
        EXPECT_TRUE (output.contains ("Can't read " + file.getFullPathName() + ": ")) << name << ": " << output;
    }

    // 0 bytes and 1 byte are pages.
    for (const char* content : { "", "x" })
    {
        const auto page = folder.getChildFile ("small.md");
        page.replaceWithText (content);
        EXPECT_EQ (test::runProgram ({ QUOR_MARKDOWN_TOOL, page.getFullPathName(), "--dump" }, nullptr, 20000), 0) << content;
    }

    folder.deleteRecursively();
}

} // namespace small_file_door_tests
