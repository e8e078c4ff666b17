// The shared folder walk over folders users really have: links to / and to themselves, names
// that are not UTF-8, FIFOs, deep and huge folders.
#include <gtest/gtest.h>

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "test_support/quor_test/MalformedUtf8.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"
#include "tools/markdown/MarkdownDataBase.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/ResolvedPath.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace quor
{
namespace folder_walk_tests
{
/** A folder with everything a walk must not trust, and three ".js" files it must list. */
struct HostileFolder
{
    HostileFolder()
    {
        write ("a.js");
        write ("sub/b.js");
        write (".hidden.js");
        write ("notes.txt");
        outsideFile.replaceWithText ("outside");

        EXPECT_EQ (::mkfifo (path ("fifo.js").toRawUTF8(), 0600), 0);
        link ("/", "root");
        link (".", "self-a");
        link (".", "self-b");
        link ("sub", "sub-again");
        link ("loop-y", "loop-x");
        link ("loop-x", "loop-y");
        link ("sub/b.js", "inner.js");
        link (outsideFile.getFullPathName(), "outside.js");

        // A folder and a file whose names are not UTF-8 ("\xc3\x28" is a broken two-byte form).
        const auto badFolder = folder.getFullPathName() + "/dir\xc3\x28";
        EXPECT_EQ (::mkdir (badFolder.toRawUTF8(), 0700), 0);
        touch (badFolder + "/c.js");
        touch (folder.getFullPathName() + "/f\xff.js");
    }

    ~HostileFolder()
    {
        // The broken names are taken out by their bytes: JUCE cannot name them.
        ::unlink ((folder.getFullPathName() + "/dir\xc3\x28/c.js").toRawUTF8());
        ::rmdir ((folder.getFullPathName() + "/dir\xc3\x28").toRawUTF8());
        ::unlink ((folder.getFullPathName() + "/f\xff.js").toRawUTF8());
        folder.deleteRecursively();
        outsideFile.deleteFile();
    }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }
    void write (const juce::String& name) const { folder.getChildFile (name).create(); folder.getChildFile (name).replaceWithText (name); }
    void link (const juce::String& to, const juce::String& at) const { EXPECT_EQ (::symlink (to.toRawUTF8(), path (at).toRawUTF8()), 0); }

    static void touch (const juce::String& rawPath)
    {
        if (auto* f = std::fopen (rawPath.toRawUTF8(), "w"))
            std::fclose (f);
    }

    juce::StringArray relative (const juce::Array<juce::File>& files) const
    {
        juce::StringArray names;

        for (const auto& f : files)
            names.add (f.getRelativePathFrom (folder));

        return names;
    }

    const juce::File folder = test::createUniqueTemporaryFolder ("folder-walk");
    const juce::File outsideFile = test::createUniqueTemporaryFolder ("folder-walk-outside").getChildFile ("secret.js");
};

TEST (FolderWalk, ListsOnlyRegularFilesInsideAndSaysWhatItPassedOver)
{
    HostileFolder h;

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = juce::File (h.path ("fifo.js"))] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    struct Case
    {
        const char* what;
        FolderWalk::Options options;
        juce::StringArray expected;
    };

    auto options = [] (juce::String pattern, FolderWalk::Find find, bool recursive, bool skipHidden) {
        FolderWalk::Options o;
        o.pattern = pattern;
        o.find = find;
        o.recursive = recursive;
        o.skipHidden = skipHidden;
        return o;
    };

    using F = FolderWalk::Find;
    const Case cases[] = {
        { "scripts, recursive", options ("*.js", F::files, true, false), { ".hidden.js", "a.js", "inner.js", "sub/b.js" } },
        { "scripts, hidden skipped", options ("*.js", F::files, true, true), { "a.js", "inner.js", "sub/b.js" } },
        { "scripts, this folder", options ("*.js", F::files, false, false), { ".hidden.js", "a.js", "inner.js" } },
        { "two patterns", options ("*.txt;*.js", F::files, false, true), { "a.js", "inner.js", "notes.txt" } },
        { "any file by *.*", options ("*.*", F::files, false, true), { "a.js", "inner.js", "notes.txt" } },
        { "folders: no link among them", options ("*", F::folders, true, false), { "sub" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = FolderWalk::list (h.folder, c.options);
        EXPECT_EQ (h.relative (result.files).joinIntoString (","), c.expected.joinIntoString (","));
        EXPECT_TRUE (result.complete);
    }

    const auto all = FolderWalk::list (h.folder, "*.js", true);
    EXPECT_EQ (all.skipped.size(), 2 + 1 + 1) << all.skipped.joinIntoString ("\n");
    EXPECT_TRUE (all.skipped.contains ("Skipped " + h.path ("fifo.js") + ": it is not a regular file"));
    EXPECT_TRUE (all.skipped.contains ("Skipped a name that is not UTF-8 in " + h.folder.getFullPathName() + ": \"dir\\xC3(\""));
    EXPECT_TRUE (all.skipped.contains ("Skipped a name that is not UTF-8 in " + h.folder.getFullPathName() + ": \"f\\xFF.js\""));
    EXPECT_TRUE (all.skipped.contains ("Skipped a link that leads outside " + ResolvedPath::resolve (h.folder).getFullPathName() + ": "
                                       + h.path ("outside.js")));

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

// Over the malformed UTF-8 forms that JUCE's own check lets through: such a name is passed
// over with a line, a well-formed one is listed as it is.
// A link named like a listed file that leads to nothing (its file moved or deleted) or round
// in a loop is passed over with a line naming it, where it was passed over without a word: a
// project's network or script that was there yesterday vanished from the lists unexplained.
// Links whose names are not asked for stay silent.
TEST (FolderWalk, LinksToNothingOrInALoopArePassedOverWithALine)
{
    const auto folder = test::createUniqueTemporaryFolder ("folder-walk-links");
    const auto make = [&folder] (const char* to, const juce::String& at) {
        ASSERT_TRUE (folder.getChildFile (at).getParentDirectory().createDirectory().wasOk());
        ASSERT_EQ (::symlink (to, folder.getChildFile (at).getFullPathName().toRawUTF8()), 0);
    };
    make ("moved.xml", "gone.xml");
    make ("loop.xml", "loop.xml");
    make ("moved.txt", "gone.txt");
    make ("missing.xml", "sub/deep.xml");
    folder.getChildFile ("real.xml").replaceWithText ("<Network/>");

    struct Case { const char* what; bool recursive; FolderWalk::Find find; juce::StringArray lines; };
    const auto line = [&folder] (const juce::String& name, const char* why) { return "Skipped " + folder.getChildFile (name).getFullPathName() + ": " + why; };
    const Case cases[] = {
        { "this folder", false, FolderWalk::Find::files, { line ("gone.xml", "it is a link to nothing"), line ("loop.xml", "it is a link that leads round in a loop") } },
        { "recursive", true, FolderWalk::Find::files, { line ("gone.xml", "it is a link to nothing"), line ("loop.xml", "it is a link that leads round in a loop"),
                                                        line ("sub/deep.xml", "it is a link to nothing") } },
        { "folders only", true, FolderWalk::Find::folders, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FolderWalk::Options options;
        options.pattern = "*.xml";
        options.recursive = c.recursive;
        options.find = c.find;
        const auto result = FolderWalk::list (folder, options);
        EXPECT_TRUE (result.skipped.isEmpty()) << result.skipped.joinIntoString ("\n");
        auto skipped = result.brokenLinks;
        skipped.sort (false);
        auto expected = c.lines;
        expected.sort (false);
        EXPECT_EQ (skipped.joinIntoString ("\n"), expected.joinIntoString ("\n"));
        EXPECT_EQ (result.files.size(), c.find == FolderWalk::Find::files ? 1 : 0) << "real.xml, no folder matches *.xml";
    }

    folder.deleteRecursively();
}

// A caller that takes each folder as a whole of its own (an expansion on another disk) lists the
// links to folders as folders, wherever they lead, and is told of those that lead nowhere; the
// walk still never goes into a link, and a link to a file is no folder.
TEST (FolderWalk, LinkedFoldersAreListedWhenAskedForAndNeverWalkedInto)
{
    const auto base = test::createUniqueTemporaryFolder ("folder-walk-linked");
    const auto folder = base.getChildFile ("folder"), elsewhere = base.getChildFile ("elsewhere");
    ASSERT_TRUE (folder.getChildFile ("real").createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("deeper").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("file.txt").replaceWithText ("x"));
    const auto link = [&] (const juce::String& target, const char* name)
    { EXPECT_EQ (::symlink (target.toRawUTF8(), folder.getChildFile (name).getFullPathName().toRawUTF8()), 0); };
    link (elsewhere.getFullPathName(), "linked");
    link ("self", "self");
    link ("missing", "gone");
    link ("file.txt", "file-link");

    for (const bool asked : { false, true })
    {
        SCOPED_TRACE (asked ? "linked folders asked for" : "by default");
        FolderWalk::Options options;
        options.find = FolderWalk::Find::folders;
        options.listLinkedFolders = asked;
        const auto result = FolderWalk::list (folder, options);

        juce::StringArray names;

        for (const auto& f : result.files)
            names.add (f.getRelativePathFrom (folder));

        EXPECT_EQ (names, asked ? juce::StringArray ({ "linked", "real" }) : juce::StringArray ("real"));
        juce::StringArray broken;

        if (asked)
        {
            broken.add ("Skipped " + folder.getChildFile ("gone").getFullPathName() + ": it is a link to nothing");
            broken.add ("Skipped " + folder.getChildFile ("self").getFullPathName() + ": it is a link that leads round in a loop");
        }

        auto brokenLinks = result.brokenLinks;
        brokenLinks.sort (false);
        EXPECT_EQ (brokenLinks, broken) << result.brokenLinks.joinIntoString ("\n");
        EXPECT_TRUE (result.skipped.isEmpty()) << result.skipped.joinIntoString ("\n");
    }

    base.deleteRecursively();
}

TEST (FolderWalk, NamesThatAreNotStrictlyUtf8ArePassedOverWithALine)
{
    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        const auto folder = test::createUniqueTemporaryFolder ("folder-walk-utf8");
        const auto raw = folder.getFullPathName().toStdString() + "/" + c.bytes + ".js";

        if (auto* f = std::fopen (raw.c_str(), "w"))
            std::fclose (f);

        const auto result = FolderWalk::list (folder, "*.js", false);

        if (c.wellFormed)
        {
            ASSERT_EQ (result.files.size(), 1);
            EXPECT_EQ (result.files[0].getFileName(), c.text() + ".js");
            EXPECT_TRUE (result.skipped.isEmpty()) << result.skipped.joinIntoString ("\n");
        }
        else
        {
            EXPECT_TRUE (result.files.isEmpty());
            EXPECT_EQ (result.skipped, juce::StringArray ("Skipped a name that is not UTF-8 in " + folder.getFullPathName() + ": \""
                                                          + juce::String::fromUTF8 (c.escaped) + ".js\""));
        }

        ::unlink (raw.c_str());
        folder.deleteRecursively();
    }
}

TEST (FolderWalk, StopsAtItsDepthAndEntryCapsAndSaysSo)
{
    const auto folder = test::createUniqueTemporaryFolder ("folder-walk-caps");
    auto deep = folder;

    for (int i = 0; i < 40; ++i)
        deep = deep.getChildFile ("d");

    ASSERT_TRUE (deep.createDirectory().wasOk());
    deep.getChildFile ("deepest.txt").replaceWithText ("x");

    for (int i = 0; i < 300; ++i)
        folder.getChildFile ("f" + juce::String (i) + ".txt").replaceWithText ("x");

    FolderWalk::Options options;
    const auto deepWalk = FolderWalk::list (folder, options);
    EXPECT_FALSE (deepWalk.complete);
    EXPECT_EQ (deepWalk.files.size(), 300);
    EXPECT_TRUE (deepWalk.skipped[0].endsWith ("lies deeper than 32 folders")) << deepWalk.skipped[0];

    options.maxEntries = 100;
    const auto wide = FolderWalk::list (folder, options);
    EXPECT_FALSE (wide.complete);
    EXPECT_LE (wide.files.size(), 100);
    EXPECT_TRUE (wide.skipped[0].startsWith ("Stopped listing " + folder.getFullPathName())) << wide.skipped[0];

    options.maxEntries = 100000;
    options.maxResults = 10;
    EXPECT_EQ (FolderWalk::list (folder, options).files.size(), 10);

    folder.deleteRecursively();
}

TEST (FolderWalk, AListingCutAtItsLargestCountKeepsTheFirstFilesByPathAndSaysSo)
{
    // A folder of more files than the caller takes (a project's 300 networks where it opens 64,
    // its module trees where the first by name is the one run): the files kept are the first
    // by path, not the first the directory happened to hand out, and a line says the rest was
    // left out. Flat and recursive walks, a count that cuts and one that does not.
    const auto folder = test::createUniqueTemporaryFolder ("folder-walk-first");
    juce::StringArray all;

    // Made in an order that is no order of their names: a directory hands them out in its own.
    for (int i = 0; i < 300; ++i)
    {
        const auto n = (i * 7919) % 300;
        const auto name = (n % 3 == 0 ? "sub/" : "") + juce::String ("n") + juce::String (n).paddedLeft ('0', 3) + ".xml";
        ASSERT_TRUE (folder.getChildFile (name).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));
        all.add (folder.getChildFile (name).getFullPathName());
    }

    all.sort (false);
    juce::StringArray flat;

    for (const auto& f : all)
        if (! f.contains ("/sub/"))
            flat.add (f);

    struct Case { const char* name; bool recursive; int maxResults; const juce::StringArray* expected; };
    const Case cases[] = {
        { "flat, 64 of 200", false, 64, &flat },
        { "flat, 1 of 200", false, 1, &flat },
        { "recursive, 64 of 300", true, 64, &all },
        { "recursive, 256 of 300", true, 256, &all },
        { "flat, all 200", false, 200, &flat },
        { "recursive, all 300", true, 1000, &all },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FolderWalk::Options options;
        options.pattern = "*.xml";
        options.recursive = c.recursive;
        options.maxResults = c.maxResults;
        const auto result = FolderWalk::list (folder, options);

        juce::StringArray got;

        for (const auto& f : result.files)
            got.add (f.getFullPathName());

        const auto kept = juce::jmin (c.maxResults, c.expected->size());
        juce::StringArray expected (*c.expected);
        expected.removeRange (kept, expected.size());
        EXPECT_EQ (got, expected);

        const auto cut = c.maxResults < c.expected->size();
        EXPECT_EQ (result.complete, ! cut);
        EXPECT_EQ (result.skipped.size(), cut ? 1 : 0);

        if (cut)
        {
            EXPECT_EQ (result.skipped[0], "Stopped listing " + folder.getFullPathName() + ": more than " + juce::String (c.maxResults)
                                              + " entries (the first " + juce::String (c.maxResults) + " by path are listed)");
        }
    }

    folder.deleteRecursively();
}

TEST (FolderWalk, ResolvedPathsBelowAFolderWithABrokenNameAreAnsweredByText)
{
    HostileFolder h;
    const juce::File broken (juce::String (juce::CharPointer_UTF8 ((h.folder.getFullPathName() + "/dir\xc3\x28/c.js").toRawUTF8())));

    // Before, JUCE's isAChildOf recursed on such a path until the stack ran out.
    EXPECT_FALSE (ResolvedPath::isBelow (broken, h.folder.getChildFile ("sub")));
    EXPECT_TRUE (ResolvedPath::isBelow (h.folder.getChildFile ("sub/b.js"), h.folder));
}

TEST (FolderWalk, TheDocumentationDatabaseWalksAHostileFolderAndReadsNoFifo)
{
    HostileFolder h;
    h.folder.getChildFile ("page.md").replaceWithText ("---\nkeywords: Page\n---\n# Page\n");
    h.folder.getChildFile ("sub/README.md").replaceWithText ("---\nkeywords: Sub\n---\n# Sub\n");
    ASSERT_EQ (::mkfifo (h.path ("pipe.md").toRawUTF8(), 0600), 0);
    ASSERT_EQ (::mkfifo (h.path ("sub/readme-pipe").toRawUTF8(), 0600), 0);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([&h]
    {
        for (auto* name : { "fifo.js", "pipe.md", "sub/readme-pipe" })
            quor::test::HostilePaths::releaseFifoReaders (juce::File (h.path (name)));
    });

    MarkdownDataBase db;
    db.setRootDirectory (h.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (h.folder, {}));
    db.build (false);

    juce::StringArray titles;
    int count = 0;
    db.getRootItem().forEach ([&] (const MarkdownDataBase::Item& i) { titles.add (i.tocString); ++count; return false; });
    EXPECT_TRUE (titles.contains ("Page")) << titles.joinIntoString (",");
    EXPECT_TRUE (titles.contains ("Sub")) << titles.joinIntoString (",");
    EXPECT_LT (count, 20) << "the links to the folder itself and to / are not walked";

    // A page read as text through its link: a FIFO gives a notice with its name and why, a huge page a short notice.
    EXPECT_EQ (MarkdownLink (h.folder, "/pipe").toString (MarkdownLink::FileText),
               MarkdownLink::pageRefusedText (h.folder.getChildFile ("pipe.md"), "it is not a regular file"));
    juce::MemoryBlock big (MarkdownLink::maxPageBytes + 1, true);
    memset (big.getData(), 'x', big.getSize());
    ASSERT_TRUE (h.folder.getChildFile ("big.md").replaceWithData (big.getData(), big.getSize()));
    EXPECT_EQ (MarkdownLink (h.folder, "/big").toString (MarkdownLink::FileText), MarkdownLink::pageTooLargeText (h.folder.getChildFile ("big.md")));

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

} // namespace folder_walk_tests
} // namespace quor
