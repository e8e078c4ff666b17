// The shared data of a web view: page calls and their JSON text, the zoom script, callbacks,
// reset and restore, and the resource server's paths, MIME types and cache.
#include "scripting/content/WebViewData.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

namespace web_view_data_tests
{
using namespace quor;

/** A display without a page: it records what it is asked to run. */
struct RecordingHost : public WebViewData::Host
{
    void evaluateInPage (const juce::String& code) override { evaluated.add (code); }
    // Stored by key, so a second script under the same key overwrites the first, while evaluated
    // keeps every run in order. The zoom test relies on this difference.
    void setDocumentScript (const juce::String& key, const juce::String& code) override { documentScripts[key] = code; }

    juce::StringArray evaluated;
    std::map<juce::String, juce::String> documentScripts;
};

/** A root folder with an index page, a script below a folder, an image and a binary file. */
struct ServedFolder : public ::testing::Test
{
    void SetUp() override
    {
        root = test::createUniqueTemporaryFolder ("webview-root");
        outside = test::createUniqueTemporaryFolder ("webview-outside");
        ASSERT_TRUE (root.getChildFile ("index.html").replaceWithText ("<html>index</html>"));
        // Creating the file also creates the folder sub, so the write on the next line has a place
        // to land.
        ASSERT_TRUE (root.getChildFile ("sub/a.js").create().wasOk());
        ASSERT_TRUE (root.getChildFile ("sub/a.js").replaceWithText ("let a = 1;"));
        // This file makes the dot cases below meaningful: "/sub/../x" would lead here if the dots
        // were collapsed, so "not found" shows that the request was turned down and not that the
        // file was absent.
        ASSERT_TRUE (root.getChildFile ("x").replaceWithText ("inside x"));
        ASSERT_TRUE (outside.getChildFile ("secret.txt").replaceWithText ("secret"));

        data = new WebViewData();
        data->setErrorFunction ([this] (const juce::String& m) { errors.add (m); });
        data->setRootDirectory (root);
        data->setIndexFile ("/index.html");
    }

    // GoogleTest calls this even when an assertion in SetUp fails, so the folders are removed in
    // that case too.
    void TearDown() override
    {
        root.deleteRecursively();
        outside.deleteRecursively();
    }

    static juce::String textOf (const WebViewData::Resource& r) { return r.data.toString(); }

