// The script web view: its properties and defaults, the data it shares by name through the
// controller's registry, and its script methods as they reach that data (posted to the
// message thread when the script runs elsewhere).

#include "ScriptProcessorTestSupport.h"
#include "scripting/content/ScriptWebView.h"

#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace quor
{
namespace
{
using namespace script_processor_test;

// Compiles a one-line interface script that adds a web view under the name W, then checks both the
// component and the shared data object behind it. Script goes in as onInit text through the
// constructor or later through run, and its effect is read back from data(). Calls made in onInit
// are posted, so the tests that use them pump the message loop until the data shows the result,
// while the effect of run is checked as soon as it returns. The data belongs to the name rather
// than to the component, which is why it can be followed across a recompile.
struct WebViewScript : public InterfaceScript
{
    // The extra code is appended after the declaration of W, so it can use W at once and runs in
    // the same onInit.
    explicit WebViewScript (const juce::String& extra = {})
        : InterfaceScript ("const var W = Content.addWebView(\"W\", 5, 6);\n" + extra) {}

    // Looked up again at every call, because a recompile replaces the component and a stored
    // pointer would then refer to the old one. Null when W is missing or is no web view.
    ScriptWebView* view() { return dynamic_cast<ScriptWebView*> (content().getComponentWithName ("W")); }
    // Dereferences the view without a check, so W must exist when this is called.
    WebViewData& data() { return *view()->getData(); }

    juce::StringArray consoleErrors()
    {
        // Draining uses up the messages, so each call returns only the errors logged since the one
        // before. Level 1 is the error level; other messages are left out of the result.
        juce::StringArray lines;
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m)
        {
            if (m.level == 1)
                lines.add (m.text);
        });
        return lines;
    }
};

TEST (ScriptWebView, PropertiesDefaultsAndHiddenIds)
{
    WebViewScript s;
    auto* w = s.view();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getObjectName().toString(), "ScriptWebView");
    // 5 and 6 come from the addWebView call in the script; 200 x 100 is the size a web view gets
    // when none is set.
    EXPECT_EQ (w->getPosition(), juce::Rectangle<int> (5, 6, 200, 100));
    EXPECT_EQ (w->getNumIds(), (int) ScriptWebView::numWebViewProperties);

    // Each case ties the name a script uses to its enum index, so an index that has moved against
    // its name fails even where the default value still matches.
    struct Case { const char* id; int index; juce::var value; };
    const Case defaults[] = { { "enableCache", ScriptWebView::enableCache, false },
                              { "enablePersistence", ScriptWebView::enablePersistence, true },
                              { "scaleFactorToZoom", ScriptWebView::scaleFactorToZoom, true },
                              { "enableDebugMode", ScriptWebView::enableDebugMode, false },
                              { "saveInPreset", ScriptComponent::saveInPreset, false } };

    for (const auto& c : defaults)
    {
        EXPECT_EQ (w->getIdFor (c.index).toString(), c.id);
        EXPECT_EQ (s.eval (juce::String ("W.get(\"") + c.id + "\")"), c.value) << c.id;
    }

    const auto names = w->getAllPropertyNames();

    // saveInPreset is in this list although W.get answered it above: hiding takes an id out of the
    // listed names but leaves it readable.
    for (auto* hidden : { "text", "min", "max", "defaultValue", "tooltip", "macroControl", "saveInPreset", "isPluginParameter",
                          "pluginParameterName", "isMetaParameter", "linkedTo", "automationID", "useUndoManager", "processorId",
                          "parameterId" })
        EXPECT_FALSE (names.contains (hidden)) << hidden;

    for (auto* shown : { "visible", "enabled", "locked", "x", "y", "width", "height", "bgColour", "itemColour", "itemColour2",
                         "textColour", "parentComponent", "enableCache", "enablePersistence", "scaleFactorToZoom", "enableDebugMode" })
        EXPECT_TRUE (names.contains (shown)) << shown;

    // The data starts from its own values: it caches although the property reads false.
    EXPECT_TRUE (s.data().isCacheEnabled());
    EXPECT_TRUE (s.data().isPersistent());
    EXPECT_TRUE (s.data().usesZoom());
    EXPECT_FALSE (s.data().isDebugEnabled());
}

