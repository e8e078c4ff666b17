// The documentation browser on the test's own X display: a page with a table, a code block,
// a picture and links drawn on screen; a link, Back, Forward and a tree entry clicked with
// the mouse, a page address typed into the search field, Ctrl + wheel zooming; after each
// step the browser's current page and zoom are read back. The search field's drop-down: the
// page's places counted and stepped through by Tab and a click, Escape, and database results
// opened by the keyboard and by a click. A long code block collapsed under its button,
// expanded by a click.

#include "components/tests/PreviewTestSupport.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ScreenGrab.h"
#include "scripting_base/debug/JavascriptTokeniser.h"
#include "tools/markdown/MarkdownCodeComponentBase.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotool;

struct PreviewWindow : public juce::Component
{
    PreviewWindow() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

struct BrowserOnScreen
{
    BrowserOnScreen()
    {
        window.setBounds (20, 20, 1150, 850);
        preview.setBounds (0, 0, 1150, 850);
        window.addAndMakeVisible (preview);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~BrowserOnScreen() { window.removeFromDesktop(); }

    bool show()
    {
        return test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr && preview.getTreeview().getRootItem() != nullptr; }, 30000)
               && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "5", "5" });
    }

    bool clickAt (juce::Component& c, juce::Point<int> local) { return test::clickAt (c, local); }
    bool click (juce::Component& c) { return test::click (c); }

    bool waitForPage (const juce::String& page)
    {
        return test::pumpUntil ([&] { return test::currentPage (preview) == page; }, 10000);
    }

    /** The tree entry of the page, found in the open branches. */
    juce::TreeViewItem* entry (const juce::String& page)
    {
        std::function<juce::TreeViewItem* (juce::TreeViewItem*)> find = [&] (juce::TreeViewItem* item) -> juce::TreeViewItem*
        {
            for (int i = 0; i < item->getNumSubItems(); ++i)
            {
                auto* c = item->getSubItem (i);

                if (c->getUniqueName() == page)
                    return c;

                if (auto* below = find (c))
                    return below;
            }

            return nullptr;
        };

        return find (preview.getTreeview().getRootItem());
    }

    test::PreviewDocs docs;
    PreviewWindow window;
    MarkdownPreview preview { docs.holder };
};

int countNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                         && std::abs (c.getBlue() - colour.getBlue()) <= tolerance
                     ? 1
                     : 0;
        }

    return n;
}
} // namespace

TEST (MarkdownPreviewOnScreen, PageDrawnLinksHistoryTreeSearchAndZoomByRealInput)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    BrowserOnScreen s;
    ASSERT_TRUE (s.show());
    s.preview.gotoLink (MarkdownLink (s.docs.docs, "/"));
    ASSERT_TRUE (s.waitForPage ("/"));

    // The page on screen: the picture in its colour at full size, and the page itself
    // (text, table, code box) drawn above it in more than the background.
    auto& page = s.preview.getInternalComponent();
    const auto pageArea = page.getScreenBounds().getIntersection (s.preview.getViewport().getScreenBounds());
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (pageArea);
        return shot.isValid() && countNear (shot, juce::Colour (0xff2040ff), 10) >= 120 * 60 * 9 / 10;
    }, 20000)) << "the picture";

    const auto bg = page.styleData.bgColour;
    EXPECT_LT (countNear (shot, bg, 4), shot.getWidth() * shot.getHeight()); // more than a blank
    EXPECT_GT (shot.getWidth() * shot.getHeight() - countNear (shot, bg, 4) - 120 * 60, 2000); // text, table and code too

    // A click on the link opens the other page.
    const auto link = test::findLinkOnPage (s.preview, "/other");
    ASSERT_GE (link.x, 0);
    ASSERT_TRUE (s.clickAt (page, link + juce::Point<int> (2, 2)));

    // On a loaded machine the X server can deliver the press before the pointer's move; a
    // second real click on the same place is then what a user would do.
    if (! s.waitForPage ("/other"))
    {
        ASSERT_TRUE (s.clickAt (page, test::findLinkOnPage (s.preview, "/other") + juce::Point<int> (2, 2)));
    }

    ASSERT_TRUE (s.waitForPage ("/other"));

    // Back and Forward.
    auto& bar = s.preview.getTopbar();
    ASSERT_TRUE (test::pumpUntil ([&] { return bar.backButton.isEnabled(); }, 5000));
    ASSERT_TRUE (s.click (bar.backButton));
    ASSERT_TRUE (s.waitForPage ("/"));
    ASSERT_TRUE (s.click (bar.forwardButton));
    ASSERT_TRUE (s.waitForPage ("/other"));

    // A tree entry opens its page.
    auto* guide = s.entry ("/guide");
    ASSERT_NE (guide, nullptr);
    auto& tree = s.preview.getTreeview().getTree();
    ASSERT_TRUE (s.clickAt (tree, guide->getItemPosition (true).getCentre()));
    ASSERT_TRUE (s.waitForPage ("/guide"));
    ASSERT_TRUE (test::pumpUntil ([&] { return tree.getSelectedItem (0) != nullptr && tree.getSelectedItem (0)->getUniqueName() == "/guide"; }, 5000));

    // A page address typed into the search field.
    const auto handle = juce::String ((juce::pointer_sized_uint) s.window.getPeer()->getNativeHandle());
    ASSERT_TRUE (xdotool ({ "windowfocus", "--sync", handle }));
    ASSERT_TRUE (s.click (bar.searchBar));
    ASSERT_TRUE (test::pumpUntil ([&] { return bar.searchBar.getCurrentTextEditor() != nullptr; }, 5000));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "/other" }));
    ASSERT_TRUE (test::pumpUntil ([&] { auto* e = bar.searchBar.getCurrentTextEditor(); return e != nullptr && e->getText() == "/other"; }, 5000));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (s.waitForPage ("/other"));
    EXPECT_TRUE (bar.searchBar.getText().isEmpty());

    // Ctrl + wheel over the page zooms in; the column grows with it.
    const auto widthBefore = page.getWidth();
    const auto centre = page.localPointToGlobal (juce::Point<int> (page.getWidth() / 2, 40));
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (centre.x), juce::String (centre.y) }));
    ASSERT_TRUE (xdotool ({ "keydown", "ctrl" }));
    ASSERT_TRUE (xdotool ({ "click", "--repeat", "3", "--delay", "50", "4" }));
    ASSERT_TRUE (xdotool ({ "keyup", "ctrl" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return page.getZoomFactor() > 1.0f; }, 5000));
    EXPECT_LE (page.getZoomFactor(), 3.0f);
    EXPECT_FLOAT_EQ (page.styleData.fontSize, 18.0f * page.getZoomFactor());
    EXPECT_GE (page.getWidth(), widthBefore);
    EXPECT_EQ (test::currentPage (s.preview), "/other");
}

