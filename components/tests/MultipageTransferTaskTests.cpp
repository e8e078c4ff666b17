// Dialog tasks that move data: downloads and HTTP requests against a server on 127.0.0.1
// (fixtures/multipage/task_server.py), zip extraction checked against Python's zipfile, diff,
// soxi and flac, and the sample-archive decoder with its part clean-up.
#include <gtest/gtest.h>

#include "quor_test/FullDisk.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/ReadOnlyPlace.h"

#include "test_support/quor_test/ExternalProgram.h"

#include "components/multipage/factory/ArchiveTasks.h"
#include "components/multipage/factory/NetworkTasks.h"
#include "components/tests/MultipageTaskFixture.h"
#include "components/tests/MultipageTaskServer.h"
#include "lossless_codec/archive/VorcArchiveWriter.h"
#include "lossless_codec/archive/VorcArchiver.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "scripting/api_objects/HttpTransfer.h"
#include "scripting/api_objects/WebDownloadTransfer.h"
#include "tools/platform/WebDownload.h"

#include <cstdlib>
#include <functional>
#include <tuple>

#include <sys/stat.h>

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
// Runs an outside tool such as sox, flac or diff and hands back the result of runProgram, which
// the callers compare with 0 for success. Leave output null when only that result matters; pass a
// string to read what the tool printed, as the soxi checks do.
int runTransferTool (const juce::StringArray& args, juce::String* output = nullptr)
{
    return test::runProgram (args, output, 60000);
}

/** Runs one task of the given JSON and waits for its job. */
BackgroundTask* runTransferTask (TaskFixture& f)
{
    // A null result means that nothing was started, so a caller has to check it before it reads
    // the job.
    auto* t = f.find();

    if (t == nullptr)
        return nullptr;

    t->perform();
    // EXPECT is used because gtest's ASSERT macros return without a value and so don't compile in
    // a function that returns one. After a timeout the task is still returned, and the caller can
    // go on to print its log.
    EXPECT_TRUE (f.waitForJobs (30000));
    return t;
}
} // namespace

// The size is cut down to whole units and never rounded up: 1048575 bytes are one short of a
// megabyte and read "1023kB", and 5 * 1048576 + 1048575 bytes still read "5MB". The unit changes
// at exactly 1048576 bytes.
TEST (MultipageTransferTasks, ByteSizesAreWholeKilobytesOrMegabytes)
{
    const std::pair<juce::int64, const char*> cases[] = {
        { 0, "0kB" }, { 1023, "0kB" }, { 150 * 1024, "150kB" }, { 300 * 1024, "300kB" }, { 512 * 1024, "512kB" },
        { 1048575, "1023kB" }, { 1048576, "1MB" }, { 3 * 1048576, "3MB" }, { 5 * 1048576 + 1048575, "5MB" },
    };

    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (factory::formatByteSize (bytes), text) << bytes;
}

