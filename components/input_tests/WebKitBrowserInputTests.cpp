// A script interface's web view on the test's own display: a real click (xdotool) on the page's
// button calls the bound script function, whose result comes back to the page.
#include "components/tests/WebKitTestSupport.h"
#include "components/script_display/WebKitBrowser.h"
#include "ScreenInputSupport.h"

namespace quor
{
namespace
{
using namespace web_kit_test;

TEST (WebKitBrowserInput, AClickOnThePagesButtonCallsTheBoundScriptFunction)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs xdotool and import on a display";

    ASSERT_TRUE (webkit_browser::isAvailable());
    PageInterface f;
    auto* display = f.show();
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return f.noted ("report painted"); }, 90000)) << f.notes.joinIntoString ("|");

    PagePixels pixels;
    ASSERT_TRUE (test::pumpUntil ([&] { pixels = readPage (test::grabScreen (display->getScreenBounds())); return pixels.looksLikeThePage(); }, 30000))
        << pixels.describe();
    EXPECT_FALSE (f.noted ("pressed")) << "nothing pressed yet";

    // The button sits at (250, 20), 120 x 60, in the page.
    ASSERT_TRUE (test::clickAt (*display, { 310, 50 }));
    ASSERT_TRUE (test::pumpUntil ([&] { return f.noted ("report result 42"); }, 30000)) << f.notes.joinIntoString ("|");
    EXPECT_TRUE (f.noted ("pressed 21"));
}

} // namespace
} // namespace quor