// The rows of the image that hold pixels near the colour, in bands of consecutive rows; each
// band's box spans the pixels of that colour inside it.
juce::Array<juce::Rectangle<int>> bandsOf (const juce::Image& image, juce::Colour colour, int tolerance)
{
    juce::Array<juce::Rectangle<int>> bands;
    int lastRow = -10;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (std::abs (c.getRed() - colour.getRed()) > tolerance || std::abs (c.getGreen() - colour.getGreen()) > tolerance
                || std::abs (c.getBlue() - colour.getBlue()) > tolerance)
                continue;

            const juce::Rectangle<int> pixel (x, y, 1, 1);

            if (y > lastRow + 4 || bands.isEmpty())
                bands.add (pixel);
            else
                bands.getReference (bands.size() - 1) = bands.getLast().getUnion (pixel);

            lastRow = y;
        }

    return bands;
}

// A click in the middle of a link's drawn text (found in a screenshot, not asked of the
// renderer) opens it: a link in a paragraph and one in a bullet item. The screenshot also
// shows the bullet marker left of each item, in the text colour.
TEST (MarkdownPreviewOnScreen, ClickInTheMiddleOfADrawnLinkOpensIt)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    BrowserOnScreen s;
    s.docs.write ("links.md", "---\nkeywords: Links\n---\n# Links\n\nA paragraph with [the guide page](/guide) inside.\n\n"
                              "- a plain item\n- an item with [the other page](/other) inside\n");
    s.docs.holder.rebuildDatabase();
    ASSERT_TRUE (s.show());

    auto& page = s.preview.getInternalComponent();
    const auto linkColour = page.styleData.linkColour;

    for (const auto& [band, target] : { std::pair<int, const char*> { 0, "/guide" }, { 1, "/other" } })
    {
        SCOPED_TRACE (target);
        s.preview.gotoLink (MarkdownLink (s.docs.docs, "/links"));
        ASSERT_TRUE (s.waitForPage ("/links"));

        const auto pageArea = page.getScreenBounds().getIntersection (s.preview.getViewport().getScreenBounds());
        juce::Image shot;
        juce::Array<juce::Rectangle<int>> links;

        ASSERT_TRUE (test::pumpUntil ([&]
        {
            shot = test::grabScreen (pageArea);
            links = shot.isValid() ? bandsOf (shot, linkColour, 12) : juce::Array<juce::Rectangle<int>>();
            return links.size() == 2;
        }, 20000)) << "two links drawn, found " << links.size();

        if (auto dump = juce::SystemStats::getEnvironmentVariable ("QUOR_SCREENSHOT_DIR", {}); dump.isNotEmpty())
            juce::PNGImageFormat().writeImageToStream (shot, *juce::File (dump).getChildFile ("documentation_links.png").createOutputStream());

        // Each link is drawn as a run of text, wider than high.
        for (const auto& l : links)
        {
            EXPECT_GT (l.getWidth(), 3 * l.getHeight()) << l.toString();
            EXPECT_GE (l.getHeight(), 6) << l.toString();
        }

        // The bullet item's marker: text-coloured pixels left of the second link's line,
        // in the item's indent.
        const auto item = links[1];
        const auto textColour = page.styleData.textColour;
        int markerPixels = 0;

        for (int y = item.getY(); y < item.getBottom(); ++y)
            for (int x = 0; x < (int) (1.2f * page.styleData.fontSize); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                markerPixels += std::abs (c.getRed() - textColour.getRed()) < 60 && std::abs (c.getGreen() - textColour.getGreen()) < 60
                                    && std::abs (c.getBlue() - textColour.getBlue()) < 60 ? 1 : 0;
            }

        EXPECT_GT (markerPixels, 3);

        const auto middle = links[band].getCentre() + pageArea.getPosition() - page.getScreenPosition();
        ASSERT_TRUE (s.clickAt (page, middle));

        if (! s.waitForPage (target))
        {
            ASSERT_TRUE (s.clickAt (page, middle));
        }

        EXPECT_TRUE (s.waitForPage (target));
    }
}

