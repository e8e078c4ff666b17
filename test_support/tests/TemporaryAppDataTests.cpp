// The application-data folders of tests: while several live, the engine's setting points at the
// newest, whichever order they go in, and when the last goes the setting from before the first
// comes back. Restoring each one's own earlier setting left it pointing at a removed folder (or
// unset, so that a plug-in still running wrote into the user's own settings) when the oldest
// went first, as a vector of plug-in instances, each with its folder, goes.
#include "quor_test/TemporaryAppData.h"

#include "tools/platform/ApplicationDataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
juce::String setting()
{
    const auto* value = std::getenv (quor::ApplicationDataFolder::environmentVariable);
    return value != nullptr ? juce::String (value) : juce::String ("(unset)");
}
} // namespace

TEST (TemporaryAppData, TheSettingPointsAtTheNewestLiveFolderWhicheverOrderTheyGoIn)
{
    struct Case
    {
        const char* what;
        std::vector<int> order; // which of the three goes next
    };

    const Case cases[] = {
        { "newest first", { 2, 1, 0 } },
        { "oldest first", { 0, 1, 2 } },
        { "the middle one first, then the oldest", { 1, 0, 2 } },
        { "the middle one first, then the newest", { 1, 2, 0 } },
        { "the oldest, then the newest", { 0, 2, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = setting();
        std::vector<std::unique_ptr<quor::test::TemporaryAppData>> live;
        std::vector<juce::File> folders;

        for (int i = 0; i < 3; ++i)
        {
            live.push_back (std::make_unique<quor::test::TemporaryAppData>());
            folders.push_back (live.back()->getFolder());
            EXPECT_EQ (setting(), folders.back().getFullPathName());
            EXPECT_EQ (quor::ApplicationDataFolder::getRoot(), folders.back());
        }

        for (const auto going : c.order)
        {
            live[(size_t) going].reset();
            EXPECT_FALSE (folders[(size_t) going].exists()) << "folder " << going;

            juce::String expected = before;

            for (int i = 2; i >= 0; --i)
                if (live[(size_t) i] != nullptr)
                {
                    expected = folders[(size_t) i].getFullPathName();
                    break;
                }

            EXPECT_EQ (setting(), expected) << "after folder " << going << " went";
        }

        EXPECT_EQ (setting(), before);
    }
}
