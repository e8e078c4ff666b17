// The web view display's WebKitGTK browser under a real X display: a script interface's web view
// shows its page (served from the view's folder), the page calls bound script functions and a
// script's evaluate changes the page; hostile pages leave the interface responsive and are
// served nothing from outside their data.

#include "WebKitTestSupport.h"
#include "quor_test/DisplayConnects.h"
#include "quor_test/HangGuard.h"
#include <cstdlib>
#include <unistd.h>
#include "components/script_display/WebKitBrowser.h"
#include "components/tests/MultipageTaskServer.h"

namespace quor
{
namespace script_display_tests
{
namespace
{
using namespace web_kit_test;

// The browser is part of this build (WebKitGTK's headers were found) and is loaded only when a web
// view wants one: first WebKitGTK 4.1, then 4.0. (Defined first, so that it runs before a browser
// of another test of the same process is made.)
TEST (WebKitBrowserLibrary, IsBuiltInAndLoadedOnFirstUseFromEitherWebKitGtk)
{
    EXPECT_TRUE (webkit_browser::isBuiltIn()) << "configured without WebKitGTK's headers (webkit2gtk-4.1 or webkit2gtk-4.0)";
    const char* named = std::getenv ("QUOR_WEBKIT_LIBRARY");

    if (named != nullptr)
        EXPECT_EQ (webkit_browser::getLibraryNamesTried(), juce::StringArray (named)) << "the name a test command gives";
    else
        EXPECT_EQ (webkit_browser::getLibraryNamesTried(), juce::StringArray ({ "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.0.so.37" }));

    if (! test::hasDisplay())
        GTEST_SKIP() << "loads WebKitGTK under an X display";

    EXPECT_EQ (webkit_browser::getLibraryName(), "") << "nothing is loaded before a browser is wanted";
    ASSERT_TRUE (webkit_browser::isAvailable()) << webkit_browser::getLoadFailure();
    EXPECT_TRUE (webkit_browser::getLibraryNamesTried().contains (webkit_browser::getLibraryName())) << webkit_browser::getLibraryName();
    EXPECT_EQ (webkit_browser::getLoadFailure(), "");
}

TEST (WebKitBrowserOnScreen, AScriptInterfacesWebViewShowsItsPageCallsBoundFunctionsAndFollowsEvaluate)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (webkit_browser::isAvailable()) << "GTK opens the display";

    PageInterface f;
    auto& d = f.d;
    auto* display = f.show();
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return display->getBackend() != nullptr; }, 30000));
    EXPECT_TRUE (display->getBackend()->showsPages());
    EXPECT_EQ (dynamic_cast<WebViewDisplay::NoBrowserBackend*> (display->getBackend()), nullptr);

    // The page, its style sheet and its script come from the view's folder.
    ASSERT_TRUE (test::pumpUntil ([&] { return f.noted ("report painted"); }, 90000)) << f.notes.joinIntoString ("|");

    // On screen: the box in its colour where the style puts it, the text in its band, white elsewhere.
    PagePixels pixels;
    const auto area = display->getScreenBounds();
    // Other test programs' windows can lie over this one on the shared display: the check
    // raises it again after each picture that fails.
    const auto showsThePageAt = [&] (float zoom)
    {
        return test::screenShowsWithin (*display, area, [&] (const juce::Image& screen) {
            pixels = readPage (screen, zoom);
            return pixels.looksLikeThePage();
        }, 30000);
    };

    ASSERT_TRUE (showsThePageAt (1.0f)) << pixels.describe();

    // The page's zoom follows the interface's scale: at 1.5 the box is 180 x 120 at 30, 30.
    display->refreshZoom (1.5f);
    EXPECT_TRUE (showsThePageAt (1.5f)) << pixels.describe();
    display->refreshZoom (1.0f);
    EXPECT_TRUE (showsThePageAt (1.0f)) << pixels.describe();

    // The page's button calls a bound script function; its promise resolves with the result.
    runOnScriptThreadOf (*d.p, d.mc, "W.evaluate(\"click\", \"document.getElementById('press').click();\");");
    ASSERT_TRUE (test::pumpUntil ([&] { return f.noted ("report result 42"); }, 30000)) << f.notes.joinIntoString ("|");
    EXPECT_TRUE (f.noted ("pressed 21"));

    // A script's evaluate changes the page; a second bound call reads it back.
    runOnScriptThreadOf (*d.p, d.mc, "W.evaluate(\"change\", \"document.getElementById('text').textContent = 'CHANGED';\");\n"
                                     "W.evaluate(\"read\", \"report('text ' + document.getElementById('text').textContent);\");");
    EXPECT_TRUE (test::pumpUntil ([&] { return f.noted ("report text CHANGED"); }, 30000)) << f.notes.joinIntoString ("|");

    juce::StringArray console;
    d.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    EXPECT_FALSE (console.contains (WebViewDisplay::unavailableText)) << "a page shows";

    // Run by the test commands that name each WebKitGTK (components/CMakeLists.txt), on that one.
    if (const char* named = std::getenv ("QUOR_WEBKIT_LIBRARY"))
    {
        EXPECT_EQ (webkit_browser::getLibraryName(), juce::String (named));
    }
}

