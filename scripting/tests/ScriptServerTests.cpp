// The scripts' HTTP calls and downloads (Server, GlobalServer, Download) against a node.js
// peer on 127.0.0.1; nothing here reaches another host.

#include "ScriptObjectFixture.h"
#include "ScriptTestSupport.h"
#include "ServerTestPeer.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/FullDisk.h"
#include "quor_test/HangGuard.h"
#include "scripting/api_objects/GlobalServer.h"
#include "scripting/api_objects/ScriptDownloadObject.h"

#include <sys/wait.h>
#include <unistd.h>

namespace quor::script_processor_test
{
namespace
{

juce::String quoted (const juce::String& s)
{
    return juce::JSON::toString (s);
}

/** The interface processor with its API objects, a node peer and the engine's server. Tests
    run script text on the scripting thread; callbacks report with Test.hit(name, value). */
struct ServerFixture : public ScriptObjectFixture
{
    void SetUp() override
    {
        ScriptObjectFixture::SetUp();

        if (! test::isProgramAvailable ({ "node", "--version" }))
            GTEST_SKIP() << "node.js is needed for the server peer";

        ASSERT_TRUE (peer.isRunning()) << "the node peer did not start";
    }

    GlobalServer& server() { return mc.getJavascriptThreadPool().getGlobalServer(); }

    /** Sets the base URL and lets the server thread work. */
    void start (const juce::String& base)
    {
        ASSERT_TRUE (run ("Server.setBaseURL(" + quoted (base) + ");").wasOk());
        server().setInitialised();
    }

    /** Queues a GET or POST whose answer is recorded under the name; returns [status, response]. */
    juce::var call (const char* method, const juce::String& subURL, const juce::String& parameters, const juce::String& name)
    {
        clearHits();
        EXPECT_TRUE (run (juce::String ("Server.") + method + "(" + quoted (subURL) + ", " + parameters
                          + ", function(status, response) { Test.hit(" + quoted (name) + ", [status, response]); });")
                         .wasOk());

        if (! waitForHits (name, 1, 20000))
            return juce::Array<juce::var> { -1, "<no answer>" };

        return p.hitsNamed (name).getFirst().value;
    }

    juce::StringArray consoleLines()
    {
        mc.getConsoleHandler().drainConsole ([this] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
        return console;
    }

    bool consoleContains (const juce::String& text)
    {
        for (const auto& line : consoleLines())
            if (line.contains (text))
                return true;

        return false;
    }

    ServerTestPeer peer;
    juce::StringArray console;
};

//==============================================================================
TEST_F (ServerFixture, CallUrlsJoinWithOneSlashAndCarryTheirParametersAndBody)
{
    server().setInitialised();

    struct Case
    {
        const char* base;    // appended to the peer's address
        const char* method;
        const char* subURL;
        const char* parameters;
        const char* path;    // what the peer was asked for
        const char* query;   // JSON of the query it saw
        const char* body;
    };

    const Case cases[] = {
        { "/api/", "callWithGET", "/echo", "{}", "/api/echo", "{}", "" },
        { "/api", "callWithGET", "echo", "{}", "/api/echo", "{}", "" },
        { "/api/", "callWithGET", "echo", "{}", "/api/echo", "{}", "" },
        { "/api", "callWithGET", "/echo", "{}", "/api/echo", "{}", "" },
        { "/", "callWithGET", "echo", "{\"a\": 1, \"b\": \"x y\", \"c\": [1, 2]}", "/echo", "{\"a\":\"1\",\"b\":\"x y\",\"c\":\"[1, 2]\"}", "" },
        { "/", "callWithGET", "echo/", "{}", "/echo/", "{}", "" },
        { "/", "callWithPOST", "echo", "{\"a\": 1, \"b\": \"x&y\"}", "/echo/", "{}", "a=1&b=x%26y" },
        { "/", "callWithPOST", "echo", "\"raw text body\"", "/echo/", "{}", "raw text body" },
        { "/", "callWithPOST", "data.json", "{}", "/data.json", "{}", "" },
        { "/", "callWithGET", "caf\xc3\xa9 menu", "{}", "/caf%C3%A9%20menu", "{}", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.method) + " " + c.base + " + " + c.subURL);
        ASSERT_TRUE (run ("Server.setBaseURL(" + quoted (peer.url (c.base)) + ");").wasOk());
        const auto before = peer.requests().size();
        call (c.method, juce::String::fromUTF8 (c.subURL), c.parameters, "r");

        const auto log = peer.requests();
        ASSERT_EQ (log.size(), before + 1);
        const auto& request = log.getLast();
        EXPECT_EQ (request["method"].toString(), juce::String (c.method) == "callWithPOST" ? "POST" : "GET");
        EXPECT_EQ (request["url"].toString().upToFirstOccurrenceOf ("?", false, false), c.path);
        EXPECT_EQ (juce::JSON::toString (request["query"], true), juce::JSON::toString (juce::JSON::parse (c.query), true));
        EXPECT_EQ (request["body"].toString(), c.body);
    }

