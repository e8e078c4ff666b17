/*
 * Exercises the renderer from layout to drawing, scrolling, history, selection and link hit tests.
 * Most tests set the text, lay it out with getHeightForWidth and then query positions, since
 * element heights, anchors and link areas come from that layout. Listeners record parse results at
 * once, but scroll requests only after the message loop has run, so the tests pump messages before
 * reading them. Several tests destroy a renderer or listener early to check that the remaining
 * objects cope with it. The link tests compare hit areas with the pixels really drawn.
 */
#include "quor_test/MessagePump.h"
#include "quor_test/PixelCount.h"
#include "tools/markdown/MarkdownLinkResolver.h"
#include "tools/markdown/MarkdownRenderer.h"
#include "tools/markdown/MarkdownTextElements.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// Parse results are stored as "ok" or the error text, so one array comparison checks both how many
// notifications came and what they said.
struct Recorder : MarkdownRenderer::Listener
{
    void markdownWasParsed (const juce::Result& r) override { results.add (r.wasOk() ? "ok" : r.getErrorMessage()); }
    void scrollToPosition (float y) override { scrolls.add (y); }

    juce::StringArray results;
    juce::Array<float> scrolls;
};

struct PageResolver : MarkdownParser::LinkResolver
{
    juce::String getContent (const MarkdownLink& l) override
    {
        const auto url = l.toString (MarkdownLink::UrlOnly);
        return url == "/a" ? "# Page A\n\ntext [b](b)" : (url == "/b" ? "# Page B\n\nmore" : juce::String());
    }

    LinkResolver* clone (MarkdownParser*) const override { return new PageResolver(); }
    juce::Identifier getId() const override { return "PageResolver"; }
    int getPriority() const override { return 2; }
};

// Counts text measurements, which shows whether a height came from the cache or from a new layout.
// The width function captures this, so an instance must stay where it was constructed.
struct CountingRenderer
{
    explicit CountingRenderer (const juce::String& text)
        : renderer (juce::String(), [this] (const juce::Font& f, const juce::String& s) { ++measures; return f.getStringWidthFloat (s); })
    {
        // The text is set in the body, once the members exist, so that measuring during setNewText
        // already finds a valid counter.
        renderer.setNewText (text);
    }

    // Must stay declared before the renderer: members are initialised in declaration order, and
    // the renderer's width function increments this counter.
    int measures = 0;
    MarkdownRenderer renderer;
};

const char* const page = "# Title\n\nFirst paragraph with words.\n\n## Second\n\nSecond paragraph [link](target) here.\n\n- a\n- b\n";

TEST (MarkdownRenderer, HeightIsCachedPerWidth)
{
    CountingRenderer c (page);
    auto& r = c.renderer;
    const auto h = r.getHeightForWidth (400.0f);
    EXPECT_GT (h, 100.0f);

    const auto measured = c.measures;
    EXPECT_EQ (r.getHeightForWidth (400.0f), h);
    // A width of 0 gives the last height back without measuring, so a view that has no size yet
    // does not destroy the layout.
    EXPECT_EQ (r.getHeightForWidth (0.0f), h);
    EXPECT_EQ (c.measures, measured);

    // The second argument forces a new layout at the same width. The height is unchanged, but the
    // next draw has to paint the whole page.
    EXPECT_EQ (r.getHeightForWidth (400.0f, true), h);
    EXPECT_TRUE (r.needsFullDraw);

    // The page height is exactly the sum of top margins and element heights; the code that turns y
    // positions into elements in these tests depends on it.
    float sum = 0.0f;
    for (auto* e : r.getElements())
        sum += e->getTopMargin() + e->getLastHeight();
    EXPECT_NEAR (sum, h, 1.0e-3);
}

struct CountingIcons : MarkdownParser::ImageProvider
{
    CountingIcons (MarkdownParser* p, int& n) : ImageProvider (p), count (n) {}
    int getPriority() const override { return 5; }
    juce::Identifier getId() const override { return "CountingIcons"; }
    juce::Image getImage (const MarkdownLink&, float) override { ++count; return juce::Image (juce::Image::ARGB, 10, 10, true); }
    // A reference to the test's own counter, because the provider itself is handed over to the
    // renderer and the test keeps no pointer to it.
    int& count;
};

