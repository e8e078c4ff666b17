// The preset browser's file side without widgets: what the columns list and in which order,
// search and tag filters, favourite keys and their database, notes and tags in the files,
// names a user may give and the replace that never loses a preset.
#include "PresetBrowserTestSupport.h"
#include "components/presets/PresetBrowserFiles.h"
#include "components/presets/PresetFavorites.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "core/main_controller/presets/PresetNotesAndTags.h"
#include "core/main_controller/presets/PresetTagDataBase.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <cstdio>
#include <sys/stat.h>

namespace quor
{
namespace preset_files_tests
{
// Owns the folder on disk: the destructor deletes it with everything below it, so whatever a test
// writes beside the presets root goes as well, even when an ASSERT ends the test early.
struct TempFolder
{
    ~TempFolder() { folder.deleteRecursively(); }
    const juce::File& getFolder() const noexcept { return folder; }
    juce::File folder = test::createUniqueTemporaryFolder ("preset-files");
};

// Gives each test a presets root of its own. The root is a child of the temporary folder, which
// leaves room beside it for files that must count as outside. It does not exist until write() or
// the test creates it.
struct PresetTree : public ::testing::Test
{
    // Creates the parent folders and replaces what is at the path, so a second call with the same
    // path resets that preset. The attributes go in as raw XML text: callers pass a leading space
    // and their own quotes, as in ' Tags="Bass"'.
    juce::File write (const juce::String& rel, double drive = 0.5, const juce::String& attributes = {})
    {
        auto f = root.getChildFile (rel);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (test::presetText (drive, attributes));
        return f;
    }

    // Paths relative to the root keep the expectations free of the unique folder name. The order
    // is left as it came, so a comparison of the joined names checks the sorting too.
    juce::StringArray names (const juce::Array<juce::File>& files)
    {
        juce::StringArray s;

        for (const auto& f : files)
            s.add (f.getRelativePathFrom (root));

        return s;
    }

