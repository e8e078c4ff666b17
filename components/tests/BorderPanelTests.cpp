/*
 * Paints a BorderPanel straight into an image and checks single pixels, so the tests need no
 * window on screen for the drawing itself. For the two plain boxes, the whole image is also
 * compared with one that ImageMagick draws from the same coordinates. The later tests cover the
 * order in which the panel picks its content, and the path of a close click up through the
 * parents, which needs the message loop to run.
 */
#include "WidgetTestSupport.h"
#include "components/widgets/BorderPanel.h"
#include "scripting/tests/LottieTestSupport.h"

namespace quor
{
namespace
{
juce::Image paintPanel (BorderPanel& p)
{
    // the panel's own drawing, without its children (the close button)
    return test::drawToImage (p.getWidth(), p.getHeight(), [&] (juce::Graphics& g) { p.paint (g); });
}

// Brightness is the largest colour channel divided by 255, so black here allows channels up to 25
// (25 / 255 = 0.098). The alpha limit keeps transparent pixels from counting as either colour.
bool isBlack (juce::Colour c) { return c.getAlpha() >= 0xF0 && c.getBrightness() < 0.1f; }
bool isWhite (juce::Colour c) { return c.getAlpha() >= 0xF0 && c.getBrightness() > 0.9f; }

/** Writes the image as PNG and lets ImageMagick count the pixels that differ from the
    box it draws itself from the same numbers (-fuzz 10%); -1 when the tools are missing. */
int countDifferingPixels (const juce::Image& ours, const juce::String& drawCommand, bool transparentBackground)
{
    if (! test::hasProgram ("convert") || ! test::hasProgram ("compare"))
        return -1;

    // createTempFile only picks an unused name; the directory must be created before anything is
    // written into it.
    const auto dir = juce::File::createTempFile ("quor-panel");
    dir.createDirectory();
    const auto mine = dir.getChildFile ("ours.png");
    const auto theirs = dir.getChildFile ("theirs.png");

    {
        // The stream lives in its own scope so that the PNG is flushed and closed before compare
        // reads it.
        juce::FileOutputStream out (mine);
        juce::PNGImageFormat().writeImageToStream (ours, out);
    }

    const auto size = juce::String (ours.getWidth()) + "x" + juce::String (ours.getHeight());
    test::runCommand ({ "convert", "-size", size, transparentBackground ? "xc:none" : "xc:white", "+antialias",
                        "-fill", "white", "-stroke", "black", "-strokewidth", "1", "-draw", drawCommand,
                        "PNG32:" + theirs.getFullPathName() });

    // compare prints its pixel count on stderr, hence the shell and its 2>&1; "null:" discards the
    // difference image.
    const auto result = test::runCommand ({ "sh", "-c", "compare -metric AE -fuzz 10% '" + mine.getFullPathName() + "' '"
                                                           + theirs.getFullPathName() + "' null: 2>&1" });
    dir.deleteRecursively();
    // No output at all becomes -2, which fails a caller's check against 0 instead of passing as a
    // match or as missing tools.
    return result.trim().isEmpty() ? -2 : result.trim().getIntValue();
}

TEST (BorderPanel, DefaultBoxFillsWhiteInsideABlackOutline)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    BorderPanel p (nullptr);
    p.setSize (100, 50);
    const auto img = paintPanel (p);

    EXPECT_TRUE (isBlack (img.getPixelAt (0, 0)));
    EXPECT_TRUE (isBlack (img.getPixelAt (99, 49)));
    EXPECT_TRUE (isWhite (img.getPixelAt (1, 1)));
    EXPECT_TRUE (isWhite (img.getPixelAt (98, 48)));

    const auto differing = countDifferingPixels (img, "rectangle 0,0 99,49", false);

    if (differing == -1)
        GTEST_SKIP() << "ImageMagick missing (scripts/setup.sh)";

    EXPECT_EQ (differing, 0);
}

TEST (BorderPanel, PopupBoxIsInsetAndSmallPopupsDrawNothing)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    BorderPanel p (nullptr);
    // Set before setSize, because the size change triggers resized(), and the button's bounds are
    // checked straight after it: x = 30 - 24 = 6.
    p.isPopupPanel = true;
    p.setSize (30, 30);
    EXPECT_EQ (p.getCloseButton().getBounds(), juce::Rectangle<int> (6, 0, 24, 24));

    // An inset of 12 on each side of 30 leaves 6 pixels, 12 to 17: black at both ends, white from
    // 13 to 16.
    const auto img = paintPanel (p);
    EXPECT_TRUE (isBlack (img.getPixelAt (12, 12)));
    EXPECT_TRUE (isBlack (img.getPixelAt (17, 17)));

    for (int i = 13; i <= 16; ++i)
        EXPECT_TRUE (isWhite (img.getPixelAt (i, i))) << i;

    EXPECT_EQ (img.getPixelAt (11, 11).getAlpha(), 0);

    const auto differing = countDifferingPixels (img, "rectangle 12,12 17,17", true);

    // Missing tools don't skip the test here, since the small popup below still has to be checked.
    if (differing != -1)
    {
        EXPECT_EQ (differing, 0);
    }