TEST (MarkdownRenderer, ForceAsksEveryElementAgain)
{
    MarkdownRenderer r (juce::String {});
    int asked = 0;
    r.setImageProvider (new CountingIcons (&r, asked));
    r.setNewText ("# ![i](/images/icon_x) Title\n\ntext");
    r.getHeightForWidth (300.0f);
    // The first layout asks for the icon once, the repeat at the same width is answered from the
    // cache, and the forced one asks again: 1, 1, 2.
    EXPECT_EQ (asked, 1);
    r.getHeightForWidth (300.0f);
    EXPECT_EQ (asked, 1);
    r.getHeightForWidth (300.0f, true);
    EXPECT_EQ (asked, 2);
}

TEST (MarkdownRenderer, ClipSkipsElementsAfterTheFirstFullDraw)
{
    MarkdownRenderer r (juce::String {});
    r.setNewText (page);
    const auto h = r.getHeightForWidth (300.0f);

    // One row is added because the cast cuts off fractions: a height of 250.4 needs 251 rows.
    juce::Image img (juce::Image::ARGB, 300, (int) h + 1, true);
    {
        juce::Graphics g (img);
        // The clip starts at y 1000, away from the page content, yet the first draw must ignore it
        // and paint everything. Only then is needsFullDraw cleared and clipping takes effect,
        // which the second image shows by staying empty.
        r.draw (g, { 0.0f, 0.0f, 300.0f, h }, { 0, 1000, 10, 10 });
    }
    EXPECT_FALSE (r.needsFullDraw);

    const auto countPainted = [] (const juce::Image& i)
    {
        int n = 0;
        for (int y = 0; y < i.getHeight(); ++y)
            for (int x = 0; x < i.getWidth(); ++x)
                n += i.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };

    EXPECT_GT (countPainted (img), 100);

    juce::Image second (juce::Image::ARGB, 300, (int) h + 1, true);
    {
        juce::Graphics g (second);
        r.draw (g, { 0.0f, 0.0f, 300.0f, h }, { 0, 5000, 10, 10 });
    }
    EXPECT_EQ (countPainted (second), 0);

    // a relayout paints everything once more
    r.getHeightForWidth (300.0f, true);
    EXPECT_TRUE (r.needsFullDraw);
}

TEST (MarkdownRenderer, AnchorsAndScrollRequests)
{
    MarkdownRenderer r (juce::String {});
    Recorder rec;
    r.addListener (&rec);
    r.setNewText (page);
    EXPECT_EQ (rec.results, juce::StringArray ("ok"));

    r.scrollToCurrentAnchor();   // not laid out yet: nothing
    test::pumpMessages (20);
    EXPECT_TRUE (rec.scrolls.isEmpty());

    r.getHeightForWidth (400.0f);
    // The qualified name calls the base class version directly, without going through an override
    // in the renderer.
    r.MarkdownParser::followLink (MarkdownLink ({}, "#second"));
    test::pumpUntil ([&] { return ! rec.scrolls.isEmpty(); });
    ASSERT_EQ (rec.scrolls.size(), 1);
    // Index 2 is the "## Second" headline. Its anchorY is filled in by the layout, so the request
    // must carry exactly that value.
    auto* second = dynamic_cast<MarkdownParser::Headline*> (r.getElements()[2]);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (rec.scrolls[0], second->anchorY);
    EXPECT_GT (second->anchorY, 50.0f);

    EXPECT_EQ (r.getHeadlineAnchorAt (5), "");
    EXPECT_EQ (r.getHeadlineAnchorAt ((int) second->anchorY + 40), "#second");

    // suppressed: no request; a dead listener is skipped
    r.suppressScrolling = true;
    r.scrollToY (10.0f);
    r.suppressScrolling = false;
    {
        // This listener dies without being removed. The next request must pass over it and still
        // reach the first recorder.
        Recorder gone;
        r.addListener (&gone);
    }
    r.scrollToY (12.0f);
    // Two entries in total: the headline's anchor from before and 12. If the suppressed 10 had
    // been queued, it would come in as the second entry and the check on the last value would
    // fail.
    test::pumpUntil ([&] { return rec.scrolls.size() == 2; });
    EXPECT_EQ (rec.scrolls.getLast(), 12.0f);
}

TEST (MarkdownRenderer, ScrollRequestOfADeletedRendererDoesNothing)
{
    // The recorder outlives the renderer. The request is queued while the renderer exists, but the
    // queue is first run after its end, so delivery must notice that it is gone.
    Recorder rec;
    {
        MarkdownRenderer r (juce::String {});
        r.addListener (&rec);
        r.scrollToY (30.0f);
    }
    test::pumpMessages (30);
    EXPECT_TRUE (rec.scrolls.isEmpty());
}

