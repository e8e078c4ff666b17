// Every extraction of a zip archive from outside reads the directory its check read and writes
// no more than its budget: hostile archives (two directories, bombs, "~" inside names) handed to
// the dialog's unzip and to the expansion installer. The script's File.extractZipFile gets the
// same table in the scripting tests.
#include <gtest/gtest.h>

#include "components/multipage/factory/ArchiveTasks.h"
#include "expansions/ExpansionArchive.h"
#include "quor_test/CraftedZip.h"
#include "quor_test/FullDisk.h"
#include "quor_test/ReadOnlyPlace.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <algorithm>
#include <functional>
#include <optional>

using namespace quor;

namespace zip_extraction_callers
{
// Sums the sizes of the files in the folder and its subfolders, to measure what an extraction
// really wrote.
juce::int64 bytesBelow (const juce::File& folder)
{
    juce::int64 total = 0;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        total += f.getSize();

    return total;
}

using Extract = std::function<juce::Result (const juce::File& archive, const juce::File& target)>;

// Gives the callers one signature, so that the tests below run the same archives through each. A
// new extraction is covered by adding a row here.
std::vector<std::pair<const char*, Extract>> extractionCallers()
{
    return {
        { "the dialog's unzip", [] (const juce::File& archive, const juce::File& target)
          {
              // The task needs a log function, which does nothing here, and its pause for small
              // archives is turned off to keep the many runs short.
              multipage::factory::UnzipTask::ExtractOptions options;
              options.log = [] (const juce::String&) {};
              options.pauseForSmallArchives = false;
              return multipage::factory::UnzipTask::extractArchive (std::make_unique<juce::FileInputStream> (archive), target, options);
          } },
        { "the expansion installer", [] (const juce::File& archive, const juce::File& target)
          { return ExpansionArchive::extract (archive, target); } },
    };
}

TEST (ZipExtractionCallers, EveryCallerExtractsTheCheckedDirectoryWithinItsBudget)
{
    const auto callers = extractionCallers();
    // The archive and the target lie side by side in this folder, so a file that escapes the
    // target by one level still lands where the test looks.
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

            // Other cases may succeed or fail: for them only what ended up on disk counts, not the
            // result.
            if (c.mustSucceed)
            {
                EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
                EXPECT_EQ (written, c.allowedFiles);
            }

            // A refused archive may have written some of its files, but none outside the allowed
            // list.
            for (const auto& f : written)
                EXPECT_TRUE (c.allowedFiles.contains (f)) << f << " (" << r.getErrorMessage() << ")";

            // The limit is 1 MiB (1 << 20 = 1048576 bytes) for the whole target, so a bomb that
            // unpacks further fails here even if its file names are allowed.
            EXPECT_LT (bytesBelow (target), (juce::int64) 1 << 20) << r.getErrorMessage();
            juce::StringArray expected ("archive.zip");

            // Builds the full list for the sandbox: with "a.txt" written it is "archive.zip" and
            // "target/a.txt". Anything more was written beside the target.
            for (const auto& f : written)
                expected.add ("target/" + f);

            expected.sort (false);
            EXPECT_EQ (test::filesBelow (sandbox), expected) << "nothing beside the target";

            // The next caller needs an empty target, or it would be blamed for files left by this
            // one.
            ASSERT_TRUE (target.deleteRecursively());
        }
    }

    sandbox.deleteRecursively();
}

// Every extraction says which entry's file it could not write and why ("Can't write <path>:
// <reason>"): the entry writer said only the path, whatever had stopped it (a read-only
// folder, a folder in the file's place, a full disk).
TEST (ZipExtractionCallers, EveryCallerSaysWhichFileItCannotWriteAndWhy)
{
    enum class Failure { readOnlyFolder, folderInTheWay, fullDisk };

    struct Case
    {
        const char* what;
        Failure failure;
        // Several texts, because the wording depends on the system and on where the write stops.
        juce::StringArray reasonHolds; ///< one of these
    };

    const Case cases[] = {
        { "a read-only folder", Failure::readOnlyFolder, test::ReadOnlyPlace::refusals() },
        { "a folder in the file's place", Failure::folderInTheWay, { "it is a folder" } },
        { "a full disk", Failure::fullDisk, { "too large", "only part" } },
    };

    const auto sandbox = test::createUniqueTemporaryFolder ("zip-callers-why");
    const auto archive = sandbox.getChildFile ("archive.zip");
    // One entry with 100000 bytes, so there is real data to write when the disk is full.
    const auto bytes = test::CraftedZip::archive ({ test::CraftedZip::zeros ("a.txt", 100000) });
    ASSERT_TRUE (archive.replaceWithData (bytes.getData(), bytes.getSize()));

    for (const auto& [caller, extract] : extractionCallers())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (caller) + ", " + c.what);
            const auto target = sandbox.getChildFile ("target");
            ASSERT_TRUE (target.createDirectory().wasOk());
            const auto file = target.getChildFile ("a.txt");
            // Empty except in the read-only case. It is optional so that the restriction can be
            // ended by hand before the target is deleted.
            std::optional<test::ReadOnlyPlace> readOnly;
            auto r = juce::Result::ok();

            if (c.failure == Failure::folderInTheWay)
            {
                // Makes "a.txt" a folder with a file in it, so the entry's path is taken and there
                // is something that must survive.
                ASSERT_TRUE (file.getChildFile ("kept").create().wasOk());
            }

            if (c.failure == Failure::readOnlyFolder)
            {
                readOnly.emplace (target);

                // Some users, such as root, can write despite read-only permissions. Extraction
                // would then succeed and there would be no error to check, so the case is cleaned
                // up and skipped.
                if (! readOnly->isEnforced())
                {
                    readOnly.reset();
                    ASSERT_TRUE (target.deleteRecursively());
                    continue; // the folder stays writable for this user
                }

                r = extract (archive, target);
            }
            else if (c.failure == Failure::fullDisk)
            {
                // Lives only for this block: the disk is full during the extraction and back to
                // normal for the checks and the cleanup.
                const test::FullDisk full (0);
                r = extract (archive, target);
            }
            else
            {
                r = extract (archive, target);
            }

            // Must come before the target is deleted, which a read-only folder would prevent.
            readOnly.reset();
            const auto message = r.getErrorMessage();
            const auto start = "Can't write " + file.getFullPathName() + ": ";
            EXPECT_TRUE (message.contains (start)) << message;
            // Only the text after the path is searched, so a reason that happens to occur in the
            // path does not count.
            const auto why = message.fromFirstOccurrenceOf (start, false, false);
            EXPECT_TRUE (std::any_of (c.reasonHolds.begin(), c.reasonHolds.end(), [&why] (const auto& reason) { return why.contains (reason); })) << message;
            // Nothing may remain of the failed entry, while the file that was there before has to
            // be untouched.
            EXPECT_EQ (test::filesBelow (target), c.failure == Failure::folderInTheWay ? juce::StringArray ("a.txt/kept") : juce::StringArray())
                << "no half file and no sibling stay";
            ASSERT_TRUE (target.deleteRecursively());
        }
    }

    sandbox.deleteRecursively();
}
} // namespace zip_extraction_callers