    TempFolder folder;
    // Must stay below the folder member: members are initialised in the order they are declared,
    // and this one asks it for its path.
    juce::File root { folder.getFolder().getChildFile ("User Presets") };
};

// Returns what the program printed, without the newlines at its end, so an XPath result compares
// directly with the expected attribute text. Any result but 0 puts "FAILED: " in front, which
// callers look for with startsWith.
juce::String xmllint (const juce::StringArray& args)
{
    juce::String out;
    auto a = args;
    a.insert (0, "xmllint");
    return test::runProgram (a, &out) == 0 ? out.trimCharactersAtEnd ("\n") : juce::String ("FAILED: ") + out;
}
} // namespace preset_files_tests

using namespace preset_files_tests;

TEST_F (PresetTree, ListsOnlyRealPresetsAndEveryFolderSortedIgnoringCase)
{
    write ("bank b/Cat/Zeta.preset");
    // This pair tells the two orders apart: by plain character codes "Beta" (B is 66) would come
    // before "alpha" (a is 97), while the expected list has alpha first.
    write ("Bank A/cat/alpha.preset");
    write ("Bank A/cat/Beta.preset");
    // From here on nothing may reach the preset list: an extension in capitals, a hidden file,
    // another file type and the browser's own temporary save.
    write ("Bank A/cat/Preset.PRESET");
    write ("Bank A/cat/.hidden.preset");
    write ("Bank A/cat/notes.txt");
    write ("Bank A/cat/" + juce::String (PresetBrowserFiles::temporarySaveFileName));
    root.getChildFile (".dotBank").createDirectory();

    EXPECT_EQ (names (PresetBrowserFiles::findAllPresets (root)).joinIntoString ("|"),
               "Bank A/cat/alpha.preset|Bank A/cat/Beta.preset|bank b/Cat/Zeta.preset");

    // Folders: the dot folder is listed, case-blind order.
    EXPECT_EQ (names (PresetBrowserFiles::listFolder (root, true, false)).joinIntoString ("|"), ".dotBank|Bank A|bank b");
    // The index counts in the sorted folder list, so 0 is ".dotBank", 1 is "Bank A" and 2 is "bank
    // b". An index past the end and a missing parent both give an empty File.
    EXPECT_EQ (PresetBrowserFiles::getChildDirectory (root, 2), root.getChildFile ("bank b"));
    EXPECT_EQ (PresetBrowserFiles::getChildDirectory (root, 3), juce::File());
    EXPECT_EQ (PresetBrowserFiles::getChildDirectory (root.getChildFile ("missing"), 0), juce::File());

    // A category lists its presets, a missing folder nothing.
    EXPECT_EQ (PresetBrowserFiles::listFolder (root.getChildFile ("Bank A/cat"), false, false).size(), 2);
    EXPECT_TRUE (PresetBrowserFiles::listFolder (root.getChildFile ("nothing"), false, true).isEmpty());
}

TEST_F (PresetTree, SearchMatchesThePathBelowTheRootIgnoringCase)
{
    const auto lead = write ("Bass/Mono/Lead.preset");
    const auto pad = write ("Keys/Soft Pad.preset");

    struct Case { const char* text; bool lead, pad; };

    // "s/mo" matches across the separator in "Bass/Mono", so the whole relative path is searched
    // and not each name by itself. "User" and "Presets" occur only in the root's own name, which
    // must not count, or they would match every preset. An empty text matches everything.
    for (const auto& c : { Case { "bass", true, false }, Case { "PAD", false, true }, Case { "", true, true },
                           Case { "s/mo", true, false }, Case { "User", false, false }, Case { "Presets", false, false } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (PresetBrowserFiles::matchesSearch (lead, root, c.text), c.lead);
        EXPECT_EQ (PresetBrowserFiles::matchesSearch (pad, root, c.text), c.pad);
    }

    EXPECT_EQ (PresetBrowserFiles::makeWildcard ("pad", true), "*pad*");
    EXPECT_EQ (PresetBrowserFiles::makeWildcard ("", true), "**");
    // With the flag off the text is ignored and the pattern takes every name.
    EXPECT_EQ (PresetBrowserFiles::makeWildcard ("pad", false), "*");
}

// A key joins the path parts with "_" and writes other special characters as "%" and two hex
// digits. The underscore in a name has to be escaped too: "A_B.preset" gives "Bank_Cat_A%5FB",
// while "A/B.preset" gives "Bank_Cat_A_B". Without that the two would share one entry.
TEST_F (PresetTree, FavouriteKeysAreDistinctForEveryPresetAndPlainNamesKeepTheOldKey)
{
    // The legacy key is made without the root, from the last three path parts, so
    // "Bank/Cat/A/B.preset" gives "Cat_A_B". It drops spaces, which is why "A B" and "AB" share
    // "Bank_Cat_AB". An empty string means that the path has no legacy key, as with the brackets
    // in "My Bank (2)".
    struct Case { const char* path; const char* key; const char* legacy; };

    const Case cases[] = {
        { "Bank/Cat/Name.preset", "Bank_Cat_Name", "Bank_Cat_Name" },
        { "Factory/Leads/Bright Lead.preset", "Factory_Leads_Bright%20Lead", "Factory_Leads_BrightLead" },
        { "My Bank (2)/Cat/Name.preset", "My%20Bank%20%282%29_Cat_Name", "" },
        { "Bank/Cat/A B.preset", "Bank_Cat_A%20B", "Bank_Cat_AB" },
        { "Bank/Cat/AB.preset", "Bank_Cat_AB", "Bank_Cat_AB" },
        { "Bank/Cat/A_B.preset", "Bank_Cat_A%5FB", "Bank_Cat_A_B" },
        { "Bank/Cat/A/B.preset", "Bank_Cat_A_B", "Cat_A_B" },
    };

    juce::StringArray keys;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto f = root.getChildFile (c.path);
        EXPECT_EQ (PresetFavorites::getFavoriteKey (root, f), c.key);
        EXPECT_EQ (PresetFavorites::getLegacyFavoriteKey (f), c.legacy);
        keys.add (PresetFavorites::getFavoriteKey (root, f));
    }

    // "Ünïcode" is written byte by byte.
    EXPECT_EQ (PresetFavorites::getFavoriteKey (root, root.getChildFile (juce::CharPointer_UTF8 ("B/C/\xc3\x9c" "n\xc3\xaf" "code.preset"))),
               "B_C_%C3%9Cn%C3%AFcode");

    // Compared with case. If two of the seven paths had the same key, the list would shrink and
    // the count below would differ.
    keys.removeDuplicates (false);
    EXPECT_EQ (keys.size(), (int) std::size (cases));

    // No key outside the root or for other extensions.
    EXPECT_TRUE (PresetFavorites::getFavoriteKey (root, folder.getFolder().getChildFile ("x.preset")).isEmpty());
    // The extension is compared with case here, as in the preset list.
    EXPECT_TRUE (PresetFavorites::getFavoriteKey (root, root.getChildFile ("Bank/x.PRESET")).isEmpty());
}

TEST_F (PresetTree, FavouritesAreWrittenAtOnceAndEqualTheGoldenDatabase)
{
    if (! test::hasProgram ("jq"))
        GTEST_SKIP() << "jq is not installed (scripts/setup.sh)";

    const auto a = write ("Bank/Cat/Name.preset");
    const auto b = write ("My Bank (2)/Cat/Name.preset");
    const auto c = write ("Bank/Cat/A B.preset");

    PresetFavorites fav;
    fav.load (root);
    EXPECT_TRUE (fav.setFavorite (a, true).wasOk());
    EXPECT_TRUE (fav.setFavorite (b, true).wasOk());
    EXPECT_TRUE (fav.setFavorite (c, false).wasOk());
    // A preset outside the root has no key to be stored under, so the call reports a failure.
    EXPECT_FALSE (fav.setFavorite (folder.getFolder().getChildFile ("outside.preset"), true).wasOk());

    // Written with each change: a fresh object reads the same flags.
    PresetFavorites again;
    // The first object is still alive, so the flags can only have reached the disk through
    // setFavorite itself and not through a destructor.
    again.load (root);
    EXPECT_TRUE (again.isFavorite (a));
    EXPECT_TRUE (again.isFavorite (b));
    EXPECT_FALSE (again.isFavorite (c));
    EXPECT_FALSE (again.isFavorite (write ("Bank/Cat/AB.preset")));

    const auto db = root.getChildFile ("db.json");
    const auto golden = test::presetFixture ("db.golden.json");
    // With -S, jq sorts the keys and lays both files out alike, so the comparison depends on the
    // content and not on key order or spacing.
    const auto ours = test::runCommand ({ "jq", "-S", ".", db.getFullPathName() });
    const auto theirs = test::runCommand ({ "jq", "-S", ".", golden.getFullPathName() });
    // Without this check a jq that failed on both files would leave two empty strings, and those
    // compare equal.
    ASSERT_TRUE (theirs.isNotEmpty());
    EXPECT_EQ (ours, theirs) << db.loadFileAsString();
    // Checked on the raw text, since jq's output no longer shows how the lines of the file ended.
    EXPECT_FALSE (db.loadFileAsString().contains ("\r"));
    EXPECT_TRUE (root.findChildFiles (juce::File::findFiles, false, "*temp*").isEmpty());
}

TEST_F (PresetTree, OldDatabasesStillReadAndADamagedOneIsSetAside)
{
    const auto bright = write ("Factory/Leads/Bright Lead.preset");
    // Only the legacy key is in this database. The preset's own key is
    // "Factory_Leads_Bright%20Lead", so the flag can be found only by falling back to the old one.
    root.getChildFile ("db.json").replaceWithText (R"({ "Factory_Leads_BrightLead": { "Favorite": true } })");

    PresetFavorites fav;
    fav.load (root);
    EXPECT_TRUE (fav.isFavorite (bright));

    // Its own key wins once written.
    fav.setFavorite (bright, false);
    EXPECT_FALSE (fav.isFavorite (bright));

    // Different ways to be unusable: an object cut off in the middle, valid JSON that is an array
    // and no object, characters that are no JSON at all, nesting deep enough to exhaust the stack
    // of a recursive parser, and a number beyond the range of a double.
    for (auto damaged : { juce::String ("{ \"a\": "), juce::String ("[1, 2]"), juce::String ("\xff\xfe"),
                          juce::String::repeatedString ("[", 100000), juce::String ("{\"x\": 1e99999999999}") })
    {
        SCOPED_TRACE (damaged.substring (0, 20));

        // The pattern also takes "db.json.corrupt" from the round before. If it stayed, the check
        // for that file below would pass without this round having set anything aside.
        for (auto& f : root.findChildFiles (juce::File::findFiles, false, "db.json*"))
            f.deleteFile();

        root.getChildFile ("db.json").replaceWithText (damaged);
        PresetFavorites d;
        d.load (root);
        EXPECT_FALSE (d.isFavorite (bright));
        EXPECT_FALSE (root.getChildFile ("db.json").exists());
        EXPECT_TRUE (root.getChildFile ("db.json.corrupt").existsAsFile());

        // A failed load must leave the object usable: the next change starts a new database in
        // place of the one set aside.
        EXPECT_TRUE (d.setFavorite (bright, true).wasOk());
        EXPECT_TRUE (d.isFavorite (bright));
    }
}

TEST_F (PresetTree, AFavouritesFileThatIsNoRegularFileIsNeverRead)
{
    const auto bright = write ("Factory/Leads/Bright Lead.preset");
    // The scratch folder lies inside the root, so the move to "db.json" below is a rename within
    // one file system. A move that had to copy instead would itself open the FIFO and wait.
    const auto scratch = root.getChildFile ("scratch");
    scratch.createDirectory();
    const auto paths = test::HostilePaths::make (scratch, "db.json", PresetFavorites::maxDatabaseBytes);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    for (const auto& [what, file] : paths.all())
    {
        SCOPED_TRACE (what);

        // The entry of the last round may have been a folder, so this looks for folders as well
        // and deletes recursively.
        for (auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false, "db.json*"))
            f.deleteRecursively();

        ASSERT_TRUE (file.moveFileTo (root.getChildFile ("db.json")));
        // The counter covers the whole process, so it is read right before the load. The 64 KiB
        // allowed below leave room for small reads that are not the database's content.
        const auto before = test::bytesReadByProcess();
        PresetFavorites d;
        d.load (root);
        EXPECT_LT (test::bytesReadByProcess() - before, 64 * 1024) << "refused before reading";
        EXPECT_FALSE (d.isFavorite (bright));
        // A File is only a path, so the loop variable still equals paths.folder after the move.
        // For the folder case the write may fail, as a directory then sits where the database
        // should go; in every other case it must succeed.
        EXPECT_TRUE (d.setFavorite (bright, true).wasOk() || file == paths.folder) << "a fresh database is written";
    }