TEST (MarkdownRenderer, NavigationHistory)
{
    MarkdownRenderer r (juce::String {});
    Recorder rec;
    r.addListener (&rec);
    r.setLinkResolver (new PageResolver());

    EXPECT_TRUE (r.followLink ({ {}, "a" }));
    EXPECT_EQ (r.getCurrentText(), "# Page A\n\ntext [b](b)");
    // The scroll position is set while page A is showing, so following the next link has to
    // remember it for the way back.
    r.currentScrollPosition = 123.0f;
    EXPECT_TRUE (r.followLink ({ {}, "b" }));
    EXPECT_EQ (r.getCurrentText(), "# Page B\n\nmore");
    // True asks for a step back, false for a step forward. After two links there is a step back
    // but nothing ahead.
    EXPECT_TRUE (r.canNavigate (true));
    EXPECT_FALSE (r.canNavigate (false));

    rec.scrolls.clear();
    r.navigate (true);
    EXPECT_EQ (r.getCurrentText(), "# Page A\n\ntext [b](b)");
    // Looks for 123 anywhere in the list rather than as the first entry, so further scroll
    // requests during the page change do not matter.
    test::pumpUntil ([&] { return rec.scrolls.contains (123.0f); });
    EXPECT_TRUE (rec.scrolls.contains (123.0f));
    EXPECT_TRUE (r.canNavigate (false));

    r.navigate (false);
    EXPECT_EQ (r.getCurrentText(), "# Page B\n\nmore");

    auto r2 = std::make_unique<MarkdownRenderer> (juce::String {});
    // A history entry can outlive its renderer. Both directions must then return false instead of
    // using the deleted object.
    MarkdownRenderer::NavigationAction orphan (*r2, MarkdownLink ({}, "a"));
    r2.reset();
    EXPECT_FALSE (orphan.perform());
    EXPECT_FALSE (orphan.undo());
}

TEST (MarkdownRenderer, SelectionAndLines)
{
    MarkdownRenderer r (juce::String {});
    r.setNewText (page);
    r.getHeightForWidth (400.0f);

    const auto firstSpan = r.getElements()[0]->getTopMargin() + r.getElements()[0]->getLastHeight();
    // The rectangle covers 5 to 8 pixels below the end of the title, inside the first paragraph.
    // Touching a small part selects the whole element, and its text comes with a line feed.
    r.updateSelection ({ 0.0f, firstSpan + 5.0f, 10.0f, 3.0f });
    EXPECT_EQ (r.getSelectedText(), "First paragraph with words.\n");

    // the last element has no following start line, so its lines map to nothing
    for (int line : { 0, 2, 4, 6 })
        EXPECT_EQ (r.getLineNumberForY (r.getYForLineNumber (line)), line) << line;

    EXPECT_EQ (r.getLineNumberForY (1.0e6f), 0);
}

TEST (MarkdownRenderer, HyperLinkUnderTheMouse)
{
    MarkdownRenderer r (juce::String {});
    r.setNewText ("Intro text.\n\nSee [the link](target) please.");
    const juce::Rectangle<float> area (40.0f, 0.0f, 400.0f, 500.0f);
    r.getHeightForWidth (area.getWidth());

    auto* block = r.getElements()[1];
    ASSERT_EQ (block->getLinks().size(), 1);
    const auto linkArea = block->getLinks()[0].area;
    ASSERT_FALSE (linkArea.isEmpty());

    // Link areas are relative to the rectangle the block is drawn into, below its top margin.
    const auto elementTop = r.getElements()[0]->getTopMargin() + r.getElements()[0]->getLastHeight() + block->getTopMargin();
    // Converts the link's centre to view coordinates. With a link centre at (60, 8) and an element
    // top of 80, the point is (40 + 60, 80 + 8) = (100, 88).
    const juce::Point<float> inside (area.getX() + linkArea.getCentreX(), elementTop + linkArea.getCentreY());

    // the view is inset by 40: the link is found where it is drawn
    EXPECT_EQ (r.findLinkAt (inside, area).toString (MarkdownLink::UrlOnly), "/target");
    // The same x but 300 lower lies past the text, so the result must be marked invalid.
    EXPECT_FALSE (r.findHyperLinkAt (inside.translated (0.0f, 300.0f), area).valid);

    MarkdownRenderer none (juce::String {});
    none.setNewText ("no links");
    EXPECT_FALSE (none.findHyperLinkAt ({ 10.0f, 10.0f }, area).valid);
}