TEST (ScriptWebView, PropertiesSetTheFlagsOfTheData)
{
    WebViewScript s;
    auto& d = s.data();

    struct Case { const char* id; std::function<bool()> flag; };
    // The lambdas ask the data each time they are called, so the loop below sees the flag as it
    // stands after each set.
    const Case cases[] = { { "enableCache", [&] { return d.isCacheEnabled(); } },
                           { "enablePersistence", [&] { return d.isPersistent(); } },
                           { "scaleFactorToZoom", [&] { return d.usesZoom(); } },
                           { "enableDebugMode", [&] { return d.isDebugEnabled(); } } };

    // Going false, true, false makes the flag change in both directions whatever it starts with. A
    // flag that starts true, such as persistence, already changes at the first step; one that
    // starts false changes at the second.
    for (const auto& c : cases)
        for (bool value : { false, true, false })
        {
            ASSERT_TRUE (s.run (juce::String ("W.set(\"") + c.id + "\", " + (value ? "true" : "false") + ");").wasOk());
            EXPECT_EQ (c.flag(), value) << c.id;
        }
}

TEST (ScriptWebView, CachingOffEmptiesTheCacheAndOnKeepsLaterFetches)
{
    const auto root = test::createUniqueTemporaryFolder ("webview-script-root");
    ASSERT_TRUE (root.getChildFile ("index.html").replaceWithText ("<p>one</p>"));
    ASSERT_TRUE (root.getChildFile ("b.css").replaceWithText ("p {}"));

    WebViewScript s;
    ASSERT_TRUE (s.run ("W.setIndexFile(FileSystem.fromAbsolutePath(\"" + root.getChildFile ("index.html").getFullPathName() + "\"));").wasOk());
    auto& d = s.data();
    // One setIndexFile call sets three things: the mode, the root (the folder that holds the file)
    // and the index path, which is relative to that root and starts with a slash.
    EXPECT_EQ (d.getResourceMode(), (int) WebViewData::FilesFromRoot);
    EXPECT_EQ (d.getRootDirectory(), root);
    EXPECT_EQ (d.getIndexFile(), "/index.html");

    // A request for "/" is answered with the index file.
    EXPECT_EQ (d.fetch ("/").data.toString(), "<p>one</p>");
    EXPECT_EQ (d.getNumCachedResources(), 1) << "a new web view caches";

    ASSERT_TRUE (s.run ("W.set(\"enableCache\", false);").wasOk());
    // Switching the property off drops the entry stored by the first fetch, and does not merely
    // stop new ones.
    EXPECT_EQ (d.getNumCachedResources(), 0);
    // With caching off the file is still served, but the count below stays at 0.
    EXPECT_EQ (d.fetch ("/b.css").data.toString(), "p {}");
    EXPECT_EQ (d.getNumCachedResources(), 0);

    ASSERT_TRUE (s.run ("W.set(\"enableCache\", true);").wasOk());
    EXPECT_EQ (d.fetch ("/b.css").data.toString(), "p {}");
    // The count is 1 and not 2: the index page dropped earlier does not come back, and only the
    // fetch made after switching on is stored.
    EXPECT_EQ (d.getNumCachedResources(), 1);

    // A missing file in mode 1 is one console error with the request path.
    s.consoleErrors();
    // The errors logged so far were thrown away just before, so the comparison below sees what
    // this fetch alone reports.
    EXPECT_FALSE (d.fetch ("/missing.js").found);
    EXPECT_EQ (s.consoleErrors(), juce::StringArray ("WebView Resource for /missing.js not found"));

    root.deleteRecursively();
}