    // Every load has returned by now, so nothing is left to release. What counts is whether the
    // guard had to step in before this point.
    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

TEST_F (PresetTree, TagsAndNotesComeFromTheRootElementAndWriteBackClean)
{
    if (! test::hasProgram ("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (scripts/setup.sh)";

    struct Case { const char* attributes; int numTags; const char* joined; };

    // An empty part between two separators is a tag, so "A;;B" gives three, yet an empty attribute
    // gives none and not one empty tag. The MyTags cases catch a reader that searches the text for
    // 'Tags="' and so finds the end of another attribute's name.
    for (const auto& c : { Case { " Tags=\"Bass;Lead\"", 2, "Bass|Lead" }, Case { " Tags=\"A;;B\"", 3, "A||B" },
                           Case { " Tags=\"\"", 0, "" }, Case { "", 0, "" },
                           Case { " MyTags=\"Wrong\" Tags=\"Right\"", 1, "Right" },
                           Case { " MyTags=\"Wrong\"", 0, "" } })
    {
        SCOPED_TRACE (c.attributes);
        const auto f = write ("Bank/Cat/T.preset", 0.5, c.attributes);
        const auto tags = PresetNotesAndTags::getTags (f);
        EXPECT_EQ (tags.size(), c.numTags);
        EXPECT_EQ (tags.joinIntoString ("|"), c.joined);
    }

    const auto f = write ("Bank/Cat/T.preset");
    // The empty tag at the end has to survive: it is written as "Bass;Dark Pad;" and read back as
    // three tags. The notes are written afterwards, so the tags read below also show that one
    // write keeps the other's attribute.
    ASSERT_TRUE (PresetNotesAndTags::writeTags (f, { "Bass", "Dark Pad", "" }).wasOk());
    ASSERT_TRUE (PresetNotesAndTags::writeNotes (f, "Use with \"care\" & <joy>").wasOk());
    EXPECT_EQ (PresetNotesAndTags::getTags (f).joinIntoString ("|"), "Bass|Dark Pad|");
    EXPECT_EQ (PresetNotesAndTags::getNotes (f), "Use with \"care\" & <joy>");

    // A second, independent XML reader: if our writer and our reader made the same escaping
    // mistake, they would still agree with each other.
    EXPECT_FALSE (xmllint ({ "--noout", f.getFullPathName() }).startsWith ("FAILED")) << f.loadFileAsString();
    EXPECT_EQ (xmllint ({ "--xpath", "string(/Preset/@Tags)", f.getFullPathName() }), "Bass;Dark Pad;");
    EXPECT_EQ (xmllint ({ "--xpath", "string(/Preset/@Notes)", f.getFullPathName() }), "Use with \"care\" & <joy>");

    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    EXPECT_FALSE (bytes.toString().containsChar ('\r'));
    EXPECT_NE ((juce::uint8) bytes[0], 0xef); // no byte-order mark

    // A tag with the separator would read back as two: refused, the file unchanged.
    const auto before = f.loadFileAsString();
    EXPECT_FALSE (PresetNotesAndTags::writeTags (f, { "A;B" }).wasOk());
    // XML 1.0 does not allow the character U+0007, not even as a character reference, so the text
    // cannot be stored and the write is refused.
    EXPECT_FALSE (PresetNotesAndTags::writeNotes (f, juce::String ("bell\x07")).wasOk());
    EXPECT_EQ (f.loadFileAsString(), before);

    // Unreadable, missing and folder paths read as empty and are never written.
    const auto broken = root.getChildFile ("Bank/Cat/Broken.preset");
    // The element is never closed, so the file cannot be parsed. Writing notes must then fail and
    // leave the text as it is, since a rewrite would throw away what a user might still recover.
    broken.replaceWithText ("<Preset Tags=\"X\"");
    EXPECT_TRUE (PresetNotesAndTags::getTags (broken).isEmpty());
    EXPECT_FALSE (PresetNotesAndTags::writeNotes (broken, "n").wasOk());
    EXPECT_EQ (broken.loadFileAsString(), "<Preset Tags=\"X\"");
    EXPECT_TRUE (PresetNotesAndTags::getNotes (root).isEmpty());
    EXPECT_FALSE (PresetNotesAndTags::writeTags (juce::File(), { "A" }).wasOk());
}

TEST_F (PresetTree, TagDataBaseShowsOnlyPresetsWithEveryActiveTag)
{
    const auto both = write ("B/C/Both.preset", 0.5, " Tags=\"Bass;Dark\"");
    const auto bass = write ("B/C/Bass.preset", 0.5, " Tags=\"Bass\"");
    const auto none = write ("B/C/None.preset");

    PresetTagDataBase db;
    db.setRootFolder (root);
    EXPECT_TRUE (db.needsRebuild());
    db.buildIfNeeded();
    EXPECT_EQ (db.getNumEntries(), 3);

    // The active tags are combined with "and": a preset with "Bass" alone is hidden while "Dark"
    // is active too. Each call replaces the former set, so "Bass" alone brings that preset back
    // below.
    db.setActiveTags ({ "Bass", "Dark" });
    EXPECT_TRUE (db.isShown (both));
    EXPECT_FALSE (db.isShown (bass));
    EXPECT_FALSE (db.isShown (none));

    db.setActiveTags ({ "Bass" });
    EXPECT_TRUE (db.isShown (both));
    EXPECT_TRUE (db.isShown (bass));

    // Setting the same root again keeps the database; only a different folder marks it for a
    // rebuild.
    db.setRootFolder (root);
    EXPECT_FALSE (db.needsRebuild());
    db.setRootFolder (root.getChildFile ("B"));
    EXPECT_TRUE (db.needsRebuild());
}

/** n tags of the given length ("t0xxx", "t1xxx", ...) joined by ";". */
juce::String tagText (int n, int length)
{
    juce::StringArray tags;

    for (int i = 0; i < n; ++i)
    {
        const auto name = "t" + juce::String (i);
        // The number makes each tag distinct, and the padding brings it to the asked length. The
        // length is a minimum, as jmax keeps the padding from going negative: tagText (12, 2) ends
        // in "t10;t11", three characters each.
        tags.add (name + juce::String::repeatedString ("x", juce::jmax (0, length - name.length())));
    }

    return tags.joinIntoString (";");
}

// Fault mended: a preset's "Tags" was bounded by the 16 MB file cap alone, and every tag it
// held became a string of the tag database. Each reader of a preset's tags keeps the first
// tags within the bounds, in their order, and the log names the file and how many were left out.
TEST_F (PresetTree, ATagTextPastTheBoundsKeepsTheTagsWithinThemAndSaysHowManyWereLeftOut)
{
    // Taken from the class under test, so the cases move with the bounds when those change.
    constexpr int most = PresetNotesAndTags::maxTagsPerPreset, longest = PresetNotesAndTags::maxTagLength;
    const auto tooLong = juce::String::repeatedString ("y", longest + 1);

    struct Case
    {
        const char* what;
        juce::String tags;
        juce::String kept;  ///< the tags read, joined by ";"
        // Counts the tags dropped for their length together with those dropped for their number.
        int leftOut;
    };

    // In the fourth case two tags are too long and one is past the count, so 3 are left out; a tag
    // that is too long takes up no place among the kept. In the fifth, most + 9 separators part
    // most + 10 empty tags: the first "most" stay, joined by most - 1 separators, and 10 go. The
    // last holds 999999 times "a;" and one more "a", a million tags.
    const Case cases[] = {
        { "as many tags as a preset keeps, each as long as a tag may be", tagText (most, longest), tagText (most, longest), 0 },
        { "three tags more than a preset keeps", tagText (most + 3, 4), tagText (most, 4), 3 },
        { "a tag one character too long, between two", "Bass;" + tooLong + ";Lead", "Bass;Lead", 1 },
        { "too long tags among too many", tooLong + ";" + tagText (most + 1, 2) + ";" + tooLong, tagText (most, 2), 3 },
        { "empty tags count as tags", juce::String::repeatedString (";", most + 9), juce::String::repeatedString (";", most - 1), 10 },
        { "a million tags", juce::String::repeatedString ("a;", 999999) + "a", juce::String::repeatedString ("a;", most - 1) + "a", 1000000 - most },
    };

    const auto f = root.getChildFile ("Bank/Cat/T.preset");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write ("Bank/Cat/T.preset", 0.5, " Tags=\"" + c.tags + "\"");
        // Made anew in each round and after the file is written, so it holds only what this one
        // getTags call logs.
        const test::CapturedLog log;
        const auto tags = PresetNotesAndTags::getTags (f);

        EXPECT_EQ (tags.joinIntoString (";"), c.kept);

        const auto said = log.getLines().joinIntoString ("\n");

        // A preset exactly at both bounds loses nothing, so it must not log a line either.
        if (c.leftOut == 0)
        {
            EXPECT_TRUE (said.isEmpty()) << said;
            continue;
        }

        EXPECT_TRUE (said.contains (f.getFullPathName()) && said.contains (juce::String (c.leftOut) + " left out")) << said;
    }
}

// Ten presets of a million tags each: the tag database took 630 MB and its filter 0.64 s.
TEST_F (PresetTree, TheTagDataBaseOfPresetsWithAMillionTagsEachHoldsOnlyTheTagsWithinTheBounds)
{
    if (! test::ScopedHeapPeak::isAvailable())
        GTEST_SKIP() << "the heap peak is not counted under a sanitizer";

    // 999999 times two characters and one more make about 2 MB of tag text for each preset, some
    // 20 MB for the ten.
    const auto million = juce::String::repeatedString ("a;", 999999) + "b";
    juce::Array<juce::File> files;

    for (int i = 0; i < 10; ++i)
        files.add (write ("Bank/Cat/P" + juce::String (i) + ".preset", 0.5, " Tags=\"" + million + "\""));

    PresetTagDataBase db;
    db.setRootFolder (root);
    // Declared outside the block so that the value outlives the log capture and the heap counter,
    // which both end before the checks on the database.
    long long peak = 0;

    {
        const test::CapturedLog log;
        const test::ScopedHeapPeak heap;
        db.buildDataBase();
        db.setActiveTags ({ "a" });
        // Read before the check on the log, so that the strings this check makes do not count
        // towards the peak.
        peak = heap.getPeakBytes();
        // One line for a whole preset, however many tags it lost. Since getTags logs each time it
        // drops tags, ten lines also show that setting the filter does not read the files again.
        EXPECT_EQ (log.getLines().size(), 10) << "a line for each preset";
    }

    for (const auto& f : files)
    {
        // An ASSERT, because the next line dereferences the entry.
        ASSERT_NE (db.findEntry (f), nullptr);
        EXPECT_EQ (db.findEntry (f)->tags.size(), PresetNotesAndTags::maxTagsPerPreset);
        EXPECT_TRUE (db.isShown (f));
    }

    // A file is read whole, its text made a string once: a few times its size, not a string a tag.
    EXPECT_LT (peak, 32ll << 20) << "the database held " << peak << " bytes at its peak";
}

TEST_F (PresetTree, NamesWithSeparatorsDotsControlsOrOnlySpacesAreRefused)
{
    // No preset is written in this test, so the root has to be made here. Without it createFolder
    // could fail for want of a parent folder and not because of the name.
    root.createDirectory();

    // Besides separators and dots, "~home" matters: outside Windows juce::File takes a path that
    // starts with "~" as absolute, so getChildFile would leave the root.
    for (auto bad : { "", "   ", "..", ".", "a/b", "a\\b", "../up", "tab\there", "C:", "~home", " lead", "lead ", "lead." })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (PresetBrowserFiles::isValidEntryName (bad));
        EXPECT_FALSE (PresetBrowserFiles::createFolder (root, bad).wasOk());
        EXPECT_EQ (PresetBrowserFiles::getRenameTarget (root.getChildFile ("x.preset"), bad), juce::File());
    }

    EXPECT_TRUE (PresetBrowserFiles::isValidEntryName (juce::CharPointer_UTF8 ("\xc3\x9c" "n\xc3\xaf" "code (2)")));
    // Counts recursively, so it would also find what a name like "a/b" had created before it was
    // refused.
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0);
}

