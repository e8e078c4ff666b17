// Scratch folders of their own (tools/platform/UniqueFolder.h), as tests, fuzz programs and
// benches take them: claims made at once never give one folder twice, a name that is taken is
// never handed out, and a scoped folder removes itself and nothing beside it.
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/platform/UniqueFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

TEST (UniqueFolders, ClaimsMadeAtOnceAreDistinctFoldersAndScopedOnesRemoveOnlyTheirOwn)
{
    const auto parent = quor::test::createUniqueTemporaryFolder ("unique-folder-claims");
    ASSERT_TRUE (parent.isDirectory());

    // Eight threads claim with one prefix at once, as parallel test programs do.
    constexpr int numThreads = 8, claimsEach = 25;
    std::vector<std::vector<juce::File>> claimed (numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < claimsEach; ++i)
                claimed[(size_t) t].push_back (quor::claimUniqueFolder ("same", parent));
        });

    for (auto& t : threads)
        t.join();

    std::set<std::string> names;

    for (const auto& list : claimed)
        for (const auto& f : list)
        {
            EXPECT_TRUE (f.isDirectory()) << f.getFullPathName();
            EXPECT_TRUE (f.isAChildOf (parent)) << f.getFullPathName();
            EXPECT_TRUE (f.getFileName().startsWith ("same_" + juce::String ((int) ::getpid()) + "_")) << f.getFileName();
            names.insert (f.getFullPathName().toStdString());
        }

    EXPECT_EQ (names.size(), (size_t) (numThreads * claimsEach)) << "every claim a folder of its own";

    // A scoped folder goes with what is in it; its neighbour stays.
    const auto neighbour = parent.getChildFile ("neighbour");
    ASSERT_TRUE (neighbour.createDirectory().wasOk());
    juce::File gone;

    {
        const quor::ScopedUniqueFolder scoped ("scoped");
        gone = scoped.get();
        ASSERT_TRUE (gone.isDirectory());
        ASSERT_TRUE (scoped.getChildFile ("sub/file.txt").create().wasOk());
    }

    EXPECT_FALSE (gone.exists());
    EXPECT_TRUE (neighbour.isDirectory());

    // A parent that cannot hold a folder gives no folder.
    const auto notAFolder = parent.getChildFile ("plain-file");
    ASSERT_TRUE (notAFolder.create().wasOk());
    EXPECT_EQ (quor::claimUniqueFolder ("x", notAFolder), juce::File());

    parent.deleteRecursively();
}

// The program's own half of the test below: run by it as a child, with the variable set.
TEST (UniqueFoldersOfAChild, MakesFoldersAndEnds)
{
    const auto* how = std::getenv ("QUOR_UNIQUE_FOLDER_CHILD");

    if (how == nullptr)
        GTEST_SKIP() << "run by the test of folders removed at the program's end";

    const auto kept = quor::test::createUniqueTemporaryFolder ("kept-to-the-end");
    ASSERT_TRUE (kept.getChildFile ("inner/file.txt").create().wasOk());
    std::printf ("folder:%s\n", kept.getFullPathName().toRawUTF8());

    if (juce::String (how) == "fork")
    {
        // A process forked from this one has the list of folders too, and removes none.
        std::fflush (stdout);
        const auto child = ::fork();

        if (child == 0)
            std::exit (0);

        int status = 0;
        ::waitpid (child, &status, 0);
        std::printf ("after-fork:%d\n", kept.isDirectory() ? 1 : 0);
    }

    std::fflush (stdout);
}

// A folder made for a test goes when the program ends, with what it holds, though the test
// left it (as a test that stops at a failed assertion does); a process forked from the program
// (which ends through exit() too) removes none of its parent's folders.
TEST (UniqueFolders, AProgramRemovesTheFoldersItMadeWhenItEnds)
{
    for (const juce::String how : { "plain", "fork" })
    {
        SCOPED_TRACE (how);
        ::setenv ("QUOR_UNIQUE_FOLDER_CHILD", how.toRawUTF8(), 1);
        juce::String output;
        const auto status = quor::test::runProgram ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                      "--gtest_filter=UniqueFoldersOfAChild.*" },
                                                    &output, 60000);
        ::unsetenv ("QUOR_UNIQUE_FOLDER_CHILD");
        ASSERT_EQ (status, 0) << output;

        const auto line = output.fromFirstOccurrenceOf ("folder:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        ASSERT_TRUE (line.isNotEmpty()) << output;
        const juce::File folder (line);
        EXPECT_TRUE (folder.getParentDirectory().isDirectory()) << line;
        EXPECT_FALSE (folder.exists()) << line;

        if (how == "fork")
        {
            EXPECT_TRUE (output.contains ("after-fork:1")) << output;
        }
    }
}

} // namespace