TEST (ScriptWebView, SetIndexFileNeedsAFileObjectAndKeepsEmbeddedResources)
{
    const auto root = test::createUniqueTemporaryFolder ("webview-script-index");
    ASSERT_TRUE (root.getChildFile ("page.html").replaceWithText ("page"));

    WebViewScript s;

    // Anything but a file object changes nothing and raises no script error.
    // The path of the file as text is no file object either.
    for (const auto& arg : { "\"" + root.getChildFile ("page.html").getFullPathName() + "\"", juce::String ("5"), juce::String ("undefined"), juce::String ("{}") })
    {
        EXPECT_TRUE (s.run ("W.setIndexFile(" + arg + ");").wasOk()) << arg;
        // The data is still in its starting state, serving nothing with "/" as index, after each
        // of the four arguments.
        EXPECT_EQ (s.data().getResourceMode(), (int) WebViewData::NothingServed) << arg;
        EXPECT_EQ (s.data().getIndexFile(), "/") << arg;
    }

    // After a restore of embedded resources, only the index file changes.
    juce::ValueTree restored ("WebViewResources");
    restored.setProperty ("IndexFile", "/start.html", nullptr);
    s.data().restoreFromValueTree (restored);
    // Taken after the restore and before the next call, so that the check below can tell whether
    // setIndexFile moved the root.
    const auto restoredRoot = s.data().getRootDirectory();

    ASSERT_TRUE (s.run ("W.setIndexFile(FileSystem.fromAbsolutePath(\"" + root.getChildFile ("page.html").getFullPathName() + "\"));").wasOk());
    // In the caching test the same script call switched the mode to FilesFromRoot and set the
    // root. Here the restore has put the data in EmbeddedOnly, and that mode and the root are kept
    // while "/start.html" becomes "/page.html".
    EXPECT_EQ (s.data().getResourceMode(), (int) WebViewData::EmbeddedOnly);
    EXPECT_EQ (s.data().getRootDirectory(), restoredRoot);
    EXPECT_EQ (s.data().getIndexFile(), "/page.html");

    root.deleteRecursively();
}

TEST (ScriptWebView, CallsFromTheScriptThreadReachTheDataInOrderOnTheMessageThread)
{
    // onInit runs on the script thread: its calls are posted and arrive in order.
    WebViewScript s ("W.callFunction(\"update\", 5);\n"
                     "W.callFunction(\"show\", \"abc\");\n"
                     "W.callFunction(\"list\", [1, 2]);\n"
                     "W.evaluate(\"first\", \"var a = 1;\");\n"
                     "W.evaluate(\"FIRST\", \"var a = 2;\");\n"
                     "W.callFunction(\"Update\", 6);\n");

    // A reference to the live collection, so the condition below sees entries as they arrive.
    auto& calls = s.data().getPersistentCalls();
    // Six calls leave four entries, as update/Update and first/FIRST share a key. The size is
    // already 4 after the fourth call, so the wait also needs the text of the sixth; calls arrive
    // in order, so the other five are in by then.
    ASSERT_TRUE (test::pumpUntil ([&] { return calls.size() == 4 && calls["update"] == "Update(6);"; }, 5000))
        << calls.getDescription();

    EXPECT_EQ (calls["show"], WebViewData::buildCallText ("show", "abc"));
    // Spelled out as well as compared with buildCallText, so a change in how text arguments are
    // quoted is noticed even if both sides change together.
    EXPECT_EQ (calls["show"], "show(\"abc\");");
    EXPECT_EQ (calls["list"], WebViewData::buildCallText ("list", juce::Array<juce::var> { 1, 2 }));
    EXPECT_EQ (calls["first"], "var a = 2;") << "keys ignore case; the later code wins";

    // Persistence off: a call runs but is not remembered.
    ASSERT_TRUE (s.run ("W.set(\"enablePersistence\", false); W.callFunction(\"later\", 1);").wasOk());
    // Both statements run in one script, the property first, so the call already finds persistence
    // off.
    EXPECT_FALSE (calls.containsKey ("later"));
}

