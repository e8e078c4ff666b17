// The documentation's web-picture provider ends its download thread without killing it: its
// destruction sets the abort flag and waits for the running download, however long it takes
// to end, and says so in the log when that takes longer than URLImageProvider::stopReportMs.
// The transfer is a stand-in that holds the download until the test lets it go, as a transfer
// stuck in a slow network call would.
#include "test_support/quor_test/CapturedLog.h"
#include "test_support/quor_test/PollUntil.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/platform/WebDownload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quor
{
namespace
{
struct HeldTransfer
{
    HeldTransfer()
    {
        WebDownload::setTransfer ([this] (const WebRequest& request, const WebDownload::Sink& sink)
        {
            entered = true;

            while (! release.wait (5))
                if (request.abort != nullptr && request.abort->load())
                    abortSeen = true;

            sink ("x", 1);
            WebReply reply;
            reply.aborted = true;
            returned = true;
            return reply;
        });
    }

    ~HeldTransfer() { WebDownload::setTransfer (nullptr); }

    std::atomic<bool> entered { false }, abortSeen { false }, returned { false };
    juce::WaitableEvent release;
};

TEST (UrlImageProviderStop, TheDestructionWaitsForTheRunningDownloadAndNeverKillsIt)
{
    ASSERT_FALSE (WebDownload::hasTransfer()) << "the test replaces the transfer for its own time only";
    test::CapturedLog log;
    HeldTransfer transfer;
    const auto folder = test::createUniqueTemporaryFolder ("url-image-stop");

    MarkdownParser parser ({});
    auto provider = std::make_unique<MarkdownParser::URLImageProvider> (&parser, folder);
    EXPECT_FALSE (provider->getImage (MarkdownLink ({}, "http://127.0.0.1:9/held.png"), 400.0f).isValid());
    ASSERT_TRUE (test::pollUntil ([&] { return transfer.entered.load(); }, 10000));

    std::atomic<bool> destroyed { false };
    std::thread destruction ([&] { provider.reset(); destroyed = true; });

    // The download sees its stop; the destruction waits for it past the report time and says so.
    const auto line = "has not ended " + juce::String (MarkdownParser::URLImageProvider::stopReportMs) + " ms after";
    EXPECT_TRUE (test::pollUntil ([&] { return transfer.abortSeen.load(); }, 10000));
    EXPECT_TRUE (test::pollUntil ([&] { return log.contains (line) || destroyed.load(); }, 40000)) << log.getLines().joinIntoString ("\n");
    EXPECT_FALSE (destroyed.load()) << "the destruction ended while the download was still running";

    transfer.release.signal();
    destruction.join();
    EXPECT_TRUE (transfer.returned.load()) << "the download ran to its own end";
    EXPECT_TRUE (log.contains (line)) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, true, "*").isEmpty()) << "an aborted download leaves no file";
    folder.deleteRecursively();
}
} // namespace
} // namespace quor
