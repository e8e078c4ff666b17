// The file side of script downloads against peers on 127.0.0.1: a node peer that honours or
// lies about byte ranges and python's http.server, which ignores them. The transfers here are
// the test's own (JUCE's HTTP streams); what is checked is which replies a resume appends,
// what it asks for, and what ends up on disk (sha256sum of the target against the file served).

#include "quor_test/BackgroundProgram.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/DownloadTarget.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{

using ScriptingObjects::DownloadTarget;
using Reply = DownloadTarget::ResumeReply;

/** A peer process that prints its port (a line holding "port N", or only the number). */
struct Peer
{
    explicit Peer (const juce::StringArray& command)
    {
        // Its request log on the error stream stays out of the port line.
        if (process.start (command, test::BackgroundProgram::Streams::outputOnly))
            port = process.waitForPort();
    }

    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }

    test::BackgroundProgram process; // ended when the peer goes
    int port = 0;
};

struct Response
{
    int status = 0;
    juce::StringPairArray headers;
    std::unique_ptr<juce::InputStream> body;
};

Response get (const juce::String& url, const juce::String& extraHeader = {})
{
    Response r;
    r.body = juce::URL (url).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                    .withExtraHeaders (extraHeader)
                                                    .withConnectionTimeoutMs (5000)
                                                    .withStatusCode (&r.status)
                                                    .withResponseHeaders (&r.headers));
    return r;
}

/** Copies at most maxBytes (all when negative) of the body to the end of the file. */
juce::int64 copyBody (Response& r, const juce::File& file, juce::int64 maxBytes = -1)
{
    juce::FileOutputStream out (file);
    return r.body != nullptr ? out.writeFromInputStream (*r.body, maxBytes) : 0;
}

juce::String sha256sum (const juce::File& f)
{
    juce::String out;
    EXPECT_EQ (test::runProgram ({ "sha256sum", f.getFullPathName() }, &out), 0);
    return out.upToFirstOccurrenceOf (" ", false, false).trim();
}

struct DownloadTargetFixture : public ::testing::Test
{
    void SetUp() override
    {
        juce::MemoryBlock bytes (1 << 20);
        juce::Random r (77);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) r.nextInt (256);

        served.replaceWithData (bytes.getData(), bytes.getSize());
        expected = sha256sum (served);
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A download stopped after some bytes, then resumed from the given path. */
    Reply stopAndResume (Peer& peer, const juce::String& path, DownloadTarget& t, juce::String& rangeAsked)
    {
        EXPECT_TRUE (t.beginFresh());
        auto first = get (peer.url (path));
        EXPECT_EQ (first.status, 200);
        EXPECT_EQ (copyBody (first, t.getPartialFile(), 300000), 300000);
        first.body.reset();

        rangeAsked = t.getResumeRangeHeader();
        auto second = get (peer.url (path), rangeAsked);
        const auto reply = DownloadTarget::checkResumeReply (second.status, second.headers["Content-Range"], t.getBytesHeld());

        if (reply == Reply::append)
            copyBody (second, t.beginResume());
        else if (reply == Reply::restart)
        {
            EXPECT_TRUE (t.beginFresh());
            auto whole = get (peer.url (path));
            copyBody (whole, t.getPartialFile());
        }

        return reply;
    }

    juce::File folder = test::createUniqueTemporaryFolder ("quor-download");
    juce::File served = folder.getChildFile ("served").getChildFile ("file.bin");
    juce::File downloads = folder.getChildFile ("downloads");
    juce::String expected;

    bool ensureFolders = served.getParentDirectory().createDirectory() && downloads.createDirectory();
};