    // Without the rule, a POST keeps its sub-URL as it is.
    ASSERT_TRUE (run ("Server.setEnforceTrailingSlash(false);").wasOk());
    call ("callWithPOST", "echo", "{}", "r");
    EXPECT_EQ (peer.requests().getLast()["path"].toString(), "/echo");
}

TEST_F (ServerFixture, AQueuedCallKeepsTheUrlAndHeaderOfWhenItWasQueued)
{
    ASSERT_TRUE (run ("Server.setBaseURL(" + quoted (peer.url ("/api/")) + "); Server.setHttpHeader(\"X-Test: one\");"
                      "Server.callWithGET(\"echo\", {}, function(s, r) { Test.hit(\"first\", s); });"
                      "Server.setBaseURL(" + quoted (peer.url ("/")) + "); Server.setHttpHeader(\"X-Test: two\\nX-Other: 3\");"
                      "Server.callWithGET(\"echo\", {}, function(s, r) { Test.hit(\"second\", s); });")
                    .wasOk());

    EXPECT_EQ ((int) eval ("Server.getPendingCalls().length"), 2) << "nothing is sent before the server is initialised";
    server().setInitialised();
    ASSERT_TRUE (waitForHits ("second", 1, 20000));

    const auto log = peer.requests();
    ASSERT_EQ (log.size(), 2);
    EXPECT_EQ (log[0]["path"].toString(), "/api/echo");
    EXPECT_EQ (log[0]["headers"]["x-test"].toString(), "one");
    EXPECT_EQ (log[1]["path"].toString(), "/echo");
    EXPECT_EQ (log[1]["headers"]["x-test"].toString(), "two");
    EXPECT_EQ (log[1]["headers"]["x-other"].toString(), "3");

    // A header text with a blank line inside is refused and the last one stays.
    ASSERT_TRUE (run ("Server.setHttpHeader(\"X-Test: three\\n\\nGET /injected HTTP/1.1\");").wasOk());
    EXPECT_TRUE (consoleContains ("setHttpHeader refused")) << consoleLines().joinIntoString ("\n");
    EXPECT_EQ (server().getHttpHeader(), "X-Test: two\nX-Other: 3");
}

//==============================================================================
TEST_F (ServerFixture, CallbacksGetTheStatusAndTheParsedAnswer)
{
    start (peer.url ("/"));

    const auto json = call ("callWithGET", "json", "{}", "json");
    EXPECT_EQ ((int) json[0], 200);
    EXPECT_TRUE (json[1].isObject());
    EXPECT_EQ ((int) json[1]["answer"], 42);
    EXPECT_EQ (json[1]["list"].size(), 3);

    struct Case { const char* subURL; int status; juce::String response; };
    const Case cases[] = {
        { "text", 200, "plain text, not JSON" },
        { "empty", 200, "" },
        { "missing", 404, "nothing here" },
        { "broken", 500, "internal error" },
        { "redirect/6", 302, "redirect 1" }, // five followed, the sixth ends the call
        { "loop", 302, "loop" },
        { "elsewhere", 302, "elsewhere" },   // another host: not followed
        { "badutf8", 200, juce::String::fromUTF8 ("a\xef\xbf\xbd\xef\xbf\xbd" "b\xef\xbf\xbd") },
    };

    for (const auto& c : cases)
    {
        const auto r = call ("callWithGET", c.subURL, "{}", c.subURL);
        EXPECT_EQ ((int) r[0], c.status) << c.subURL;
        EXPECT_TRUE (r[1].isString()) << c.subURL;
        EXPECT_EQ (r[1].toString(), c.response) << c.subURL;
    }

    // A Location that is no UTF-8 is read with a replacement character (U+FFFD, EF BF BD)
    // for each bad byte; it stays on the host, so it is followed.
    const auto badHeader = call ("callWithGET", "badheader", "{}", "badheader");
    EXPECT_EQ ((int) badHeader[0], 404);
    EXPECT_EQ (peer.requests().getLast()["url"].toString().toUpperCase(), "/JSON%EF%BF%BD%EF%BF%BD");

    const auto followed = call ("callWithGET", "redirect/5", "{}", "followed");
    EXPECT_EQ ((int) followed[0], 200);
    EXPECT_TRUE ((bool) followed[1]["redirected"]);
    EXPECT_EQ (peer.requestsTo ("/redirect/0").size(), 1);

    const auto deep = call ("callWithGET", "deep", "{}", "deep");
    EXPECT_EQ ((int) deep[0], 200);
    EXPECT_EQ (deep[1].toString().length(), 200000) << "10^5 nested arrays arrive as text";
    EXPECT_TRUE (consoleContains ("is refused as JSON: nested deeper than 256 levels"));

    // Nothing ever reached the other host the redirect named.
    for (const auto& r : peer.requests())
        EXPECT_EQ (r["address"].toString(), "127.0.0.1");
}

TEST_F (ServerFixture, AnswersBeyondTheBoundAndMissingConnectionsAreNoConnection)
{
    start (peer.url ("/"));

    for (const char* subURL : { "endless", "gigabyte" })
    {
        const auto r = call ("callWithGET", subURL, "{}", subURL);
        EXPECT_EQ ((int) r[0], 0) << subURL;
        EXPECT_TRUE (r[1].isObject()) << subURL << ": the default time-out message \"{}\"";
        EXPECT_TRUE (consoleContains ("is larger than 16 MB")) << subURL;
    }

    const auto closed = ServerTestPeer::findClosedPort();
    ASSERT_TRUE (run ("Server.setBaseURL(\"http://127.0.0.1:" + juce::String (closed) + "/\");").wasOk());
    const auto refused = call ("callWithGET", "json", "{}", "refused");
    EXPECT_EQ ((int) refused[0], 0);
    EXPECT_TRUE (refused[1].isObject());
    EXPECT_EQ (refused[1].getDynamicObject()->getProperties().size(), 0);

    ASSERT_TRUE (run ("Server.setTimeoutMessageString(\"offline, sorry\");").wasOk());
    const auto message = call ("callWithGET", "json", "{}", "message");
    EXPECT_EQ ((int) message[0], 0);
    EXPECT_EQ (message[1].toString(), "offline, sorry");
}

TEST_F (ServerFixture, CallsWaitForInitialisationThenRunInOrderAndTheServerCallbackFollowsTheQueue)
{
    juce::String code = "Server.setBaseURL(" + quoted (peer.url ("/")) + ");"
                        "Server.setServerCallback(function(busy) { Test.hit(\"busy\", busy); });";

    for (int i = 0; i < 4; ++i)
        code << "Server.callWithGET(\"echo\", {\"n\": " << i << "}, function(s, r) { Test.hit(\"order\", r.query.n); });";

    ASSERT_TRUE (run (code + "Test.hit(\"pending\", Server.getPendingCalls().length);").wasOk());
    EXPECT_EQ ((int) p.hitsNamed ("pending")[0].value, 4);

    // The server thread looks at its queue every 200 ms while it is not initialised.
    test::pumpMessages (450);
    EXPECT_TRUE (peer.requests().isEmpty()) << "nothing is sent before setInitialised";

    server().setInitialised();
    ASSERT_TRUE (waitForHits ("order", 4, 20000));
    ASSERT_TRUE (waitForHits ("busy", 2, test::hangTimeoutMs)) << p.hitsNamed ("busy").size();

    juce::StringArray order, logged;

    for (const auto& h : p.hitsNamed ("order"))
        order.add (h.value.toString());

    for (const auto& r : peer.requests())
        logged.add (r["query"]["n"].toString());

    EXPECT_EQ (order.joinIntoString (","), "0,1,2,3");
    EXPECT_EQ (logged.joinIntoString (","), "0,1,2,3");

    // true when the first call was queued (the queue held 1), false once it was empty;
    // the calls queued while it was busy raised nothing.
    const auto busy = p.hitsNamed ("busy");
    ASSERT_EQ (busy.size(), 2);
    EXPECT_TRUE ((bool) busy[0].value);
    EXPECT_FALSE ((bool) busy[1].value);
    EXPECT_EQ (busy[0].threadName, "Javascript Thread");
    EXPECT_EQ (p.hitsNamed ("order")[0].threadName, "Javascript Thread");

    // resendLastCall sends the last call again to the same callback.
    clearHits();
    EXPECT_TRUE ((bool) eval ("Server.resendLastCall()"));
    ASSERT_TRUE (waitForHits ("order", 1, 20000));
    EXPECT_EQ (p.hitsNamed ("order")[0].value.toString(), "3");
}

TEST_F (ServerFixture, ACallOfAnEarlierCompilationIsNeverAnsweredNorResent)
{
    start (peer.url ("/"));
    ASSERT_TRUE (run ("Server.callWithGET(\"slowtext\", {\"ms\": 400}, function(s, r) { Test.hit(\"late\", s); });").wasOk());
    ASSERT_TRUE (peer.waitForRequestsTo ("/slowtext", 1));

    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    EXPECT_FALSE ((bool) eval ("Server.resendLastCall()")) << "the last call's callback is from the previous compilation";

    ASSERT_TRUE (run ("Server.callWithGET(\"json\", {}, function(s, r) { Test.hit(\"fresh\", s); });").wasOk());
    ASSERT_TRUE (waitForHits ("fresh", 1, 20000));
    EXPECT_TRUE (p.hitsNamed ("late").isEmpty());
    EXPECT_EQ (peer.requestsTo ("/slowtext").size(), 1);
}

//==============================================================================
TEST_F (ServerFixture, BadInputIsReportedAndSendsNothing)
{
    start (peer.url ("/"));
    const auto before = server().getBaseURL().toString (false);

    const char* refusedBases[] = { "", "not a url", "file:///etc/passwd", "ftp://127.0.0.1/", "http://", "127.0.0.1/api" };

    for (auto* base : refusedBases)
    {
        console.clear();
        ASSERT_TRUE (run ("Server.setBaseURL(" + quoted (base) + ");").wasOk()) << base;
        EXPECT_TRUE (consoleContains ("setBaseURL refused")) << base;
        EXPECT_EQ (server().getBaseURL().toString (false), before) << base;
    }

    ASSERT_TRUE (run ("Server.setBaseURL(\"http://127.0.0.1/" + juce::String::repeatedString ("a", 10000) + "\");").wasOk());
    EXPECT_TRUE (consoleContains ("longer than 8192"));

    const auto numRequests = peer.requests().size();
    ASSERT_TRUE (run ("Server.callWithGET(\"json\", {}, 5);"
                      "Server.callWithPOST(\"json\", {}, \"text\");"
                      "Server.callWithGET(\"../admin\", {}, function(s, r) {});"
                      "Server.callWithGET(\"a/%2E%2E/b\", {}, function(s, r) {});"
                      "var cyclic = {}; cyclic.self = cyclic;"
                      "Server.callWithGET(\"json\", {\"p\": cyclic}, function(s, r) {});"
                      "Server.callWithGET(\"echo\", {\"nan\": Math.sqrt(-1), \"deep\": {\"a\": [1, {\"b\": 2}]}}, function(s, r) { Test.hit(\"odd\", r.query); });")
                    .wasOk());

    ASSERT_TRUE (waitForHits ("odd", 1, 20000));
    EXPECT_EQ (peer.requests().size(), numRequests + 1) << "only the last call was sent";
    const auto query = p.hitsNamed ("odd")[0].value;
    EXPECT_EQ (query["deep"].toString(), "{\"a\": [1, {\"b\": 2}]}");
    EXPECT_TRUE (query["nan"].toString().isNotEmpty());

    EXPECT_TRUE (consoleContains ("callWithGET: the callback is not a function"));
    EXPECT_TRUE (consoleContains ("callWithPOST: the callback is not a function"));
    EXPECT_TRUE (consoleContains ("leaves the base URL's path"));
    EXPECT_TRUE (consoleContains ("refers to itself"));
    EXPECT_TRUE (consoleContains ("onInit() - Line 1, column")) << consoleLines().joinIntoString ("\n");
}

//==============================================================================
TEST_F (ServerFixture, IsOnlineAsksOnlyTheBaseUrlsHost)
{
    EXPECT_FALSE ((bool) eval ("Server.isOnline()")) << "no base URL: no probe";
    start (peer.url ("/"));
    EXPECT_TRUE ((bool) eval ("Server.isOnline()"));
    EXPECT_EQ (peer.requests().size(), 1);
    EXPECT_EQ (peer.requests()[0]["path"].toString(), "/");

    // With the peer gone the probes are refused at once; a probe that hung would fail the
    // evaluation's own wait.
    peer.stop();
    EXPECT_FALSE ((bool) eval ("Server.isOnline()"));
    EXPECT_FALSE ((bool) eval ("Server.resendLastCall()"));
}

TEST (ScriptServer, ClosingTheEngineDuringACallReturnsWithinASecond)
{
    if (! test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node.js is needed for the server peer";

    ServerTestPeer peer;
    ASSERT_TRUE (peer.isRunning());

    auto mc = std::make_unique<MainController>();
    auto audio = std::make_unique<AudioHarness> (*mc);
    auto processor = std::make_unique<InterfaceProcessor> (mc.get());
    ASSERT_TRUE (processor->parseSnippetsFromString (makeScript ("Server.setBaseURL(" + quoted (peer.url ("/")) + ");\n"
                                                                 "Server.callWithGET(\"trickle\", {}, function(s, r) {});\n")));
    ASSERT_TRUE (compileAndWait (*processor).r.wasOk());
    mc->getJavascriptThreadPool().getGlobalServer().setInitialised();
    ASSERT_TRUE (peer.waitForRequestsTo ("/trickle", 1)) << "the call is in flight";

    // The answer trickles on, never stalling, until the whole call's minute is up: only the
    // closing can end the call before the guard.
    {
        const test::HangGuard guard;
        audio->stop();
        processor.reset();
        mc.reset();
        EXPECT_FALSE (guard.hasFired()) << "the closing waited for the call";
    }
}

//==============================================================================
/** The expected bytes of the peer's file (the byte pattern, computed by python3) as a
    sha256 hex text, and the sha256 of a file (python3 hashlib). */
juce::String pythonSha256 (const juce::String& expression)
{
    juce::String out;
    const auto code = "import hashlib,sys\n" + expression;

    if (test::runProgram ({ "python3", "-c", code }, &out) != 0)
        return "<python3 failed: " + out + ">";

    return out.trim();
}

juce::String expectedFileSha256 (int size = 1048576)
{
    return pythonSha256 ("print(hashlib.sha256(bytes(((i * 7 + 13) % 251) for i in range(" + juce::String (size) + "))).hexdigest())");
}

juce::String fileSha256 (const juce::File& f)
{
    return pythonSha256 ("print(hashlib.sha256(open(" + quoted (f.getFullPathName()) + ", 'rb').read()).hexdigest())");
}

struct DownloadFixture : public ServerFixture
{
    void SetUp() override
    {
        ServerFixture::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        folder = test::createUniqueTemporaryFolder ("server-downloads");
        ASSERT_TRUE (run ("Server.setBaseURL(" + quoted (peer.url ("/")) + ");").wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File target (const juce::String& name) const { return folder.getChildFile (name); }

    juce::String fileOf (const juce::String& name) const
    {
        return "FileSystem.fromAbsolutePath(" + quoted (target (name).getFullPathName()) + ")";
    }

    /** Waits until the download in the script variable reports the status text. */
    bool waitForStatus (const juce::String& variable, const juce::String& status, int timeoutMs = 20000)
    {
        return test::pumpUntil ([&] { return eval (variable + ".getStatusText()").toString() == status; }, timeoutMs);
    }

    juce::File folder;
};

TEST_F (DownloadFixture, ADownloadWritesTheFileAndReportsItsEnd)
{
    server().setInitialised();
    ASSERT_TRUE (run ("var d = Server.downloadFile(\"file\", {}, " + fileOf ("whole.bin") + ", function() { "
                      "if (this.data.finished) Test.hit(\"done\", [this.getStatusText(), this.data.success, this.getProgress()]); });")
                    .wasOk());
    ASSERT_TRUE (waitForHits ("done", 1, 20000));

    const auto done = p.hitsNamed ("done")[0].value;
    EXPECT_EQ (done[0].toString(), "Completed");
    EXPECT_TRUE ((bool) done[1]);
    EXPECT_DOUBLE_EQ ((double) done[2], 1.0);
    EXPECT_EQ (fileSha256 (target ("whole.bin")), expectedFileSha256());
    EXPECT_EQ ((double) eval ("d.getDownloadSize()"), 1048576.0);
    EXPECT_EQ (eval ("d.getDownloadedTarget().toString(0)").toString(), target ("whole.bin").getFullPathName());

    // A 404: one notification, Completed without success, nothing written.
    ASSERT_TRUE (run ("var m = Server.downloadFile(\"missing\", {}, " + fileOf ("missing.bin") + ", function() { "
                      "Test.hit(\"missing\", [this.getStatusText(), this.data.finished, this.data.success]); });")
                    .wasOk());
    ASSERT_TRUE (waitForHits ("missing", 1, 20000));
    test::pumpMessages (300);
    const auto missing = p.hitsNamed ("missing");
    ASSERT_EQ (missing.size(), 1);
    EXPECT_EQ (missing[0].value[0].toString(), "Completed");
    EXPECT_TRUE ((bool) missing[0].value[1]);
    EXPECT_FALSE ((bool) missing[0].value[2]);
    EXPECT_FALSE (target ("missing.bin").existsAsFile() && target ("missing.bin").getSize() > 0);
}

// A download whose last bytes the disk takes only in part ends without success and leaves the
// file that was at the target: the transfer's stream kept no status for the short write of its
// buffer at the end, so a file one byte short replaced the target and the download said so.
TEST_F (DownloadFixture, ADownloadWhoseLastBytesFindTheDiskFullEndsWithoutSuccessAndKeepsTheOldFile)
{
    server().setInitialised();
    ASSERT_TRUE (target ("kept.bin").replaceWithText ("the old file"));

    {
        const test::FullDisk full (999);
        ASSERT_TRUE (run ("var d = Server.downloadFile(\"file?size=1000\", {}, " + fileOf ("kept.bin") + ", function() { "
                          "if (this.data.finished) Test.hit(\"done\", this.data.success); });")
                        .wasOk());
        ASSERT_TRUE (waitForHits ("done", 1, 20000));
    }

    EXPECT_FALSE ((bool) p.hitsNamed ("done")[0].value) << "a file one byte short is no success";
    EXPECT_EQ (target ("kept.bin").loadFileAsString(), "the old file");

    // Beside it only the download's own hidden partial file, which goes with the download.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        EXPECT_TRUE (f == target ("kept.bin") || (f.isHidden() && f.getFileName().startsWith (".kept.bin"))) << f.getFullPathName();
}

TEST_F (DownloadFixture, TwoDownloadsOfOneUrlMergeAndBadTargetsGiveVoid)
{
    ASSERT_TRUE (run ("var a = Server.downloadFile(\"file?size=1000\", {}, " + fileOf ("a.bin") + ", function() { Test.hit(\"first\", 0); });"
                      "var b = Server.downloadFile(\"file\", {\"size\": \"1000\"}, " + fileOf ("b.bin") + ", function() { if (this.data.finished) Test.hit(\"second\", 0); });"
                      "Test.hit(\"same\", a == b);"
                      "Test.hit(\"folder\", Server.downloadFile(\"file\", {}, " + fileOf ("") + ", function() {}));"
                      "Test.hit(\"notFile\", Server.downloadFile(\"file\", {}, " + quoted (target ("x").getFullPathName()) + ", function() {}));")
                    .wasOk());

    server().setInitialised();
    ASSERT_TRUE (waitForHits ("second", 1, 20000));
    EXPECT_TRUE ((bool) p.hitsNamed ("same")[0].value) << "the query moved into the parameters: one URL";
    EXPECT_TRUE (p.hitsNamed ("first").isEmpty()) << "only the second function is told";
    EXPECT_TRUE (p.hitsNamed ("folder")[0].value.isVoid());
    EXPECT_TRUE (p.hitsNamed ("notFile")[0].value.isVoid());
    EXPECT_TRUE (consoleContains ("target file is a directory"));
    EXPECT_TRUE (consoleContains ("target file is not a file object"));
    EXPECT_EQ ((int) eval ("Server.getPendingDownloads().length"), 1);
    EXPECT_EQ (target ("a.bin").getSize(), 1000);

    ASSERT_TRUE (run ("Server.cleanFinishedDownloads();").wasOk());
    EXPECT_TRUE (test::pumpUntil ([&] { return (int) eval ("Server.getPendingDownloads().length") == 0; }, test::hangTimeoutMs));
}

TEST_F (DownloadFixture, ALimitOfOneKeepsOneTransferAtATimeInQueueOrder)
{
    // 0 would stop every download: it is held at 1.
    juce::String code = "Server.setNumAllowedDownloads(0);";

    for (int i = 0; i < 3; ++i)
        code << "var d" << i << " = Server.downloadFile(\"file\", {\"size\": \"300000\", \"throttle\": \"15\", \"n\": \"" << i << "\"}, "
             << fileOf ("limit" + juce::String (i) + ".bin") << ", function() { if (this.data.finished) Test.hit(\"done\", " << i << "); });";

    ASSERT_TRUE (run (code).wasOk());
    server().setInitialised();
    ASSERT_TRUE (waitForHits ("done", 3, 30000));
    EXPECT_TRUE (consoleContains ("setNumAllowedDownloads: 0 would stop every download"));

    // The peer logs a transfer after its last byte left, which may be after the client
    // has told the script: wait for its three entries.
    const auto numFileTransfers = [this]
    {
        int n = 0;

        for (const auto& r : peer.completedResponses())
            n += r["url"].toString().startsWith ("/file") ? 1 : 0;

        return n;
    };

    EXPECT_TRUE (test::pumpUntil ([&] { return numFileTransfers() >= 3; }, 10000));

    juce::StringArray done, transferred;

    for (const auto& h : p.hitsNamed ("done"))
        done.add (h.value.toString());

    // The transfers the peer wrote whole (the status probes end at their headers): in queue
    // order, each begun after the one before had ended.
    juce::var previous;

    for (const auto& r : peer.completedResponses())
    {
        if (! r["url"].toString().startsWith ("/file"))
            continue;

        const juce::URL url ("http://peer" + r["url"].toString());
        transferred.add (url.getParameterValues()[url.getParameterNames().indexOf ("n")]);

        if (previous.isObject())
        {
            EXPECT_GE ((juce::int64) r["start"], (juce::int64) previous["end"]) << "two transfers at once";
        }

        previous = r;
    }

    EXPECT_EQ (transferred.joinIntoString (","), "0,1,2");
    EXPECT_EQ (done.joinIntoString (","), "0,1,2");

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (fileSha256 (target ("limit" + juce::String (i) + ".bin")), expectedFileSha256 (300000)) << i;
}

TEST_F (DownloadFixture, AStoppedDownloadResumesWithOnlyTheMissingBytes)
{
    // The peer honours the range, ignores it (a 200 with the whole file: a fresh start),
    // sends more than asked, or answers with another range (a fresh start in the next
    // pass): the target ends up as the file each time.
    const char* modes[] = { "", "&ignoreRange=1", "&overlong=1", "&wrongRange=1" };
    server().setInitialised();

    for (auto* mode : modes)
    {
        SCOPED_TRACE (mode);
        clearHits();
        const juce::String name = juce::String ("resume") + juce::String (juce::String (mode).hashCode()) + ".bin";
        const juce::String subURL = juce::String ("file?throttle=40") + mode;

        ASSERT_TRUE (run ("var stopped = false; var d = Server.downloadFile(" + quoted (subURL) + ", {}, " + fileOf (name) + ", function() {"
                          " if (!stopped && this.getProgress() > 0.15) { stopped = true; Test.hit(\"stop\", this.stop()); }"
                          " if (this.data.finished) Test.hit(\"end\", [this.getStatusText(), this.data.success]); });")
                        .wasOk());

        ASSERT_TRUE (waitForHits ("end", 1, 30000));
        EXPECT_TRUE ((bool) p.hitsNamed ("stop")[0].value);
        const auto paused = p.hitsNamed ("end")[0].value;
        EXPECT_EQ (paused[0].toString(), "Paused");
        EXPECT_FALSE ((bool) paused[1]);

        // The bytes so far are in the download's own hidden partial file; the target is not
        // written before the download is whole.
        EXPECT_FALSE (target (name).exists());
        const auto partials = folder.findChildFiles (juce::File::findFiles, false, "." + name + ".download*");
        ASSERT_EQ (partials.size(), 1);
        const auto partial = partials[0].getSize();
        EXPECT_GT (partial, 0);
        EXPECT_LT (partial, 1048576);
        EXPECT_EQ ((double) eval ("d.getDownloadSpeed()"), 0.0);

        clearHits();
        EXPECT_TRUE ((bool) eval ("d.resume()"));
        ASSERT_TRUE (waitForStatus ("d", "Completed", 30000));

        ASSERT_TRUE (test::pumpUntil ([&] { return target (name).getSize() == 1048576; }, test::hangTimeoutMs)) << target (name).getSize();

        // Only the missing bytes are asked for (the older "bytes=E-T" asked for one past the end).
        const auto ranged = peer.requestsTo ("/file");
        ASSERT_FALSE (ranged.isEmpty());
        juce::StringArray ranges;

        for (const auto& r : ranged)
            ranges.add (r["headers"]["range"].toString());

        EXPECT_TRUE (ranges.contains ("bytes=" + juce::String (partial) + "-")) << ranges.joinIntoString (", ");

        if (juce::String (mode).contains ("wrongRange"))
            EXPECT_EQ (ranges[ranges.size() - 1], "") << "the 206 for another range was followed by a fresh start";
        else
            EXPECT_EQ (ranges[ranges.size() - 1], "bytes=" + juce::String (partial) + "-");
        EXPECT_EQ (fileSha256 (target (name)), expectedFileSha256());
        EXPECT_TRUE (test::pumpUntil ([&] { return folder.findChildFiles (juce::File::findFiles, false, ".*").isEmpty(); }, test::hangTimeoutMs))
            << "the partial and resume files are gone";
    }
}

TEST_F (DownloadFixture, AbortDeletesOnlyWhatTheDownloadWroteAndAnEarlyAbortStartsNothing)
{
    // Aborted before the server ever started it (nothing runs before initialisation):
    // Aborted, notified, never requested.
    ASSERT_TRUE (run ("var e = Server.downloadFile(\"file?n=early\", {}, " + fileOf ("early.bin") + ", function() {"
                      " Test.hit(\"early\", [this.getStatusText(), this.data.finished, this.data.aborted]); }); e.abort();")
                    .wasOk());

    target ("kept.bin").replaceWithText ("a file that was there before");
    server().setInitialised();
    ASSERT_TRUE (waitForHits ("early", 1, 20000));
    EXPECT_EQ (p.hitsNamed ("early")[0].value[0].toString(), "Aborted");
    EXPECT_TRUE ((bool) p.hitsNamed ("early")[0].value[1]);
    EXPECT_TRUE ((bool) p.hitsNamed ("early")[0].value[2]);
    EXPECT_FALSE (target ("early.bin").exists());

    ASSERT_TRUE (run ("var aborted = false; var k = Server.downloadFile(\"file?throttle=40&n=kept\", {}, " + fileOf ("kept.bin") + ", function() {"
                      " if (!aborted && this.getProgress() > 0.1) { aborted = true; this.abort(); }"
                      " if (this.data.aborted) Test.hit(\"kept\", this.getStatusText()); });")
                    .wasOk());
    ASSERT_TRUE (waitForHits ("kept", 1, 30000));
    EXPECT_EQ (target ("kept.bin").loadFileAsString(), "a file that was there before");
    EXPECT_TRUE (test::pumpUntil ([&] { return folder.findChildFiles (juce::File::findFiles, false, ".*").isEmpty(); }, test::hangTimeoutMs));

    for (const auto& r : peer.requestsTo ("/file"))
        EXPECT_FALSE (r["url"].toString().contains ("n=early")) << r["url"].toString();
}

TEST_F (DownloadFixture, AResumeWithoutALengthEndsAndSaysSo)
{
    server().setInitialised();
    ASSERT_TRUE (run ("var stopped = false; var d = Server.downloadFile(\"file?throttle=40&noLength=1\", {}, " + fileOf ("nolength.bin") + ", function() {"
                      " if (!stopped && this.getNumBytesDownloaded() > 100000) { stopped = true; this.stop(); }"
                      " if (this.data.finished) Test.hit(\"end\", [this.getStatusText(), this.data.success]); });")
                    .wasOk());
    ASSERT_TRUE (waitForHits ("end", 1, 30000));
    EXPECT_EQ (p.hitsNamed ("end")[0].value[0].toString(), "Paused");

    clearHits();
    EXPECT_TRUE ((bool) eval ("d.resume()"));
    ASSERT_TRUE (waitForHits ("end", 1, 20000)) << "the resume used to stay Waiting without a notification";
    EXPECT_EQ (p.hitsNamed ("end")[0].value[0].toString(), "Completed");
    EXPECT_FALSE ((bool) p.hitsNamed ("end")[0].value[1]);
    EXPECT_FALSE (target ("nolength.bin").exists());
}

TEST_F (DownloadFixture, AbortDeletesTheTarget)
{
    server().setInitialised();
    ASSERT_TRUE (run ("var aborted = false; var d = Server.downloadFile(\"file?throttle=40\", {}, " + fileOf ("abort.bin") + ", function() {"
                      " if (!aborted && this.getProgress() > 0.1) { aborted = true; this.abort(); }"
                      " if (this.data.aborted) Test.hit(\"aborted\", this.getStatusText()); });")
                    .wasOk());

    ASSERT_TRUE (waitForHits ("aborted", 1, 30000));
    EXPECT_EQ (p.hitsNamed ("aborted")[0].value.toString(), "Aborted");
    EXPECT_FALSE (target ("abort.bin").existsAsFile());
    EXPECT_FALSE ((bool) eval ("d.resume()"));
}

//==============================================================================
/** Runs the scripts' server tests again under strace and reads every connect() the
    process and its children made: each goes to 127.0.0.1 at a port the tests' peers (or
    their closed-port probes) had. */
TEST (ScriptServer, AnEmptyBodyIsAnEmptyText)
{
    // An empty block has no storage: the body is never copied from it.
    juce::String problem ("untouched");
    const auto answer = GlobalServer::parseResponse (juce::MemoryBlock(), &problem);
    EXPECT_TRUE (answer.isString());
    EXPECT_TRUE (answer.toString().isEmpty());
    EXPECT_EQ (problem, "untouched") << "nothing to report";
}

TEST (ScriptServer, ARefusedAnswerArrivesAsTextAndTheConsoleSaysWhy)
{
    juce::MemoryOutputStream manyNames;
    manyNames << "{";

    for (int i = 0; i <= 100000; ++i)
        manyNames << (i > 0 ? "," : "") << "\"k" << i << "\":0";

    manyNames << "}";

    struct Case
    {
        juce::String body;
        const char* reason;
    };

    const Case cases[] = {
        { juce::String::repeatedString ("[", 300) + juce::String::repeatedString ("]", 300), "nested deeper than 256 levels" },
        { "{\"a\": \"x\\u0000y\"}", "NUL character" },
        { "[1e" + juce::String::repeatedString ("9", 40) + "]", "an exponent of more than" },
        { "[-]", "a '-' without a number" },
        { manyNames.toString(), "more than 100000 distinct names" },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        const auto answer = GlobalServer::parseResponse (juce::MemoryBlock (c.body.toRawUTF8(), c.body.getNumBytesAsUTF8()), &problem);
        EXPECT_TRUE (answer.isString()) << c.reason;
        EXPECT_EQ (answer.toString(), c.body) << c.reason;
        // One sentence after "the answer of <url> ": what was refused, why, and what arrives.
        EXPECT_TRUE (problem.startsWith ("is refused as JSON: ")) << problem;
        EXPECT_TRUE (problem.contains (c.reason)) << problem;
        EXPECT_TRUE (problem.endsWith ("; it arrives as text.")) << problem;
    }
}

TEST (ScriptServer, TheTestsConnectOnlyToTheirPeerOn127001)
{
    if (! test::isProgramAvailable ({ "strace", "-V" }) || ! test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "strace and node.js are needed";

    const auto folder = test::createUniqueTemporaryFolder ("server-strace");
    const auto trace = folder.getChildFile ("connect.trace");
    const auto ports = folder.getChildFile ("ports.txt");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    juce::StringArray command { "env", "QUOR_SERVER_PORT_LOG=" + ports.getFullPathName() };

#if defined (__SANITIZE_ADDRESS__)
    // The leak check stops every thread of the program through ptrace, which a traced
    // program cannot do: it would end the run with its own failure. The same tests run
    // with the check in the suite itself.
    command.add ("ASAN_OPTIONS=" + juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {}) + ":detect_leaks=0");
#endif

    command.addArray ({ "strace", "--seccomp-bpf", "-f", "-qq", "-e", "trace=connect", "-o", trace.getFullPathName(), self.getFullPathName(),
                        "--gtest_filter=ServerFixture.*:DownloadFixture.*:ScriptServer.Closing*" });

    // strace itself can lose a tracee that ends while it is stopped for the seccomp filter
    // ("strace: ptrace(PTRACE_LISTEN, ...): Input/output error", seen on a loaded machine):
    // that run says nothing of the tests, so it is run once more.
    juce::String output;
    auto exitCode = test::runProgram (command, &output, 240000);

    if (exitCode != 0 && output.contains ("strace: ptrace("))
    {
        output.clear();
        trace.deleteFile();
        ports.deleteFile();
        exitCode = test::runProgram (command, &output, 240000);
    }

    EXPECT_EQ (exitCode, 0) << output.getLastCharacters (3000);

    juce::StringArray allowed;
    allowed.addLines (ports.loadFileAsString());
    allowed.removeEmptyStrings();
    ASSERT_FALSE (allowed.isEmpty());

    int numInet = 0;

    for (const auto& line : juce::StringArray::fromLines (trace.loadFileAsString()))
    {
        if (! line.contains ("connect("))
            continue;

        EXPECT_FALSE (line.contains ("AF_INET6")) << line;

        if (! line.contains ("AF_INET"))
            continue;

        const auto portText = line.fromFirstOccurrenceOf ("htons(", false, false).upToFirstOccurrenceOf (")", false, false);
        const auto address = line.fromFirstOccurrenceOf ("inet_addr(\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        EXPECT_EQ (address, "127.0.0.1") << line;

        // Without a display, JUCE's window system looks for a local X server (TCP 6000 + n).
        if (juce::isPositiveAndBelow (portText.getIntValue() - 6000, 64))
            continue;

        ++numInet;
        EXPECT_TRUE (allowed.contains (portText)) << line;
    }

    EXPECT_GT (numInet, 20) << "the traced tests made their requests";
    folder.deleteRecursively();
}

TEST (ScriptServer, TransfersStartTheNetworkLibraryOnlyWithTheirFirstRequest)
{
    // Every engine makes a transfer for its server thread; the network library (and the TLS
    // library it starts) must wait for a request. A child process checks it from a state in
    // which nothing has sent one; its exit code has a bit per failed check.
    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        if (HttpTransfer::isLibraryInitialised())
            _exit (100); // a request ran before the fork: the first checks cannot be made

        int failed = 0;

        {
            HttpTransfer first, second;
            first.reset();
        }

        if (HttpTransfer::isLibraryInitialised())
            failed |= 1;

        struct Receiver : HttpBodyReceiver
        {
            bool responseStarted (int, const juce::StringPairArray&, juce::int64) override { return true; }
            bool receive (const void*, size_t) override { return true; }
        } receiver;

        // Nothing listens on port 1 of the loopback address: refused at once.
        HttpTransfer transfer;
        HttpRequest request;
        request.url = juce::URL ("http://127.0.0.1:1/");
        request.connectTimeoutMs = 2000;
        const auto result = transfer.perform (request, receiver);

        if (! HttpTransfer::isLibraryInitialised())
            failed |= 2;

        if (result.connected() || result.error.isEmpty())
            failed |= 4;

        _exit (failed);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));

    if (WEXITSTATUS (status) == 100)
        GTEST_SKIP() << "an earlier test in this process sent a request";

    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: making transfers started the library; 2: a request did not; 4: the refused request reported no error";
}

} // namespace
} // namespace quor::script_processor_test
