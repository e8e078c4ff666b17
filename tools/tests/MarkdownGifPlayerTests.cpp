/*
 * Checks when an image element offers a player component, how large it is, and how the player
 * finds its viewport and paints itself. A provider with a fixed image size stands in for real
 * files, so the expected sizes follow from the test's own numbers. An element must be asked for
 * its height before its component, since that is when it learns whether it is animated.
 */
#include "tools/markdown/MarkdownImageElement.h"
#include "tools/markdown/MarkdownLinkResolver.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
struct SizedImages : MarkdownParser::ImageProvider
{
    SizedImages (MarkdownParser* p, int w, int h) : ImageProvider (p), width (w), height (h) {}
    int getPriority() const override { return 9; }
    juce::Identifier getId() const override { return "SizedImages"; }
    juce::Image getImage (const MarkdownLink&, float) override { return juce::Image (juce::Image::ARGB, width, height, true); }
    int width, height;
};

TEST (MarkdownGifPlayer, OfferedForAnimatedImagesOnly)
{
    // The upper-case extension also checks that letter case does not matter.
    MarkdownParser gif ("![anim](clip.GIF)");
    gif.setImageProvider (new SizedImages (&gif, 300, 200));
    gif.parse();
    auto& anim = *gif.getElements()[0];
    EXPECT_EQ (anim.createComponent (500), nullptr);   // not known as animated before its height
    // The 200 px image gets 50 px more in height, while the player keeps the image's width of 300.
    EXPECT_EQ (anim.getHeightForWidth (500.0f), 250.0f);
    auto* player = anim.createComponent (500);
    ASSERT_NE (player, nullptr);
    EXPECT_EQ (player->getWidth(), 300);
    EXPECT_EQ (player->getHeight(), 250);
    // A later call returns the existing player, even for another width.
    EXPECT_EQ (anim.createComponent (10), player);

    MarkdownParser missing ("![anim](clip.gif)");
    missing.clearResolvers();
    missing.parse();
    EXPECT_EQ (missing.getElements()[0]->getHeightForWidth (500.0f), 0.0f);
    // Without an image the height is 0, yet a 50 by 50 player is still made.
    auto* empty = missing.getElements()[0]->createComponent (500);
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getBounds().getWidth(), 50);
    EXPECT_EQ (empty->getBounds().getHeight(), 50);

    MarkdownParser png ("![still](pic.png)");
    png.setImageProvider (new SizedImages (&png, 300, 200));
    png.parse();
    // The result is dropped, but the call is needed: without it the null below would only show
    // that no height had been asked for.
    png.getElements()[0]->getHeightForWidth (500.0f);
    EXPECT_EQ (png.getElements()[0]->createComponent (500), nullptr);
}

TEST (MarkdownGifPlayer, ClickRegistersWithTheScrollingViewport)
{
    MarkdownParser gif ("![anim](clip.gif)");
    gif.setImageProvider (new SizedImages (&gif, 120, 80));
    gif.parse();
    gif.getElements()[0]->getHeightForWidth (300.0f);
    auto* player = dynamic_cast<MarkdownParser::ImageElement::GifPlayer*> (gif.getElements()[0]->createComponent (300));
    ASSERT_NE (player, nullptr);

    EXPECT_FALSE (player->registerWithViewport());   // no viewport around it yet

    ViewportWithScrollCallback viewport;
    juce::Component content;
    content.setSize (300, 400);
    content.addAndMakeVisible (player);
    viewport.setViewedComponent (&content, false);
    EXPECT_TRUE (player->registerWithViewport());
    EXPECT_EQ (viewport.getNumListeners(), 1);
    // Removing a child does not delete it, so the player can still be drawn on its own.
    content.removeChildComponent (player);

    // the play symbol: a dark disc in the middle of a grey cover
    const auto image = player->createComponentSnapshot (player->getLocalBounds(), true, 1.0f);
    // Taken 30 px left of the middle, so the disc must reach that far; a player 120 px wide is
    // sampled at x = 30.
    const auto centre = image.getPixelAt (player->getWidth() / 2 - 30, player->getHeight() / 2);
    const auto corner = image.getPixelAt (2, 2);
    EXPECT_GT (centre.getAlpha(), corner.getAlpha());
    EXPECT_LT (centre.getBrightness(), corner.getBrightness());
}
} // namespace
} // namespace quor