TEST_F (DownloadTargetFixture, ResumesAskForTheRestAndOnlyA206ForItIsAppended)
{
    ASSERT_TRUE (test::isProgramAvailable ({ "node", "--version" }));
    const auto peerScript = juce::File (QUOR_SCRIPT_CORPUS).getSiblingFile ("download_peer.js");
    Peer node ({ "node", peerScript.getFullPathName(), served.getFullPathName() });
    Peer python ({ "/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", served.getParentDirectory().getFullPathName() });
    ASSERT_GT (node.port, 0);
    ASSERT_GT (python.port, 0);

    struct Case { Peer& peer; const char* path; Reply reply; };
    const Case cases[] = {
        { node, "/honest", Reply::append },
        { node, "/wrong", Reply::restart },       // a 206 for the bytes from 0
        { python, "/file.bin", Reply::restart },  // 200: the range was ignored
    };

    for (const auto& c : cases)
    {
        const auto target = downloads.getChildFile ("file.bin");
        target.deleteFile();
        DownloadTarget t (target);
        juce::String range;

        EXPECT_EQ (stopAndResume (c.peer, c.path, t, range), c.reply) << c.path;
        EXPECT_EQ (range, "Range: bytes=300000-") << "the rest, not one byte past the end";
        EXPECT_FALSE (target.exists()) << "nothing reaches the target before the end";
        ASSERT_TRUE (t.complete()) << c.path;
        EXPECT_EQ (sha256sum (target), expected) << c.path;
        EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1) << c.path;
        EXPECT_EQ (downloads.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << c.path << ": no partial or sibling stays";
    }

    auto missing = get (node.url ("/missing"), "Range: bytes=5-");
    EXPECT_EQ (DownloadTarget::checkResumeReply (missing.status, missing.headers["Content-Range"], 5), Reply::fail);
}

TEST_F (DownloadTargetFixture, AFileThatWasThereIsNeitherResumedNorDeleted)
{
    const auto target = downloads.getChildFile ("kept.txt");
    target.replaceWithText ("a file of the user's");

    DownloadTarget t (target);
    EXPECT_FALSE (t.canResume()) << "a non-empty target is not this download's partial";
    ASSERT_TRUE (t.beginFresh());
    EXPECT_NE (t.getPartialFile(), target);
    t.getPartialFile().replaceWithText ("half of the new");
    EXPECT_TRUE (t.canResume());

    t.discard(); // an abort
    EXPECT_EQ (target.loadFileAsString(), "a file of the user's");
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A whole download replaces it only at the end; a partial left by another download is
    // not taken over.
    const auto stranger = downloads.getChildFile (".kept.txt.download");
    stranger.replaceWithText ("someone else's");
    ASSERT_TRUE (t.beginFresh());
    EXPECT_NE (t.getPartialFile(), stranger);
    t.getPartialFile().replaceWithText ("the new ");
    juce::FileOutputStream (t.beginResume()).writeText ("content", false, false, nullptr);
    ASSERT_TRUE (t.complete());
    EXPECT_EQ (target.loadFileAsString(), "the new content");
    EXPECT_EQ (stranger.loadFileAsString(), "someone else's");
}

TEST (DownloadContentRange, ParsesOnlyWellFormedRanges)
{
    struct Case { const char* text; juce::int64 first, last, total; };
    const Case cases[] = {
        { "bytes 0-99/100", 0, 99, 100 },
        { "bytes 300000-1048575/1048576", 300000, 1048575, 1048576 },
        { "  BYTES 5-9/*", 5, 9, -1 },
        { "bytes 9-5/100", -1, -1, -1 },
        { "bytes -5/100", -1, -1, -1 },
        { "bytes 0-99", -1, -1, -1 },
        { "bytes 0-99/abc", -1, -1, -1 },
        { "bytes 0-1234567890123456789/*", -1, -1, -1 },
        { "items 0-9/10", -1, -1, -1 },
        { "", -1, -1, -1 },
    };

    for (const auto& c : cases)
    {
        const auto r = DownloadTarget::ContentRange::parse (c.text);
        EXPECT_EQ (r.first, c.first) << c.text;
        EXPECT_EQ (r.last, c.last) << c.text;
        EXPECT_EQ (r.total, c.total) << c.text;
    }

    EXPECT_EQ (DownloadTarget::checkResumeReply (206, "bytes 10-19/20", 10), Reply::append);
    EXPECT_EQ (DownloadTarget::checkResumeReply (206, "bytes 10-19/15", 10), Reply::restart) << "a total inside the range";
    EXPECT_EQ (DownloadTarget::checkResumeReply (206, "bytes 11-19/20", 10), Reply::restart);
    EXPECT_EQ (DownloadTarget::checkResumeReply (206, "", 10), Reply::restart);
    EXPECT_EQ (DownloadTarget::checkResumeReply (200, "bytes 10-19/20", 10), Reply::restart);
    EXPECT_EQ (DownloadTarget::checkResumeReply (416, "", 10), Reply::fail);
    EXPECT_EQ (DownloadTarget::checkResumeReply (0, "", 10), Reply::fail);
}

} // namespace
} // namespace quor
