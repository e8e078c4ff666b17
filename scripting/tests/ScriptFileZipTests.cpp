// Zip extraction of the script file object on the real engine: progress calls, stops,
// archives from python's zipfile compared with unzip, and entries that try to leave the target.

#include "ScriptObjectFixture.h"

#include "quor_test/CraftedZip.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "streaming/threading/SampleThreadPool.h"

#include <gtest/gtest.h>

namespace quor::script_processor_test
{
namespace
{

// Runs a script's extractZipFile call on the real engine and checks the recorded callback objects
// against the files on disk. A test builds an archive with the python helper or writes its bytes
// itself, passes it to extract() and reads the calls back in order of arrival. Status goes from 0
// for the start, through 1 for entries, byte reports and errors, to 2 for the end, which extract()
// waits for. Everything lives in one temporary folder per test, so archive, target and reference
// names must not clash within a test.
struct ZipExtraction : public ScriptObjectFixture
{
    void TearDown() override { folder.deleteRecursively(); }

    juce::File makeArchive (const juce::String& kind)
    {
        const auto archive = folder.getChildFile (kind + ".zip");
        juce::String output;
        const auto helper = juce::File (QUOR_SCRIPT_CORPUS).getSiblingFile ("file_objects.py").getFullPathName();
        // EXPECT, because gtest's ASSERT macros only work in functions returning void. After a
        // failed helper run the path is still returned, so later checks fail as well.
        EXPECT_EQ (test::runProgram ({ "/usr/bin/python3", helper, "zipmake", kind, archive.getFullPathName() }, &output, 120000), 0) << output;
        return archive;
    }

    /** Extracts with a callback that records every call (and stops in the call for stopAt);
        returns the calls once the end call (Status 2) has arrived. */
    juce::Array<juce::var> extract (const juce::File& archive, const juce::String& targetExpression, bool overwrite = true,
                                    const juce::String& stopAt = {}, std::function<void()> whileRunning = {})
    {
        // Hits of an earlier extraction in the same test would already hold a Status 2, which
        // would end the wait below at once and mix old calls into the result.
        clearHits();
        // targetExpression is pasted in as script source, so a path has to bring its own quotes.
        // With stopAt set, the callback sets Cancel on the start object too, not only on the named
        // entry.
        const auto script = "FileSystem.fromAbsolutePath(\"" + archive.getFullPathName() + "\").extractZipFile(" + targetExpression + ", "
                            + (overwrite ? "true" : "false") + ", function(obj) { Test.hit(\"zip\", obj); "
                            + (stopAt.isNotEmpty() ? "if (obj.CurrentFile == \"" + stopAt + "\" || obj.Status == 0) obj.Cancel = true; " : juce::String())
                            + "});";
        EXPECT_TRUE (run (script).wasOk()) << script;

        // Runs once the script has returned but before the wait for the end call, so a test can
        // queue work alongside the extraction.
        if (whileRunning)
            whileRunning();

        auto ended = [this]
        {
            for (auto& h : p.hitsNamed ("zip"))
                if ((int) h.value["Status"] == 2)
                    return true;

            return false;
        };

        // On a timeout the calls recorded so far are still returned, so callers check the size or
        // emptiness before they rely on an index.
        EXPECT_TRUE (test::pumpUntil (ended, 60000)) << "no end call";
        juce::Array<juce::var> calls;

        for (auto& h : p.hitsNamed ("zip"))
            calls.add (h.value);

        return calls;
    }

    // Makes a script string literal without escaping anything, so it suits only paths free of
    // quotes and backslashes.
    juce::String quoted (const juce::File& f) const { return "\"" + f.getFullPathName() + "\""; }