TEST_F (PresetTree, RenameAndDeleteTouchOnlyTheirEntry)
{
    const auto a = write ("Bank/Cat/A.preset");
    const auto b = write ("Bank/Cat/B.preset");

    EXPECT_FALSE (PresetBrowserFiles::movePreset (a, b).wasOk()); // never over an existing preset
    EXPECT_TRUE (a.existsAsFile());

    // The user's name comes without an extension: the target stays in the preset's folder and gets
    // ".preset" added.
    EXPECT_TRUE (PresetBrowserFiles::movePreset (a, PresetBrowserFiles::getRenameTarget (a, "Lead 2")).wasOk());
    EXPECT_TRUE (root.getChildFile ("Bank/Cat/Lead 2.preset").existsAsFile());

    juce::File renamed;
    root.getChildFile ("Other").createDirectory();
    // A folder of that name exists, so the rename is refused. "Bank" has to be untouched by the
    // failure for the next call to succeed.
    EXPECT_FALSE (PresetBrowserFiles::renameFolder (root.getChildFile ("Bank"), "Other", renamed).wasOk());
    EXPECT_TRUE (PresetBrowserFiles::renameFolder (root.getChildFile ("Bank"), "Keys", renamed).wasOk());
    EXPECT_EQ (renamed, root.getChildFile ("Keys"));
    EXPECT_TRUE (root.getChildFile ("Keys/Cat/B.preset").existsAsFile());

    // A folder goes together with the presets in it. Deleting it a second time is reported as a
    // failure, not passed over.
    EXPECT_TRUE (PresetBrowserFiles::deleteEntry (root.getChildFile ("Keys/Cat")).wasOk());
    EXPECT_FALSE (root.getChildFile ("Keys/Cat").exists());
    EXPECT_FALSE (PresetBrowserFiles::deleteEntry (root.getChildFile ("Keys/Cat")).wasOk());
}