TEST (MarkdownPreviewOnScreen, SearchResultsByRealInput)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    BrowserOnScreen s;
    s.docs.write ("three.md", "---\nkeywords: Three\n---\n# Three\n\nA zebra here.\n\nAnother zebra there.\n\nThe last zebra.\n");
    s.docs.holder.rebuildDatabase();
    ASSERT_TRUE (s.show());
    s.preview.gotoLink (MarkdownLink (s.docs.docs, "/three"));
    ASSERT_TRUE (s.waitForPage ("/three"));

    auto& bar = s.preview.getTopbar();
    const auto handle = juce::String ((juce::pointer_sized_uint) s.window.getPeer()->getNativeHandle());
    const auto openField = [&]
    {
        return xdotool ({ "windowfocus", "--sync", handle }) && s.click (bar.searchBar)
               && test::pumpUntil ([&] { return bar.searchBar.getCurrentTextEditor() != nullptr && bar.getSearchResults() != nullptr; }, 5000);
    };
    const auto listed = [&] (const juce::String& text)
    {
        return test::pumpUntil ([&]
        {
            auto* r = bar.getSearchResults();
            return r != nullptr && r->searchString == text && ! r->isTimerRunning() && ! r->items.isEmpty();
        }, 10000);
    };
    const auto counter = [&] { auto* r = bar.getSearchResults(); return r != nullptr ? r->getCounterText() : juce::String ("(closed)"); };

    // Typing a word of the page: the drop-down below the field counts its three places.
    ASSERT_TRUE (openField());
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "zebra" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return counter() == "Search in current page:0/3"; }, 10000)) << counter();
    auto* results = bar.getSearchResults();
    EXPECT_EQ (results->getX(), s.preview.getLocalPoint (&bar, bar.searchBar.getBounds().getBottomLeft()).x);
    EXPECT_EQ (results->getY(), s.preview.getLocalPoint (&bar, bar.searchBar.getBounds().getBottomLeft()).y);

    // On screen: the counter row in its pale red.
    juce::Image shot;
    EXPECT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (results->currentPageLabel.getScreenBounds());
        return shot.isValid() && countNear (shot, juce::Colour (0xffff0000).withSaturation (0.3f), 6) > shot.getWidth() * shot.getHeight() / 2;
    }, 10000)) << "the counter row";

    // Tab steps to the first place, a click on Forward to the second; the page shows it.
    ASSERT_TRUE (xdotool ({ "key", "Tab" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return counter() == "Search in current page:1/3"; }, 5000)) << counter();
    ASSERT_TRUE (s.click (results->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return counter() == "Search in current page:2/3"; }, 5000)) << counter();
    EXPECT_EQ (s.preview.getInternalComponent().searchHighlight, results->pageMatches.getRectangle (1));

    // Escape in the field (the click took the focus: back into the field first) closes the
    // drop-down and leaves the page.
    ASSERT_TRUE (openField());
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return bar.getSearchResults() == nullptr; }, 5000));
    EXPECT_EQ (test::currentPage (s.preview), "/three");

    // A page title: Down selects the first result, Return opens it and the field empties.
    ASSERT_TRUE (openField());
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "guide" }));
    ASSERT_TRUE (listed ("guide"));
    EXPECT_EQ (bar.getSearchResults()->items[0]->item.keywords[0], "Guide");
    ASSERT_TRUE (xdotool ({ "key", "Down" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return bar.getSearchResults()->selectedItem != nullptr; }, 5000));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (s.waitForPage ("/guide"));
    ASSERT_TRUE (test::pumpUntil ([&] { return bar.getSearchResults() == nullptr && bar.searchBar.getText().isEmpty(); }, 5000));

    // A click on a result opens its page too.
    ASSERT_TRUE (openField());
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "other" }));
    ASSERT_TRUE (listed ("other"));
    auto* first = bar.getSearchResults()->items[0];
    const auto target = first->item.url.toString (MarkdownLink::UrlOnly);
    ASSERT_TRUE (s.click (*first));
    ASSERT_TRUE (s.waitForPage (target));
    ASSERT_TRUE (test::pumpUntil ([&] { return bar.getSearchResults() == nullptr; }, 5000));
}

