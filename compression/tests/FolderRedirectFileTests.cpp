// A folder's redirect file (LinkWindows) is read through the door for outside data by every
// reader of it: a link to /dev/zero, a FIFO, a folder, a link loop and a file over the cap are
// refused with a reason, before any read and without blocking; 0 bytes and 1 byte (a control
// character) are no path either; the writer never puts a file in place of what is not a
// regular file.
#include "ProjectPoolHost.h"
#include "CompressionTestHelpers.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace folder_redirect_file_test
{

using quor::FileHandlerBase;

/** A project whose reports of ignored redirect files are kept. */
struct ReportingHandler : public pool_test::FolderHandler
{
    using pool_test::FolderHandler::FolderHandler;
    juce::File getRootFolder() const override { return root; }
    void reportFolderProblem (const juce::String& message) const override { reports.add (message); }
    mutable juce::StringArray reports;
};

TEST (FolderRedirectFiles, EveryReaderRefusesWhatIsNotASmallRegularFileWithoutBlocking)
{
    compression_test::TemporaryFolder temp;
    const auto hostile = quor::test::HostilePaths::make (temp.folder, "x", FileHandlerBase::maxLinkFileBytes);
    const auto elsewhere = temp.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    temp.getChildFile ("empty").create();
    temp.getChildFile ("one").replaceWithData ("\x7f", 1);

    const struct { const char* name; juce::File source; bool isRegular; } cases[] = {
        { "0 bytes", temp.getChildFile ("empty"), true },
        { "1 byte", temp.getChildFile ("one"), true },
        { "a link to /dev/zero", hostile.deviceLink, false },
        { "a FIFO", hostile.fifo, false },
        { "a folder", hostile.folder, false },
        { "a file over the cap", hostile.oversized, true },
        { "a link loop", hostile.linkLoop, false },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The project's Samples folder holds the hostile thing as its redirect file (moved there
        // as it is: rename keeps links, loops and FIFOs what they are).
        ReportingHandler handler (temp.getChildFile ("project" + juce::String (index++)));
        const auto samples = handler.getSubDirectory (FileHandlerBase::Samples);
        samples.createDirectory();
        const auto link = FileHandlerBase::getLinkFile (samples);
        ASSERT_EQ (std::rename (c.source.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        // The moved loop named its old path, where nothing is now: it is made a loop at its new
        // name again (a link to a name that does not exist is written through, as a save is).
        if (c.source == hostile.linkLoop)
        {
            ASSERT_TRUE (link.deleteFile());
            ASSERT_EQ (::symlink (link.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        }
        const auto before = quor::test::HostilePaths::describeEntry (link);

        // Should a reader open the FIFO and wait for a writer after all, the guard lets it go
        // on and the test fails instead of hanging.
        quor::test::HangGuard guard ([&link] { quor::test::HostilePaths::releaseFifoReaders (link); });

        juce::String problem;
        EXPECT_EQ (FileHandlerBase::readLinkFileText (link, &problem), juce::String());
        EXPECT_TRUE (problem.startsWith ("Ignored redirect file " + link.getFullPathName() + ": ")) << problem;

        problem = {};
        EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (samples, &problem), samples);
        EXPECT_TRUE (problem.isNotEmpty()) << "getFolderOrRedirect says why it ignored the file";

        EXPECT_EQ (handler.resolveSubDirectory (FileHandlerBase::Samples), samples);
        EXPECT_EQ (handler.reports.size(), 1) << handler.reports.joinIntoString ("\n");

        // The writer replaces a regular file only; anything else stays what it was.
        const auto written = handler.createLinkFileForSamples (elsewhere.getFullPathName());
        EXPECT_EQ (written.wasOk(), c.isRegular) << written.getErrorMessage();
        EXPECT_EQ (quor::test::HostilePaths::describeEntry (link), c.isRegular ? juce::String ((int) S_IFREG) : before);
        EXPECT_EQ (samples.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0) << "no sibling is left";

        guard.dismiss();
        EXPECT_FALSE (guard.hasFired()) << "a reader waited on the FIFO";
    }
}

} // namespace folder_redirect_file_test