TEST_F (PresetTree, ReplaceKeepsNotesAndTagsAndLosesNothingWhenTheMoveFails)
{
    const auto target = write ("Bank/Cat/Lead.preset", 0.25, " Notes=\"Warm\" Tags=\"Bass;Lead\"");
    // The new preset waits in the target's own folder and has neither notes nor tags. After the
    // replace the value must be the new one, 0.75, while notes and tags are those of the old
    // preset.
    auto source = PresetBrowserFiles::getTemporarySaveFile (target.getParentDirectory());
    source.replaceWithText (test::presetText (0.75));

    ASSERT_TRUE (PresetBrowserFiles::replacePreset (source, target).wasOk());
    EXPECT_FALSE (source.exists());
    EXPECT_TRUE (target.loadFileAsString().contains ("value=\"0.75\""));
    EXPECT_EQ (PresetNotesAndTags::getNotes (target), "Warm");
    EXPECT_EQ (PresetNotesAndTags::getTags (target).joinIntoString ("|"), "Bass|Lead");

    // No backup or temporary file is left beside it.
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);

    // A source that cannot move (it is a folder now): the old preset stays as it was.
    const auto before = target.loadFileAsString();
    const auto folderSource = root.getChildFile ("Bank/Cat/Folder.preset");
    folderSource.createDirectory();
    EXPECT_FALSE (PresetBrowserFiles::replacePreset (folderSource, target).wasOk());
    EXPECT_EQ (target.loadFileAsString(), before);

    // A move that fails after the old preset was set aside puts it back (read-only folder).
    const auto locked = write ("Locked/Cat/Lead.preset", 0.1);
    // The source lies in a folder that stays writable, so the failure can come only from the
    // target's folder.
    const auto lockedSource = root.getChildFile ("Other/New.preset");
    lockedSource.getParentDirectory().createDirectory();
    lockedSource.replaceWithText (test::presetText (0.9));
    const auto before2 = locked.loadFileAsString();

    if (geteuid() != 0) // root ignores folder permissions
    {
        locked.getParentDirectory().setReadOnly (true, false);
        EXPECT_FALSE (PresetBrowserFiles::replacePreset (lockedSource, locked).wasOk());
        // Write permission comes back before anything else, or the temporary folder could not be
        // deleted at the end. The check above is an EXPECT, so this line is reached even when it
        // fails.
        locked.getParentDirectory().setReadOnly (false, false);
        EXPECT_EQ (locked.loadFileAsString(), before2);
        EXPECT_TRUE (lockedSource.existsAsFile());
    }
}