TEST (MarkdownPreviewOnScreen, ALongCodeBlockExpandsByARealClick)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    BrowserOnScreen s;
    juce::StringArray code;

    for (int i = 0; i < 21; ++i)
        code.add ("var value" + juce::String (i) + " = \"text\"; // line " + juce::String (i));

    s.docs.write ("code.md", "---\nkeywords: Code\n---\n# Code\n\n```javascript\n" + code.joinIntoString ("\n")
                                 + "\n```\n\nAfter the code.\n");
    s.docs.holder.rebuildDatabase();
    ASSERT_TRUE (s.show());
    s.preview.gotoLink (MarkdownLink (s.docs.docs, "/code"));
    ASSERT_TRUE (s.waitForPage ("/code"));

    auto& page = s.preview.getInternalComponent();
    MarkdownCodeComponentBase* c = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        for (auto* child : page.getChildren())
            if (auto* cc = dynamic_cast<MarkdownCodeComponentBase*> (child); cc != nullptr && cc->isShowing())
                c = cc;

        return c != nullptr;
    }, 10000));

    // Collapsed: two lines high, the script colours of the preview's tokeniser.
    const auto lh = c->getLineHeight();
    ASSERT_GT (lh, 0);
    EXPECT_TRUE (c->isCollapsed());
    EXPECT_EQ (c->getHeight(), 2 * lh);
    EXPECT_NE (dynamic_cast<JavascriptTokeniser*> (c->getTokeniser()), nullptr);
    auto* button = c->getExpandButton();
    ASSERT_TRUE (button->isShowing());

    // On screen: the button drawn in more than the dark overlay around it. The overlay is the
    // editor's background at two thirds: it dims the code's grey text (0xcccccc) below half
    // brightness, so nothing left of the button is bright.
    const auto brightIn = [] (const juce::Image& img)
    {
        int n = 0;

        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                n += img.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

        return n;
    };
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (button->getScreenBounds());
        return shot.isValid() && brightIn (shot) > 20;
    }, 20000)) << "the button";
    const auto overlayStrip = c->getOverlay().getScreenBounds().withWidth (juce::jmax (1, button->getX() - c->getOverlay().getX() - 4));
    const auto dark = test::grabScreen (overlayStrip);
    ASSERT_TRUE (dark.isValid());
    EXPECT_EQ (brightIn (dark), 0) << "the overlay left of the button";

    // A real click expands the block to 23 lines; the page grows by 21 lines below it.
    const auto heightBefore = s.preview.getRenderer().getHeightForWidth (0.0f);
    ASSERT_TRUE (s.click (*button));

    if (! test::pumpUntil ([&] { return c->isExpanded(); }, 5000))
    {
        ASSERT_TRUE (s.click (*button));
    }

    ASSERT_TRUE (test::pumpUntil ([&] { return c->isExpanded() && c->getHeight() == 23 * lh; }, 10000)) << c->getHeight();
    EXPECT_FLOAT_EQ (s.preview.getRenderer().getHeightForWidth (0.0f), heightBefore + 21.0f * (float) lh);
    EXPECT_FALSE (button->isVisible());
    EXPECT_FALSE (c->getOverlay().isVisible());

    // The veil is gone: the first lines beside the old button place are brighter now.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        const auto unveiled = test::grabScreen (overlayStrip);
        return unveiled.isValid() && brightIn (unveiled) > 100;
    }, 10000)) << "the overlay's darkening";

    // The lower lines of the code are now on screen, in the script colours (strings and
    // comments are not grey).
    const auto lower = c->getScreenBounds().withTrimmedTop (12 * lh).withHeight (8 * lh)
                           .getIntersection (s.preview.getViewport().getScreenBounds());
    ASSERT_FALSE (lower.isEmpty());
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (lower);

        if (! shot.isValid())
            return false;

        int coloured = 0;

        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto p = shot.getPixelAt (x, y);
                coloured += (std::abs ((int) p.getRed() - (int) p.getBlue()) > 30 || std::abs ((int) p.getGreen() - (int) p.getRed()) > 30) ? 1 : 0;
            }

        return coloured > 200;
    }, 20000)) << "coloured code lines below the old fold";
}

} // namespace quor
