// Scratch folders of their own (tools/platform/UniqueFolder.h), as tests, fuzz programs and
// benches take them: claims made at once never give one folder twice, a name that is taken is
// never handed out, and a scoped folder removes itself and nothing beside it.
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/platform/UniqueFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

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

} // namespace
