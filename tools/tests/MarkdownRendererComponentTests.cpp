/*
 * Checks the parts of the Markdown renderer that deal with history buttons, height updates and
 * embedded child components. The navigation tests feed pages through a small resolver and compare
 * the current text after each step. The component tests need a fixed order: parse, set a target
 * that has a size, lay out with getHeightForWidth, then call updateCreatedComponents. The code
 * block tests go one level down and compare the block's height and search boxes with the editor
 * inside the component it creates. Scroll requests arrive through the message loop, so they are
 * pumped before being checked.
 */
#include "quor_test/MessagePump.h"
#include "tools/markdown/MarkdownCodeBlock.h"
#include "tools/markdown/MarkdownLinkResolver.h"
#include "tools/markdown/MarkdownRenderer.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// Links written as "a" and "b" reach the resolver as "/a" and "/b", because toString with UrlOnly
// gives the url a leading slash. Other urls get an empty string.
struct TwoPages : MarkdownParser::LinkResolver
{
    juce::String getContent (const MarkdownLink& l) override
    {
        const auto url = l.toString (MarkdownLink::UrlOnly);
        return url == "/a" ? "page a" : (url == "/b" ? "page b" : juce::String());
    }

    LinkResolver* clone (MarkdownParser*) const override { return new TwoPages(); }
    juce::Identifier getId() const override { return "TwoPages"; }
    int getPriority() const override { return 2; }
};

struct ParseRecorder : MarkdownRenderer::Listener
{
    void markdownWasParsed (const juce::Result& r) override { ++parsed; ok = r.wasOk(); }
    void scrollToPosition (float y) override { scrolls.add (y); }

    int parsed = 0;
    bool ok = false;
    juce::Array<float> scrolls;
};