// The blocks build on each other. The first one saves data.bin at target, and the failure loop
// later aims its downloads at that same path to show that a failed download leaves the earlier
// file alone. Moving or dropping the first block would take the ground from those checks.
TEST (MultipageTransferTasks, DownloadsWriteTheTargetOrAKeptTemporaryFileAndFailOnErrors)
{
    TaskServer server;
    // Port 0 stands for a server that did not start; every address below is built from the port,
    // so the test ends here in that case.
    ASSERT_NE (server.port, 0);
    juce::MemoryBlock content;
    juce::Random r (7);

    // Each round appends the first byte in memory of the counter. On a little-endian machine that
    // is i modulo 256, so i = 258 appends 2, and the 307200 bytes run through all byte values over
    // and over. Bytes that are not text show up any conversion on the way to the file.
    for (int i = 0; i < 300 * 1024; ++i)
        content.append (&i, 1);

    server.served.getChildFile ("data.bin").replaceWithData (content.getData(), content.getSize());
    // Neither "downloads" nor "deeper" exists yet, and the test does not create them: the task has
    // to make the folders itself.
    const auto target = server.tmp.getFolder().getChildFile ("downloads/deeper/data.bin");

    {
        TaskFixture f (pages ({ R"({"Type": "DownloadTask", "ID": "file", "EventTrigger": "OnCall", "Source": )" + quoted (server.url ("/$name"))
                                + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
        // The source address is complete only with this value, which is set before the task is
        // performed. "/$name" then becomes "/data.bin", and the "Download" line checked below must
        // show the address after the replacement.
        f.setGlobal ("name", "data.bin");
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_FALSE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");
        juce::MemoryBlock got;
        target.loadFileAsData (got);
        EXPECT_EQ (got, content);
        // On success the task stores the path of the written file in the global state under its
        // own ID, here "file". Later pages can read it there, and the failure loop checks that no
        // such property appears after an error.
        EXPECT_EQ (f.global ("file").toString(), target.getFullPathName());
        EXPECT_EQ (f.count ("Download " + server.url ("/data.bin")), 1);
        EXPECT_EQ (f.count ("Target file: " + target.getFullPathName()), 1);
        EXPECT_EQ (f.count ("Download complete"), 1);
    }

    {
        // No target: a temporary file that the State keeps until it is closed.
        TaskFixture f (pages ({ R"({"Type": "DownloadTask", "ID": "temp", "EventTrigger": "OnCall", "Source": )" + quoted (server.url ("/data.bin")) + "}" }));
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        // With no Target in the JSON, the only way to learn where the file went is the global
        // value under the task's ID.
        const juce::File kept (f.global ("temp").toString());
        EXPECT_TRUE (f.hasLineStartingWith ("Keep temporary file: " + kept.getFullPathName()));
        // The job can be over before the state's list has the file, so the test pumps until the
        // entry is there and does not read the list just once. It is an ASSERT because the close()
        // below has nothing to clean up without that entry.
        ASSERT_TRUE (test::pumpUntil ([&] { return f.state->temporaryFiles.size() == 1; }));
        EXPECT_EQ (kept.getSize(), (juce::int64) content.getSize());
        // Closing the state is what deletes the kept file. The size is checked before this call
        // because the file is gone after it.
        f.state->close();
        EXPECT_FALSE (kept.exists());
    }

    struct Failure
    {
        juce::String source, target, error;
        int errorLines;
    };

    {
        // Redirects are followed up to five; what is saved is the final reply's body.
        const auto redirected = server.tmp.getFolder().getChildFile ("redirected.bin");
        // Each /redirect/N step leads to N - 1, and step 0 leads to the file. /redirect/4
        // therefore passes 4, 3, 2, 1 and 0 and reaches data.bin after five redirects, the highest
        // number that is still followed.
        TaskFixture f (pages ({ R"({"Type": "DownloadTask", "ID": "r", "EventTrigger": "OnCall", "Source": )" + quoted (server.url ("/redirect/4/data.bin"))
                                + R"(, "Target": )" + quoted (redirected.getFullPathName()) + "}" }));
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_FALSE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");
        juce::MemoryBlock got;
        redirected.loadFileAsData (got);
        EXPECT_EQ (got, content);
        EXPECT_EQ (f.count ("Download complete"), 1);
    }

    const auto otherPort = server.url ("/data.bin").replace ("127.0.0.1:" + juce::String (server.port), "127.0.0.1:" + juce::String (server.port + 1));

    // Every row but the last writes to the file that the first block saved, which lets the loop
    // check that the file survives. The last row names an existing folder as its target and has to
    // be turned down with its own message.
    const Failure failures[] = {
        { server.url ("/status/404/data.bin"), target.getFullPathName(), "Download failed", 1 },        // a refused download is no success
        { server.url ("/status/302/data.bin"), target.getFullPathName(), "Download failed", 1 },        // a redirect without an address
        { server.url ("/status/301/data.bin"), target.getFullPathName(), "Download failed", 1 },
        { server.url ("/redirect/5/data.bin"), target.getFullPathName(), "Download failed", 1 },        // six redirects: one too many
        { server.url ("/goto?file:///etc/hostname"), target.getFullPathName(), "Download failed", 1 },  // never to a local file
        { server.url ("/goto?") + otherPort, target.getFullPathName(), "Download failed", 1 },          // plain http to another host
        { "http://127.0.0.1:1/nothing-listens", target.getFullPathName(), "Download failed", 1 },
        { server.url ("/data.bin"), server.tmp.getFolder().getFullPathName(), "Target must not be a directory: " + server.tmp.getFolder().getFullPathName(), 1 },
    };

    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.source);
        // A new fixture for each row starts with an empty log and an empty global state, so the
        // counts and the check for the property "x" concern this row alone.
        TaskFixture f (pages ({ R"({"Type": "DownloadTask", "ID": "x", "EventTrigger": "OnCall", "Source": )" + quoted (c.source)
                                + R"(, "Target": )" + quoted (c.target) + "}" }));
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_TRUE (t->getJob().failed.load());
        EXPECT_EQ (f.count ("ERROR: " + c.error), c.errorLines);
        EXPECT_EQ (f.count ("Download complete"), 0);
        EXPECT_FALSE (f.state->globalState.hasProperty ("x"));

        // The file downloaded before stays as it was: no redirect page or error body replaces it.
        juce::MemoryBlock kept;
        target.loadFileAsData (kept);
        EXPECT_EQ (kept, content);
    }

    {
        // Not a web address: a simulated download that writes nothing.
        TaskFixture f (pages ({ R"({"Type": "DownloadTask", "ID": "sim", "EventTrigger": "OnCall", "Source": "not a url"})" }));
        // A source that is no web address does not count as an error: the job ends well, but no
        // global value is set, because there is no file whose path could be stored.
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_FALSE (t->getJob().failed.load());
        EXPECT_TRUE (f.lines.contains ("Empty download, simulating..."));
        EXPECT_FALSE (f.state->globalState.hasProperty ("sim"));
    }
}

TEST (MultipageTransferTasks, TheToolsDownloadsFollowRedirectsByTheSameRuleAndCheckTheFinalStatus)
{
    // This comes before the first WebDownload call of the test. The tests that only run dialog
    // tasks do without it.
    registerWebDownloadTransfer();
    TaskServer server;
    ASSERT_NE (server.port, 0);
    const juce::String content ("the real body");
    server.served.getChildFile ("page.txt").replaceWithText (content);
    const auto otherPort = "http://127.0.0.1:" + juce::String (server.port + 1) + "/page.txt";

    struct Case { juce::String path; bool succeeds; };
    const Case cases[] = {
        { "/page.txt", true },
        { "/redirect/0/page.txt", true },
        { "/redirect/4/page.txt", true },        // five redirects
        { "/redirect/5/page.txt", false },       // six
        { "/status/302/page.txt", false },       // no address to follow: the 3xx is no success
        { "/status/404/page.txt", false },
        { "/goto?file:///etc/hostname", false },
        { "/goto?" + otherPort, false },         // plain http to another port
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto target = server.tmp.getFolder().getChildFile ("got.txt");
        // The file is filled again for each row, so both outcomes leave a trace: a success has to
        // replace "old" with the page, and a failure has to leave "old" in place. Without this
        // line a failing row would find the page saved by the row before it.
        target.replaceWithText ("old");
        WebRequest request;
        request.url = juce::URL (server.url (c.path));
        const auto reply = WebDownload::toFile (request, target);
        // A reply counts as a success by its final status. A 302 without an address has nothing to
        // follow, so it remains the last reply and is reported as a failure, as a 404 is.
        EXPECT_EQ (reply.succeeded(), c.succeeds) << reply.describe();
        EXPECT_EQ (target.loadFileAsString(), c.succeeds ? content : juce::String ("old"));
    }

    // The rule itself, for the schemes a loopback server cannot show.
    const std::tuple<const char*, const char*, bool> rules[] = {
        { "https://a.example/x", "https://b.example/y", true },
        { "https://a.example/x", "http://a.example/y", false },
        { "http://a.example/x", "https://b.example/y", true },
        { "http://a.example/x", "http://a.example/y", true },
        { "http://a.example/x", "http://b.example/y", false },
        { "https://a.example/x", "file:///etc/passwd", false },
        { "https://a.example/x", "ftp://a.example/y", false },
    };

    // Taken together, the rows say that an https address may be reached from either scheme and on
    // any host, a plain http address only from plain http on the same host, and a file or ftp
    // address never. Going from https to http is refused even when the host, a.example, stays the
    // same.
    for (const auto& [from, to, follows] : rules)
        EXPECT_EQ (HttpTransfer::mayFollowRedirect (from, to), follows) << from << " -> " << to;
}

namespace
{
/** A certificate for 127.0.0.1 and its key in one PEM file (made by openssl), which libcurl
    trusts through CURL_CA_BUNDLE while this lives. */
struct LoopbackCertificate
{
    // The members below are initialised before this body runs, so the folder and the pem path are
    // ready here. A failure is kept in made and not reported, since a constructor can't use
    // ASSERT; the test has to check made before it relies on the certificate.
    LoopbackCertificate()
    {
        const auto key = folder.getFolder().getChildFile ("key.pem"), cert = folder.getFolder().getChildFile ("cert.pem");
        // -nodes leaves the key without a passphrase, so that a server can load it with nobody to
        // type one. The subjectAltName entry is needed because the address in use is an IP number,
        // and a client looks for that among the certificate's alternative names.
        made = test::runProgram ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                   "-keyout", key.getFullPathName(), "-out", cert.getFullPathName(), "-days", "2", "-subj", "/CN=127.0.0.1",
                                   "-addext", "subjectAltName=IP:127.0.0.1" }, nullptr, 60000) == 0;
        // The && keeps an earlier failure: if openssl did not succeed, no PEM file is written and
        // made stays false.
        made = made && pem.replaceWithText (key.loadFileAsString() + cert.loadFileAsString());
        ::setenv ("CURL_CA_BUNDLE", cert.getFullPathName().toRawUTF8(), 1);
    }

    // The body of a destructor runs before the members are destroyed, so the variable is gone
    // before the folder that holds cert.pem is.
    ~LoopbackCertificate() { ::unsetenv ("CURL_CA_BUNDLE"); }

    // This must stay declared ahead of pem, whose initialiser asks it for the folder. Members are
    // initialised in the order of their declaration, whatever the order in which a constructor
    // mentions them.
    TempFolder folder;
    juce::File pem = folder.getFolder().getChildFile ("server.pem");
    bool made = false;
};

/** The headers of each request a server logged, by lower-case name. */
juce::Array<juce::var> headersOfRequests (const TaskServer& server, const juce::String& path)
{
    juce::Array<juce::var> found;

    for (const auto& r : server.requests())
        if (r["path"].toString() == path)
            found.add (r["headers"]);

    return found;
}
} // namespace