    // 25 - 2 * 12 leaves a box of one pixel, which is too small to be drawn.
    p.setSize (25, 25);
    EXPECT_TRUE (test::isEmpty (paintPanel (p)));
}

TEST (BorderPanel, BorderSizesRadiiAndGradients)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    BorderPanel p (nullptr);
    p.setSize (40, 40);
    p.colour1 = juce::Colours::red;
    p.colour2 = juce::Colours::red;

    p.borderSize = 0.0f; // the whole component, edges included
    auto img = paintPanel (p);
    EXPECT_EQ (img.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (img.getPixelAt (39, 39), juce::Colours::red);

    p.borderSize = -2.0f; // a negative inset draws nothing
    EXPECT_TRUE (test::isEmpty (paintPanel (p)));

    p.borderSize = 0.0f;
    p.borderRadius = 10.0f; // rounded: the corner stays empty
    img = paintPanel (p);
    EXPECT_EQ (img.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (20, 20), juce::Colours::red);

    p.borderRadius = 0.0f;
    p.colour2 = juce::Colours::blue; // a vertical gradient from colour1 to colour2
    img = paintPanel (p);
    // Rows near the two ends are already slightly mixed, so the channels are compared with each
    // other and not with exact colours.
    EXPECT_GT (img.getPixelAt (20, 1).getRed(), img.getPixelAt (20, 1).getBlue());
    EXPECT_GT (img.getPixelAt (20, 38).getBlue(), img.getPixelAt (20, 38).getRed());

    // a panel that is not a popup hides its close button
    p.resized();
    EXPECT_FALSE (p.getCloseButton().isVisible());
}

// Fills only x and y from 0 to 4, so pixel (2, 2) shows whether the action was drawn and (10, 10)
// shows what lies behind it.
struct RedAction : public DrawActions::ActionBase
{
    void perform (juce::Graphics& g) override { g.setColour (juce::Colours::red); g.fillRect (0, 0, 5, 5); }
    dispatch::HashedCharPtr getDispatchId() const override { return "red"; }
};

TEST (BorderPanel, AnimationFirstThenDrawActionsThenTheBox)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    DrawActions::Handler h;
    BorderPanel p (&h);
    p.setSize (20, 20);
    p.usesDrawActions = true;
    p.setOpaque (true);

    // an opaque panel with an empty recording is black
    EXPECT_EQ (paintPanel (p).getPixelAt (10, 10), juce::Colours::black);

    h.addDrawAction (new RedAction());
    h.flush();
    // The flushed action has to be among the shown ones before painting, so messages are pumped
    // until the count is 1.
    EXPECT_TRUE (test::pumpUntil ([&] { return h.getNumShownActions() == 1; }));
    auto img = paintPanel (p);
    EXPECT_EQ (img.getPixelAt (2, 2), juce::Colours::red);
    EXPECT_EQ (img.getPixelAt (10, 10), juce::Colours::black);

    // the square of the Lottie fixture at frame 0 covers (40..59, 40..59) of its 200 x 100
    lottie_test::TestManager manager;
    auto anim = std::make_shared<RLottieAnimation> (&manager, lottie_test::squareJson());
    anim->setSize (200, 100);
    p.setSize (200, 100);
    // usesDrawActions is still true here, so this paint proves that the animation wins over the
    // recorded actions.
    p.animation = anim;
    img = paintPanel (p);
    EXPECT_EQ (img.getPixelAt (50, 50).getARGB(), lottie_test::squareColour);
    EXPECT_NE (img.getPixelAt (2, 2), juce::Colours::red); // the draw actions are not drawn
    EXPECT_EQ (anim->getNumRenderedFrames(), 1);

    anim.reset(); // the panel holds it weakly: a released animation is no longer drawn
    img = paintPanel (p);
    EXPECT_EQ (img.getPixelAt (2, 2), juce::Colours::red);

    p.usesDrawActions = false;
    p.usesDrawActions = false;
    img = paintPanel (p);
    EXPECT_TRUE (isBlack (img.getPixelAt (0, 0))); // the plain box
}

// Stands for the enclosing interface and records which component asked to be closed.
struct Host : public juce::Component, public BorderPanel::PopupHost
{
    bool closePopupOfPanel (juce::Component& c) override { closed = &c; return true; }
    juce::Component* closed = nullptr;
};

TEST (BorderPanel, CloseButtonAsksTheEnclosingInterface)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    BorderPanel lonely (nullptr);
    lonely.getCloseButton().triggerClick(); // nothing to ask: nothing happens

    // The host is the grandparent of the panel, so the search must go on past a parent that is no
    // PopupHost.
    Host host;
    juce::Component middle;
    BorderPanel p (nullptr);
    host.addAndMakeVisible (middle);
    middle.addAndMakeVisible (p);
    p.isPopupPanel = true;
    p.setSize (60, 60);

    p.getCloseButton().triggerClick();
    // triggerClick only posts the click, so it arrives while messages are pumped. The click on the
    // lonely panel is delivered here too, which is why that panel must still exist.
    EXPECT_TRUE (test::pumpUntil ([&] { return host.closed == &p; }));

    const auto icon = BorderPanel::getCloseIcon();
    EXPECT_EQ (icon.getWidth(), 48);
    EXPECT_EQ (icon.getHeight(), 48);
}

} // namespace
} // namespace quor
