// A file a program writes is told apart from the files it reads by what the paths lead to,
// not by their text: a symbolic link or a second hard link to a file is that file.
#include "tools/platform/DistinctFiles.h"

#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace distinct_files_tests
{
using namespace quor;

TEST (DistinctFiles, PathsThatLeadToOneFileAreTheSameFile)
{
    const auto folder = test::createUniqueTemporaryFolder ("distinct-files");
    const auto file = folder.getChildFile ("a.wav"), other = folder.getChildFile ("b.wav");
    ASSERT_TRUE (file.replaceWithText ("a"));
    ASSERT_TRUE (other.replaceWithText ("a"));
    const auto symbolic = folder.getChildFile ("symbolic"), hard = folder.getChildFile ("hard");
    ASSERT_TRUE (file.createSymbolicLink (symbolic, true));
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), hard.getFullPathName().toRawUTF8()), 0);
    const auto linkToFolderFile = folder.getChildFile ("folder-link").getChildFile ("a.wav");
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("folder-link"), true));

    const struct { const char* name; juce::File a, b; bool same; } rows[] = {
        { "the file itself", file, file, true },
        { "a symbolic link to it", symbolic, file, true },
        { "a second hard link", file, hard, true },
        { "through a linked folder", linkToFolderFile, file, true },
        { "a file with the same bytes", file, other, false },
        { "the folder it is in", file, folder, false },
        { "one name for a file not made yet", folder.getChildFile ("new.wav"), folder.getChildFile ("new.wav"), true },
        { "two names for files not made yet", folder.getChildFile ("new.wav"), folder.getChildFile ("new2.wav"), false },
        { "a file not made yet and one that is", folder.getChildFile ("new.wav"), file, false },
        // A name that does not exist yet is the same file as another when both lead to one name
        // in one folder once the folders' links are followed.
        { "a file not made yet, through a linked folder", folder.getChildFile ("folder-link/new.wav"), folder.getChildFile ("new.wav"), true },
        { "a file not made yet, through two linked folders", folder.getChildFile ("folder-link/folder-link/new.wav"),
          folder.getChildFile ("folder-link/new.wav"), true },
        { "another file not made yet, through a linked folder", folder.getChildFile ("folder-link/new2.wav"), folder.getChildFile ("new.wav"), false },
        { "a file not made yet in a folder not made yet, through a linked folder", folder.getChildFile ("folder-link/sub/new.wav"),
          folder.getChildFile ("sub/new.wav"), true },
    };

    for (const auto& row : rows)
        EXPECT_EQ (distinct_files::isSameFile (row.a, row.b), row.same) << row.name;

    EXPECT_EQ (distinct_files::checkOutput ({ "--out", hard }, { { "--network", juce::File() }, { "--in", file } }).getErrorMessage(),
               "--out is the same file as --in (" + hard.getFullPathName() + ")");
    EXPECT_TRUE (distinct_files::checkOutput ({ "--out", other }, { { "--in", file } }).wasOk());
    EXPECT_TRUE (distinct_files::checkOutput ({ "--telemetry", juce::File() }, { { "--in", file } }).wasOk()) << "an output not given";

    folder.deleteRecursively();
}
// A link that names nothing yet is written through: the file it names is made, so the link and
// that name are one file. Their places were told apart by the link's own name, so two outputs,
// one a dangling link to the other, were both let through and the second replaced the first.
TEST (DistinctFiles, ALinkThatLeadsNowhereYetIsTheFileItNames)
{
    const auto folder = test::createUniqueTemporaryFolder ("distinct-dangling-links");
    const auto a = folder.getChildFile ("a"), b = folder.getChildFile ("b"), deep = folder.getChildFile ("deep");
    ASSERT_TRUE (a.createDirectory());
    ASSERT_TRUE (b.createDirectory());
    ASSERT_TRUE (deep.getChildFile ("c").createDirectory());
    ASSERT_TRUE (deep.getChildFile ("b").createDirectory());
    ASSERT_TRUE (deep.getChildFile ("c").createSymbolicLink (folder.getChildFile ("hop"), true));

    const auto makeLink = [] (const juce::File& link, const juce::String& text) {
        return ::symlink (text.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
    };

    const auto dangling = a.getChildFile ("out.wav"), absolute = a.getChildFile ("absolute.wav");
    const auto first = a.getChildFile ("first"), second = a.getChildFile ("second");
    const auto throughLinkedFolder = a.getChildFile ("via");
    const auto loop = a.getChildFile ("loop"), loopA = a.getChildFile ("loop-a"), loopB = a.getChildFile ("loop-b");
    ASSERT_TRUE (makeLink (dangling, "../b/x.wav"));
    ASSERT_TRUE (makeLink (absolute, b.getChildFile ("absolute.wav").getFullPathName()));
    ASSERT_TRUE (makeLink (first, "second"));
    ASSERT_TRUE (makeLink (second, "../b/chain.wav"));
    // "hop/.." is read as the system reads it: up from where hop leads (deep/c), so deep/b.
    ASSERT_TRUE (makeLink (throughLinkedFolder, "../hop/../b/via.wav"));
    const auto intoFolderNotMadeYet = a.getChildFile ("later.wav");
    ASSERT_TRUE (makeLink (intoFolderNotMadeYet, "../later/x.wav"));
    ASSERT_TRUE (makeLink (loop, "loop"));
    ASSERT_TRUE (makeLink (loopA, "loop-b"));
    ASSERT_TRUE (makeLink (loopB, "loop-a"));

    const struct { const char* name; juce::File a, b; bool same; } rows[] = {
        { "a dangling link and the name it leads to", dangling, b.getChildFile ("x.wav"), true },
        { "the name a dangling link leads to and the link", b.getChildFile ("x.wav"), dangling, true },
        { "a dangling link and another name in its target's folder", dangling, b.getChildFile ("y.wav"), false },
        { "a dangling link and its own name in the other folder", dangling, b.getChildFile ("out.wav"), false },
        { "a dangling link with an absolute text", absolute, b.getChildFile ("absolute.wav"), true },
        { "a chain of two links and the name at its end", first, b.getChildFile ("chain.wav"), true },
        { "the name at a chain's end and the chain", b.getChildFile ("chain.wav"), first, true },
        { "the two links of one chain", first, second, true },
        { "a link whose text goes through a linked folder", throughLinkedFolder, deep.getChildFile ("b/via.wav"), true },
        { "that link and its text read as plain names", throughLinkedFolder, b.getChildFile ("via.wav"), false },
        // The write of the name makes its folder, and a write through the link then replaces it.
        { "a link into a folder not made yet and the name it leads to", intoFolderNotMadeYet, folder.getChildFile ("later/x.wav"), true },
        { "the name in a folder not made yet and a link to it", folder.getChildFile ("later/x.wav"), intoFolderNotMadeYet, true },
        { "a link into a folder not made yet and another name there", intoFolderNotMadeYet, folder.getChildFile ("later/y.wav"), false },
        // A loop leads nowhere the writer would write: only the same path is the same file.
        { "a link to itself and its own path", loop, loop, true },
        { "a link to itself and another name", loop, b.getChildFile ("x.wav"), false },
        { "the two links of a loop", loopA, loopB, false },
        { "one link of a loop and its own path", loopA, loopA, true },
    };

    for (const auto& row : rows)
        EXPECT_EQ (distinct_files::isSameFile (row.a, row.b), row.same) << row.name;

    EXPECT_EQ (distinct_files::checkOutput ({ "--state-out", dangling }, { { "--output", b.getChildFile ("x.wav") } }).getErrorMessage(),
               "--state-out is the same file as --output (" + dangling.getFullPathName() + ")");

    folder.deleteRecursively();
}

TEST (DistinctFiles, AFolderArgumentMustLeadToAFolder)
{
    const auto folder = test::createUniqueTemporaryFolder ("distinct-folders");
    const auto file = folder.getChildFile ("a.wav"), linkToFolder = folder.getChildFile ("linked"), dangling = folder.getChildFile ("dangling");
    ASSERT_TRUE (file.replaceWithText ("a"));
    ASSERT_TRUE (folder.createSymbolicLink (linkToFolder, true));
    ASSERT_TRUE (folder.getChildFile ("nowhere").createSymbolicLink (dangling, true));
    const auto loop = folder.getChildFile ("loop");
    ASSERT_EQ (::symlink ("loop", loop.getFullPathName().toRawUTF8()), 0);

    const struct { const char* name; juce::File path; const char* what; } rows[] = {
        { "the folder", folder, nullptr },
        { "a link to it", linkToFolder, nullptr },
        { "a file", file, "it is a file" },
        { "a dangling link", dangling, "it is a link that leads nowhere" },
        { "nothing", folder.getChildFile ("missing"), "nothing is there" },
        { "a device", juce::File ("/dev/null"), "it is a FIFO, a device or a socket" },
        // Where the path cannot be looked at, the system's reason is said.
        { "a link loop", loop, "Too many levels of symbolic links" },
        { "a name longer than a folder takes", folder.getChildFile (juce::String::repeatedString ("n", 256)), "File name too long" },
        { "a path through a file", file.getChildFile ("inside"), "Not a directory" },
    };

    for (const auto& row : rows)
    {
        const auto r = distinct_files::checkFolder ({ "SOURCES", row.path });
        EXPECT_EQ (r.getErrorMessage(), row.what == nullptr ? juce::String() : "SOURCES " + row.path.getFullPathName() + " is not a folder: " + row.what)
            << row.name;
    }

    folder.deleteRecursively();
}
} // namespace distinct_files_tests
