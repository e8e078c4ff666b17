// Info files and expansion folders from outside: refused files are recorded with their error
// and the scan goes on; encoded expansions fail with a named error; large folders scan in
// bounded work; the fuzz seeds pass the reader as the fuzzer expects.

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "ExpansionTestSupport.h"

#include "expansions/ExpansionInfoReader.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace quor::test
{

namespace
{
// The search goes by folder because a refused expansion may have no usable name. An empty string
// means that nothing is recorded for the folder, so callers test for that separately.
juce::String errorFor (ExpansionHandler& h, const juce::File& folder)
{
    for (const auto& e : h.getInitialisationErrors())
        if (e.expansion != nullptr && e.expansion->getFolder() == folder)
            return e.message;

    return {};
}

// Builds elements nested inside each other: a depth of 2 gives
// <ExpansionInfo><a><a></a></a></ExpansionInfo>.
juce::String deepInfo (int depth)
{
    juce::String open, close;

    for (int i = 0; i < depth; ++i)
    {
        open << "<a>";
        close << "</a>";
    }

    return "<ExpansionInfo>" + open + close + "</ExpansionInfo>";
}
} // namespace

TEST_F (FilesOnlyExpansions, RefusedInfoFilesAreRecordedAndTheScanGoesOn)
{
    // An empty expected error fits any text, so for those cases the only demand is that some error
    // is recorded.
    struct Case { const char* folder; juce::String info; const char* expectedError; };
    // The blob alone is 10 * 1024 * 1024 = 10485760 characters, before the markup is counted. The
    // last case is a complete element with one control character behind it, so the reader must not
    // stop at the end of the element.
    const Case cases[] = {
        { "not-xml", "this is no XML at all", "" },
        { "wrong-root", "<Preset Name=\"X\"/>", "not \"ExpansionInfo\"" },
        { "too-large", "<ExpansionInfo Name=\"Big\" Blob=\"" + juce::String::repeatedString ("x", 10 * 1024 * 1024) + "\"/>", "larger than" },
        { "too-deep", deepInfo (5000), "" },
        { "climbing", "<ExpansionInfo Name=\"../x\"/>", "not usable" },
        { "home", "<ExpansionInfo Name=\"~\"/>", "not usable" },
        { "long", "<ExpansionInfo Name=\"" + juce::String::repeatedString ("n", 10000) + "\"/>", "not usable" },
        { "brace", "<ExpansionInfo Name=\"a}b\"/>", "not usable" },
        { "control-char", juce::String ("<ExpansionInfo Name=\"a\"/>") + juce::String::charToString (0x01), "" },
    };

    for (const auto& c : cases)
        makePack (c.folder, c.info);

    // The folder name itself is no usable name: the default name is checked the same way.
    makePack ("semi;colon", "<ExpansionInfo/>");
    // One good pack among the refused ones shows that a refusal ends the work on that folder only,
    // and not the scan.
    makeNamedPack ("good", "Good");

    CountingExpansionListener listener;
    handler().addListener (&listener);
    EXPECT_TRUE (handler().scanExpansionFolder());
    handler().removeListener (&listener);

    EXPECT_EQ (handler().getExpansionNames(), juce::StringArray ("Good"));
    // Nine cases and the folder "semi;colon" make ten entries. The good pack adds none.
    EXPECT_EQ (handler().getInitialisationErrors().size(), (int) std::size (cases) + 1);

    for (const auto& c : cases)
    {
        const auto error = errorFor (handler(), expansionFolder().getChildFile (c.folder));
        EXPECT_TRUE (error.isNotEmpty()) << c.folder;
        EXPECT_TRUE (error.contains (c.expectedError)) << c.folder << ": " << error;
    }

    EXPECT_TRUE (errorFor (handler(), expansionFolder().getChildFile ("semi;colon")).contains ("not usable"));
    EXPECT_GE (listener.messages.size(), (int) std::size (cases)) << "each refusal is reported";

    // A second scan neither makes them again nor records them twice.
    EXPECT_FALSE (handler().scanExpansionFolder());
    EXPECT_EQ (handler().getInitialisationErrors().size(), (int) std::size (cases) + 1);
}

TEST_F (FilesOnlyExpansions, AMendedInfoFileJoinsAtTheNextScan)
{
    const auto folder = makePack ("broken", "not xml");
    // False although a folder was found: only an expansion that can be used counts as a result of
    // the scan.
    EXPECT_FALSE (handler().scanExpansionFolder());
    EXPECT_EQ (handler().getInitialisationErrors().size(), 1);

    folder.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"Fixed\"/>");
    EXPECT_TRUE (handler().scanExpansionFolder());
    EXPECT_EQ (handler().getExpansionNames(), juce::StringArray ("Fixed"));
    // The entry from the first scan has to go once the folder has been read successfully, or the
    // pack would be listed as good and as failed at the same time.
    EXPECT_TRUE (handler().getInitialisationErrors().isEmpty());
}