    juce::File folder = test::createUniqueTemporaryFolder ("quor-zip");
};

TEST_F (ZipExtraction, ThreeFilesReportEachEntryAndMatchUnzip)
{
    const auto archive = makeArchive ("three");
    const auto target = folder.getChildFile ("out");
    EXPECT_EQ ((int) eval ("FileSystem.fromAbsolutePath(" + quoted (archive) + ").getNumZippedItems()"), 3);
    // A missing archive counts as 0 items instead of raising a script error.
    EXPECT_EQ ((int) eval ("FileSystem.fromAbsolutePath(" + quoted (folder.getChildFile ("none.zip")) + ").getNumZippedItems()"), 0);

    const auto calls = extract (archive, quoted (target));
    ASSERT_EQ (calls.size(), 5);

    EXPECT_EQ ((int) calls[0]["Status"], 0);
    EXPECT_EQ ((double) calls[0]["Progress"], 0.0);
    EXPECT_EQ (calls[0]["Target"].toString(), target.getFullPathName());
    EXPECT_EQ (calls[0]["CurrentFile"].toString(), "");

    const char* names[] = { "a.txt", "sub/b.txt", "c.txt" };
    // Bytes written before each entry starts: a.txt has 5 and sub/b.txt 11, so c.txt starts at 16;
    // its own 23 bytes bring the end call to 39.
    const int before[] = { 0, 5, 16 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ ((int) calls[i + 1]["Status"], 1);
        // Progress counts finished entries, not bytes: 0, 1/3, 2/3.
        EXPECT_NEAR ((double) calls[i + 1]["Progress"], i / 3.0, 1.0e-12);
        EXPECT_EQ (calls[i + 1]["CurrentFile"].toString(), names[i]);
        EXPECT_EQ ((int) calls[i + 1]["TotalBytesWritten"], before[i]);
    }

    EXPECT_EQ ((int) calls[4]["Status"], 2);
    EXPECT_EQ ((double) calls[4]["Progress"], 1.0);
    EXPECT_EQ ((int) calls[4]["TotalBytesWritten"], 5 + 11 + 23);
    EXPECT_EQ (calls[4]["Error"].toString(), "");
    EXPECT_EQ (calls[4]["CurrentFile"].toString(), "");

    const auto reference = folder.getChildFile ("unzipped");
    ASSERT_EQ (test::runProgram ({ "unzip", "-q", archive.getFullPathName(), "-d", reference.getFullPathName() }), 0);
    juce::String diff;
    // diff -r returns 0 only if both trees match, so a missing, additional or altered file fails
    // here.
    EXPECT_EQ (test::runProgram ({ "diff", "-r", reference.getFullPathName(), target.getFullPathName() }, &diff), 0) << diff;

    // Without overwriting, a file already there stays.
    target.getChildFile ("a.txt").replaceWithText ("mine");
    extract (archive, quoted (target), false);
    EXPECT_EQ (target.getChildFile ("a.txt").loadFileAsString(), "mine");
    EXPECT_EQ (target.getChildFile ("c.txt").loadFileAsString(), "charlie charlie charlie");
}

TEST_F (ZipExtraction, ManyEntriesReportOnlyStartAndEnd)
{
    const auto calls = extract (makeArchive ("many"), quoted (folder.getChildFile ("out")));
    ASSERT_EQ (calls.size(), 2);
    EXPECT_EQ ((int) calls[0]["Status"], 0);
    EXPECT_EQ ((int) calls[1]["Status"], 2);
    // The count does not descend into subfolders, so all 500 files must lie directly in the
    // target.
    EXPECT_EQ (folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFiles), 500);
}

TEST_F (ZipExtraction, ACancelInTheSecondCallStopsAfterTheSecondEntry)
{
    const auto target = folder.getChildFile ("out");
    const auto calls = extract (makeArchive ("three"), quoted (target), true, "sub/b.txt");
    ASSERT_EQ (calls.size(), 5) << "start, two entries, the abort and the end";
    // The abort is reported in a call of its own with Status 1, and the end call then repeats its
    // text.
    EXPECT_EQ (calls[3]["Error"].toString(), "User abort");
    EXPECT_EQ ((int) calls[3]["Status"], 1);
    EXPECT_EQ ((int) calls[4]["Status"], 2);
    EXPECT_EQ (calls[4]["Error"].toString(), "User abort");
    // 5 + 11: the entry whose call asked for the stop is still written in full, and only c.txt is
    // left out.
    EXPECT_EQ ((int) calls[4]["TotalBytesWritten"], 16);
    EXPECT_TRUE (target.getChildFile ("a.txt").existsAsFile()) << "the Cancel of the start object changes nothing";
    EXPECT_TRUE (target.getChildFile ("sub/b.txt").existsAsFile());
    EXPECT_FALSE (target.getChildFile ("c.txt").exists());
}

TEST_F (ZipExtraction, EntriesThatLeaveTheTargetWriteNothingOutside)
{
    // outside is the name that would turn up beside the target if the entry got out of it.
    struct Case { const char* kind; const char* outside; };
    const Case cases[] = { { "hostile", "x" }, { "absolute", "abs" }, { "symlink", "escape" }, { "big", "big" }, { "deep", "a" } };

    for (const auto& c : cases)
    {
        const auto archive = makeArchive (c.kind);
        // Each kind gets its own base folder with the target as its sole child, so the count below
        // also catches an escaped entry under an unexpected name.
        const auto base = folder.getChildFile (juce::String ("case-") + c.kind);
        const auto target = base.getChildFile ("out");
        const auto calls = extract (archive, quoted (target));

        ASSERT_FALSE (calls.isEmpty()) << c.kind;
        EXPECT_TRUE (calls.getLast()["Error"].toString().startsWith ("Refused")) << c.kind << ": " << calls.getLast()["Error"].toString();
        EXPECT_FALSE (base.getChildFile (c.outside).exists()) << c.kind;
        EXPECT_FALSE (juce::File ("/abs").exists()) << c.kind;
        EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << c.kind << ": only the target";
    }

    EXPECT_TRUE (folder.getChildFile ("case-hostile/out/inside.txt").existsAsFile()) << "entries before the refused one stay";

    // A folder link already in the target that leads out is not written through.
    const auto outside = folder.getChildFile ("outside");
    const auto target = folder.getChildFile ("linked");
    outside.createDirectory();
    target.createDirectory();
    // The link sits at target/sub and points to outside, so following it for sub/b.txt would
    // create outside/b.txt.
    ASSERT_TRUE (outside.createSymbolicLink (target.getChildFile ("sub"), true));
    const auto calls = extract (makeArchive ("three"), quoted (target));
    EXPECT_TRUE (calls.getLast()["Error"].toString().contains ("Failed to write")) << calls.getLast()["Error"].toString();
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (ZipExtraction, ATargetThatIsNoAbsolutePathExtractsNothing)
{
    // A relative target resolved against the working directory would show up here.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto calls = extract (makeArchive ("three"), "\"relative/place\"");
    ASSERT_EQ (calls.size(), 3);
    EXPECT_EQ ((int) calls[0]["Status"], 0);
    EXPECT_TRUE (calls[1]["Error"].toString().contains ("not an absolute path"));
    EXPECT_EQ ((int) calls[2]["Status"], 2);
    EXPECT_EQ ((int) calls[2]["TotalBytesWritten"], 0);
    EXPECT_FALSE (cwd.getChildFile ("relative").exists());

    // A truncated archive (its directory is gone) is refused with its reason before anything is
    // made, and ends with its end call.
    const auto whole = makeArchive ("many");
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    // A zip keeps its central directory at the end of the file, so the first half alone has none.
    folder.getChildFile ("cut.zip").replaceWithData (bytes.getData(), bytes.getSize() / 2);
    const auto cut = extract (folder.getChildFile ("cut.zip"), quoted (folder.getChildFile ("cut").getChildFile ("out")));
    ASSERT_EQ (cut.size(), 3);
    EXPECT_TRUE (cut[1]["Error"].toString().startsWith ("Refused archive cut.zip: ")) << cut[1]["Error"].toString();
    EXPECT_EQ ((int) cut.getLast()["Status"], 2);
    // Checks the parent of the target, so creating just that folder would fail too.
    EXPECT_FALSE (folder.getChildFile ("cut").exists());

    // An archive that is none: the start, the refusal and the end, nothing written.
    folder.getChildFile ("text.zip").replaceWithText ("not a zip");
    // The text is 9 bytes long, while a zip's end record alone takes at least 22.
    const auto none = extract (folder.getChildFile ("text.zip"), quoted (folder.getChildFile ("none")));
    ASSERT_EQ (none.size(), 3);
    EXPECT_TRUE (none[1]["Error"].toString().contains ("too short to be a zip archive")) << none[1]["Error"].toString();
    EXPECT_EQ ((int) none[2]["TotalBytesWritten"], 0);
    EXPECT_FALSE (folder.getChildFile ("none").exists());
}

TEST_F (ZipExtraction, ALargeEntryReportsOnlyItsBytesWhileItIsWritten)
{
    // Another job of the loading thread (a streaming voice's refill) gets its turn while the
    // large entry is written: the extraction works in steps.
    struct Probe : public SampleThreadPool::Job
    {
        explicit Probe (juce::File f) : SampleThreadPool::Job ("probe"), bigFile (std::move (f)) {}

        JobStatus runJob() override
        {
            // A missing big.bin is taken to mean the entry is unfinished. This needs the
            // extraction to keep the final name unused until all bytes are written.
            ranBeforeTheEntryWasWhole = ! bigFile.exists();
            ran = true;
            return jobHasFinished;
        }

        juce::File bigFile;
        // Atomic because the pool's thread writes them and the test body reads them.
        std::atomic<bool> ran { false }, ranBeforeTheEntryWasWhole { false };
    };

    const auto target = folder.getChildFile ("out");
    // The test holds its own reference, so the flags can still be read after the pool has dropped
    // the job.
    juce::ReferenceCountedObjectPtr<Probe> probe (new Probe (target.getChildFile ("big.bin")));
    const auto archive = makeArchive ("large");
    const auto calls = extract (archive, quoted (target), true, {}, [&] { mc.getSampleManager().getGlobalSampleThreadPool().addJob (probe.get()); });
    EXPECT_TRUE (probe->ran.load());
    EXPECT_TRUE (probe->ranBeforeTheEntryWasWhole.load()) << "the refill waited for the whole 300 MiB entry";
    // small.txt adds 19 bytes, giving 314572819. Doubles hold these sizes exactly and keep the
    // division below from truncating.
    const double big = 300.0 * 1024 * 1024, total = big + 19;

    // The large entry gets no call of its own: only reports of its bytes every 200 ms while
    // it is written (none when it takes less), between the start and the next entry's call.
    juce::Array<double> during;
    int smallCalls = 0;

    for (auto& c : calls)
    {
        if ((int) c["Status"] != 1)
            continue;

        // Progress has two scales here: for big.bin it is the share of the archive's bytes, for
        // small.txt the share of entries, 1 of 2.
        if (c["CurrentFile"].toString() == "big.bin")
            during.add ((double) c["Progress"]);
        else if (c["CurrentFile"].toString() == "small.txt")
        {
            EXPECT_NEAR ((double) c["Progress"], 0.5, 1.0e-12) << "entries count for the per-entry calls";
        }

        smallCalls += c["CurrentFile"].toString() == "small.txt" ? 1 : 0;
    }

    EXPECT_EQ (smallCalls, 1);
    // The 3 are the start, the small.txt call and the end, so an extra error call would break the
    // sum.
    EXPECT_EQ (calls.size(), 3 + during.size());

    for (int i = 0; i < during.size(); ++i)
    {
        EXPECT_GT (during[i], 0.0);
        EXPECT_LE (during[i], big / total + 1.0e-9) << "bytes of the entry over the archive's bytes";

        if (i > 0)
        {
            EXPECT_GT (during[i], during[i - 1]);
        }
    }

    EXPECT_EQ (target.getChildFile ("big.bin").getSize(), (juce::int64) big);
    EXPECT_EQ ((juce::int64) (double) calls.getLast()["TotalBytesWritten"], (juce::int64) total);
}

// The table the dialog's unzip and the expansion installer get (ZipExtractionCallers): the
// directory checked is the one extracted, and nothing passes the budget.
TEST_F (ZipExtraction, HostileArchivesExtractOnlyTheCheckedDirectoryWithinTheBudget)
{
    for (const auto& c : test::CraftedZip::hostileCases())
    {
        SCOPED_TRACE (c.label);
        // Every case reuses both names: the archive is overwritten and the target deleted at the
        // end of the round.
        const auto archive = folder.getChildFile ("hostile.zip");
        const auto target = folder.getChildFile ("out");
        ASSERT_TRUE (archive.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto calls = extract (archive, quoted (target));
        ASSERT_FALSE (calls.isEmpty());
        const auto error = calls.getLast()["Error"].toString();
        const auto written = test::filesBelow (target);

        // A case that must succeed has to yield exactly its allowed files; the others may write
        // some of them or none.
        if (c.mustSucceed)
        {
            EXPECT_EQ (error, "");
            EXPECT_EQ (written, c.allowedFiles);
        }

        juce::int64 bytes = 0;

        for (const auto& f : written)
        {
            EXPECT_TRUE (c.allowedFiles.contains (f)) << f << " (" << error << ")";
            bytes += target.getChildFile (f).getSize();
        }

        // The limit is 1048576 bytes for all files of a case together.
        EXPECT_LT (bytes, (juce::int64) 1 << 20) << error;
        // The one extra file is hostile.zip itself.
        EXPECT_EQ (test::filesBelow (folder).size(), written.size() + 1) << "nothing beside the target";
        // Files left behind would be counted as output of the next case, so a failed delete ends
        // the test.
        ASSERT_TRUE (target.deleteRecursively());
    }
}

} // namespace
} // namespace quor::script_processor_test
