/*
 * Draws solid red pictures through Renderer::drawImage onto a transparent canvas and measures
 * where the red ends up, which turns image fitting into a comparison of rectangles. The fitCases
 * table drives two tests: one checks the drawing against the rectangles in the table, the other
 * against a screenshot that headless Chromium takes of the same picture in the same box. The last
 * test covers CSSImage::LoadThread::load with files it must refuse, one it must accept, and a stop
 * request.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/CSSImage.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/Parser.h"
#include "tools/tests/simple_css/CssTestSupport.h"
#include "tools/simple_css/Renderer.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/HeadlessChromium.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace cssImageTests
{
namespace
{
using namespace quor::simple_css;
using R = juce::Rectangle<float>;

StyleSheet::Collection parse (const juce::String& code) { return quor::simple_css::test::parseSheet (code); }
using quor::simple_css::test::boundsOf;
using quor::simple_css::test::isRed;
using quor::simple_css::test::solid;


// Draws the picture into a box that fills the 200 x 200 canvas, styled by the "img" rule in css.
// The text must contain such a rule, because a missing sheet is only reported and drawing goes on.
// isContent chooses which property decides the fit, as the background case below shows.
juce::Image drawFitted (const juce::String& css, const juce::Image& picture, bool isContent = true)
{
    auto collection = parse (css);
    auto sheet = collection.getWithAllStates (nullptr, Selector ("img"));
    EXPECT_NE (sheet, nullptr);
    // The canvas starts out cleared, so a pixel that was not drawn has alpha 0, which the clipping
    // and null image checks rely on.
    juce::Image canvas (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (canvas);
    StateWatcher watcher;
    Renderer r (nullptr, watcher);
    r.drawImage (g, picture, { 0, 0, 200, 200 }, sheet, isContent);
    return canvas;
}


// visible is the part of the picture that remains inside the box, not the whole scaled picture.
struct FitCase { const char* fit; int iw, ih; juce::Rectangle<int> visible; };

// For "contain", 100 x 50 can grow by min(200/100, 200/50) = 2 to 200 x 100, centred at y = 50.
// "scale-down" keeps 100 x 50 as it is, but shrinks 400 x 100 by 0.5 to 200 x 50, centred at y =
// 75.
const FitCase fitCases[] = {
    { "fill", 100, 50, { 0, 0, 200, 200 } },
    { "contain", 100, 50, { 0, 50, 200, 100 } },
    { "cover", 100, 50, { 0, 0, 200, 200 } },
    { "none", 100, 50, { 50, 75, 100, 50 } },
    { "scale-down", 100, 50, { 50, 75, 100, 50 } },
    { "scale-down", 400, 100, { 0, 75, 200, 50 } },
};

TEST (CssImageDrawing, FitsOpacityAndBackgroundSize)
{
    // The target boxes themselves, including the part of a cover image outside the box.
    const R box (0, 0, 200, 200);
    // The first argument is the position of the keyword in the order fill, contain, cover, none,
    // scale-down.
    EXPECT_EQ (Renderer::getImageTarget (0, box, 100, 50), box);
    EXPECT_EQ (Renderer::getImageTarget (1, box, 100, 50), R (0, 50, 200, 100));
    // "cover" scales by the larger ratio: max(2, 4) = 4 gives 400 x 200, centred at x = -100. The
    // target is not cut to the box here; the drawn cases below see only the part within it.
    EXPECT_EQ (Renderer::getImageTarget (2, box, 100, 50), R (-100, 0, 400, 200));
    EXPECT_EQ (Renderer::getImageTarget (3, box, 100, 50), R (50, 75, 100, 50));
    EXPECT_EQ (Renderer::getImageTarget (4, box, 100, 50), R (50, 75, 100, 50));
    EXPECT_EQ (Renderer::getImageTarget (4, box, 400, 100), R (0, 75, 200, 50));

    for (const auto& c : fitCases)
    {
        const auto drawn = drawFitted (juce::String ("img { object-fit: ") + c.fit + "; }", solid (c.iw, c.ih, juce::Colours::red));
        EXPECT_EQ (boundsOf (drawn, isRed), c.visible) << c.fit << " " << c.iw << "x" << c.ih;
    }

    const auto faded = drawFitted ("img { opacity: 0.5; }", solid (10, 10, juce::Colours::red));
    // Alpha 128 on the colour; JUCE's image blending rounds 255 x 128 / 256 down to 127.
    EXPECT_NEAR (faded.getPixelAt (100, 100).getAlpha(), 128, 1);

    // A background image reads "background-size", a content image "object-fit".
    const auto background = drawFitted ("img { object-fit: none; background-size: contain; }", solid (100, 50, juce::Colours::red), false);
    EXPECT_EQ (boundsOf (background, isRed), juce::Rectangle<int> (0, 50, 200, 100));
    const auto content = drawFitted ("img { object-fit: none; background-size: contain; }", solid (100, 50, juce::Colours::red), true);
    EXPECT_EQ (boundsOf (content, isRed), juce::Rectangle<int> (50, 75, 100, 50));

    // A border with a radius clips the image to the inset rounded box and strokes along it.
    const auto bordered = drawFitted ("img { border: 4px solid #0000ff; border-radius: 20px; }", solid (100, 50, juce::Colours::red));
    EXPECT_EQ (bordered.getPixelAt (1, 1).getAlpha(), 0) << "the corner is clipped away";
    // x = 1 at half height lies within the 4px border and away from the rounded corners, so the
    // colour there is that of the stroke.
    EXPECT_GT (bordered.getPixelAt (1, 100).getBlue(), 200) << "the border is stroked";
    EXPECT_TRUE (isRed (bordered.getPixelAt (100, 100)));

    // A null image draws no pixels; huge sizes stay finite.
    EXPECT_TRUE (boundsOf (drawFitted ("img { object-fit: contain; }", {}), [] (juce::Colour c) { return c.getAlpha() > 0; }).isEmpty());
    // The scale is 200, so the target becomes 2 x 10^11 wide, which a float still holds.
    EXPECT_TRUE (Renderer::getImageTarget (2, box, 1.0e9f, 1.0f).isFinite());
}

// Checks the expected rectangles against an independent renderer, so a mistake made both in the
// table and in the renderer would still show.
TEST (CssImageDrawing, FittedBoxesEqualThoseAHeadlessBrowserDraws)
{
    if (! quor::test::isProgramAvailable ({ "chromium", "--version" }))
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";

    const auto folder = quor::test::createUniqueTemporaryFolder ("css-fit");

    for (const auto& c : fitCases)
    {
        const auto png = folder.getChildFile ("picture.png");
        // A FileOutputStream appends to a file that exists, so the picture of the previous case
        // has to go first.
        png.deleteFile();
        {
            // The inner scope closes the stream, so the picture is completely on disk before the
            // browser opens it.
            juce::FileOutputStream out (png);
            juce::PNGImageFormat().writeImageToStream (solid (c.iw, c.ih, juce::Colours::red), out);
        }

        const auto html = folder.getChildFile ("fit.html");
        html.replaceWithText (juce::String ("<html><body style=\"margin: 0; background: #000; overflow: hidden\">"
                                            "<img src=\"picture.png\" style=\"display: block; width: 200px; height: 200px; object-fit: ")
                              + c.fit + "\"></body></html>");
        const auto shot = folder.getChildFile ("shot.png");
        // With the old screenshot removed, a run that writes none cannot pass on the image of the
        // case before.
        shot.deleteFile();

        juce::String output;
        // The window is larger than the 200 x 200 box, and the page has no margin, so the box sits
        // whole at the top left, as it does on our canvas.
        const auto rc = quor::test::runProgram (quor::test::headlessChromium (folder, { "--hide-scrollbars", "--window-size=300,300",
                                                                                       "--screenshot=" + shot.getFullPathName(),
                                                                                       juce::URL (html).toString (false) }),
                                                &output, 60000);
        ASSERT_EQ (rc, 0) << output;
        const auto browser = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (browser.isValid()) << output;

        const auto ours = drawFitted (juce::String ("img { object-fit: ") + c.fit + "; }", solid (c.iw, c.ih, juce::Colours::red));
        // Only the extent of the red area is compared, not each pixel.
        EXPECT_EQ (boundsOf (ours, isRed), boundsOf (browser, isRed)) << c.fit << " " << c.iw << "x" << c.ih;
    }

    folder.deleteRecursively();
}

TEST (CssImageLoading, OversizedAndUndecodableSourcesGiveNoImage)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("css-image-bad");
    // The second argument of load is asked whether to stop; this one lets every load run to its
    // end.
    auto never = [] { return false; };

    // A PNG header announcing 20,000 x 20,000 pixels is refused before any decoding.
    juce::MemoryOutputStream huge;
    juce::PNGImageFormat().writeImageToStream (solid (2, 2, juce::Colours::red), huge);
    juce::MemoryBlock bytes (huge.getData(), huge.getDataSize());
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    // In a PNG the width starts at byte 16 and the height at byte 20, each as four bytes with the
    // highest first: 0x4e20 is 78 x 256 + 32 = 20000.
    for (int offset : { 16, 20 })
        b[offset] = 0, b[offset + 1] = 0, b[offset + 2] = 0x4e, b[offset + 3] = 0x20; // 20000
    folder.getChildFile ("huge.png").replaceWithData (bytes.getData(), bytes.getSize());
    folder.getChildFile ("noise.png").replaceWithText ("not an image at all");

    {
        juce::FileOutputStream out (folder.getChildFile ("small.png"));
        juce::PNGImageFormat().writeImageToStream (solid (3, 2, juce::Colours::red), out);
    }

    EXPECT_FALSE (CSSImage::LoadThread::load (juce::URL (folder.getChildFile ("huge.png")), never).isValid());
    EXPECT_FALSE (CSSImage::LoadThread::load (juce::URL (folder.getChildFile ("noise.png")), never).isValid());
    // The ordinary file loads, so the refusals above are not caused by the way the test calls
    // load.
    EXPECT_EQ (CSSImage::LoadThread::load (juce::URL (folder.getChildFile ("small.png")), never).getWidth(), 3);
    // The file is the one that just loaded; only the stop request differs.
    EXPECT_FALSE (CSSImage::LoadThread::load (juce::URL (folder.getChildFile ("small.png")), [] { return true; }).isValid())
        << "a stop request ends the load";
    folder.deleteRecursively();
}

} // namespace
} // namespace cssImageTests