// Four kinds of fetch are sent from a plain http server to an https server on another port: the
// engine's transfer, a dialog's download, the tools' download and the script server's call. What
// each of them sent is read from the logs of the two servers. The logs are not cleared between the
// blocks, so later blocks have to allow for requests made by earlier ones.
TEST (MultipageTransferTasks, RedirectsToAnotherOriginDropTheCredentialHeadersForEveryFetch)
{
    // The certificate can't be made without openssl, so the test is skipped and not failed on a
    // machine that lacks it.
    if (! test::isProgramAvailable ({ "openssl", "version" }))
        GTEST_SKIP() << "openssl is not installed";

    registerWebDownloadTransfer();
    // It has to exist before the https server, which is given its PEM file, and it outlives both
    // servers because locals are destroyed in reverse order. The variable it sets must also be in
    // place before the first https fetch.
    LoopbackCertificate certificate;
    ASSERT_TRUE (certificate.made);

    // The first hop over plain HTTP, the next over HTTPS on another port: another origin.
    TaskServer first, other (certificate.pem);
    ASSERT_NE (first.port, 0);
    ASSERT_NE (other.port, 0);
    const juce::String content ("the real body");
    // Both servers hand out the same text, so the body shows only that a fetch reached the page.
    // Which server was asked, and with which headers, has to be read from the logs.
    first.served.getChildFile ("page.txt").replaceWithText (content);
    other.served.getChildFile ("page.txt").replaceWithText (content);

    // The names are in lower case because the logged headers are stored that way; "X-Api-Key"
    // would not be found.
    const juce::StringArray credentials { "authorization", "cookie", "proxy-authorization", "x-api-key" };
    // The five lines serve different checks: three carry well-known credential headers, X-Api-Key
    // counts as secret only where it is marked or where all lines are held back, and X-Test is an
    // ordinary header that may travel on.
    const juce::String headerText = "Authorization: Bearer s3cret\nCookie: session=s3cret\nProxy-Authorization: Basic s3cret\n"
                                    "X-Api-Key: s3cret\nX-Test: kept";

    // Checks each credential name in each logged request for the path, with present saying whether
    // the header must be there or must be missing. The check for an empty list matters: without it
    // a path that was never asked for would pass, as the loops would have nothing to look at.
    auto expectCredentials = [&] (const TaskServer& server, const juce::String& path, bool present, const char* fetch)
    {
        const auto hops = headersOfRequests (server, path);
        EXPECT_FALSE (hops.isEmpty()) << fetch << ": no request for " << path;

        for (const auto& h : hops)
            for (const auto& name : credentials)
                EXPECT_EQ (h.hasProperty (name), present) << fetch << ": " << name << " at " << server.scheme << " " << path;
    };

    {
        // The engine's transfer with headers it marks: the same origin keeps every line for
        // each hop; another origin gets only the line that is no credential, and so do the
        // hops after it, even on that origin.
        HttpRequest request;
        request.headerLines.addLines (headerText);
        // The name says nothing by itself to a transfer that knows the standard headers, so the
        // caller marks it. It then has to vanish at the other origin along with the three standard
        // ones.
        request.secretHeaderNames.add ("X-Api-Key");
        // The chain is /goto on the first server, then /redirect/1, /redirect/0 and /page.txt on
        // the other. That makes three redirects, the number expected in followed, and only the
        // first of them changes the origin.
        request.url = juce::URL (first.url ("/goto?" + other.url ("/redirect/1/page.txt")));
        HttpMemoryReceiver body (1 << 20);
        HttpTransfer transfer;
        int followed = 0;
        const auto result = transfer.performFollowingRedirects (request, body, &followed);
        EXPECT_TRUE (result.completed) << result.error;
        EXPECT_EQ (followed, 3);
        EXPECT_EQ (HttpTransfer::toText (body.getBody().getData(), body.getBody().getSize()), content);
        expectCredentials (first, "/goto", true, "performFollowingRedirects");
        expectCredentials (other, "/redirect/1/page.txt", false, "performFollowingRedirects");
        // This hop and the next stay on the other server. The credentials must not come back just
        // because a redirect's two ends share an origin: once dropped, they stay dropped for the
        // rest of the chain.
        expectCredentials (other, "/redirect/0/page.txt", false, "performFollowingRedirects");
        expectCredentials (other, "/page.txt", false, "performFollowingRedirects");

        // The counterpart to the checks above: the ordinary header must still arrive at the last
        // hop, so a transfer that dropped every line would fail here.
        for (const auto& h : headersOfRequests (other, "/page.txt"))
            EXPECT_EQ (h["x-test"].toString(), "kept");

        // The same request object is used again with a new address. Its credentials have to reach
        // both hops on the first server, which also shows that the run before did not strip them
        // from the request itself.
        request.url = juce::URL (first.url ("/redirect/1/page.txt"));
        HttpMemoryReceiver sameOrigin (1 << 20);
        EXPECT_TRUE (transfer.performFollowingRedirects (request, sameOrigin).completed);
        expectCredentials (first, "/redirect/1/page.txt", true, "performFollowingRedirects on one origin");
        expectCredentials (first, "/redirect/0/page.txt", true, "performFollowingRedirects on one origin");
    }

    {
        // A dialog's download: every extra header line it names is meant for its server.
        const auto target = first.tmp.getFolder().getChildFile ("dialog.txt");
        // The header text holds line breaks, which quoted() has to turn into a valid JSON string.
        // A dialog has no way here to mark single names as secret, so all of its lines are held
        // back at another origin, X-Test included.
        TaskFixture f (pages ({ R"({"Type": "DownloadTask", "ID": "d", "EventTrigger": "OnCall", "Source": )"
                                + quoted (first.url ("/goto?" + other.url ("/redirect/0/page.txt"))) + R"(, "ExtraHeaders": )"
                                + quoted (headerText) + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_FALSE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");
        EXPECT_EQ (target.loadFileAsString(), content);

        // The engine's transfer above has already asked for this path, so the log holds an older
        // entry. The checks look at the last one, which belongs to the dialog's download.
        const auto hops = headersOfRequests (other, "/redirect/0/page.txt");
        ASSERT_FALSE (hops.isEmpty());
        EXPECT_FALSE (hops.getLast().hasProperty ("authorization"));
        EXPECT_FALSE (hops.getLast().hasProperty ("x-api-key"));
        EXPECT_FALSE (hops.getLast().hasProperty ("x-test")) << "every dialog line is the dialog's server's";
    }

    {
        // The tools' downloads (documentation pictures, cache and hash files) follow the same rule.
        WebRequest request;
        // No headers are set on this request. The block shows that the tools' fetch follows the
        // step from plain http to https on another port and accepts the loopback certificate.
        request.url = juce::URL (first.url ("/goto?" + other.url ("/page.txt")));
        juce::MemoryBlock body;
        const auto reply = WebDownload::toMemory (request, body);
        EXPECT_TRUE (reply.succeeded()) << reply.describe();
        EXPECT_EQ (body.toString(), content);
    }

    {
        // The script server's calls and downloads stay on their origin: the other is never asked.
        const auto before = headersOfRequests (other, "/page.txt").size();
        HttpRequest request;
        request.headerLines.addLines (headerText);
        request.url = juce::URL (first.url ("/goto?" + other.url ("/page.txt")));
        HttpMemoryReceiver body (1 << 20);
        HttpTransfer transfer;
        // The second argument is the origin the call has to stay on, built from the first server's
        // root address. The redirect is not followed but handed back as it is, which is why the
        // status below is 302 and the result is no page.
        const auto result = transfer.performWithinOrigin (request, *HttpOrigin::of (first.url ("/")), body);
        EXPECT_EQ (result.status, 302);
        // Earlier blocks have already fetched this page from the other server, so the log is not
        // empty. The number of requests before and after has to be equal.
        EXPECT_EQ (headersOfRequests (other, "/page.txt").size(), before);
    }
}

TEST (MultipageTransferTasks, AStalledDownloadEndsAtTheNextStopCheck)
{
    TaskServer server;
    ASSERT_NE (server.port, 0);
    const auto target = server.tmp.getFolder().getChildFile ("stalled.bin");
    TaskFixture f (pages ({ R"({"Type": "DownloadTask", "ID": "s", "EventTrigger": "OnCall", "Source": )" + quoted (server.url ("/stall/x"))
                            + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
    // The shared helper is not used here because it waits for the job to end, and this download
    // ends only when it is stopped.
    auto* t = f.find();
    t->perform();
    // The "Target file" line shows that the job has got as far as its download. Stopping before
    // that would test a job that never met the stalled server.
    ASSERT_TRUE (test::pumpUntil ([&] { return f.count ("Target file: " + target.getFullPathName()) == 1; }, 10000));
    t->stop();
    // Looked at straight after stop(), with no waiting in between: the call may return only when
    // the worker thread has ended.
    EXPECT_FALSE (f.state->isThreadRunning());
    EXPECT_EQ (f.count ("ERROR: This action was cancelled by the user"), 1);
    // A cancelled download must leave nothing under the target's name, not even an empty or
    // partial file.
    EXPECT_FALSE (target.exists());
}

// One table covers GET and POST, parameters, extra headers, JSON parsing and the page's onResponse
// function. Each row says whether the job fails and whether a request may reach the server at all.
// The blocks after the table check the default values and what a script can store in the state.
TEST (MultipageTransferTasks, HttpRequestsSendTheirParametersAndHandTheResponseToThePageScript)
{
    TaskServer server;
    ASSERT_NE (server.port, 0);
    server.served.getChildFile ("value.json").replaceWithText (R"({"value": 17})");
    server.served.getChildFile ("plain.txt").replaceWithText ("not json");

    // 2^16 nested arrays: JUCE's JSON reader recurses once per level and ends the process on
    // the task thread's stack unless the depth check refuses the text first.
    const auto deep = juce::String::repeatedString ("[", 1 << 16) + juce::String::repeatedString ("]", 1 << 16);
    // The text is 65536 opening and 65536 closing brackets. It is used twice, once served as a
    // reply and once given as the Parameters, because both texts go through the JSON reader.
    server.served.getChildFile ("deep.json").replaceWithText (deep);

    // The function copies its two arguments into the state, where the last block can read them.
    // The text it returns decides the outcome: an empty one means success.
    const auto storeCode = quoted ("function onResponse(status, obj) { state.status = status; state.got = obj.value; return ''; }");

    struct Case
    {
        // These keys are pasted in as they are behind the source address, so each text that isn't
        // empty has to start with a comma.
        juce::String keys;   // after "Source"
        juce::String path;
        // A "*" asks only that the job fails. It is used where the wording comes from a parser, a
        // depth check or the script engine, and the test does not tie itself to that wording.
        juce::String error;  // empty: ok
        // An empty method means that the task must give up before it sends anything, so the
        // server's log has to stay empty.
        const char* method;
    };

    const Case cases[] = {
        { R"(, "Parameters": "{\"a\": 1, \"b\": \"$who\"}", "ExtraHeaders": "X-Test: $who")", "/value.json", "", "GET" },
        { R"(, "Parameters": "{\"a\": 1, \"b\": \"x\"}", "UsePost": true)", "/value.json", "", "POST" },
        { "", "/status/404/plain.txt", "some error", "GET" },
        { R"(, "ParseJSON": true)", "/plain.txt", "*", "GET" },                  // the parser's text
        { R"(, "Parameters": "{broken")", "/value.json", "*", "" },
        { R"(, "ParseJSON": true)", "/deep.json", "*", "GET" },                  // nested too deep
        { R"(, "Parameters": ")" + deep + "\"", "/value.json", "*", "" },
        { R"(, "Code": "var x = 1;")", "/value.json", "no `onResponse()` function found", "" },
        { R"(, "Code": "function onResponse(s, o) { return noSuchFunction(); }")", "/value.json", "*", "GET" },
        { "", "CLOSED", "No connection", "" },
        { R"(, "ParseJSON": true, "Code": )" + storeCode, "/value.json", "", "GET" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys + " " + c.path);
        // The server lives through all rows and adds to one log. Deleting it here makes the count
        // of requests below belong to this row alone.
        server.log.deleteFile();
        // "CLOSED" is a mark for the table, not a path. It is exchanged for an address on port 1,
        // where no server is expected to answer.
        const auto source = c.path == "CLOSED" ? juce::String ("http://127.0.0.1:1/x") : server.url (c.path);
        TaskFixture f (pages ({ R"({"Type": "HttpRequest", "ID": "req", "EventTrigger": "OnCall", "Source": )" + quoted (source) + c.keys + "}" }));
        // "$who" stands in the Parameters and in the ExtraHeaders of the first row. Both have to
        // become "x", which gives b=x in the query and x as the value of the header.
        f.setGlobal ("who", "x");
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->getJob().failed.load(), c.error.isNotEmpty()) << f.lines.joinIntoString ("\n");

        if (c.error.isNotEmpty() && c.error != "*")
        {
            EXPECT_TRUE (f.lines.contains ("ERROR: " + c.error)) << f.lines.joinIntoString ("\n");
        }

        const auto requests = server.requests();

        // Broken or too deeply nested Parameters and code without onResponse are found before
        // anything is sent. A script that calls an unknown function is different: it fails only
        // when the reply arrives, so its row names GET and expects one request.
        if (juce::String (c.method).isEmpty())
        {
            EXPECT_TRUE (requests.isEmpty());
            continue;
        }

        ASSERT_EQ (requests.size(), 1);
        EXPECT_EQ (requests[0]["method"].toString(), c.method);

        // The escaped text is \"b\" with its backslashes, as it stands in the raw strings of the
        // table. It picks the two rows that send both parameters.
        if (c.keys.contains ("\\\"b\\\""))
        {
            // Parameters in their order, in the query for GET and in the body for POST.
            const auto sent = juce::String (c.method) == "GET" ? requests[0]["query"].toString() : requests[0]["body"].toString();
            EXPECT_EQ (sent, "a=1&b=x");
            // The log shows the parameters behind the address for POST as well, although they
            // travel in the body there.
            EXPECT_TRUE (f.hasLineStartingWith ("Calling " + server.url (c.path) + "?a=1&b=x"));
        }

        if (c.keys.contains ("X-Test"))
        {
            // The server logs the value of X-Test under "header", apart from the full list of
            // headers.
            EXPECT_EQ (requests[0]["header"].toString(), "x");
        }

        // The return code is logged for each request that was answered, including those whose
        // reply is then rejected by the JSON parser or the script.
        EXPECT_TRUE (f.hasLineStartingWith ("HTTP Return code " + juce::String (c.path.startsWith ("/status/404") ? 404 : 200) + ": "));
    }

    {
        TaskFixture f (pages ({ R"({"Type": "HttpRequest", "EventTrigger": "OnCall"})" }));
        auto* t = f.find();
        // The task is only built here, not performed: a description without Code or Parameters
        // must already show the defaults.
        EXPECT_EQ (t->getDescription()["Code"].toString(), factory::HttpRequest::defaultCode);
        EXPECT_EQ (t->getDescription()["Parameters"].toString(), "{}");
    }

    {
        TaskFixture f (pages ({ R"({"Type": "HttpRequest", "ID": "r", "EventTrigger": "OnCall", "ParseJSON": true, "Code": )" + storeCode
                                + R"(, "Source": )" + quoted (server.url ("/value.json")) + "}" }));
        runTransferTask (f);
        EXPECT_EQ ((int) f.global ("status"), 200);
        // The script can read obj.value as a number only because ParseJSON turned the served text
        // {"value": 17} into an object first.
        EXPECT_EQ ((int) f.global ("got"), 17);
    }
}

// The server's reply has no end, so only the task's own limit can finish the job. Without it the
// wait in runTransferTask would run out and the memory would go on growing.
TEST (MultipageTransferTasks, AnEndlessReplyEndsAtItsCapWithAClearError)
{
    TaskServer server;
    ASSERT_NE (server.port, 0);
    TaskFixture f (pages ({ R"({"Type": "HttpRequest", "ID": "r", "EventTrigger": "OnCall", "Source": )" + quoted (server.url ("/huge/")) + "}" }));
    auto* t = runTransferTask (f);
    ASSERT_NE (t, nullptr);
    EXPECT_TRUE (t->getJob().failed.load());
    EXPECT_TRUE (f.lines.contains ("ERROR: The response is larger than 16MB")) << f.lines.joinIntoString ("\n");
}

namespace
{
/** A zip archive made by Python's zipfile from (name, source file or text) pairs. */
juce::File makeZipArchive (const juce::File& zip, const juce::StringPairArray& entries)
{
    // The archive is written by a small Python script that is put together here. This keeps the
    // test's input independent of the zip code that it checks.
    juce::String script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";

    // The keys come in the order in which they were added, so the entries stand in the archive in
    // that order too.
    for (auto& key : entries.getAllKeys())
    {
        const auto value = entries[key];

        // The prefix "file:" marks a path whose content is packed, and substring (5) removes those
        // five characters. Any other value is the entry's text itself. JSON::toString puts quotes
        // and escapes around each name and value, so a quote or backslash in it can't break the
        // Python line.
        if (value.startsWith ("file:"))
            script << "z.write(" << juce::JSON::toString (value.substring (5)) << ", " << juce::JSON::toString (key) << ")\n";
        else
            script << "z.writestr(" << juce::JSON::toString (key) << ", " << juce::JSON::toString (value) << ")\n";
    }

    script << "z.close()\n";
    // The script lies beside the archive under the same name: installer.zip gets installer.py. Two
    // archives with different names in one folder therefore don't overwrite each other's script.
    const auto py = zip.getSiblingFile (zip.getFileNameWithoutExtension() + ".py");
    py.replaceWithText (script, false, false, "\n");
    EXPECT_EQ (runTransferTool ({ "python3", py.getFullPathName(), zip.getFullPathName() }), 0);
    return zip;
}
} // namespace

// A disk that fills while a FLAC entry is decoded (room for the FLAC, not for its WAV): the
// decode is said to fail, the FLAC stays whole and no cut WAV takes its place.
TEST (MultipageTransferTasks, AFlacDecodeCutByAFullDiskKeepsTheFlac)
{
    TempFolder tmp;
    const auto root = tmp.getFolder();
    const auto tone = root.getChildFile ("tone.flac");
    // A quarter of a second at 44100 Hz is 11025 frames; with two channels of 3 bytes each that
    // makes 66150 bytes of samples, the size that the limit below has to keep out. The two
    // different tones make the channels differ.
    ASSERT_EQ (runTransferTool ({ "sox", "-n", "-r", "44100", "-b", "24", "-c", "2", tone.getFullPathName(), "synth", "0.25", "sine", "440", "sine", "660" }), 0);

    juce::StringPairArray entries;
    entries.set ("tone.flac", "file:" + tone.getFullPathName());
    const auto zip = makeZipArchive (root.getChildFile ("installer.zip"), entries);
    const auto target = root.getChildFile ("installed");
    ASSERT_TRUE (target.createDirectory().wasOk());

    TaskFixture f (pages ({ R"({"Type": "UnzipTask", "ID": "unzip", "EventTrigger": "OnCall", "DecodeFlac": true, "Cleanup": true, "Source": )"
                            + quoted (zip.getFullPathName()) + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
    {
        // Every file may grow to the FLAC's size and a little more: the WAV, some 66 kB, cannot.
        const quor::test::FullDisk full ((rlim_t) tone.getSize() + 4096);
        // The fixture is built before the limit starts and the checks run after it has ended, so
        // only the task meets the full disk.
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
    }

    EXPECT_TRUE (f.hasLineStartingWith ("Can't decode " + target.getChildFile ("tone.flac").getFullPathName())) << f.lines.joinIntoString ("\n");
    // The comparison is with the file that went into the archive, so a FLAC cut short while it was
    // extracted would be noticed as well.
    EXPECT_TRUE (target.getChildFile ("tone.flac").hasIdenticalContentTo (tone)) << "the FLAC stays whole";
    EXPECT_FALSE (target.getChildFile ("tone.wav").exists()) << "no cut WAV is left";
}

// The dialog tasks that put a written temporary file in a user's place, made to fail as a user
// meets it (a read-only folder, a full disk, a folder where the decoded file goes): the
// task's error names the file and the reason, and the file that was there stays as it was.
TEST (MultipageTransferTasks, ATaskWhoseFileCannotTakeItsPlaceSaysWhichFileAndWhy)
{
    TaskServer server;
    ASSERT_NE (server.port, 0);
    juce::MemoryBlock content;

    for (int i = 0; i < 300 * 1024; ++i)
        content.append (&i, 1);

    server.served.getChildFile ("data.bin").replaceWithData (content.getData(), content.getSize());
    const auto root = server.tmp.getFolder();
    const auto tone = root.getChildFile ("tone.flac");
    // The tone serves two purposes: it is the entry of the archive, and its size sets the limit
    // for the rows with a full disk.
    ASSERT_EQ (runTransferTool ({ "sox", "-n", "-r", "44100", "-b", "24", "-c", "2", tone.getFullPathName(), "synth", "0.25", "sine", "440", "sine", "660" }), 0);
    juce::StringPairArray entries;
    entries.set ("tone.flac", "file:" + tone.getFullPathName());
    const auto zip = makeZipArchive (root.getChildFile ("installer.zip"), entries);

    // The three ways of failing are set up in different places: the folder in the WAV's place
    // before the fixture is built, the read-only folder and the full disk only around the run
    // itself.
    enum class Way { readOnlyFolder, fullDisk, folderInItsPlace };

    struct Case
    {
        const char* what;
        Way way;
        juce::String json; ///< the task; $folder stands for the folder it writes into
        const char* fileName; ///< the file the task cannot put in place
        const char* start; ///< what the task's line says before "Can't write <path>: "
        const char* kept; ///< a file of the folder that stays as it was
        bool taskFails; ///< a failed download fails its task; a FLAC that is not decoded stays as FLAC
    };

    // "$folder" is replaced by the test before the JSON is read, unlike "$name" in the download
    // test, which the task resolves from the global state. Both descriptions can therefore be
    // shared by several rows that write into different folders.
    const auto download = R"({"Type": "DownloadTask", "ID": "d", "EventTrigger": "OnCall", "Source": )" + quoted (server.url ("/data.bin"))
                          + R"(, "Target": "$folder/data.bin"})";
    const auto unzip = R"({"Type": "UnzipTask", "ID": "u", "EventTrigger": "OnCall", "DecodeFlac": true, "Source": )"
                       + quoted (zip.getFullPathName()) + R"(, "Target": "$folder"})";

    // The texts in start differ because the tasks report differently: a download ends with an
    // "ERROR: " line, while a FLAC that can't be decoded gives an ordinary line and the task still
    // succeeds. On a full disk that line names the FLAC first and then the WAV that could not be
    // written.
    const Case cases[] = {
        { "a download into a read-only folder", Way::readOnlyFolder, download, "data.bin", "ERROR: ", "data.bin", true },
        { "a download on a full disk", Way::fullDisk, download, "data.bin", "ERROR: ", "data.bin", true },
        { "a FLAC decode with a folder where the WAV goes", Way::folderInItsPlace, unzip, "tone.wav", "", "tone.flac", false },
        { "a FLAC decode on a full disk", Way::fullDisk, unzip, "tone.wav", "Can't decode $folder/tone.flac: ", "tone.flac", false },
    };

    int number = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row gets its own folder, case-1, case-2 and so on, so the count of files at the end
        // is not disturbed by another row.
        const auto folder = root.getChildFile ("case-" + juce::String (++number));
        const auto place = folder.getChildFile (c.fileName);
        const auto kept = folder.getChildFile (c.kept);
        ASSERT_TRUE (folder.createDirectory().wasOk());

        // What is there before: the old download, or the FLAC the extraction has just made.
        if (juce::String (c.kept) == "tone.flac")
        {
            // The extraction writes this very file again from the archive, so its bytes must be
            // the same before and after.
            ASSERT_TRUE (tone.copyFileTo (kept));
        }
        else
        {
            ASSERT_TRUE (kept.replaceWithText ("the old download"));
        }

        juce::MemoryBlock keptBefore;
        ASSERT_TRUE (kept.loadFileAsData (keptBefore));

        if (c.way == Way::folderInItsPlace)
        {
            // Creating the file "inside" makes a folder out of the path where the WAV should go.
            // As that folder isn't empty, replacing or deleting it would lose a file, and the test
            // looks for that file afterwards.
            ASSERT_TRUE (place.getChildFile ("inside").create().wasOk());
        }

        TaskFixture f (pages ({ c.json.replace ("$folder", folder.getFullPathName()) }));
        auto* t = f.find();
        ASSERT_NE (t, nullptr);

        {
            // Both pointers are declared outside the if so that the obstacle lasts through the
            // run. They release it at the closing brace, before the test reads and counts the
            // files.
            std::unique_ptr<test::ReadOnlyPlace> readOnly;
            std::unique_ptr<test::FullDisk> full;

            if (c.way == Way::readOnlyFolder)
            {
                readOnly = std::make_unique<test::ReadOnlyPlace> (folder);

                // Leaving here skips the checks as well, since without the obstacle the download
                // would succeed and every one of them would fail for the wrong reason.
                if (! readOnly->isEnforced())
                    continue; // a file system or user that writes anywhere shows nothing here
            }
            else if (c.way == Way::fullDisk)
            {
                // Room for the FLAC (the extraction's own copy of it), not for the WAV or the download.
                full = std::make_unique<test::FullDisk> ((rlim_t) tone.getSize() + 4096);
            }

            t->perform();
            EXPECT_TRUE (f.waitForJobs (30000));
        }

        EXPECT_EQ (t->getJob().failed.load(), c.taskFails) << f.lines.joinIntoString ("\n");
        // This is the exact start of the expected line. For the decode on a full disk it reads
        // "Can't decode <folder>/tone.flac: Can't write <folder>/tone.wav: ", and what follows it
        // is the reason.
        const auto named = juce::String (c.start).replace ("$folder", folder.getFullPathName()) + "Can't write " + place.getFullPathName() + ": ";
        juce::String error;

        for (const auto& line : f.lines)
            if (line.startsWith (named))
                error = line;

        EXPECT_TRUE (error.isNotEmpty()) << "no line starting with " << named << " in:\n" << f.lines.joinIntoString ("\n");
        // The rest of the line has to be a plain reason. A second "Can't write" in it would mean
        // that the message was wrapped twice on its way to the log.
        const auto why = error.fromFirstOccurrenceOf (named, false, false);
        EXPECT_TRUE (why.isNotEmpty() && ! why.contains ("Can't write")) << error;

        if (c.way == Way::readOnlyFolder)
        {
            // The wording of the refusal depends on how the folder was made read-only, so any of
            // the known texts is accepted.
            EXPECT_TRUE (test::ReadOnlyPlace::refusals().contains (why)) << error;
        }
        else if (c.way == Way::folderInItsPlace)
        {
            EXPECT_TRUE (why.contains ("folder") && place.getChildFile ("inside").existsAsFile()) << error;
        }

        juce::MemoryBlock keptAfter;
        kept.loadFileAsData (keptAfter);
        EXPECT_TRUE (keptAfter == keptBefore) << kept.getFileName() << " stays as it was";
        // Only direct children are counted. There is one file, the kept one, or two entries where
        // the folder tone.wav stands beside tone.flac; a temporary file left behind would raise
        // the number.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), c.way == Way::folderInItsPlace ? 2 : 1)
            << "nothing is left beside it";
    }
}

TEST (MultipageTransferTasks, UnzipExtractsEveryEntryDecodesFlacAndRefusesPathsOutsideTheTarget)
{
    TempFolder tmp;
    const auto root = tmp.getFolder();
    const auto tone = root.getChildFile ("tone.flac");
    ASSERT_EQ (runTransferTool ({ "sox", "-n", "-r", "44100", "-b", "24", "-c", "2", tone.getFullPathName(), "synth", "0.25", "sine", "440", "sine", "660" }), 0);

    juce::StringPairArray entries;
    // All entries share the first folder "top", which SkipFirstFolder takes away: top/sub/b.txt
    // has to arrive as sub/b.txt.
    entries.set ("top/a.txt", "alpha");
    entries.set ("top/sub/b.txt", "beta");
    entries.set ("top/sub/tone.flac", "file:" + tone.getFullPathName());
    const auto zip = makeZipArchive (root.getChildFile ("installer.zip"), entries);
    const auto target = root.getChildFile ("installed");

    TaskFixture f (pages ({ R"({"Type": "UnzipTask", "ID": "unzip", "EventTrigger": "OnCall", "SkipFirstFolder": true, "DecodeFlac": true, "Cleanup": true, "Source": )"
                            + quoted (zip.getFullPathName()) + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
    auto* t = runTransferTask (f);
    ASSERT_NE (t, nullptr);
    ASSERT_FALSE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");

    // The tree matches the archive without its first folder, the FLAC entry as WAV.
    const auto expected = root.getChildFile ("expected");
    expected.getChildFile ("sub").createDirectory();
    expected.getChildFile ("a.txt").replaceWithText ("alpha");
    expected.getChildFile ("sub/b.txt").replaceWithText ("beta");
    const auto wav = target.getChildFile ("sub/tone.wav");
    ASSERT_TRUE (wav.existsAsFile());
    EXPECT_FALSE (target.getChildFile ("sub/tone.flac").exists());
    // The decoded WAV is copied into the expected tree, so the diff below says nothing about its
    // samples. It checks the names and texts and that no file is extra or missing; the sound is
    // compared further down.
    wav.copyFileTo (expected.getChildFile ("sub/tone.wav"));
    juce::String diff;
    // diff -r returns 0 only when both trees hold the same files with the same content, and its
    // output names the difference when the check fails.
    EXPECT_EQ (runTransferTool ({ "diff", "-r", expected.getFullPathName(), target.getFullPathName() }, &diff), 0) << diff;

    juce::String info;
    ASSERT_EQ (runTransferTool ({ "soxi", "-r", wav.getFullPathName() }, &info), 0);
    EXPECT_EQ (info.trim(), "44100");
    ASSERT_EQ (runTransferTool ({ "soxi", "-c", wav.getFullPathName() }, &info), 0);
    EXPECT_EQ (info.trim(), "2");
    ASSERT_EQ (runTransferTool ({ "soxi", "-b", wav.getFullPathName() }, &info), 0);
    EXPECT_EQ (info.trim(), "24");

    // Sample for sample what flac itself decodes from the same file (the data after the headers).
    const auto reference = root.getChildFile ("reference.wav");
    // The flac program decodes the original file, not the extracted one, so the reference does not
    // depend on the code under test.
    ASSERT_EQ (runTransferTool ({ "flac", "-d", "-s", "-f", "-o", reference.getFullPathName(), tone.getFullPathName() }), 0);
    // Turns a WAV into bare sample data, because two correct WAV files may differ in their
    // headers. The .raw file is written beside its WAV, which is inside the target folder for one
    // of them, so this must run after the diff of the trees.
    const auto raw = [&] (const juce::File& w) {
        const auto out = w.withFileExtension (".raw");
        EXPECT_EQ (runTransferTool ({ "sox", w.getFullPathName(), "-t", "raw", out.getFullPathName() }), 0);
        juce::MemoryBlock m;
        out.loadFileAsData (m);
        return m;
    };
    EXPECT_EQ (raw (wav), raw (reference));

    EXPECT_FALSE (zip.exists()) << "Cleanup deletes the archive after a complete extraction";
    // All three entries count, the decoded FLAC among them.
    EXPECT_EQ (f.count ("Unzip operation complete (3 files)"), 1);

    // An entry that leaves the target is refused before anything of it is written.
    juce::StringPairArray evil;
    evil.set ("good.txt", "fine");
    // Seen from evil-target, this name leads to evil.txt in the folder above, where the test looks
    // for it afterwards. It follows a harmless entry, so the task can't pass by looking at the
    // first name only.
    evil.set ("../evil.txt", "outside");
    const auto evilZip = makeZipArchive (root.getChildFile ("evil.zip"), evil);
    const auto evilTarget = root.getChildFile ("evil-target");
    TaskFixture g (pages ({ R"({"Type": "UnzipTask", "ID": "u", "EventTrigger": "OnCall", "Source": )" + quoted (evilZip.getFullPathName())
                            + R"(, "Target": )" + quoted (evilTarget.getFullPathName()) + "}" }));
    auto* e = runTransferTask (g);
    ASSERT_NE (e, nullptr);
    EXPECT_TRUE (e->getJob().failed.load());
    EXPECT_TRUE (g.lines.contains ("ERROR: Can't extract evil.zip: Refused entry outside the target folder: ../evil.txt")) << g.lines.joinIntoString ("\n");
    EXPECT_FALSE (root.getChildFile ("evil.txt").exists());
    EXPECT_TRUE (evilZip.exists());
}

TEST (MultipageTransferTasks, UnzipRefusesArchivesItCannotReadWholeOrThatExpandPastTheirBounds)
{
    TempFolder tmp;
    const auto root = tmp.getFolder();
    const juce::File findings (juce::String (QUOR_GRAPHICS_FIXTURES) + "/../../fuzz/findings/quor-zip-extract-fuzzer");

    // More than 65,535 entries: a zip64 directory, which JUCE would read cut to its first entries.
    const auto many = root.getChildFile ("many.zip");
    // The entry count of an ordinary zip directory has 16 bits and ends at 65535. With 65600
    // entries Python's zipfile has to write the zip64 form, and the task must refuse it and not
    // unpack a part.
    ASSERT_EQ (runTransferTool ({ "/usr/bin/python3", "-c", "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                  "    [z.writestr('f%d' % i, '') for i in range(65600)]\n", many.getFullPathName() }), 0);

    struct Case { juce::File archive; const char* error; bool decodeFlac; };
    // Only the last row asks for decoding, since its archive can be read and is refused for what
    // its FLAC says about its length. The others have to be stopped by the checks on the archive
    // itself.
    const Case cases[] = {
        { many, "zip64", false },
        { findings.getChildFile ("more-entries-than-said.zip"), "more entries than it says", false },
        { findings.getChildFile ("name-not-utf8.zip"), "not UTF-8 text", false },
        { findings.getChildFile ("declares-4-gb.zip"), "times its size", false },
        { findings.getChildFile ("flac-claims-432-hours.zip"), "Refused to decode long.flac", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.archive.getFileName());
        // An archive that isn't there would also make the task fail, so its presence is checked
        // first.
        ASSERT_TRUE (c.archive.existsAsFile());
        const auto target = root.getChildFile ("t-" + c.archive.getFileNameWithoutExtension());
        TaskFixture f (pages ({ R"({"Type": "UnzipTask", "ID": "u", "EventTrigger": "OnCall", "Source": )" + quoted (c.archive.getFullPathName())
                                + R"(, "Target": )" + quoted (target.getFullPathName()) + (c.decodeFlac ? R"(, "DecodeFlac": true)" : "") + "}" }));
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_TRUE (t->getJob().failed.load());
        EXPECT_TRUE (f.hasLineStartingWith ("ERROR: Can't extract " + c.archive.getFileName() + ": ")) << f.lines.joinIntoString ("\n");
        // The line checked above names the archive; this looks for the reason anywhere in the log,
        // so that each row fails for its own cause.
        EXPECT_TRUE (f.lines.joinIntoString ("\n").contains (c.error)) << f.lines.joinIntoString ("\n");
        EXPECT_FALSE (f.lines.joinIntoString ("\n").contains ("Unzip operation complete"));

        // Nothing half-written stays: no WAV of the refused FLAC, no temporary siblings.
        for (const auto& file : target.findChildFiles (juce::File::findFiles, true, "*"))
            EXPECT_EQ (file.getFileName(), "long.flac") << file.getFullPathName();
    }

    // Sources that are no regular file: refused before a byte is read, without blocking.
    const auto fifo = root.getChildFile ("fifo.zip");
    // Opening a FIFO to read waits until someone opens it to write, and nobody does here.
    // /dev/zero is the opposite case: it opens at once but never ends. The task has to look at the
    // kind of file before it reads either.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& source : { juce::File ("/dev/zero"), fifo })
    {
        SCOPED_TRACE (source.getFullPathName());

        // Should the task's worker block in the FIFO's open after all, the guard lets it go on,
        // so the fixture's end (which waits for the worker) comes and the test fails instead of
        // hanging.
        test::HangGuard guard ([fifo] { test::HostilePaths::releaseFifoReaders (fifo); });

        {
            TaskFixture f (pages ({ R"({"Type": "UnzipTask", "ID": "u", "EventTrigger": "OnCall", "Source": )" + quoted (source.getFullPathName())
                                    + R"(, "Target": )" + quoted (root.getChildFile ("t-device").getFullPathName()) + "}" }));
            auto* t = runTransferTask (f);
            ASSERT_NE (t, nullptr);
            EXPECT_TRUE (t->getJob().failed.load());
            EXPECT_TRUE (f.hasLineStartingWith ("ERROR: Can't open " + source.getFullPathName() + ": it is not a regular file")) << f.lines.joinIntoString ("\n");
        }

        // The inner braces end the fixture first, and its end waits for the worker. The guard has
        // to stay active until then, so it is dismissed only after that block.
        guard.dismiss();
        EXPECT_FALSE (guard.hasFired()) << "the task waited for a writer of the FIFO";
    }
}

// An archive named through a link that leads round in a loop or to nothing is refused in the
// dialog's log with the path and that reason, where a loop was "not a regular file" and a link
// to nothing "does not exist".
TEST (MultipageTransferTasks, AnArchiveBehindALinkThatLeadsNowhereIsRefusedSayingSo)
{
    TempFolder tmp;

    for (const auto& shape : test::LinksLeadingNowhere::make (tmp.getFolder(), "x.zip"))
    {
        SCOPED_TRACE (shape.what);
        const auto source = tmp.getFolder().getChildFile (shape.name);
        // The helper's refusal text is reworded for this log: what follows "entry that " is kept
        // and "it " is put in front, so "... entry that does X" becomes "it does X".
        const auto reason = "it " + shape.refusal.fromFirstOccurrenceOf ("entry that ", false, false);
        TaskFixture f (pages ({ R"({"Type": "UnzipTask", "ID": "u", "EventTrigger": "OnCall", "Source": )" + quoted (source.getFullPathName())
                                + R"(, "Target": )" + quoted (tmp.getFolder().getChildFile ("t").getFullPathName()) + "}" }));
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_TRUE (t->getJob().failed.load());
        EXPECT_TRUE (f.hasLineStartingWith ("ERROR: Can't open " + source.getFullPathName() + ": " + reason)) << f.lines.joinIntoString ("\n");
    }
}

TEST (MultipageTransferTasks, UnzipSourcesAndTheirErrors)
{
    TempFolder tmp;
    const auto target = tmp.getFolder().getChildFile ("t");

    struct Case
    {
        juce::String keys;
        juce::String error;
        juce::String logged;
    };

    // SkipIfNoSource excuses only a source that is empty. A folder given as the source is still an
    // error with that key set, as the last row shows. "${nothing}" matches no asset, and "${text}"
    // matches the one asset that the fixture declares.
    const Case cases[] = {
        { R"("Source": "${nothing}", "Target": )" + quoted (target.getFullPathName()), "No source archive specified", "" },
        { R"("Source": "${nothing}", "SkipIfNoSource": true, "Target": )" + quoted (target.getFullPathName()), "", "Skip extracting of nonexistent source " },
        { R"("Source": "${text}", "Target": )" + quoted (target.getFullPathName()), "Asset type is not an archive", "" },
        { R"("Source": "/no/such.zip")", "No target directory specified", "" },
        // A folder chosen as the archive is named with the shared open's reason, not looked up as an asset.
        { R"("Source": )" + quoted (tmp.getFolder().getFullPathName()) + R"(, "Target": )" + quoted (target.getFullPathName()),
          "Can't open " + tmp.getFolder().getFullPathName() + ": it is not a regular file", "" },
        { R"("Source": )" + quoted (tmp.getFolder().getFullPathName()) + R"(, "SkipIfNoSource": true, "Target": )" + quoted (target.getFullPathName()),
          "Can't open " + tmp.getFolder().getFullPathName() + ": it is not a regular file", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        TaskFixture f (R"({"Properties": {"Header": "T"}, "Assets": [{"Type": 3, "ID": "text", "Filename": "x.txt", "Data": ""}],)"
                       R"( "Children": [{"Type": "List", "Children": [{"Type": "UnzipTask", "ID": "u", "EventTrigger": "OnCall", )" + c.keys + "}]}]}");
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        // A row with an empty error must succeed, so skipping a missing source counts as success
        // and leaves only a line in the log.
        EXPECT_EQ (t->getJob().failed.load(), c.error.isNotEmpty());

        if (c.error.isNotEmpty())
        {
            EXPECT_TRUE (f.lines.contains ("ERROR: " + c.error)) << f.lines.joinIntoString ("\n");
        }

        if (c.logged.isNotEmpty())
        {
            EXPECT_TRUE (f.hasLineStartingWith (c.logged));
        }
    }
}

TEST (MultipageTransferTasks, TheSampleArchiveDecoderReportsTheArchiverAndCleansUpOnlyItsParts)
{
    TempFolder tmp;
    const auto folder = tmp.getFolder();
    // The three names that must go are Samples.qa followed by a number, with qa10 to show that
    // more than one digit is accepted. The other three each miss in one way: another extension,
    // another base name, or a letter where the number should be.
    for (auto* name : { "Samples.qa1", "Samples.qa2", "Samples.qa10", "Samples.txt", "Other.qa1", "Samples.qab" })
        folder.getChildFile (name).replaceWithText ("x");

    const auto source = folder.getChildFile ("Samples.qa1");
    const auto target = folder.getChildFile ("out");
    // Both runs below use this same description with Cleanup switched on. The first fails and must
    // keep the parts, and the second succeeds and must delete them.
    const auto description = pages ({ R"({"Type": "VorcDecoder", "ID": "v", "EventTrigger": "OnCall", "Cleanup": true, "Source": )"
                                      + quoted (source.getFullPathName()) + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" });

    {
        // The engine's archiver refuses a part that is no archive: the task fails and deletes nothing.
        TaskFixture f (description);
        auto* t = runTransferTask (f);
        EXPECT_TRUE (t->getJob().failed.load());
        EXPECT_TRUE (f.lines.contains ("ERROR: VORC extraction failed"));
        EXPECT_TRUE (f.lines.joinIntoString ("\n").contains ("Samples.qa1 is not a sample archive")) << f.lines.joinIntoString ("\n");
        EXPECT_TRUE (source.exists());
        // The target folder is made before the archiver is asked, so it is there even after a
        // failure.
        EXPECT_TRUE (target.isDirectory());
    }

    // Takes the place of the engine's archiver for the second run, since the parts here hold only
    // the text "x" and can't be extracted.
    struct Succeeding : public vorc::VorcArchiver
    {
        using VorcArchiver::VorcArchiver;

        bool extractSampleData (const DecompressData& d) override
        {
            *d.progress = 1.0;
            // A message sent to the listener has to come out in the dialog's log, where the test
            // looks for "extracted".
            getListener()->onStatusMessage ("extracted");
            // The result is true only if the task handed over a thread to watch and had already
            // created the target folder, so the run fails if either is missing.
            return getThreadToWatch() != nullptr && d.targetDirectory.isDirectory();
        }
    };

    const auto previous = vorc::VorcArchiver::setFactory ([] (juce::Thread* t, vorc::VorcArchiver::Listener* l) { return std::make_unique<Succeeding> (t, l); });

    {
        TaskFixture f (description);
        auto* t = runTransferTask (f);
        EXPECT_FALSE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");
        EXPECT_TRUE (f.lines.contains ("extracted"));
    }

    // The factory is shared by the whole process, so later tests would get the replacement if this
    // were left out. Only EXPECT checks stand between the two calls: a failing ASSERT would return
    // from the test and skip this line.
    vorc::VorcArchiver::setFactory (previous);

    for (auto* gone : { "Samples.qa1", "Samples.qa2", "Samples.qa10" })
        EXPECT_FALSE (folder.getChildFile (gone).exists()) << gone;

    for (auto* kept : { "Samples.txt", "Other.qa1", "Samples.qab" })
        EXPECT_TRUE (folder.getChildFile (kept).exists()) << kept << ": only the archive's parts are deleted";
}

// A real archive whose second part is no regular file (a FIFO, a link to /dev/zero): the task
// fails at once naming the part, without waiting for the FIFO's writer, writes nothing, and
// keeps the parts (the clean-up follows a success only).
TEST (MultipageTransferTasks, TheSampleArchiveDecoderRefusesAPartThatIsNoRegularFile)
{
    TempFolder tmp;
    const auto folder = tmp.getFolder();
    const auto source = folder.getChildFile ("Samples.qa1");
    const auto second = folder.getChildFile ("Samples.qa2");

    // Each entry first removes the real second part and then puts something else under its name.
    // The functions return false if either step fails, which ends the test before the task runs.
    const std::pair<const char*, std::function<bool()>> swaps[] = {
        { "a FIFO", [&] { return second.deleteFile() && ::mkfifo (second.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a link to /dev/zero", [&] { return second.deleteFile() && juce::File ("/dev/zero").createSymbolicLink (second, true); } },
    };

    for (const auto& [what, swap] : swaps)
    {
        SCOPED_TRACE (what);
        // The FIFO or link of the round before has to go before the writer runs again, or the
        // writer would meet it under the name of its second part.
        second.deleteFile();
        vorc::VorcArchiveWriter writer;
        writer.addFile ("readme.txt", juce::MemoryBlock ("installed", 9), juce::Time::getCurrentTime());
        writer.addFile ("second.txt", juce::MemoryBlock ("second", 6), juce::Time::getCurrentTime());
        // The small number makes the archive spill over from Samples.qa1 into Samples.qa2, the
        // part that is swapped afterwards. With a single part there would be nothing to refuse.
        ASSERT_TRUE (writer.write (source, 40).wasOk());
        ASSERT_TRUE (swap());

        const auto target = folder.getChildFile ("out");
        // The round before may have left this folder, and the check that nothing is written needs
        // an empty start.
        target.deleteRecursively();

        // A worker that blocks in the FIFO's open after all is let go on, so the fixture's end
        // (which waits for it) comes and the test fails instead of hanging.
        test::HangGuard guard ([second] { test::HostilePaths::releaseFifoReaders (second); });

        {
            TaskFixture f (pages ({ R"({"Type": "VorcDecoder", "ID": "v", "EventTrigger": "OnCall", "Cleanup": true, "Source": )" + quoted (source.getFullPathName())
                                    + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
            auto* t = runTransferTask (f);
            ASSERT_NE (t, nullptr);
            EXPECT_TRUE (t->getJob().failed.load());
            EXPECT_TRUE (f.lines.joinIntoString ("\n").contains ("Samples.qa2 can't be read: it is not a regular file")) << f.lines.joinIntoString ("\n");
        }

        // As with the zip sources, the fixture has to be gone before the guard is dismissed,
        // because its end waits for the worker.
        guard.dismiss();
        EXPECT_FALSE (guard.hasFired()) << "the decoder waited for a writer of the FIFO";
        EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true, "*").size(), 0) << "nothing is written";
        EXPECT_TRUE (source.existsAsFile());
        EXPECT_TRUE (second.exists() || second.isSymbolicLink()) << "the parts are kept";
    }
}

// The archive is made once and extracted twice, with full dynamics and without. The sound was
// stored with 24 bits, so the setting must decide the bit depth of the extracted file and nothing
// else.
TEST (MultipageTransferTasks, TheSampleArchiveDecoderExtractsARealArchiveWithItsFullDynamicsSetting)
{
    TempFolder tmp;
    const auto folder = tmp.getFolder();
    const auto source = folder.getChildFile ("Samples.qa1");

    juce::AudioBuffer<float> audio (2, 5000);

    // A quiet sine in which the second channel runs one sample ahead of the first, so the two
    // channels are not the same.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.25f * std::sin (0.02f * (float) (i + c)));

    vorc::VorcArchiveWriter writer;
    writer.addFile ("readme.txt", juce::MemoryBlock ("installed", 9), juce::Time::getCurrentTime());
    ASSERT_TRUE (writer.addAudio ("Samples/Piano.ch1", audio, 44100.0, 24, juce::Time::getCurrentTime()));
    // The limit is chosen so that the archive needs more than one part; the decoder gets only the
    // first name and has to find the next by itself.
    ASSERT_TRUE (writer.write (source, 100).wasOk()) << "two parts";

    for (const bool full : { true, false })
    {
        SCOPED_TRACE (full ? "full dynamics" : "16 bits");
        const auto target = folder.getChildFile (full ? "full" : "sixteen");
        TaskFixture f (pages ({ R"({"Type": "VorcDecoder", "ID": "v", "EventTrigger": "OnCall", "UseTotalProgress": true, "SupportFullDynamics": )"
                                + juce::String (full ? "true" : "false") + R"(, "Source": )" + quoted (source.getFullPathName())
                                + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
        auto* t = runTransferTask (f);
        ASSERT_NE (t, nullptr);
        EXPECT_FALSE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");
        // The job's progress has to end at exactly 1.0, not merely close to it, when the total
        // progress is used.
        EXPECT_EQ (t->getJob().getProgress().load(), 1.0);
        EXPECT_EQ (target.getChildFile ("readme.txt").loadFileAsString(), "installed");

        // release() gives up the stream's ownership to the reader, which takes a plain pointer.
        // The extracted file is still compressed sound and no WAV, so it is opened with the
        // codec's own reader.
        vorc::VorcReader reader (target.getChildFile ("Samples/Piano.ch1").createInputStream().release());
        ASSERT_TRUE (reader.isOpen());
        EXPECT_EQ (reader.bitsPerSample, full ? 24u : 16u);
        // The length has to be the 5000 frames put in, whichever bit depth was chosen.
        EXPECT_EQ (reader.lengthInSamples, 5000);
    }
}