    juce::File root, outside;
    WebViewData::Ptr data;
    juce::StringArray errors;
};

TEST_F (ServedFolder, RequestsResolveBelowTheRootAndEverythingElseIsNotFound)
{
    struct Case
    {
        const char* request;
        const char* expectedText; // null: not found
        // Null where the request is served, because then no error may be reported.
        const char* reportedPath;
    };

    // The query is cut off before the path is checked, which is why dots behind the question mark
    // do no harm in the second case. Only a request that is exactly "/" becomes the index file;
    // "/?x=1" does not, although it is looked up as "/" later.
    const Case cases[] = {
        { "/", "<html>index</html>", nullptr },
        { "/index.html?v=3&x=/../../", "<html>index</html>", nullptr },
        { "/sub/a.js", "let a = 1;", nullptr },
        { "/x", "inside x", nullptr },
        { "/?x=1", nullptr, "/" },              // the query dropped: looked up under "/" itself
        { "/../x", nullptr, "/../x" },
        { "/sub/../x", nullptr, "/sub/../x" },
        { "/./x", nullptr, "/./x" },
        { "//etc/passwd", nullptr, "//etc/passwd" },
        { "/sub\\a.js", nullptr, "/sub\\a.js" },
        { "/C:/Windows/win.ini", nullptr, "/C:/Windows/win.ini" },
        { "x", nullptr, "x" },
        { "/sub", nullptr, "/sub" },             // a folder
        { "/missing.txt", nullptr, "/missing.txt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.request);
        errors.clear();
        const auto r = data->fetch (c.request);

        if (c.expectedText != nullptr)
        {
            EXPECT_TRUE (r.found);
            EXPECT_EQ (textOf (r), c.expectedText);
            EXPECT_TRUE (errors.isEmpty());
        }
        else
        {
            EXPECT_FALSE (r.found);
            EXPECT_EQ (r.data.getSize(), 0u);
            // Comparing the whole list also proves that a failed request is reported exactly once.
            EXPECT_EQ (errors, juce::StringArray ("WebView Resource for " + juce::String (c.reportedPath) + " not found"));
        }
    }

    // 10,000 characters, and a request with a NUL inside, are refused before any lookup.
    errors.clear();
    EXPECT_FALSE (data->fetch ("/" + juce::String::repeatedString ("a", 9999)).found);
    // The length is passed separately, so the request is all 8 bytes up to ".html". Read as a C
    // string it would end at the NUL and become "/x", which exists.
    const char withNul[] = "/x\0.html";
    EXPECT_FALSE (data->fetchRequest (withNul, sizeof (withNul) - 1).found);
    // Four bytes: a slash, the pair c0 af and an x. A lenient decoder would turn the pair into a
    // second slash, so the bytes must be checked before they become a string.
    const char overlong[] = "/\xc0\xafx";   // an overlong '/': not UTF-8
    EXPECT_FALSE (data->fetchRequest (overlong, sizeof (overlong) - 1).found);
    // The byte e2 opens a sequence of three bytes, but only two lie within the given length.
    // Decoding must stop there and not read on past the end.
    const char cut[] = "/x\xe2\x82";        // a sequence cut at the end of the request
    EXPECT_FALSE (data->fetchRequest (cut, sizeof (cut) - 1).found);
    // The counterpart to the refusals: the same function serves a plain request and adds no error,
    // so four errors remain from the four refused ones.
    EXPECT_TRUE (data->fetchRequest ("/x", 2).found);
    EXPECT_EQ (errors.size(), 4);

    // Entry 0 belongs to the overlong path, whose text is left unchecked. Entries 1 to 3 come from
    // the NUL, the overlong slash and the cut sequence.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (errors[i], "WebView Resource request refused") << "refused before any lookup";
}

TEST_F (ServedFolder, LinksOutOfTheRootAndUnreadableFilesAreNotServed)
{
    // The error code overload is used so that a file system without links fails the assertion with
    // a message instead of throwing.
    std::error_code ec;
    std::filesystem::create_symlink (outside.getChildFile ("secret.txt").getFullPathName().toStdString(),
                                     root.getChildFile ("link.txt").getFullPathName().toStdString(), ec);
    ASSERT_FALSE (ec) << ec.message();
    std::filesystem::create_directory_symlink (outside.getFullPathName().toStdString(),
                                               root.getChildFile ("out").getFullPathName().toStdString(), ec);
    ASSERT_FALSE (ec) << ec.message();

    // Both request texts look harmless and stay below the root. Only resolving the links shows
    // that the target lies outside, once for the file itself and once for a folder in the middle
    // of the path.
    EXPECT_FALSE (data->fetch ("/link.txt").found);
    EXPECT_FALSE (data->fetch ("/out/secret.txt").found);

    // A link that stays inside the root is served.
    std::filesystem::create_symlink (root.getChildFile ("x").getFullPathName().toStdString(),
                                     root.getChildFile ("alias").getFullPathName().toStdString(), ec);
    ASSERT_FALSE (ec);
    EXPECT_EQ (textOf (data->fetch ("/alias")), "inside x");

    // Unreadable (only where permissions bind: not for the super-user).
    if (::geteuid() != 0)
    {
        const auto locked = root.getChildFile ("locked.css");
        ASSERT_TRUE (locked.replaceWithText ("body {}"));
        ASSERT_TRUE (locked.setReadOnly (true));
        // Read-only still allows reading, so every permission has to go before the read can fail.
        std::filesystem::permissions (locked.getFullPathName().toStdString(), std::filesystem::perms::none, ec);
        const auto r = data->fetch ("/locked.css");
        EXPECT_FALSE (r.found);
        // The file holds 7 bytes. A buffer sized in advance and never filled would show up here as
        // 7 zeros.
        EXPECT_EQ (r.data.getSize(), 0u) << "never served as zeros";
        std::filesystem::permissions (locked.getFullPathName().toStdString(), std::filesystem::perms::owner_all, ec);
    }
}

TEST_F (ServedFolder, TheCacheServesTheFirstReadUntilCachingIsTurnedOff)
{
    EXPECT_TRUE (data->isCacheEnabled()) << "on until a script sets enableCache";
    EXPECT_EQ (textOf (data->fetch ("/x")), "inside x");
    // The cache does not compare its entry with the file on disk, so this change stays unseen
    // until caching is switched off.
    ASSERT_TRUE (root.getChildFile ("x").replaceWithText ("changed"));
    EXPECT_EQ (textOf (data->fetch ("/x")), "inside x") << "served from the cache";
    EXPECT_EQ (data->getNumCachedResources(), 1);

    // Turning the cache off also drops what it holds. The next fetch therefore reads the new text,
    // and it stores nothing, as the second count of 0 shows.
    data->setEnableCache (false);
    EXPECT_EQ (data->getNumCachedResources(), 0);
    EXPECT_EQ (textOf (data->fetch ("/x")), "changed");
    EXPECT_EQ (data->getNumCachedResources(), 0);

    data->setEnableCache (true);
    data->fetch ("/x");
    data->fetch ("/sub/a.js");
    EXPECT_EQ (data->getNumCachedResources(), 2);
    // "changed" has 7 bytes and "let a = 1;" has 10, so the total counts content only, not paths
    // or types.
    EXPECT_EQ (data->getCachedBytes(), (size_t) (7 + 10));
}

TEST (WebViewMime, TheTypesAgreeWithPythonsTable)
{
    if (! test::isProgramAvailable ({ "python3", "--version" }))
        GTEST_SKIP() << "python3 missing";

    const juce::StringArray extensions { "html", "htm", "js", "mjs", "css", "json", "txt", "xml", "svg", "png", "jpg", "jpeg",
                                         "gif", "webp", "ico", "woff", "woff2", "ttf", "otf", "wasm", "mp3", "wav", "bin", "map" };

    // The built-in table only (no system mime.types files), unknown types as octet-stream.
    const auto script = "import mimetypes, sys\n"
                        "mimetypes.init([])\n"
                        "for e in sys.argv[1:]:\n"
                        "    print(mimetypes.guess_type('a.' + e, strict=True)[0] or 'application/octet-stream')\n";

    // With -c, whatever follows the script arrives in sys.argv[1:], so the extensions are passed
    // as plain arguments and need no quoting.
    juce::StringArray args { "python3", "-c", script };
    args.addArray (extensions);
    juce::String output;
    ASSERT_EQ (test::runProgram (args, &output), 0) << output;

    juce::StringArray expected;
    expected.addLines (output.trim());
    // Python prints one line per extension in the order given. The sizes must match before the
    // loop, which pairs the two lists by index.
    ASSERT_EQ (expected.size(), extensions.size());

    for (int i = 0; i < extensions.size(); ++i)
        EXPECT_EQ (WebViewData::getMimeType (extensions[i]), expected[i]) << extensions[i];

    EXPECT_EQ (WebViewData::getMimeType ("SVG"), "image/svg+xml");
    EXPECT_EQ (WebViewData::getMimeType (""), "application/octet-stream");
}

TEST (WebViewCalls, CallTextIsJsonThatNodeRunsWithTheExactArgument)
{
    EXPECT_EQ (WebViewData::buildCallText ("update", 5), "update(5);");
    EXPECT_EQ (WebViewData::buildCallText ("show", "abc"), "show(\"abc\");");
    EXPECT_EQ (WebViewData::buildCallText ("f", juce::var()), "f(null);");
    EXPECT_EQ (WebViewData::buildCallText ("f", true), "f(true);");

    if (! test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node missing";

    // Each text would change the program if it were pasted in raw. Put between double quotes, the
    // seventh would give f(""); globalThis.hacked = 1; (""); which closes the call early and runs
    // an assignment. The last one holds characters of two, three and four UTF-8 bytes.
    const juce::String arguments[] = { "a\"b", "\"already quoted\"", "line\nbreak\r\ttab", "back\\slash\\", "</script><script>x()",
                                       "'); globalThis.hacked = 1; ('", "\"); globalThis.hacked = 1; (\"",
                                       juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") };

    for (const auto& a : arguments)
    {
        SCOPED_TRACE (a.toStdString());
        const auto text = WebViewData::buildCallText ("f", a);
        // The page function f only stores its argument, which is then printed as Base64. Line
        // breaks and characters beyond ASCII thus survive the process output and the trim, and the
        // comparison is exact.
        const auto program = "let got; function f(x) { got = x; }\n" + text
                             + "\nif (globalThis.hacked) throw new Error('ran injected text');\n"
                               "process.stdout.write(Buffer.from(got, 'utf8').toString('base64'));\n";
        juce::String output;
        ASSERT_EQ (test::runProgram ({ "node", "-e", program }, &output), 0) << output;

        juce::MemoryOutputStream decoded;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, output.trim()));
        EXPECT_EQ (decoded.toUTF8(), a);
    }

    // Arrays and objects as JSON, which node reads back to the same value.
    juce::Array<juce::var> list { 1, "two", 3.5 };
    const auto text = WebViewData::buildCallText ("f", list);
    juce::String output;
    // JSON.stringify writes the value afresh without spaces, so the expected text does not depend
    // on the spacing that buildCallText uses.
    ASSERT_EQ (test::runProgram ({ "node", "-e", "let got; function f(x) { got = x; }\n" + text + "\nprocess.stdout.write(JSON.stringify(got));" }, &output), 0);
    EXPECT_EQ (output.trim(), "[1,\"two\",3.5]");
}

TEST (WebViewCalls, PersistentCallsKeepOneEntryPerNameIgnoringCaseAndRunInEveryHost)
{
    WebViewData::Ptr data (new WebViewData());
    RecordingHost first, second;
    data->registerWebView (&first);
    // Registering the same host again must change nothing; otherwise every call would run twice in
    // it and the lists compared below would differ.
    data->registerWebView (&first);
    data->registerWebView (&second);
    EXPECT_EQ (data->getNumRegisteredHosts(), 2);

    data->call ("update", 5);
    EXPECT_EQ (data->getPersistentCalls()["update"], "update(5);");
    // The name finds the old entry despite its capital letter, and the stored text is replaced by
    // the newer spelling. The hosts still run both calls, since only the remembered list holds one
    // entry per name.
    data->call ("Update", 6);
    EXPECT_EQ (data->getPersistentCalls().size(), 1);
    EXPECT_EQ (data->getPersistentCalls()["UPDATE"], "Update(6);");
    EXPECT_EQ (first.evaluated, juce::StringArray ({ "update(5);", "Update(6);" }));
    EXPECT_EQ (second.evaluated, first.evaluated);

    // Without persistence a call still runs in the hosts, and the entries remembered earlier stay.
    data->setEnablePersistence (false);
    data->evaluate ("other", "x();");
    EXPECT_EQ (data->getPersistentCalls().size(), 1) << "not remembered without persistence";
    EXPECT_EQ (first.evaluated.size(), 3);

    data->deregisterWebView (&first);
    // Only the second host is left, so its count grows to 4 (two calls and two evaluations) while
    // the first one stays at 3.
    data->evaluate ("other", "y();");
    EXPECT_EQ (first.evaluated.size(), 3);
    EXPECT_EQ (second.evaluated.size(), 4);
}

TEST (WebViewCalls, ScriptThreadCallsRunOnTheMessageThreadInTheirOrder)
{
    WebViewData::Ptr data (new WebViewData());
    RecordingHost host;
    data->registerWebView (&host);

    // The thread captures its own reference to the data, and runOnMessageThread gets that
    // reference with each job.
    std::thread script ([data]
    {
        for (int i = 0; i < 100; ++i)
            WebViewData::runOnMessageThread (data, [i] (WebViewData& d)
            {
                jassert (juce::MessageManager::existsAndIsCurrentThread());
                d.call ("step", i);
            });
    });

    // Joining blocks the message thread until all 100 jobs are posted. Posting must therefore
    // never wait for a job to run, or this line would hang; the jobs run only once the loop is
    // pumped below.
    script.join();
    ASSERT_TRUE (test::pumpUntil ([&] { return host.evaluated.size() == 100; }, 5000));

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (host.evaluated[i], "step(" + juce::String (i) + ");");

    EXPECT_EQ (data->getPersistentCalls()["step"], "step(99);");
}

TEST (WebViewZoom, TheZoomScriptIsReplacedNotAdded)
{
    // The flag picks the form: true writes the zoom factor and ignores the size, false writes the
    // size and ignores the factor. The factor is shortened to six decimals, so 0.8333333333
    // becomes 0.833333, and 1.5 gets no trailing zeros.
    EXPECT_EQ (WebViewData::buildZoomScript (true, 1.5, 0, 0), "document.body.style.zoom = 1.5;");
    EXPECT_EQ (WebViewData::buildZoomScript (true, 0.8333333333, 0, 0), "document.body.style.zoom = 0.833333;");
    EXPECT_EQ (WebViewData::buildZoomScript (false, 1.5, 300, 200), "window.resizeTo(300, 200);");

    WebViewData::Ptr data (new WebViewData());
    RecordingHost host;
    data->registerWebView (&host);
    data->refreshZoom (1.5, 300, 200);
    // The second refresh overwrites both the document script and the persistent call, as they
    // share the key scaleFactor. The open page has to run each change, so evaluated lists both.
    data->refreshZoom (0.833333, 300, 200);

    ASSERT_EQ (host.documentScripts.size(), 1u);
    // The document script waits for DOMContentLoaded because document.body may not exist before
    // the page has been parsed.
    EXPECT_EQ (host.documentScripts["scaleFactor"],
               "document.addEventListener('DOMContentLoaded', function() { document.body.style.zoom = 0.833333;}, false);");
    EXPECT_EQ (host.evaluated, juce::StringArray ({ "document.body.style.zoom = 1.5;", "document.body.style.zoom = 0.833333;" }));
    EXPECT_EQ (data->getPersistentCalls()["scaleFactor"], "document.body.style.zoom = 0.833333;");
    EXPECT_EQ (data->getPersistentCalls().size(), 1);
}

TEST (WebViewCallbacks, BindingTwiceKeepsTheSecondAndAThrowingCallbackReturnsVoid)
{
    WebViewData data;
    data.addCallback ("f", [] (const juce::var&) { return juce::var (1); });
    data.addCallback ("g", [] (const juce::var& a) { return juce::var (a.size()); });
    // Replaces the first f in place. Callback names are case-sensitive, unlike the names of
    // persistent calls, so F on the next line is an item of its own and the total is 5.
    data.addCallback ("f", [] (const juce::var&) { return juce::var (2); });
    data.addCallback ("F", [] (const juce::var&) { return juce::var (3); });
    data.addCallback ("boom", [] (const juce::var&) -> juce::var { throw std::runtime_error ("callback failed"); });
    // An empty std::function is accepted as a callback. Invoking one throws
    // std::bad_function_call, yet the caller must only see a void result, as for an unbound name.
    data.addCallback ("empty", {});

    ASSERT_EQ (data.getCallbacks().size(), 5u);
    EXPECT_EQ (data.getCallbacks()[0].name, "f") << "the item keeps its place";
    EXPECT_EQ ((int) data.callBoundFunction ("f", {}), 2);
    EXPECT_EQ ((int) data.callBoundFunction ("F", {}), 3);
    EXPECT_EQ ((int) data.callBoundFunction ("g", juce::Array<juce::var> { 1, 2, 3 }), 3);
    EXPECT_TRUE (data.callBoundFunction ("boom", {}).isVoid());
    EXPECT_TRUE (data.callBoundFunction ("empty", {}).isVoid());
    EXPECT_TRUE (data.callBoundFunction ("unbound", {}).isVoid());
}

TEST (WebViewReset, ResetClearsOnlyWithCachingOff)
{
    for (const bool caching : { true, false })
    {
        SCOPED_TRACE (caching ? "caching" : "no caching");
        WebViewData::Ptr data (new WebViewData());
        juce::ValueTree tree ("WebViewResources");
        juce::ValueTree child ("Resource");
        child.setProperty ("path", "/a.css", nullptr).setProperty ("mime-type", "text/css", nullptr)
             .setProperty ("data", juce::var (juce::MemoryBlock ("body{}", 6)), nullptr);
        tree.appendChild (child, nullptr);
        // The restore supplies the one cached resource and sets the mode checked at the end. All
        // state is in place before the cache flag is set and reset runs.
        data->restoreFromValueTree (tree);
        data->addCallback ("f", [] (const juce::var&) { return juce::var (1); });
        data->call ("update", 1);
        data->setEnableCache (caching);

        data->reset();
        EXPECT_EQ (data->getCallbacks().size(), caching ? 1u : 0u);
        EXPECT_EQ (data->getPersistentCalls().size(), caching ? 1 : 0);
        EXPECT_EQ (data->getNumCachedResources(), caching ? 1 : 0);
        EXPECT_EQ (data->getResourceMode(), (int) WebViewData::EmbeddedOnly) << "flags and mode stay";
    }
}

TEST (WebViewRestore, RestoredResourcesAreServedWithinTheirCaps)
{
    const auto root = test::createUniqueTemporaryFolder ("webview-restore");
    ASSERT_TRUE (root.getChildFile ("web").createDirectory().wasOk());

    WebViewData::Ptr data (new WebViewData (root.getFullPathName()));
    juce::StringArray errors;
    data->setErrorFunction ([&] (const juce::String& m) { errors.add (m); });

    // Another type changes nothing.
    data->restoreFromValueTree (juce::ValueTree ("SomethingElse").setProperty ("IndexFile", "/x.html", nullptr));
    // These are the values of a fresh object, which a tree of the wrong type must leave alone.
    EXPECT_EQ (data->getResourceMode(), (int) WebViewData::NothingServed);
    EXPECT_EQ (data->getIndexFile(), "/");
    EXPECT_EQ (data->getNumCachedResources(), 0);

    juce::ValueTree tree ("WebViewResources");
    tree.setProperty ("RelativePath", "web", nullptr).setProperty ("IndexFile", "/index.html", nullptr);

    auto add = [&] (const juce::String& path, const juce::String& mime, const juce::MemoryBlock& bytes)
    {
        juce::ValueTree c ("Resource");
        c.setProperty ("path", path, nullptr).setProperty ("mime-type", mime, nullptr).setProperty ("data", juce::var (bytes), nullptr);
        tree.appendChild (c, nullptr);
    };

    add ("/index.html", "text/html", juce::MemoryBlock ("<p>first</p>", 12));
    add ("/index.html", "text/html", juce::MemoryBlock ("<p>second</p>", 13));
    // One byte above the cap, the smallest size that has to be left out.
    add ("/big.bin", "application/octet-stream", juce::MemoryBlock (WebViewData::maxResourceBytes + 1, true));
    // A child without a data property is still restored, as a resource that is found but empty.
    tree.appendChild (juce::ValueTree ("Resource").setProperty ("path", "/nodata", nullptr), nullptr);

    data->restoreFromValueTree (tree);
    EXPECT_EQ (data->getResourceMode(), (int) WebViewData::EmbeddedOnly);
    EXPECT_EQ (data->getRootDirectory(), root.getChildFile ("web"));
    // "/" is first replaced by the restored index file, and the search then stops at the first
    // entry with that path.
    EXPECT_EQ (data->fetch ("/").data.toString(), "<p>first</p>") << "the earlier of two equal paths";
    EXPECT_FALSE (data->fetch ("/big.bin").found) << "above the size cap: not restored";
    EXPECT_TRUE (data->fetch ("/nodata").found);
    EXPECT_EQ (data->fetch ("/nodata").data.getSize(), 0u);
    // Both index entries and /nodata make 3: equal paths are not merged, the later one is merely
    // never reached.
    EXPECT_EQ (data->getNumCachedResources(), 3);

    // Mode 2 serves nothing from disk, and keeps its root against setRootDirectory.
    ASSERT_TRUE (root.getChildFile ("web/disk.html").replaceWithText ("disk"));
    // The failed fetch of /big.bin has already left a message, so the list is emptied before the
    // exact comparison.
    errors.clear();
    EXPECT_FALSE (data->fetch ("/disk.html").found);
    EXPECT_EQ (errors, juce::StringArray ("WebView Resource for /disk.html not found"));
    data->setRootDirectory (root);
    EXPECT_EQ (data->getRootDirectory(), root.getChildFile ("web"));

    // A relative path that climbs out of the root text is not taken.
    WebViewData::Ptr climbing (new WebViewData (root.getChildFile ("web").getFullPathName()));
    climbing->restoreFromValueTree (juce::ValueTree ("WebViewResources").setProperty ("RelativePath", "../..", nullptr));
    EXPECT_EQ (climbing->getRootDirectory(), juce::File());

    // The resource list is capped.
    juce::ValueTree many ("WebViewResources");

    // Goes 100 children beyond the cap. Their type is "R" and not "Resource", and they are
    // restored all the same, so the type of a child is not checked.
    for (int i = 0; i < WebViewData::maxRestoredResources + 100; ++i)
        many.appendChild (juce::ValueTree ("R").setProperty ("path", "/" + juce::String (i), nullptr), nullptr);

    WebViewData::Ptr capped (new WebViewData());
    capped->restoreFromValueTree (many);
    EXPECT_EQ (capped->getNumCachedResources(), WebViewData::maxRestoredResources);

    root.deleteRecursively();
}

TEST (WebViewRegistryTests, TwoViewsOfOneNameShareOneDataAndARestoreStartsAfresh)
{
    WebViewRegistry registry;
    auto a = registry.getOrCreate ("view");
    auto b = registry.getOrCreate ("view");
    // Names are compared with their case, so this creates a second entry next to "view".
    auto other = registry.getOrCreate ("View");
    EXPECT_EQ (a.get(), b.get());
    EXPECT_NE (a.get(), other.get());

    a->addCallback ("f", [] (const juce::var&) { return juce::var (7); });
    a->call ("show", "x");
    a->setZoomFlag (false);
    EXPECT_EQ ((int) b->callBoundFunction ("f", {}), 7);
    EXPECT_EQ (b->getPersistentCalls()["show"], "show(\"x\");");
    EXPECT_FALSE (b->usesZoom());

    juce::ValueTree resources ("WebViewResources");
    // The outer tree is a list whose children carry the same type again; the ID of a child names
    // the view it belongs to.
    resources.appendChild (juce::ValueTree ("WebViewResources").setProperty ("ID", "view", nullptr).setProperty ("IndexFile", "/i.html", nullptr), nullptr);
    // Drops the existing entries before it adds the restored ones. The test still holds its
    // pointers, so the old data lives on without being changed: a keeps "/" as its index file.
    registry.restoreWebViewResources (resources);

    auto restored = registry.getOrCreate ("view");
    EXPECT_NE (restored.get(), a.get()) << "the held data survives, but is no longer found";
    EXPECT_EQ (restored->getIndexFile(), "/i.html");
    EXPECT_EQ (restored->getResourceMode(), (int) WebViewData::EmbeddedOnly);
    EXPECT_EQ (a->getIndexFile(), "/");
    // "View" was dropped as well, although the tree did not mention it; had it stayed, the count
    // would be 2.
    EXPECT_EQ (registry.getNumWebViews(), 1);
}

} // namespace web_view_data_tests