/** A page that tries every kind of sub-resource on a server of 127.0.0.1 (image, fetch,
    XMLHttpRequest, script, CSS url(), WebSocket), then posts a message nested 400,000 levels deep
    and calls a bound function whose result nests 200,000 levels. */
juce::String networkAndDeepPageHtml (int port)
{
    const auto base = "//127.0.0.1:" + juce::String (port);

    return "<!DOCTYPE html><html><head></head><body><script>\n"
           "var base = 'http:" + base + "';\n"
           "document.addEventListener ('securitypolicyviolation', function (e) { report ('violation ' + e.blockedURI); });\n"
           "function loaded (make) { return new Promise (function (resolve) { try { make (function() { resolve ('loaded'); }, function() { resolve ('failed'); }); } catch (e) { resolve ('failed'); } }); }\n"
           "(async function() {\n"
           "  var r = [];\n"
           "  r.push ('image ' + await loaded (function (ok, bad) { var i = new Image(); i.onload = ok; i.onerror = bad; i.src = base + '/image.png'; }));\n"
           "  r.push ('fetch ' + await fetch (base + '/fetch.txt').then (function() { return 'loaded'; }, function() { return 'failed'; }));\n"
           "  r.push ('xhr ' + await loaded (function (ok, bad) { var x = new XMLHttpRequest(); x.onload = ok; x.onerror = bad; x.open ('GET', base + '/xhr.txt'); x.send(); }));\n"
           "  r.push ('script ' + await loaded (function (ok, bad) { var s = document.createElement ('script'); s.onload = ok; s.onerror = bad; s.src = base + '/script.js'; document.head.appendChild (s); }));\n"
           "  r.push ('socket ' + await loaded (function (ok, bad) { var w = new WebSocket ('ws:" + base + "/socket'); w.onopen = ok; w.onerror = bad; }));\n"
           "  var d = document.createElement ('div'); d.style.cssText = 'width: 20px; height: 20px; background-image: url(' + base + '/style.png)';\n"
           "  document.body.appendChild (d);\n"
           "  await report ('attempts ' + r.join (', '));\n"
           "  window.webkit.messageHandlers.quor.postMessage ('{\"id\": 999999, \"name\": \"report\", \"args\": ' + '['.repeat (400000) + ']'.repeat (400000) + '}');\n"
           "  await report ('deep result ' + await deepResult().then (function() { return 'resolved'; }, function() { return 'rejected'; }));\n"
           "})();\n"
           "</script></body></html>";
}