TEST_F (FilesOnlyExpansions, InfoFilesThatAreNoRegularFilesAreRefused)
{
    const auto folder = expansionFolder().getChildFile ("fifo");
    folder.createDirectory();
    // Opening a FIFO for reading waits until somebody opens it for writing, and nobody does here.
    // The reader has to find out the kind of file without such a wait.
    const auto info = folder.getChildFile ("expansion_info.xml");
    ASSERT_EQ (::mkfifo (info.getFullPathName().toRawUTF8(), 0600), 0);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = info] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    juce::ValueTree tree;
    const auto r = ExpansionInfoReader::readInfoFile (info, tree);
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("not a regular file")) << r.getErrorMessage();

    // Creating this directory creates its parent as well, so the info file's own name now belongs
    // to a directory.
    const auto dir = expansionFolder().getChildFile ("dir/expansion_info.xml");
    dir.createDirectory();
    EXPECT_TRUE (ExpansionInfoReader::readInfoFile (dir, tree).getErrorMessage().contains ("not a regular file"));
    // Neither refusal may touch the caller's tree; it is still the invalid one it was before the
    // first call.
    EXPECT_FALSE (tree.isValid());

    // The guard is dismissed before it is asked, so it cannot fire any more after the answer has
    // been read.
    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

// What the expansion folder holds besides its expansions is passed over, and said when the user
// would look for it: a folder whose name is not UTF-8 (its name in the line, its bytes escaped)
// and a link to an expansion that leads nowhere. A link to an expansion folder elsewhere (another
// disk, say) is still an expansion. The name that is not UTF-8 was dropped without a word.
TEST_F (FilesOnlyExpansions, AScanNamesTheFoldersItCannotTakeAndFindsTheOthersAsBefore)
{
    makeNamedPack ("good", "Good");
    const auto elsewhere = appData.getFolder().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile (expansion_ids::infoFileName).replaceWithText ("<ExpansionInfo Name=\"Linked\"/>"));

    const auto folder = expansionFolder().getFullPathName();
    // Paths are built as plain bytes, because the next name cannot be held as valid UTF-8 text.
    const auto at = [&] (const char* name) { return (folder + "/" + name).toStdString(); };
    // In UTF-8 the byte E9 starts a sequence of three bytes. Here the name ends right after it, so
    // it is not valid UTF-8.
    const auto notUtf8 = at ("caf\xe9");
    ASSERT_EQ (::mkdir (notUtf8.c_str(), 0700), 0);
    // The folder gets a complete info file, so its name is the only reason to skip it.
    const auto info = notUtf8 + "/" + expansion_ids::infoFileName;
    {
        auto* out = std::fopen (info.c_str(), "w");
        ASSERT_NE (out, nullptr);
        std::fputs ("<ExpansionInfo Name=\"Cafe\"/>", out);
        std::fclose (out);
    }
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), at ("linked").c_str()), 0);
    // This link points to its own path, so following it never reaches a file or folder.
    ASSERT_EQ (::symlink (at ("looped").c_str(), at ("looped").c_str()), 0);
    ASSERT_EQ (::symlink ("/nonexistent-drive/Pack", at ("unmounted").c_str()), 0);
    // The FIFO is no folder and must not hold up the scan or appear in the list.
    ASSERT_EQ (::mkfifo (at ("fifo").c_str(), 0600), 0);

    EXPECT_TRUE (handler().scanExpansionFolder());
    EXPECT_EQ (handler().getExpansionNames(), juce::StringArray ({ "Good", "Linked" })) << handler().getExpansionNames().joinIntoString (", ");

    const auto console = drainConsole().joinIntoString ("\n");
    // The console shows the odd byte as the four characters \xE9, not as the byte itself, so the
    // line stays valid text.
    const struct { const char* what; juce::String line; } lines[] = {
        { "the folder whose name is not UTF-8", "Skipped a name that is not UTF-8 in " + folder + ": \"caf\\xE9\"" },
        { "the link to itself", "Skipped " + folder + "/looped: it is a link that leads round in a loop" },
        { "the link to nothing", "Skipped " + folder + "/unmounted: it is a link to nothing" },
    };

    for (const auto& l : lines)
        EXPECT_TRUE (console.contains (l.line)) << l.what << ":\n" << console;

    EXPECT_FALSE (handler().scanExpansionFolder()) << "a second scan finds nothing new";
    // File and folder are removed by the same byte paths that made them. The file goes first,
    // because rmdir only removes an empty directory.
    std::remove (info.c_str());
    ::rmdir (notUtf8.c_str());
}

