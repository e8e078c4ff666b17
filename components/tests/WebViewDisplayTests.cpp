// The web view display's stand-in (where no browser can be had): it gets the shared data's
// calls, callbacks and zoom, and the display says on screen (and once in the log) that no page
// shows. The tests choose the stand-in; the WebKitGTK browser has tests of its own.
#include "components/script_display/WebViewDisplay.h"

#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"
#include "WidgetTestSupport.h"
#include "WebViewScreenCheck.h"

#include <gtest/gtest.h>

namespace web_view_display_tests
{
using namespace quor;

using StandIn = WebViewDisplay::NoBrowserBackend;

// Gives null both when the display has no browser yet and when its browser is of another type, so
// callers first wait for the browser or make it themselves.
StandIn* standInOf (WebViewDisplay& d) { return dynamic_cast<StandIn*> (d.getBackend()); }

TEST (WebViewDisplayWithoutBrowser, TheBrowserGetsTheRememberedCallsTheCallbacksAndTheZoom)
{
    // Has to be in force before the message loop runs, because the displays make their browsers
    // later than their constructors. Declared first, it also outlives them.
    const WebViewDisplay::ScopedBackendFactory noBrowserOnly (WebViewDisplay::noBrowserOnly());
    WebViewData::Ptr data (new WebViewData());
    // No display exists yet, so this call can reach a browser only if the data remembers it.
    data->call ("update", 5);
    data->addCallback ("add", [] (const juce::var& a) { return juce::var ((int) a[0] + (int) a[1]); });
    data->addCallback ("unset", {});

    juce::StringArray log;
    WebViewDisplay first (data, [&] (const juce::String& l) { log.add (l); });
    first.setSize (300, 200);
    // The message loop has not run since the constructor, so the browser is still missing here;
    // the pump below lets it be made.
    EXPECT_EQ (first.getBackend(), nullptr) << "made shortly after the display";
    ASSERT_TRUE (test::pumpUntil ([&] { return first.getBackend() != nullptr; }, test::hangTimeoutMs));

    auto* b = standInOf (first);
    ASSERT_NE (b, nullptr);
    EXPECT_FALSE (b->showsPages());
    EXPECT_EQ (b->documentScripts["update"], "document.addEventListener('DOMContentLoaded', function() {update(5); }, false);");
    EXPECT_EQ (b->documentScripts["scaleFactor"],
               "document.addEventListener('DOMContentLoaded', function() { document.body.style.zoom = 1;}, false);");
    ASSERT_EQ (b->bound.count ("add"), 1u);
    EXPECT_EQ (b->bound.count ("unset"), 0u) << "only callbacks with a function are bound";
    // The array arrives as the callback's one argument, whose elements 2 and 3 add up to 5.
    EXPECT_EQ ((int) b->bound["add"] (juce::Array<juce::var> { 2, 3 }), 5);

    // Page scripts reach every display of the data; zoom refreshes replace their script.
    WebViewDisplay second (data, {});
    second.setSize (300, 200);
    // Makes the browser at once, without waiting for the message loop.
    second.createWebView();
    data->evaluate ("hello", "hello();");
    first.refreshZoom (1.5f);
    first.refreshZoom (2.0f);
    // The second "zoom = 1" comes from making the second display's browser, as a zoom goes to
    // every browser of the data. The second one therefore has four entries: 1, hello, 1.5 and 2.
    EXPECT_EQ (b->evaluated, juce::StringArray ({ "document.body.style.zoom = 1;", "document.body.style.zoom = 1;", "hello();",
                                                  "document.body.style.zoom = 1.5;", "document.body.style.zoom = 2;" }));
    EXPECT_EQ (standInOf (second)->evaluated.size(), 4) << "made after the first zoom of the first display";
    EXPECT_EQ (b->documentScripts["scaleFactor"],
               "document.addEventListener('DOMContentLoaded', function() { document.body.style.zoom = 2;}, false);");

    // A display made later replays the remembered calls.
    WebViewDisplay third (data, {});
    third.createWebView();
    // The script ran before this display existed, so it can only come from the data's memory.
    // Asking for the count does not add an entry, as indexing would.
    EXPECT_EQ (standInOf (third)->documentScripts.count ("hello"), 1u);

    EXPECT_EQ (log, juce::StringArray (WebViewDisplay::unavailableText)) << "one line, however often it zooms";
    EXPECT_EQ (data->getNumRegisteredHosts(), 3);
}

TEST (WebViewDisplayWithoutBrowser, ADisplayDeletedBeforeItsBrowserIsMadeGetsNoneAndLeavesTheData)
{
    const WebViewDisplay::ScopedBackendFactory noBrowserOnly (WebViewDisplay::noBrowserOnly());
    WebViewData::Ptr data (new WebViewData());
    juce::StringArray log;

    {
        // The scope ends before the message loop runs, so the display dies while its browser is
        // still to be made.
        WebViewDisplay gone (data, [&] (const juce::String& l) { log.add (l); });
        EXPECT_EQ (data->getNumRegisteredHosts(), 1);
    }

    // Waiting for this later display's browser gives the loop time to run whatever the deleted one
    // left pending.
    WebViewDisplay probe (data, {});
    ASSERT_TRUE (test::pumpUntil ([&] { return probe.getBackend() != nullptr; }, test::hangTimeoutMs));
    EXPECT_TRUE (log.isEmpty());
    // The one host is the probe; a deleted display still registered would make it two.
    EXPECT_EQ (data->getNumRegisteredHosts(), 1);
}

TEST (WebViewDisplayOnScreen, TheStandInTextIsShownAndLoggedOnce)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    const WebViewDisplay::ScopedBackendFactory noBrowserOnly (WebViewDisplay::noBrowserOnly());

    WebViewData::Ptr data (new WebViewData());
    juce::StringArray log;
    WebViewDisplay display (data, [&] (const juce::String& l) { log.add (l); });
    display.setOpaque (true);
    // At a height of 120 the check accepts light pixels only within 14 rows of row 60, so in rows
    // 46 to 74.
    display.setBounds (60, 60, 420, 120);
    display.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    display.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return display.isShowing() && display.getBackend() != nullptr; }, 30000));

    // A fatal failure in this helper returns only from the helper, so the log is still compared
    // afterwards.
    web_view_screen_check::expectStandInTextOnScreen (display);
    EXPECT_EQ (log, juce::StringArray (WebViewDisplay::unavailableText));
}

} // namespace web_view_display_tests
