// The places that ask whether a folder holds something before they use it as a target: a
// folder chosen to save into (the file selector asks before it takes one that is not empty)
// and a screenshot written in a folder's place (one with content is left as it is). Each is
// asked of an empty folder, folders with content and folders of many entries.
#include <gtest/gtest.h>

#include "ScriptDisplayTestSupport.h"
#include "components/multipage/factory/Inputs.h"
#include "test_support/quor_test/CrowdedFolder.h"
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/ThreadCpuTime.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quor
{
namespace
{
using Selector = multipage::factory::BetterFileSelector;

/** Answers the file selector's chooser with the given folder and records whether the
    follow-up question was asked (answering no); puts the real chooser back when it goes. */
struct AnsweredChooser
{
    explicit AnsweredChooser (const juce::File& chosen) : saved (Selector::getChooser())
    {
        Selector::getChooser().chooseFile = [chosen] (const juce::String&, const juce::File&, const juce::String&, int,
                                                      std::function<void (const juce::File&)> done) { done (chosen); };
        Selector::getChooser().ask = [this] (const juce::String&, const juce::String&, std::function<void (bool)> done) {
            asked = true;
            done (false);
        };
    }

    ~AnsweredChooser() { Selector::getChooser() = saved; }

    Selector::Chooser saved;
    bool asked = false;
};

/** A place that asks, with what it needs made once (an interface to take screenshots of):
    given a folder, true when it used the folder as one without content. */
struct Asker
{
    const char* name;
    std::function<std::function<bool (const juce::File& folder)>()> make;
};

std::vector<Asker> askers()
{
    return {
        { "a folder chosen to save into",
          [] {
              auto selector = std::make_shared<Selector> ("Target", true, true, juce::String());
              return [selector] (const juce::File& folder) {
                  AnsweredChooser chooser (folder);
                  selector->currentFile = juce::File();
                  selector->browse();
                  const auto taken = selector->currentFile == folder;
                  EXPECT_NE (taken, chooser.asked) << "either taken or asked about";
                  return taken && ! chooser.asked;
              };
          } },
        { "a screenshot written in a folder's place",
          [] {
              auto d = std::make_shared<script_display_tests::Display> ("");
              return [d] (const juce::File& folder) {
                  std::optional<bool> written;
                  d->cc->makeScreenshot (folder, { 0.0f, 0.0f, 4.0f, 4.0f }, [&] (bool ok) { written = ok; });
                  EXPECT_TRUE (test::pumpUntil ([&] { return written.has_value(); }));
                  return written.value_or (false);
              };
          } },
    };
}
} // namespace

TEST (FolderWithContent, AnEmptyFolderIsUsedAndOneWithContentIsNot)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> fill;
        bool usedAsEmpty;
    };

    const Case cases[] = {
        { "an empty folder", [] (const juce::File&) {}, true },
        { "a file in it", [] (const juce::File& f) { EXPECT_TRUE (f.getChildFile ("keep.txt").create().wasOk()); }, false },
        { "an empty sub-folder in it", [] (const juce::File& f) { EXPECT_TRUE (f.getChildFile ("sub").createDirectory().wasOk()); }, false },
    };

    QUOR_SKIP_WITHOUT_DISPLAY();

    for (const auto& a : askers())
    {
        const auto usesAsEmpty = a.make();

        for (const auto& c : cases)
        {
            const auto scratch = test::createUniqueTemporaryFolder ("folder_with_content");
            const auto folder = scratch.getChildFile ("target");
            ASSERT_TRUE (folder.createDirectory().wasOk());
            c.fill (folder);

            EXPECT_EQ (usesAsEmpty (folder), c.usedAsEmpty) << a.name << ", " << c.what;

            if (! c.usedAsEmpty)
            {
                EXPECT_TRUE (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 1)
                    << a.name << ", " << c.what << ": the folder is left as it is";
            }

            scratch.deleteRecursively();
        }
    }
}

// A folder is read up to its first entry to learn whether it holds something: a hundred
// times the entries costs each place the same processor time (where counting them all read
// about 40 to 100 here; the bound leaves room for noise).
TEST (FolderWithContent, AFolderOfAHundredTimesTheEntriesIsAskedAboutInTheSameTime)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const test::CrowdedFolder few (1000), many (100000);
    ASSERT_EQ (few.made, 1000);
    ASSERT_EQ (many.made, 100000);

    for (const auto& a : askers())
    {
        const auto usesAsEmpty = a.make();
        const auto growth = test::growthOfLeast ([&] { return test::threadSecondsFor ([&] { EXPECT_FALSE (usesAsEmpty (few.folder)) << a.name; }); },
                                                 [&] { return test::threadSecondsFor ([&] { EXPECT_FALSE (usesAsEmpty (many.folder)) << a.name; }); },
                                                 5);
        EXPECT_LT (growth, 4.0) << a.name;
    }
}

} // namespace quor