TEST_F (PresetTree, StaleTemporarySavesAreRemovedAndNeverListed)
{
    // One temporary save two levels down and one in the root itself: the clean-up has to cover
    // both, and its result is the number of files removed.
    const auto t1 = PresetBrowserFiles::getTemporarySaveFile (root.getChildFile ("A/B"));
    const auto t2 = PresetBrowserFiles::getTemporarySaveFile (root);
    for (auto& t : { t1, t2 })
    {
        t.getParentDirectory().createDirectory();
        t.replaceWithText (test::presetText (0.1));
    }

    write ("A/B/Real.preset");
    // Counted before the clean-up, so the list has to leave out the temporary saves by itself.
    EXPECT_EQ (PresetBrowserFiles::findAllPresets (root).size(), 1);
    EXPECT_EQ (PresetBrowserFiles::removeStaleTemporaryFiles (root), 2);
    EXPECT_FALSE (t1.exists());
    EXPECT_FALSE (t2.exists());
    EXPECT_TRUE (root.getChildFile ("A/B/Real.preset").existsAsFile());
}

// A presets folder as users leave it: a link to a bank elsewhere, a link back up, a link to a
// preset outside, a name that is not UTF-8 and a FIFO named like a preset. Every list of the
// browser shows only the presets inside, and the start-up clean-up removes nothing outside.
TEST_F (PresetTree, ListsAndCleanUpStayInsideTheFolderAndSkipWhatTheyCannotName)
{
    const auto real = write ("Bank/Cat/Real.preset");
    const auto outside = folder.getFolder().getChildFile ("Elsewhere");
    const auto outsidePreset = outside.getChildFile ("Outside.preset");
    // Has the very name the clean-up looks for and can be reached from the root through "Linked
    // Bank". A clean-up that followed links would delete it.
    const auto outsideTemporary = outside.getChildFile ("Sub").getChildFile (PresetBrowserFiles::temporarySaveFileName);
    ASSERT_TRUE (outsideTemporary.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (outsidePreset.replaceWithText (test::presetText (0.2)));
    ASSERT_TRUE (outsideTemporary.replaceWithText (test::presetText (0.3)));

    // The file the call is made on is what the link points to; the argument is the link.
    // "Bank/Loop" points back to the root, so a scan that followed it would go round through
    // Bank/Loop/Bank/Loop.
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("Linked Bank"), true));
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("Bank/Loop"), true));
    ASSERT_TRUE (outsidePreset.createSymbolicLink (root.getChildFile ("Bank/Cat/Link.preset"), true));
    ASSERT_EQ (::mkfifo (root.getChildFile ("Bank/Cat/Fifo.preset").getFullPathName().toRawUTF8(), 0600), 0);

    // The name holds bytes that are not valid UTF-8, so it is built as a std::string and the
    // folder and its file are made with plain C calls. A juce::String could not carry it to the
    // disk unchanged.
    const auto notUtf8 = root.getFullPathName().toStdString() + "/Bank \xff\xfe";
    ASSERT_EQ (::mkdir (notUtf8.c_str(), 0700), 0);
    {
        const auto inside = notUtf8 + "/Hidden Away.preset";
        auto* f = std::fopen (inside.c_str(), "w");
        ASSERT_NE (f, nullptr);
        std::fputs ("<Preset/>", f);
        std::fclose (f);
    }

    // Opening a FIFO for reading waits until someone opens it for writing. The guard lets such a
    // reader go, so a list that opens it fails the test and does not block it.
    test::HangGuard guard ([this] { test::HostilePaths::releaseFifoReaders (root.getChildFile ("Bank/Cat/Fifo.preset")); });
    const test::CapturedLog log;

    EXPECT_EQ (names (PresetBrowserFiles::findAllPresets (root)).joinIntoString ("|"), "Bank/Cat/Real.preset");
    EXPECT_EQ (names (PresetBrowserFiles::listFolder (root, false, true)).joinIntoString ("|"), "Bank/Cat/Real.preset");
    EXPECT_EQ (names (PresetBrowserFiles::listFolder (root.getChildFile ("Bank/Cat"), false, false)).joinIntoString ("|"), "Bank/Cat/Real.preset");
    EXPECT_EQ (names (PresetBrowserFiles::listFolder (root, true, false)).joinIntoString ("|"), "Bank");
    EXPECT_EQ (names (PresetBrowserFiles::listFolder (root, true, true)).joinIntoString ("|"), "Bank|Bank/Cat");
    // Neither the link nor the folder without a readable name takes up an index: "Bank" is 0, and
    // there is no 1.
    EXPECT_EQ (PresetBrowserFiles::getChildDirectory (root, 1), juce::File());

    // The root holds no temporary save of its own, so any other number means that the clean-up
    // left the folder.
    EXPECT_EQ (PresetBrowserFiles::removeStaleTemporaryFiles (root), 0);
    EXPECT_TRUE (outsideTemporary.existsAsFile()) << "a file outside the presets folder was deleted";
    EXPECT_TRUE (outsidePreset.existsAsFile());
    EXPECT_TRUE (real.existsAsFile());

    // The log names the folder it could not name as text, its bytes escaped.
    EXPECT_TRUE (log.contains ("Presets: Skipped a name that is not UTF-8 in " + root.getFullPathName() + ": \"Bank \\xFF\\xFE\""))
        << log.getLines().joinIntoString ("\n");

    guard.dismiss();
    EXPECT_FALSE (guard.hasFired()) << "a list waited for a writer of the FIFO";
}

TEST_F (PresetTree, TenThousandFilesListOnceWithoutTrouble)
{
    for (int b = 0; b < 10; ++b)
        for (int i = 0; i < 1000; ++i)
        {
            auto f = root.getChildFile ("Bank " + juce::String (b) + "/Cat/P" + juce::String (i) + ".preset");
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("<Preset/>");
        }

    const auto all = PresetBrowserFiles::findAllPresets (root);
    ASSERT_EQ (all.size(), 10000);

    // Strictly less, so a preset listed twice fails as well. The order goes by characters and not
    // by the value of the numbers: "P10" comes before "P2", and "P1.preset" before "P10.preset",
    // as "." sorts before "0".
    for (int i = 1; i < all.size(); ++i)
        ASSERT_LT (all[i - 1].getFullPathName().compareIgnoreCase (all[i].getFullPathName()), 0);
}

} // namespace quor