TEST_F (FilesOnlyExpansions, EncodedExpansionsFailWithANamedErrorAndAreNeverSkippedSilently)
{
    for (auto* name : { "info.qxk", "info.qxq" })
    {
        const auto folder = expansionFolder().getChildFile (juce::String (name).replace (".", "-"));
        folder.createDirectory();
        folder.getChildFile (name).replaceWithText ("encoded bytes");
        // The folders have to count as expansion folders. Otherwise the scan would pass over them
        // like any other folder and no error would be recorded.
        EXPECT_TRUE (ExpansionHandler::isExpansionFolder (folder)) << name;
    }

    EXPECT_FALSE (handler().scanExpansionFolder());
    const auto errors = handler().getInitialisationErrors();
    ASSERT_EQ (errors.size(), 2);

    for (const auto& e : errors)
        EXPECT_EQ (e.message, "Encoded expansions are not available in this build");

    juce::Array<int> kinds;

    for (const auto& e : errors)
        kinds.add (e.expansion->getEncodingKind());

    // The order in which the folders are found is not fixed, so the kinds are sorted before the
    // comparison. The expected list has to stand in ascending order of the enum values.
    kinds.sort();
    EXPECT_EQ (kinds, juce::Array<int> ({ Expansion::Intermediate, Expansion::Encrypted }));

    // The console says so too.
    EXPECT_TRUE (drainConsole().joinIntoString ("\n").contains ("Encoded expansions are not available in this build"));
}

TEST_F (FilesOnlyExpansions, CheckingTheAllowedTypesRemovesAndRecordsOncePerExpansion)
{
    makeNamedPack ("a", "A");
    makeNamedPack ("b", "B");
    handler().scanExpansionFolder();
    ASSERT_EQ (handler().getNumExpansions(), 2);

    // An expansion whose info file went bad since the scan fails its new initialisation.
    expansionFolder().getChildFile ("b/expansion_info.xml").replaceWithText ("<broken");
    // The check initialises the listed expansions again and so reads their info files anew. B now
    // fails and leaves the list with an error; A is unchanged and stays.
    handler().checkAllowedExpansions();
    EXPECT_EQ (handler().getExpansionNames(), juce::StringArray ("A"));
    ASSERT_EQ (handler().getInitialisationErrors().size(), 1);

    // Both packs are file-based, so allowing only encrypted ones removes A as well. The second
    // check finds an empty list and must not record A again.
    handler().setAllowedExpansionTypes ({ Expansion::Encrypted });
    handler().checkAllowedExpansions();
    handler().checkAllowedExpansions();
    EXPECT_EQ (handler().getNumExpansions(), 0);

    const auto errors = handler().getInitialisationErrors();
    // The first entry is the broken B and the second is the disallowed A, in the order in which
    // they were removed.
    ASSERT_EQ (errors.size(), 2);
    EXPECT_EQ (errors[1].message, "the project does not allow FileBased expansions");
}