TEST (ScriptWebView, BoundCallbacksCallTheScriptAndFailuresGiveVoid)
{
    WebViewScript s ("W.bindCallback(\"sum\", function(args) { return args[0] + args[1] + args[2]; });\n"
                     "W.bindCallback(\"twice\", function(a) { return 1; });\n"
                     "W.bindCallback(\"twice\", function(a) { return 2; });\n"
                     "W.bindCallback(\"fails\", function(a) { return a.noSuchMethod(); });\n"
                     "W.bindCallback(\"notAFunction\", 42);\n"
                     "W.bindCallback(7, function(a) { return a.length; });\n");

    auto& d = s.data();
    // Six bindings give five names, and the fifth name is added by the last binding, so reaching 5
    // means that all of them have arrived.
    ASSERT_TRUE (test::pumpUntil ([&] { return d.getCallbacks().size() == 5; }, 5000)) << d.getCallbacks().size();

    juce::StringArray names;

    for (const auto& c : d.getCallbacks())
        names.add (c.name);

    // The number 7 is bound under the text "7", and notAFunction is listed although its value, 42,
    // cannot be called.
    EXPECT_EQ (names, juce::StringArray ({ "sum", "twice", "fails", "notAFunction", "7" })) << "binding twice keeps one, in place";

    // The array is handed over as the one argument of the function, not spread over several: sum
    // reads elements 0 to 2 and gives 6, and the function bound to 7 returns the length, 3.
    const juce::var three (juce::Array<juce::var> { 1, 2, 3 });
    EXPECT_EQ (d.callBoundFunction ("sum", three), juce::var (6));
    EXPECT_EQ (d.callBoundFunction ("twice", three), juce::var (2));
    EXPECT_EQ (d.callBoundFunction ("7", three), juce::var (3));
    // Three different failures end in the same void result: a script error inside the function, a
    // bound value that is no function, and a name that was never bound.
    EXPECT_TRUE (d.callBoundFunction ("fails", three).isVoid());
    EXPECT_TRUE (d.callBoundFunction ("notAFunction", three).isVoid());
    EXPECT_TRUE (d.callBoundFunction ("unbound", three).isVoid());
}

TEST (ScriptWebView, TheDataOfANameOutlivesTheComponentAndAResetWithCachingOffClearsIt)
{
    WebViewScript s ("W.bindCallback(\"f\", function(a) { return 1; });\nW.callFunction(\"g\", 1);\n");
    // Kept in a local so that the same data can be compared and inspected after the recompile has
    // replaced the component.
    auto data = s.view()->getData();
    ASSERT_TRUE (test::pumpUntil ([&] { return data->getCallbacks().size() == 1 && data->getPersistentCalls().size() == 1; }, 5000));

    auto& registry = WebViewRegistry::getFor (s.mc.getScriptCompileBroadcaster());
    EXPECT_EQ (registry.getOrCreate ("W"), data) << "the controller's registry holds the view's data";

    // A recompile makes a new component with the same data: callbacks and calls stay.
    const auto r = compileAndWait (s.p);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    // view() finds the new component here, so equality means that it was given the data already
    // held under the name W.
    EXPECT_EQ (s.view()->getData(), data);

    // With caching on, reset keeps everything.
    ASSERT_TRUE (s.run ("W.reset();").wasOk());
    // Still one of each: the onInit code binds "f" and calls "g" under the same names again, which
    // replaces entries and adds none.
    EXPECT_EQ (data->getCallbacks().size(), 1u);
    EXPECT_EQ (data->getPersistentCalls().size(), 1);

    // The property has to be off before reset runs, since reset looks at the cache setting to
    // decide whether callbacks and calls are dropped.
    ASSERT_TRUE (s.run ("W.set(\"enableCache\", false); W.reset();").wasOk());
    EXPECT_EQ (data->getCallbacks().size(), 0u);
    EXPECT_EQ (data->getPersistentCalls().size(), 0);
}

} // namespace
} // namespace quor
