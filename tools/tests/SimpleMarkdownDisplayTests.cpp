/*
 * Drives a markdown display without a window: text is set, and the resulting canvas size, clicks
 * and page changes are read back. Clicks on links go from the display to the renderer, which asks
 * its link resolver for the new page and replaces its text. Action buttons reach the same renderer
 * through a posted message, so those tests have to pump the message loop before they look at the
 * text.
 */
#include "quor_test/MessagePump.h"
#include "tools/markdown/MarkdownLinkResolver.h"
#include "tools/markdown/MarkdownTextElements.h"
#include "tools/markdown/SimpleMarkdownDisplay.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// A resolver that knows a single page. The tests write the link as "next", but it is matched here
// as "/next", the form the link has when it reaches the resolver.
struct OnePage : MarkdownParser::LinkResolver
{
    juce::String getContent (const MarkdownLink& l) override { return l.toString (MarkdownLink::UrlOnly) == "/next" ? "# Next page" : ""; }
    LinkResolver* clone (MarkdownParser*) const override { return new OnePage(); }
    juce::Identifier getId() const override { return "OnePage"; }
    int getPriority() const override { return 2; }
};

TEST (SimpleMarkdownDisplay, LaysOutBesideTheScrollBar)
{
    SimpleMarkdownDisplay d;
    d.setSize (300, 200);
    d.setText ("Some text that is long enough to wrap over a few lines of the display.");
    // The width of 300 less 287 leaves 13 pixels for the scroll bar, and the renderer has to lay
    // out for the same reduced width or lines would run under the bar.
    EXPECT_EQ (d.canvas.getWidth(), 287);
    EXPECT_EQ (d.renderer.lastWidth, 287.0f);
    EXPECT_EQ (d.canvas.getHeight(), (int) d.totalHeight);
}

TEST (SimpleMarkdownDisplay, ResizesToFitItsText)
{
    SimpleMarkdownDisplay d;
    d.resizeToFitText = true;
    d.setSize (300, 10);
    d.setText ("# Title\n\ntext");
    const auto h = d.renderer.getHeightForWidth (300.0f, true);
    // Adding 1 before the cast rounds a fractional height up: 41.3 becomes 42. The text is
    // measured at the full 300 pixels, as no strip is kept for a scroll bar in this mode.
    EXPECT_EQ (d.getHeight(), (int) (h + 1.0f));
    EXPECT_EQ (d.canvas.getWidth(), 300);
}

TEST (SimpleMarkdownDisplay, ZeroSizeLeavesTheCanvasAlone)
{
    SimpleMarkdownDisplay d;
    d.setSize (300, 200);
    d.setText ("text");
    // A zero width or height must skip the layout, so the bounds of the last real size are the
    // reference for both checks.
    const auto bounds = d.canvas.getBounds();
    d.setSize (0, 200);
    EXPECT_EQ (d.canvas.getBounds(), bounds);
    d.setSize (300, 0);
    EXPECT_EQ (d.canvas.getBounds(), bounds);
}

TEST (SimpleMarkdownDisplay, OnlyALeftClickFollowsALink)
{
    SimpleMarkdownDisplay d;
    d.setSize (400, 300);
    d.renderer.setLinkResolver (new OnePage());
    d.setText ("[next page](next)");

    const auto area = d.renderer.getElements()[0]->getLinks()[0].area;
    // Link areas are relative to the element's drawn rectangle, below its top margin.
    const auto y = d.renderer.getElements()[0]->getTopMargin();
    const juce::Point<float> onLink (area.getCentreX(), y + area.getCentreY());

    EXPECT_FALSE (d.handleClick (onLink, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (d.renderer.getCurrentText(), "[next page](next)");
    EXPECT_FALSE (d.renderer.canNavigate (true));

    // The point lies far below the single line of text, so even a left click finds no link there.
    EXPECT_FALSE (d.handleClick ({ 5.0f, 250.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE (d.renderer.canNavigate (true));

    EXPECT_TRUE (d.handleClick (onLink, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (d.renderer.getCurrentText(), "# Next page");
}

TEST (MarkdownActionButton, WidthAndOrphanClicks)
{
    auto renderer = std::make_unique<MarkdownRenderer> (juce::String());
    renderer->setLinkResolver (new OnePage());
    renderer->setNewText ("$[Go](next)\n\n$[Wide](next)");
    auto* first = renderer->getElements()[0]->createComponent (120);
    EXPECT_EQ (first->getWidth(), 120);
    // Asking the same element again with 500 still gives 120, so the first call settles the width.
    // The second element, first asked with 500, stops at 200.
    EXPECT_EQ (renderer->getElements()[0]->createComponent (500)->getWidth(), 120);
    EXPECT_EQ (renderer->getElements()[1]->createComponent (500)->getWidth(), 200);

    auto* button = dynamic_cast<juce::Button*> (first);
    ASSERT_NE (button, nullptr);
    button->onClick();
    // The click only posts the page change, so the text is not expected to differ until messages
    // have been pumped.
    test::pumpUntil ([&] { return renderer->getCurrentText() == "# Next page"; });
    EXPECT_EQ (renderer->getCurrentText(), "# Next page");

    renderer->setNewText ("$[Go](next)");
    auto* orphan = dynamic_cast<juce::Button*> (renderer->getElements()[0]->createComponent (100));
    // The copy belongs to the test, so the call does not depend on the function object stored in
    // the button.
    auto click = orphan->onClick;
    click();               // posts the step
    renderer.reset();      // the renderer goes before the message is delivered
    // There is no value left to compare: the test passes if the posted step is delivered without
    // its renderer and nothing crashes.
    test::pumpMessages (30);
    SUCCEED();
}

} // namespace
} // namespace quor
