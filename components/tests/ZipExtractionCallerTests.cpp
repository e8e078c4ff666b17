// Every extraction of a zip archive from outside reads the directory its check read and writes
// no more than its budget: hostile archives (two directories, bombs, "~" inside names) handed to
// the dialog's unzip and to the expansion installer. The script's File.extractZipFile gets the
// same table in the scripting tests.
#include <gtest/gtest.h>

#include "components/multipage/factory/ArchiveTasks.h"
#include "expansions/ExpansionArchive.h"
#include "quor_test/CraftedZip.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <functional>

using namespace quor;

namespace zip_extraction_callers
{
juce::int64 bytesBelow (const juce::File& folder)
{
    juce::int64 total = 0;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        total += f.getSize();

    return total;
}

TEST (ZipExtractionCallers, EveryCallerExtractsTheCheckedDirectoryWithinItsBudget)
{
    using Extract = std::function<juce::Result (const juce::File& archive, const juce::File& target)>;

    const std::pair<const char*, Extract> callers[] = {
        { "the dialog's unzip", [] (const juce::File& archive, const juce::File& target)
          {
              multipage::factory::UnzipTask::ExtractOptions options;
              options.log = [] (const juce::String&) {};
              options.pauseForSmallArchives = false;
              return multipage::factory::UnzipTask::extractArchive (std::make_unique<juce::FileInputStream> (archive), target, options);
          } },
        { "the expansion installer", [] (const juce::File& archive, const juce::File& target)
          { return ExpansionArchive::extract (archive, target); } },
    };

    const auto sandbox = test::createUniqueTemporaryFolder ("zip-callers");

    for (const auto& c : test::CraftedZip::hostileCases())
    {
        const auto archive = sandbox.getChildFile ("archive.zip");
        ASSERT_TRUE (archive.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        for (const auto& [caller, extract] : callers)
        {
            SCOPED_TRACE (juce::String (caller) + ", " + c.label);
            const auto target = sandbox.getChildFile ("target");
            ASSERT_TRUE (target.createDirectory().wasOk());

            const auto r = extract (archive, target);
            const auto written = test::filesBelow (target);

            if (c.mustSucceed)
            {
                EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
                EXPECT_EQ (written, c.allowedFiles);
            }

            for (const auto& f : written)
                EXPECT_TRUE (c.allowedFiles.contains (f)) << f << " (" << r.getErrorMessage() << ")";

            EXPECT_LT (bytesBelow (target), (juce::int64) 1 << 20) << r.getErrorMessage();
            juce::StringArray expected ("archive.zip");

            for (const auto& f : written)
                expected.add ("target/" + f);

            expected.sort (false);
            EXPECT_EQ (test::filesBelow (sandbox), expected) << "nothing beside the target";

            ASSERT_TRUE (target.deleteRecursively());
        }
    }

    sandbox.deleteRecursively();
}
} // namespace zip_extraction_callers