TEST (MarkdownRendererNavigation, MouseBackAndForwardButtons)
{
    MarkdownRenderer r (juce::String {});
    r.setLinkResolver (new TwoPages());
    r.followLink ({ {}, "a" });
    r.followLink ({ {}, "b" });

    // A left click or an empty modifier set must return false and leave the page alone; otherwise
    // ordinary clicks would move through the history.
    EXPECT_FALSE (r.handleNavigationButtons (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE (r.handleNavigationButtons (juce::ModifierKeys()));
    EXPECT_EQ (r.getCurrentText(), "page b");

    // The history is a then b. 0x80 steps back to "page a" and 0x100 steps forward to "page b",
    // and both report the event as handled.
    EXPECT_TRUE (r.handleNavigationButtons (juce::ModifierKeys (0x80)));
    EXPECT_EQ (r.getCurrentText(), "page a");
    EXPECT_TRUE (r.handleNavigationButtons (juce::ModifierKeys (0x100)));
    EXPECT_EQ (r.getCurrentText(), "page b");
}

TEST (MarkdownRendererNavigation, UpdateHeightTellsListenersAndScrollsBack)
{
    MarkdownRenderer r ("# Title\n\nsome text");
    ParseRecorder rec;
    r.addListener (&rec);
    r.parse();
    const auto h = r.getHeightForWidth (300.0f);
    r.currentScrollPosition = 42.0f;
    // The count is reset here so that the check below sees just the notification sent by
    // updateHeight, not those from the setup.
    rec.parsed = 0;

    r.updateHeight();
    EXPECT_EQ (rec.parsed, 1);
    EXPECT_TRUE (rec.ok);
    // The text and width have not changed, so the recomputed height must equal the one from the
    // 300 wide layout.
    EXPECT_EQ (r.cachedHeight, h);
    test::pumpUntil ([&] { return ! rec.scrolls.isEmpty(); });
    ASSERT_EQ (rec.scrolls.size(), 1);
    EXPECT_EQ (rec.scrolls[0], 42.0f);
}

TEST (MarkdownRendererNavigation, LayoutCacheIsHeldWeakly)
{
    // The renderer gets a raw pointer but does not own the cache. Once the owner deletes it,
    // getLayoutCache must give nullptr rather than the old address.
    auto cache = std::make_unique<MarkdownRenderer::LayoutCache>();
    MarkdownRenderer r ("text", {}, cache.get());
    EXPECT_EQ (r.getLayoutCache(), cache.get());
    cache.reset();
    EXPECT_EQ (r.getLayoutCache(), nullptr);
    EXPECT_EQ (MarkdownRenderer ("text").getLayoutCache(), nullptr);
}

TEST (MarkdownRendererComponents, PlacedAtTheOffsetsAndWidth)
{
    MarkdownRenderer r ("$[Go](a)\n\n```\nx\n```");
    r.parse();
    // The target is declared after the renderer and is therefore destroyed first. The final
    // setTargetComponent (nullptr) detaches it while both still exist.
    juce::Component target;
    r.setTargetComponent (&target);

    r.updateCreatedComponents();   // width 0: nothing placed
    EXPECT_EQ (target.getNumChildComponents(), 0);

    target.setSize (400, 600);
    r.getHeightForWidth (400.0f);
    r.componentXOffset = 7;
    r.componentYOffset = 100.0f;
    r.componentWidth = 150;
    r.updateCreatedComponents();
    ASSERT_EQ (target.getNumChildComponents(), 2);

    const auto& elements = r.getElements();
    auto* button = target.getChildComponent (0);
    EXPECT_EQ (button->getPosition(), juce::Point<int> (7, 100 + 20));
    EXPECT_EQ (button->getWidth(), 150);

    auto* code = target.getChildComponent (1);
    // The y position of the second component walks down the page: y offset, margin and height of
    // the first element, then the code block's own margin. With margins of 20 and a first height
    // of 50 that is 100 + 20 + 50 + 20 = 190. The sum is cut to an int as component positions are
    // whole pixels.
    const auto codeY = 100.0f + elements[0]->getTopMargin() + elements[0]->getLastHeight() + elements[1]->getTopMargin();
    EXPECT_EQ (code->getPosition(), juce::Point<int> (7, (int) codeY));
    EXPECT_EQ (code->getWidth(), 150);

    // the same target again keeps them; another target takes them off the old one
    r.setTargetComponent (&target);
    EXPECT_EQ (target.getNumChildComponents(), 2);
    r.setTargetComponent (nullptr);
    EXPECT_EQ (target.getNumChildComponents(), 0);
}

TEST (MarkdownCodeBlock, MeasuredByItsComponent)
{
    MarkdownRenderer r ("```\nint a = 1;\nint b;\nreturn a;\n```");
    r.parse();
    auto* block = dynamic_cast<MarkdownParser::CodeBlock*> (r.getElements().getFirst());
    ASSERT_NE (block, nullptr);

    const auto h = block->getHeightForWidth (300.0f);
    auto* c = dynamic_cast<MarkdownCodeComponentBase*> (block->createComponent (300));
    ASSERT_NE (c, nullptr);
    ASSERT_NE (c->getEditor(), nullptr);
    const auto lineHeight = juce::roundToInt (juce::Font ("Consolas", "Regular", r.getStyleData().fontSize).getHeight());
    EXPECT_EQ (c->getLineHeight(), lineHeight);
    // Three lines of code take five line heights, and the block adds 20 more. With a line height
    // of 20 the component prefers 100 and the block reports 120.
    EXPECT_EQ (c->getPreferredHeight(), lineHeight * 5);
    EXPECT_EQ (h, (float) c->getPreferredHeight() + 20.0f);
    EXPECT_EQ (c->getWidth(), 300);
    EXPECT_EQ (c->getEditor()->getBounds(), c->getLocalBounds());

    EXPECT_EQ (block->getHeightForWidth (300.0f), h);
    EXPECT_EQ (block->createComponent (120), c);   // made once, resized
    EXPECT_EQ (c->getWidth(), 120);

    // Zero, negative, NaN and huge widths must not disturb the measured height; the block keeps
    // answering with h.
    for (float bad : { 0.0f, -50.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e30f })
        EXPECT_EQ (block->getHeightForWidth (bad), h);
}

TEST (MarkdownCodeBlock, SearchBoxesFollowTheEditorsCharacters)
{
    MarkdownRenderer r ("```\nint a = 1;\n  int b;\n\tint c;\n```");
    r.parse();
    auto* block = dynamic_cast<MarkdownParser::CodeBlock*> (r.getElements().getFirst());
    ASSERT_NE (block, nullptr);
    auto* c = dynamic_cast<MarkdownCodeComponentBase*> (block->createComponent (300));
    ASSERT_NE (c, nullptr);
    auto* editor = c->getEditor();
    const auto lh = (float) c->getLineHeight();

    block->findSearchMatches ("int");
    ASSERT_EQ (block->searchMatches.getNumRectangles(), 3);

    // each box spans the editor's own character boxes of the match, moved down by 10; the
    // first line is at the top of the editor, the tab counts as the editor's tab width
    const juce::Point<int> starts[] = { { 0, 0 }, { 1, 2 }, { 2, 1 } };

    for (int i = 0; i < 3; ++i)
    {
        const auto box = block->searchMatches.getRectangle (i);
        const juce::CodeDocument::Position first (c->getDocument(), starts[i].x, starts[i].y);
        // "int" has three characters, so two steps from the first reach the "t", whose right edge
        // closes the box.
        const auto last = first.movedBy (2);
        const auto a = editor->getCharacterBounds (first).toFloat();
        const auto b = editor->getCharacterBounds (last).toFloat();

        EXPECT_FLOAT_EQ (box.getY(), (float) starts[i].x * lh + 10.0f) << i;
        EXPECT_FLOAT_EQ (box.getHeight(), lh) << i;
        // The editor reports whole-pixel character bounds while the search boxes are floats, hence
        // the tolerance of one pixel.
        EXPECT_NEAR (box.getX(), a.getX(), 1.0f) << i;
        EXPECT_NEAR (box.getRight(), b.getRight(), 1.0f) << i;
    }

    EXPECT_FLOAT_EQ (block->searchMatches.getRectangle (0).getX(), (float) MarkdownCodeComponentBase::gutterWidth);

    // absent text keeps the old boxes; a one-letter text that occurs clears them
    block->findSearchMatches ("zzz");
    EXPECT_EQ (block->searchMatches.getNumRectangles(), 3);
    block->findSearchMatches ("a");
    EXPECT_TRUE (block->searchMatches.isEmpty());
}
} // namespace
} // namespace quor