// A page's sub-resources reach no host but its own data: every load of another scheme is refused,
// whatever asks for it. And neither a message of the page nor a bound function's result that nests
// too deeply reaches the JSON code: each is refused with a console line, and the host goes on.
TEST (WebKitBrowserHostilePages, SubResourcesOfOtherSchemesAndDeeplyNestedMessagesAreRefused)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (webkit_browser::isAvailable());

    multipage::test_support::TaskServer server;
    ASSERT_GT (server.port, 0);

    // The bound function's result: built without recursion, and kept (as a script's global would
    // be) until the test takes it apart again level by level.
    struct ChainOfArrays
    {
        explicit ChainOfArrays (int depth)
        {
            for (int i = 0; i < depth; ++i)
                value = juce::var (juce::Array<juce::var> { value });
        }

        ~ChainOfArrays()
        {
            while (auto* a = value.getArray())
            {
                auto inner = a->getFirst();
                a->clear();
                value = inner;
            }
        }

        juce::var value;
    } deep (200000);

    HostilePage page (networkAndDeepPageHtml (server.port), 60);
    juce::StringArray errors;
    page.data->setErrorFunction ([&] (const juce::String& e) { errors.add (e); });
    page.data->addCallback ("deepResult", [&] (const juce::var&) { return deep.value; });

    const auto requested = [&] (const char* path)
    {
        for (const auto& r : server.requests())
            if (r["path"].toString() == path)
                return true;

        return false;
    };

    const auto reported = [&] (const juce::String& start)
    {
        for (const auto& r : page.reports)
            if (r.startsWith (start))
                return true;

        return false;
    };

    ASSERT_TRUE (test::pumpUntil ([&] { return reported ("deep result"); }, 90000))
        << page.reports.joinIntoString ("|");
    // The style sheet's image is asked for when the page lays out its box (or refused then).
    EXPECT_TRUE (test::pumpUntil ([&] { return reported ("violation http://127.0.0.1:" + juce::String (server.port) + "/style.png") || requested ("/style.png"); }, 30000))
        << page.reports.joinIntoString ("|");

    EXPECT_EQ (server.requests().size(), 0) << juce::JSON::toString (juce::var (server.requests()), true);
    EXPECT_TRUE (page.reports.contains ("attempts image failed, fetch failed, xhr failed, script failed, socket failed")) << page.reports.joinIntoString ("|");

    for (const auto* path : { "/image.png", "/fetch.txt", "/xhr.txt", "/script.js", "/style.png" })
        EXPECT_TRUE (reported ("violation http://127.0.0.1:" + juce::String (server.port) + path)) << path << ": " << page.reports.joinIntoString ("|");

    // Both deep values were refused, each with a console line, and the page's calls go on.
    EXPECT_TRUE (page.reports.contains ("deep result rejected")) << page.reports.joinIntoString ("|");
    int refusals = 0;

    for (const auto& e : errors)
        if (e.startsWith ("WebView call refused: ") && e.contains ("nested deeper than"))
            ++refusals;

    EXPECT_EQ (refusals, 2) << errors.joinIntoString ("|");
}

// The WebKit web processes this program started that still run (they are its children).
int webProcessesOfThisProgram()
{
    int n = 0;
    const auto self = (int) getpid();

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto dir = entry.getFile();

        if (! dir.getFileName().containsOnly ("0123456789"))
            continue;

        // stat: "pid (name) state ppid ..."; the name may hold spaces, so read after its last ')'.
        const auto stat = dir.getChildFile ("stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto parent = juce::StringArray::fromTokens (afterName, " ", {})[1].getIntValue();

        if (parent == self && dir.getChildFile ("cmdline").loadFileAsString().contains ("WebKitWebProcess"))
            ++n;
    }

    return n;
}

TEST (WebKitBrowserHostilePages, LoopingFloodingAndOutsideRequestsLeaveTheInterfaceResponsiveAndServeNothingOutside)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (webkit_browser::isAvailable());

    Responsiveness responsiveness;

    // A page that never ends its script.
    HostilePage looping ("<!DOCTYPE html><html><body><script>report('before'); while (true) {}</script></body></html>", 40);
    ASSERT_TRUE (test::pumpUntil ([&] { return looping.reports.contains ("before"); }, 90000));

    // A page that asks for 10,000 resources (numFloodResources), for files outside its data, calls functions that are not
    // bound, posts 1 MB messages and tries to leave for a file.
    HostilePage flood ({}, 360);
    ASSERT_TRUE (test::pumpUntil ([&] { return flood.reports.contains ("still here quor:"); }, 240000))
        << flood.reports.joinIntoString ("|");

    for (const auto& r : flood.reports)
        EXPECT_FALSE (r.contains ("SECRET")) << r;

    int outsideChecked = 0;

    for (const auto& r : flood.reports)
    {
        if (r.startsWith ("outside "))
        {
            ++outsideChecked;
            EXPECT_TRUE (r.endsWith (" failed")) << r;
        }
    }

    EXPECT_EQ (outsideChecked, numOutsideRequests);
    EXPECT_TRUE (flood.reports.contains ("resources " + juce::String (numFloodResources))) << flood.reports.joinIntoString ("|");
    EXPECT_TRUE (flood.reports.contains ("unbound rejected"));
    EXPECT_TRUE (flood.reports.contains ("undefined global undefined"));
    EXPECT_TRUE (flood.reports.contains ("big 1048576,1048576,1048576,1048576,1048576,1048576,1048576,1048576"));
    EXPECT_TRUE (flood.reports.contains ("too big rejected"));
    EXPECT_EQ (flood.bigCalls, 8) << "the message above the limit never reached the message thread";

    // The looping page still stands; closing both browsers returns.
    EXPECT_FALSE (looping.reports.contains ("after"));
    ASSERT_GT (webProcessesOfThisProgram(), 0);
    looping.display.reset();
    flood.display.reset();

    EXPECT_LT (responsiveness.worstGapMs(), 5000.0) << "the message thread kept running its timer (a page that held it would stop it for good)";

    // Closing a display ends its page's process, even the one whose script never returns.
    EXPECT_TRUE (test::pumpUntil ([] { return webProcessesOfThisProgram() == 0; }, test::hangTimeoutMs))
        << webProcessesOfThisProgram() << " web processes outlived their displays";
}

} // namespace
} // namespace script_display_tests
} // namespace quor