// Every kind of element that holds links: the page is drawn into an image with the link in
// a colour nothing else has, and the hit test is asked at the corners and the middle of the
// pixels drawn in that colour. The view is inset by 30 and the element follows a paragraph,
// so neither the view's left edge nor the element's top margin can hide an offset.
TEST (MarkdownRenderer, LinksAreHitWhereTheirTextIsDrawn)
{
    struct Case
    {
        const char* name;
        const char* markdown;
    };

    const Case cases[] = {
        { "paragraph", "Words before [the link text](/target) and after." },
        { "headline", "## [Headline link](/target)" },
        { "second line", "A first line of words that wraps around at this width and then [the link text](/target)." },
        { "quote", "> Quoted words and [the link text](/target)." },
        { "bullet list", "- first item\n- second item with [the link text](/target)" },
        { "numbered list", "1. first item\n2. second item with [the link text](/target)" },
        { "table", "| Name | Value |\n| --- | --- |\n| a | b |\n| c | [the link text](/target) |" },
    };

    const juce::Colour linkColour (0xffff0000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkdownRenderer r (juce::String {});
        auto style = r.getStyleData();
        // Headlines get the link colour too, so that the headline case is found by the same pixel
        // search. Everything else is white or black and cannot be mistaken for the link.
        style.linkColour = linkColour;
        style.headlineColour = linkColour;
        style.textColour = juce::Colours::white;
        style.codeColour = juce::Colours::white;
        style.linkBgColour = juce::Colours::transparentBlack;
        style.bgColour = juce::Colours::black;
        r.setStyleData (style);
        r.setNewText (juce::String ("Intro paragraph.\n\n") + c.markdown + "\n\nAfter.");

        // 30 on the left plus 420 of content leaves another 30 on the right of the 480 wide image.
        const juce::Rectangle<float> area (30.0f, 0.0f, 420.0f, 600.0f);
        r.getHeightForWidth (area.getWidth());

        juce::Image image (juce::Image::RGB, 480, 600, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            // Set again right before drawing, so that no element is left out by clipping.
            r.needsFullDraw = true;
            r.draw (g, area);
        }

        // The headline's underline is grey: only the link's glyphs are pure red.
        juce::Rectangle<int> drawn;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                if (test::isStrongRed (p))
                    drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
            }

        // Without a minimum size the probes could come from an empty or tiny box and say nothing
        // about the link.
        ASSERT_GT (drawn.getWidth(), 20);
        ASSERT_GT (drawn.getHeight(), 5);

        // Moves each edge in by one pixel so the corner probes lie inside the text: (100, 50, 40,
        // 12) becomes (101, 51, 38, 10).
        const auto b = drawn.toFloat().reduced (1.0f);
        const juce::Point<float> probes[] = { b.getCentre(), b.getTopLeft(), b.getTopRight(), b.getBottomLeft(), b.getBottomRight() };

        for (const auto& probe : probes)
        {
            const auto link = r.findHyperLinkAt (probe, area);
            EXPECT_TRUE (link.valid) << probe.toString() << " in " << drawn.toString();
            EXPECT_EQ (link.url.toString (MarkdownLink::UrlOnly), "/target") << probe.toString();
        }

        // Well below and well above the drawn text nothing is hit.
        EXPECT_FALSE (r.findHyperLinkAt ({ b.getCentreX(), b.getBottom() + 30.0f }, area).valid);
        EXPECT_FALSE (r.findHyperLinkAt ({ b.getCentreX(), b.getY() - 30.0f }, area).valid);
    }
}

TEST (ViewportWithScrollCallback, DeadListenersAreDropped)
{
    ViewportWithScrollCallback v;
    MarkdownRenderer r (juce::String {});
    v.addScrollListener (&r);
    {
        MarkdownRenderer gone (juce::String {});
        v.addScrollListener (&gone);
    }
    // The top of the visible area, 77, becomes the living renderer's scroll position. The deleted
    // one is neither called nor counted afterwards.
    v.visibleAreaChanged ({ 0, 77, 10, 10 });
    EXPECT_EQ (r.currentScrollPosition, 77.0f);
    EXPECT_EQ (v.getNumListeners(), 1);
}

} // namespace
} // namespace quor