TEST_F (FilesOnlyExpansions, AFolderOfTenThousandChildrenScansInBoundedWork)
{
    const auto folder = expansionFolder();

    // The folders are made empty, without info files, so none of them is an expansion and the scan
    // returns false.
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (::mkdir (folder.getChildFile ("f" + juce::String (i)).getFullPathName().toRawUTF8(), 0700), 0);

    CountingExpansionListener listener;
    handler().addListener (&listener);
    EXPECT_FALSE (handler().scanExpansionFolder());
    handler().removeListener (&listener);

    // The scan stops at its limit and does not look at all 10000 folders. The listener gets one
    // message for the whole scan, not one for each folder left out.
    EXPECT_EQ (handler().getNumFoldersOfLastScan(), ExpansionHandler::maxScannedFolders);
    ASSERT_EQ (listener.messages.size(), 1);
    EXPECT_TRUE (listener.messages[0].contains ("more than 2048 folders"));
}

TEST (ExpansionInfoReader, NamesThatWouldBreakReferencesOrLeadOutOfAFolderAreRefused)
{
    for (auto* good : { "Pack", "My Pack 2", "Drums.v2", "Ümlaut" })
        EXPECT_TRUE (ExpansionInfoReader::checkName (good).wasOk()) << good;

    // A "}" would end a reference such as {EXP::name} too early. Slashes and ".." would lead to
    // another folder, and a path that starts with "~" means a home folder to juce::File. Dots and
    // spaces inside a name are fine, as the good names show.
    for (auto* bad : { "", "..", ".", "a/b", "a\\b", "~", "~user", "a}b", "a;b", " lead", "trail." })
        EXPECT_TRUE (ExpansionInfoReader::checkName (bad).failed()) << bad;

    // The limit lies between these two: 255 is the longest length accepted. The letter is one byte
    // long, so the test does not tell characters from bytes.
    EXPECT_TRUE (ExpansionInfoReader::checkName (juce::String::repeatedString ("n", 256)).failed());
    EXPECT_TRUE (ExpansionInfoReader::checkName (juce::String::repeatedString ("n", 255)).wasOk());
}

TEST (ExpansionInfoReader, FuzzSeedsAreReadAsTheFuzzerExpects)
{
    const juce::File seeds (QUOR_EXPANSION_INFO_SEEDS);
    ASSERT_TRUE (seeds.isDirectory());

    // The two flags are separate because reading a file does not check its name:
    // "climbing-name.xml" is read successfully, and only checkName refuses what it holds.
    struct Case { const char* file; bool accepted; bool usableName; };
    const Case cases[] = { { "plain.xml", true, true }, { "with-presets.xml", true, true }, { "empty.xml", true, true },
                           { "climbing-name.xml", true, false }, { "home-name.xml", true, false },
                           { "long-name.xml", true, false }, { "wrong-root.xml", false, false }, { "deep.xml", false, false } };

    for (const auto& c : cases)
    {
        // Each file gets a new tree, so a Name left from the file before cannot be taken for its
        // own.
        juce::ValueTree tree;
        const auto r = ExpansionInfoReader::readInfoFile (seeds.getChildFile (c.file), tree);
        EXPECT_EQ (r.wasOk(), c.accepted) << c.file << ": " << r.getErrorMessage();

        // The name is only checked for a file that was read and has one. For the refused files the
        // last flag of the case is therefore not used.
        if (r.wasOk() && tree.hasProperty ("Name"))
        {
            EXPECT_EQ (ExpansionInfoReader::checkName (tree["Name"].toString()).wasOk(), c.usableName) << c.file;
        }
    }
}

} // namespace quor::test