namespace quor::web_kit_test
{
// Where no browser can be had: create() gives none, a display says so in one line (however often it
// zooms) and paints, and the data keeps serving its page and calling its bound function.
void expectNoBrowserAndWorkingData (const juce::String& expectedLine)
{
    PageFolder folder ({ { "index.html", "<p>page</p>" } });
    WebViewData::Ptr data (new WebViewData());
    data->setRootDirectory (folder.root);
    data->setIndexFile ("/index.html");
    data->addCallback ("add", [] (const juce::var& a) { return juce::var ((int) a[0] + (int) a[1]); });
    EXPECT_EQ (webkit_browser::create (data), nullptr);

    juce::StringArray log;
    WebViewDisplay display (data, [&] (const juce::String& l) { log.add (l); });
    display.setSize (200, 100);
    ASSERT_TRUE (test::pumpUntil ([&] { return display.getBackend() != nullptr; }, test::hangTimeoutMs));
    EXPECT_FALSE (display.getBackend()->showsPages());
    display.refreshZoom (2.0f);
    EXPECT_EQ (log, juce::StringArray (expectedLine));
    EXPECT_FALSE (display.createComponentSnapshot (display.getLocalBounds()).isNull());

    const auto page = data->fetch ("/");
    EXPECT_TRUE (page.found);
    EXPECT_EQ (page.data.toString(), "<p>page</p>");
    EXPECT_EQ ((int) data->callBoundFunction ("add", juce::Array<juce::var> { 2, 3 }), 5);
}

// Run under an X display by its own test commands (components/CMakeLists.txt), where WebKitGTK
// cannot be loaded: in a mount namespace that hides its libraries (scripts/without_webkit.sh), and
// with QUOR_WEBKIT_LIBRARY naming a library that does not exist. The display's line names what
// was missing.
TEST (WebKitBrowserWithoutTheLibrary, TheDisplaySaysWhatIsMissingAndTheDataKeepsWorking)
{
    if (! test::hasDisplay() || webkit_browser::isAvailable())
        GTEST_SKIP() << "run by its test commands, under a display where WebKitGTK cannot be loaded";

    const auto failure = webkit_browser::getLoadFailure();
    EXPECT_TRUE (failure.startsWith ("WebKitGTK could not be loaded")) << failure;

    for (const auto& name : webkit_browser::getLibraryNamesTried())
        EXPECT_TRUE (failure.contains (name)) << failure;

    EXPECT_EQ (webkit_browser::getLibraryName(), "");
    expectNoBrowserAndWorkingData (juce::String (WebViewDisplay::unavailableText) + ": " + failure);
}

// Run without an X display by its own test command (components/CMakeLists.txt): WebKitGTK is not
// even loaded, and the display's line is the plain one.
TEST (WebKitBrowserWithoutADisplay, TheDisplaySaysSoAndTheDataKeepsWorking)
{
    if (test::hasDisplay())
        GTEST_SKIP() << "run by the test command without a display";

    EXPECT_FALSE (webkit_browser::isAvailable());
    EXPECT_EQ (webkit_browser::getLoadFailure(), "");
    expectNoBrowserAndWorkingData (WebViewDisplay::unavailableText);
}
TEST (TestProgramWithoutADisplay, NeverTriesToReachOneAndStillRunsWhatNeedsNone)
{
    // The web view's test without a display runs this program with DISPLAY unset. JUCE then
    // opened ":0.0" itself, so that run reached display :0, another session's desktop where
    // there is one. Run as that test runs it, it tries no display and still passes.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto run = test::DisplayConnects::run ({ "env", "-u", "DISPLAY", "-u", "QUOR_REQUIRE_DISPLAY", self,
                                                   "--gtest_filter=WebKitBrowserWithoutADisplay.*" },
                                                 120000);

    if (! run.traced)
        GTEST_SKIP() << "strace is not installed, or this machine does not let it trace a program";

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("[  PASSED  ] 1 test.")) << run.output;
    EXPECT_FALSE (run.output.contains ("SKIPPED")) << "it ran, without a display: " << run.output;
    EXPECT_TRUE (run.attempts.isEmpty()) << run.attempts.joinIntoString ("\n");
}
} // namespace quor::web_kit_test
