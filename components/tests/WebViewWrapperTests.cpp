// A script web view inside a script interface: the wrapper's display shows the view's shared
// data (its bound callbacks, remembered calls and page scripts reach the browser), follows the
// zoom of an enclosing viewport, and, with the stand-in browser (chosen here), says once in the
// console that no page shows.

#include "ScriptDisplayTestSupport.h"
#include "components/floating_tiles/ZoomableViewport.h"
#include "components/script_display/WebViewDisplay.h"
#include "components/script_display/WebViewWrapper.h"
#include "scripting/content/ScriptWebView.h"

#include "WebViewScreenCheck.h"

namespace quor
{
namespace script_display_tests
{
namespace
{
using StandIn = WebViewDisplay::NoBrowserBackend;

/** Made before the interface, so its displays get the stand-in. */
struct NoBrowserChoice
{
    WebViewDisplay::ScopedBackendFactory noBrowserOnly { WebViewDisplay::noBrowserOnly() };
};

struct WebViewDisplayFixture : public NoBrowserChoice, public Display
{
    explicit WebViewDisplayFixture (const juce::String& extra = {})
        : NoBrowserChoice(), Display ("const var W = Content.addWebView(\"W\", 10, 20);\n"
                   "W.set(\"width\", 300); W.set(\"height\", 150);\n" + extra) {}

    W::WebViewWrapper* webWrapper() const { return dynamic_cast<W::WebViewWrapper*> (wrapper ("W")); }

    StandIn* standIn (W::WebViewWrapper* w = nullptr) const
    {
        auto* display = (w != nullptr ? w : webWrapper())->getDisplay();
        return display != nullptr ? dynamic_cast<StandIn*> (display->getBackend()) : nullptr;
    }

    juce::StringArray consoleLines()
    {
        juce::StringArray lines;
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    }
};

TEST (WebViewWrapper, TheDisplayGetsTheCallbacksAndCallsTheScriptMadeBeforeTheInterfaceOpened)
{
    WebViewDisplayFixture d ("W.bindCallback(\"count\", function(args) { return args.length; });\n"
                             "W.callFunction(\"update\", 5);\n");
    auto* w = d.webWrapper();
    ASSERT_NE (w, nullptr) << "no placeholder";
    ASSERT_NE (w->getDisplay(), nullptr);
    EXPECT_EQ (d.widget ("W"), w->getDisplay());
    EXPECT_EQ (w->getDisplay()->getBounds(), juce::Rectangle<int> (10, 20, 300, 150));
    EXPECT_EQ (&w->getDisplay()->getData(), static_cast<ScriptWebView*> (d.component ("W"))->getData().get());

    ASSERT_TRUE (test::pumpUntil ([&] { return d.standIn() != nullptr; }, 5000));
    auto* b = d.standIn();
    EXPECT_EQ (b->documentScripts["update"], "document.addEventListener('DOMContentLoaded', function() {update(5); }, false);");

    // The page's call with three arguments delivers one array to the script function.
    ASSERT_EQ (b->bound.count ("count"), 1u);
    EXPECT_EQ (b->bound["count"] (juce::Array<juce::var> { "a", 2, 3.5 }), juce::var (3));

    // A page script the script runs later reaches the shown browser.
    ASSERT_TRUE (d.runAndWait ("W.evaluate(\"greet\", \"greet();\");", [&] { return b->evaluated.contains ("greet();"); }));

    // Position and size follow the properties through the base wrapper.
    ASSERT_TRUE (d.runAndWait ("W.set(\"x\", 40); W.set(\"width\", 220);",
                               [&] { return w->getDisplay()->getBounds() == juce::Rectangle<int> (40, 20, 220, 150); }));

    EXPECT_EQ (d.consoleLines(), juce::StringArray (WebViewDisplay::unavailableText)) << "one line for the display";
}

TEST (WebViewWrapper, AnEnclosingViewportsZoomReachesThePageAndTheWrapperLetsItGo)
{
    WebViewDisplayFixture d;
    EXPECT_EQ (d.webWrapper()->getViewport(), nullptr) << "no viewport around the first interface";

    // An interface built inside a zoomable viewport (its rebuild after a compile) listens to it.
    auto* content = new ScriptContentComponent (d.p.get());
    content->setSize (600, 400);
    auto viewport = std::make_unique<ZoomableViewport> (content);
    viewport->setSize (600, 400);
    ASSERT_TRUE (compileAndWait (*d.p).r.wasOk());

    auto* w = dynamic_cast<W::WebViewWrapper*> (content->getWrapper (d.indexOf ("W")));
    ASSERT_TRUE (test::pumpUntil ([&] {
        w = dynamic_cast<W::WebViewWrapper*> (content->getWrapper (d.indexOf ("W")));
        return w != nullptr && w->getViewport() == viewport.get() && d.standIn (w) != nullptr;
    }, 5000));

    viewport->setZoomFactor (1.5f);
    EXPECT_TRUE (d.standIn (w)->evaluated.contains ("document.body.style.zoom = 1.5;")) << d.standIn (w)->evaluated.joinIntoString ("|");
    EXPECT_EQ (d.standIn (w)->documentScripts["scaleFactor"],
               "document.addEventListener('DOMContentLoaded', function() { document.body.style.zoom = 1.5;}, false);");

    // With the zoom flag off the page is resized to the display instead.
    ASSERT_TRUE (d.runAndWait ("W.set(\"scaleFactorToZoom\", false);", [&] { return ! w->getDisplay()->getData().usesZoom(); }));
    w->onScaleFactorChanged (2.0f);
    EXPECT_EQ (d.standIn (w)->evaluated.strings.getLast(), "window.resizeTo(300, 150);");

    // The viewport goes first: its content and the wrapper die with it and leave the data.
    auto data = static_cast<ScriptWebView*> (d.component ("W"))->getData();
    EXPECT_EQ (data->getNumRegisteredHosts(), 2);
    viewport.reset();
    EXPECT_EQ (data->getNumRegisteredHosts(), 1);
}

TEST (WebViewWrapperOnScreen, AnInterfaceWithAWebViewShowsTheStandInTextAndLogsOneLine)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WebViewDisplayFixture d;
    d.cc->setOpaque (true);
    d.cc->setBounds (50, 50, 600, 400);
    d.cc->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    d.cc->setVisible (true);

    auto* display = d.webWrapper()->getDisplay();
    ASSERT_TRUE (test::pumpUntil ([&] { return d.cc->isShowing() && display->getBackend() != nullptr; }, 30000));

    web_view_screen_check::expectStandInTextOnScreen (*display);

    auto lines = d.consoleLines();
    EXPECT_EQ (lines.size(), 1) << lines.joinIntoString ("|");
    EXPECT_EQ (lines[0], WebViewDisplay::unavailableText);
}

} // namespace
} // namespace script_display_tests
} // namespace quor
