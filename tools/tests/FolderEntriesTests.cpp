// Whether a folder holds something, asked of folders users really have: hidden entries only,
// links to nothing, a file in the folder's place, and a folder of a hundred thousand entries.
#include <gtest/gtest.h>

#include "test_support/quor_test/CrowdedFolder.h"
#include "test_support/quor_test/ThreadCpuTime.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"
#include "tools/platform/FolderEntries.h"

#include <functional>
#include <initializer_list>

#include <sys/stat.h>
#include <unistd.h>

namespace quor
{
namespace
{
// One row of the table below. The folder is built by a function rather than up front, so that it
// is made only when its row runs, inside that row's own scratch folder.
struct FolderCase
{
    const char* what;
    std::function<juce::File (const juce::File& scratch)> make; // returns the folder asked about
    bool hasVisibleEntry;
};

// Creates the folder "asked" in scratch with the named empty files in it; an empty list leaves it
// empty. The checks are EXPECT because ASSERT needs a function that returns void.
juce::File made (const juce::File& scratch, std::initializer_list<const char*> files)
{
    const auto folder = scratch.getChildFile ("asked");
    EXPECT_TRUE (folder.createDirectory().wasOk());

    for (const auto* name : files)
        EXPECT_TRUE (folder.getChildFile (name).create().wasOk()) << name;

    return folder;
}
} // namespace

// A name with a leading dot is hidden, whether file or folder. Any other entry counts whatever its
// kind, so an empty sub-folder, a FIFO and a link whose target is missing all give true. A path
// that is a file, or where nothing exists, gives false.
TEST (FolderEntries, AFolderHoldsSomethingWhenAnEntryOfItIsNotHidden)
{
    const FolderCase cases[] = {
        { "an empty folder", [] (const juce::File& s) { return made (s, {}); }, false },
        { "a hidden file only", [] (const juce::File& s) { return made (s, { ".keep" }); }, false },
        { "a hidden folder only",
          [] (const juce::File& s) { auto f = made (s, {}); EXPECT_TRUE (f.getChildFile (".git").createDirectory().wasOk()); return f; }, false },
        { "a file", [] (const juce::File& s) { return made (s, { "a.txt" }); }, true },
        { "hidden files and a file", [] (const juce::File& s) { return made (s, { ".a", ".b", "c" }); }, true },
        { "an empty sub-folder",
          [] (const juce::File& s) { auto f = made (s, {}); EXPECT_TRUE (f.getChildFile ("sub").createDirectory().wasOk()); return f; }, true },
        { "a link to nothing",
          [] (const juce::File& s) { auto f = made (s, {}); EXPECT_EQ (::symlink ("gone", f.getChildFile ("l").getFullPathName().toRawUTF8()), 0); return f; }, true },
        { "a link to an empty folder (the link's folder is asked)",
          [] (const juce::File& s) {
              auto empty = made (s, {});
              // The link stands beside the empty folder, not in it; inside, it would itself be a
              // visible entry and turn the answer to true.
              const auto link = s.getChildFile ("link");
              EXPECT_EQ (::symlink (empty.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
              return link; }, false },
        { "a FIFO", [] (const juce::File& s) { auto f = made (s, {}); EXPECT_EQ (::mkfifo (f.getChildFile ("p").getFullPathName().toRawUTF8(), 0600), 0); return f; }, true },
        { "a file in the folder's place", [] (const juce::File& s) { auto f = s.getChildFile ("asked"); EXPECT_TRUE (f.create().wasOk()); return f; }, false },
        { "nothing at the path", [] (const juce::File& s) { return s.getChildFile ("missing"); }, false },
    };

    for (const auto& c : cases)
    {
        // Several rows use the same name "asked", so each needs a fresh scratch folder. A failed
        // EXPECT does not leave the loop, so the scratch folder is still deleted.
        const auto scratch = test::createUniqueTemporaryFolder ("folder_entries");
        const auto folder = c.make (scratch);
        EXPECT_EQ (FolderEntries::hasVisibleEntry (folder), c.hasVisibleEntry) << c.what;
        scratch.deleteRecursively();
    }
}

// The folder is read up to its first entry: a hundred times the entries costs the same
// processor time (linear work reads about 100 here; the bound leaves room for noise).
TEST (FolderEntries, TheAnswerCostsTheSameForAHundredTimesTheEntries)
{
    const test::CrowdedFolder few (1000), many (100000);
    // Both folders must really hold their full number of entries, or the ratio below would not
    // compare a hundredfold difference.
    ASSERT_EQ (few.made, 1000);
    ASSERT_EQ (many.made, 100000);

    // The answer is checked inside the timed call, so a quick but wrong result fails as well.
    const auto growth = test::growthOfLeast ([&] { return test::threadSecondsFor ([&] { EXPECT_TRUE (FolderEntries::hasVisibleEntry (few.folder)); }); },
                                             [&] { return test::threadSecondsFor ([&] { EXPECT_TRUE (FolderEntries::hasVisibleEntry (many.folder)); }); },
                                             5);
    // The limit lies between the growth of about 1 for a constant cost and the 100 or so of a full
    // read.
    EXPECT_LT (growth, 10.0);
}

} // namespace quor
