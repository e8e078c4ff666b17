/*
 * Paints styled boxes, text and shadows into images that start out transparent and reads the
 * pixels back, then checks how state changes start and end transitions. Simple cases go through
 * paint, which makes its own sheet, watcher and renderer; the others share a TestRoot, whose
 * watcher must be told of an element before its box shadow is drawn. Time stands still unless a
 * test moves the root's clock and calls the animator by hand, so the transition results do not
 * depend on how fast the machine runs.
 */
#include <gtest/gtest.h>

#include "tools/blur/ShadowCache.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/Renderer.h"
#include "quor_test/ExternalProgram.h"

namespace
{
using namespace quor::simple_css;

// The collection is handed back through keep so that it lives as long as the caller needs the
// sheet. A second call with the same keep replaces the earlier collection. The result answers for
// hover as well as for the plain state, which lets one sheet serve a whole test.
StyleSheet::Ptr sheetFor (const juce::String& code, StyleSheet::Collection& keep, const juce::String& selector = "div")
{
    Parser parser (code);
    const auto ok = parser.parse();
    EXPECT_TRUE (ok.wasOk()) << ok.getErrorMessage();
    keep = parser.createCollection();
    return keep.getWithAllStates (nullptr, Selector (selector));
}

/** A root component with a test clock, so the animator only moves when the test says so. */
struct TestRoot : public juce::Component, public CSSRootComponent
{
    // The clock's time is made before the root's base reads it (the base is built before any
    // member of this class, and `this` is no TestRoot yet while it is).
    explicit TestRoot (std::shared_ptr<double> clockTime = std::make_shared<double> (0.0))
        : CSSRootComponent ([clockTime] { return *clockTime; }), time (std::move (clockTime))
    {
        // With the timer stopped, animation steps come from direct calls of timerCallback.
        animator.stopTimer();
        // Counts repaint requests instead of passing them on, so a test can tell that the animator
        // asked for one.
        animator.repaintTarget = [this] (juce::Component&) { ++repaints; };
        addAndMakeVisible (child);
        setBounds (0, 0, 100, 100);
        child.setBounds (0, 0, 50, 50);
    }

    std::shared_ptr<double> time;
    // Refers to the same number the clock function reads, so writing to it moves the animator's
    // time. It must be declared after the pointer it is initialised from.
    double& now = *time;
    int repaints = 0;
    juce::Component child;
};

// Paints one background and returns the picture. The setup function runs after the renderer exists
// and before it draws, which is the moment to force a state. Without a component the state is 0
// unless setup changes it. An alpha of 0 in the result means nothing was drawn there.
juce::Image paint (const juce::String& css, int w, int h, std::function<void (Renderer&)> setup = {}, juce::Component* c = nullptr)
{
    StyleSheet::Collection keep;
    auto sheet = sheetFor (css, keep);
    juce::Image image (juce::Image::ARGB, w, h, true);
    StateWatcher watcher;
    juce::Graphics g (image);
    Renderer r (c, watcher);

    if (setup)
        setup (r);

    r.drawBackground (g, { 0.0f, 0.0f, (float) w, (float) h }, sheet);
    return image;
}

TEST (CssRenderer, BorderIsStrokedInsideTheBoxOverTheFill)
{
    const auto plain = paint ("div { background-color: #ff0000; border: 4px solid #0000ff; }", 40, 40);
    EXPECT_EQ (plain.getPixelAt (0, 20), juce::Colour (0xff0000ff)); // the stroke covers 0..4
    EXPECT_EQ (plain.getPixelAt (3, 20), juce::Colour (0xff0000ff));
    EXPECT_EQ (plain.getPixelAt (5, 20), juce::Colour (0xffff0000));
    EXPECT_EQ (plain.getPixelAt (20, 20), juce::Colour (0xffff0000));

    // With border-box the fill starts 4 px in; the stroke is drawn over nothing transparent.
    const auto boxed = paint ("div { background-color: #ff0000; border: 4px solid #800000ff; box-sizing: border-box; }", 40, 40);
    // The border is half transparent, so a fill reaching beneath it would show as red in this
    // pixel.
    EXPECT_EQ (boxed.getPixelAt (1, 20).getRed(), 0);
    EXPECT_EQ (boxed.getPixelAt (5, 20), juce::Colour (0xffff0000));

    // Width 0 is never stroked, whatever its colour.
    const auto none = paint ("div { border-color: #0000ff; }", 20, 20);
    EXPECT_EQ (none.getPixelAt (0, 10).getAlpha(), 0);

    const auto faded = paint ("div { background-color: #ff0000; opacity: 0.5; }", 20, 20);
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ (faded.getPixelAt (10, 10).getAlpha(), 128);
}

TEST (CssRenderer, StatesPickTheirValues)
{
    juce::Component c;
    // 8 is the hover bit, and the property sets it without a real mouse.
    c.getProperties().set ("manualPseudoState", 8);
    EXPECT_EQ (Renderer::getPseudoClassState (&c) & PseudoClassType::Hover, PseudoClassType::Hover);

    const auto hovered = paint ("div { background-color: #ff0000; } div:hover { background-color: #00ff00; }", 10, 10, {}, &c);
    EXPECT_EQ (hovered.getPixelAt (5, 5), juce::Colour (0xff00ff00));

    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    child.getProperties().set ("manualPseudoState", 8);
    parent.setEnabled (false);
    // The child itself was never disabled; JUCE reports a component as disabled when its parent
    // is. The forced hover bit is combined with that, not replaced by it.
    EXPECT_EQ (Renderer::getPseudoClassState (&child), PseudoClassType::Hover | PseudoClassType::Disabled);

    juce::TextButton button;
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (Renderer::getPseudoClassState (&button), PseudoClassType::Checked);
    EXPECT_EQ (Renderer::getPseudoClassState (nullptr), 0);

    // "display: none" for hover hides the element and its pseudo-elements while hovered.
    const juce::String css = "div { background-color: #ff0000; } div:hover { display: none; }"
                             "div::before { content: ''; width: 5px; background-color: #0000ff; }";
    // The before element covers x from 0 to 5, so (2, 5) is its blue and (10, 5) the red of the
    // element behind it.
    const auto shown = paint (css, 20, 10);
    EXPECT_EQ (shown.getPixelAt (2, 5), juce::Colour (0xff0000ff));
    EXPECT_EQ (shown.getPixelAt (10, 5), juce::Colour (0xffff0000));
    const auto hidden = paint (css, 20, 10, [] (Renderer& r) { r.setPseudoClassState (PseudoClassType::Hover, true); });
    EXPECT_EQ (hidden.getPixelAt (2, 5).getAlpha(), 0);
    EXPECT_EQ (hidden.getPixelAt (10, 5).getAlpha(), 0);
}

TEST (CssRenderer, TextIsCentredShortenedAndRotated)
{
    StyleSheet::Collection keep;
    auto sheet = sheetFor ("div { color: #ffffff; font-size: 20px; }", keep);
    StateWatcher watcher;

    // Finds the smallest box around the pixels of more than about half alpha, so faint smoothed
    // edges do not widen it. It stays empty when nothing was drawn, which is why callers assert on
    // that before trusting a centre.
    auto inkBounds = [] (const juce::Image& image)
    {
        juce::Rectangle<int> ink;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

        return ink;
    };

    juce::Image centred (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (centred);
        Renderer (nullptr, watcher).renderText (g, { 0, 0, 200, 60 }, "HI", sheet);
    }
    const auto ink = inkBounds (centred);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getCentreX(), 100, 3);
    // The ink of capitals leaves the space for descenders unused, so it need not sit exactly on
    // the middle of the line.
    EXPECT_NEAR (ink.getCentreY(), 30, 4);

    // A text too long for its box ends in an ellipsis instead of running out of it.
    juce::Image narrow (juce::Image::ARGB, 60, 30, true);
    {
        juce::Graphics g (narrow);
        // The box is 40 px wide in a 60 px image, which leaves 20 px where overflowing text would
        // be seen. The limit of 41 below allows one pixel of smoothing.
        Renderer (nullptr, watcher).renderText (g, { 0, 0, 40, 30 }, "A very long label indeed", sheet);
    }
    const auto cut = inkBounds (narrow);
    EXPECT_LE (cut.getRight(), 41);

    // A rotation of the box rotates the text drawn after it on the same context.
    auto rotatedSheet = sheetFor ("div { color: #ffffff; font-size: 20px; transform: rotate(90deg); }", keep);
    juce::Image rotated (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (rotated);
        Renderer r (nullptr, watcher);
        // Must come before renderText on the same context: this call applies the sheet's rotation
        // to it, and the text is drawn under that.
        r.drawBackground (g, { 0, 0, 100, 100 }, rotatedSheet);
        r.renderText (g, { 0, 0, 100, 100 }, "WWWWW", rotatedSheet);
    }
    const auto turned = inkBounds (rotated);
    ASSERT_FALSE (turned.isEmpty());
    // Upright, five wide letters are broader than they are tall, so the opposite shows the turn.
    EXPECT_GT (turned.getHeight(), turned.getWidth());
}

TEST (CssRenderer, DropShadowMatchesAGaussianBlurOfItsMask)
{
    // A 40 px square with a 16 px blur: the renderer's shadow profile across the left edge is
    // compared with ImageMagick's Gaussian blur (sigma 8) of the same mask.
    const int size = 120, sigma = 8;
    // White on opaque black, so after the blur the red channel of a pixel is the shadow's coverage
    // from 0 to 255.
    juce::Image mask (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (mask);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.fillRect (40, 40, 40, 40);
    }

    juce::TemporaryFile in (".png"), out (".png");
    {
        // The inner scope closes the stream, so the file is complete before the other program
        // reads it.
        juce::FileOutputStream s (in.getFile());
        juce::PNGImageFormat().writeImageToStream (mask, s);
    }

    if (! juce::File ("/usr/bin/convert").existsAsFile())
        GTEST_SKIP() << "ImageMagick convert is not installed";

    juce::String said;
    // A radius of 0 before the x lets ImageMagick choose the kernel size from sigma.
    ASSERT_EQ (quor::test::runProgram ({ "/usr/bin/convert", in.getFile().getFullPathName(), "-blur", "0x" + juce::String (sigma),
                                         out.getFile().getFullPathName() }, &said, 120000), 0) << said;
    const auto reference = juce::ImageFileFormat::loadFrom (out.getFile());
    ASSERT_TRUE (reference.isValid());

    quor::blur::ShadowCache cache;
    juce::Image drawn (juce::Image::ARGB, size, size, true);
    juce::Path square;
    square.addRectangle (40, 40, 40, 40);
    quor::blur::ShadowParameters p;
    p.colour = juce::Colours::white;
    // The blur radius is twice the sigma, 16 for 8, the same relation CSS uses.
    p.radius = 2 * sigma;
    {
        juce::Graphics g (drawn);
        cache.drawShadows (g, square, { p }, false);
    }

    float worst = 0.0f;

    // Row 60 runs through the middle of the square. From 10 to 69 it spans 30 px on either side of
    // the left edge at 40, more than three sigma, and stops short of the right edge at 80. The
    // shadow is white on a clear image, so its alpha is compared with the reference's red.
    for (int x = 10; x < 70; ++x)
        worst = juce::jmax (worst, std::abs ((float) drawn.getPixelAt (x, 60).getAlpha() - (float) reference.getPixelAt (x, 60).getRed()));

    EXPECT_LT (worst, 10.0f) << "largest difference of 255";

    // Drawing it again unchanged reuses the rendered image; a new offset renders once more.
    {
        juce::Graphics g (drawn);
        cache.drawShadows (g, square, { p }, false);
        // The count runs from the cache's creation, so 1 covers both this draw and the one before
        // the comparison.
        EXPECT_EQ (cache.getNumRenders(), 1);
        p.offset = { 2, 2 };
        cache.drawShadows (g, square, { p }, false);
        EXPECT_EQ (cache.getNumRenders(), 2);
    }

    // Hostile shadows stay bounded: huge radius and spread are capped, many shadows are cut.
    quor::blur::ShadowParameters huge;
    huge.colour = juce::Colours::black;
    huge.radius = 1'000'000'000;
    huge.spread = 1'000'000'000;
    std::vector<quor::blur::ShadowParameters> many (1000, huge);
    juce::Image small (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (small);
    quor::blur::ShadowCache other;
    other.drawShadows (g, square, many, false);
    // An upper bound and not an exact count, since equal shadows may share a render.
    EXPECT_LE (other.getNumRenders(), (int) quor::blur::ShadowCache::maxShadows);
}

TEST (CssRenderer, BoxShadowIsDrawnThroughTheWatcherForKnownElements)
{
    TestRoot root;
    StyleSheet::Collection keep;
    auto sheet = sheetFor ("div { box-shadow: 0px 0px 6px 0px #ff000000; }", keep);
    juce::Image image (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (image);

    {
        Renderer r (&root.child, root.stateWatcher);
        r.drawBackground (g, { 15, 15, 20, 20 }, sheet);
    }
    // The box starts at x = 15, so this pixel is 3 px outside it, within reach of the 6 px blur.
    EXPECT_EQ (image.getPixelAt (12, 25).getAlpha(), 0) << "never reported: no shadow";

    // From this report on the watcher knows the child. The second draw goes to the same image,
    // where the pixel was still clear, so its alpha can come from this draw alone.
    root.stateWatcher.setPseudoState (&root.child, sheet, 0);
    {
        Renderer r (&root.child, root.stateWatcher);
        r.drawBackground (g, { 15, 15, 20, 20 }, sheet);
    }
    EXPECT_GT (image.getPixelAt (12, 25).getAlpha(), 0);
}

TEST (CssRenderer, KeptPaintPlansFollowTheSheetAndTheHiddenShadowPartChangesNoPixel)
{
    TestRoot root;
    StyleSheet::Collection keep;
    auto sheet = sheetFor ("div { background-color: var(--bg); box-shadow: 3px 4px 8px 2px #c0000000; }"
                           "div:hover { background-color: #00ff00; }",
                           keep);
    // The value is written as alpha, red, green, blue: opaque blue.
    sheet->setVariable ("bg", "0xFF0000FF");
    root.stateWatcher.setPseudoState (&root.child, sheet, 0);
    const juce::Rectangle<float> box (15, 15, 30, 20);

    // Makes a new renderer for each picture, so anything carried over from one paint to the next
    // is held outside it. The state is forced because the child is not really hovered.
    auto draw = [&] (int state)
    {
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (image);
        Renderer r (&root.child, root.stateWatcher);
        r.setPseudoClassState (state, true);
        r.drawBackground (g, box, sheet);
        return image;
    };

    // The shadow where the opaque box hides it is not drawn: the picture equals the shadow
    // drawn whole with the box filled over it.
    const auto viaRenderer = draw (0);
    juce::Image expected (juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics g (expected);
        juce::Path shape;
        shape.addRectangle (box);
        quor::blur::ShadowCache whole;
        // Takes the shadow from the same sheet, so the two pictures can differ only in how they
        // are drawn.
        whole.drawShadows (g, shape, sheet->getShadow (box, { "box-shadow", 0 }, false), false);
        g.setColour (juce::Colour (0xff0000ff));
        g.fillRect (box);
    }

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (viaRenderer.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;

    // Guards against two pictures that agree because neither has a shadow. The box ends at 45;
    // offset 3 and spread 2 carry the shadow's edge to 50, before blurring.
    EXPECT_GT (viaRenderer.getPixelAt (50, 30).getAlpha(), 0); // the shadow outside the box

    // A repaint follows a variable written into the sheet, a state and the state's return.
    sheet->setVariable ("bg", "0xFFFF0000");
    // (30, 25) is the centre of the box, so it shows the fill of the current state.
    EXPECT_EQ (draw (0).getPixelAt (30, 25), juce::Colour (0xffff0000));
    EXPECT_EQ (draw (8).getPixelAt (30, 25), juce::Colour (0xff00ff00));
    EXPECT_EQ (draw (0).getPixelAt (30, 25), juce::Colour (0xffff0000));

    // A see-through box shows the whole shadow beneath it.
    sheet->setVariable ("bg", "0x00000000");
    EXPECT_GT (draw (0).getPixelAt (30, 25).getAlpha(), 0);
}

// Ties a root, a sheet with a 0.2 s hover transition and the root's animator together. The
// transition stands in the hover rule alone, so the tests can see which rule governs the way back.
struct CssWatcher : public ::testing::Test
{
    CssWatcher()
    {
        sheet = sheetFor ("div { background-color: #ff0000; width: 10px; }"
                          "div:hover { background-color: #00ff00; transition: background-color 0.2s; }",
                          keep);
        // Has to follow sheetFor, which replaces the whole collection.
        keep.setAnimator (&root.animator);
    }

    /** Reports a state while the element is the animator's target, as a painter does. */
    void report (int state)
    {
        Animator::ScopedComponentSetter s (&root.child, -1);
        root.stateWatcher.setPseudoState (&root.child, sheet, state);
    }

    // Reads the colour as a painter would: with the child set as the animator's target and in the
    // state the watcher last recorded. The area is a local copy because the query may change it.
    juce::Colour colourNow()
    {
        Animator::ScopedComponentSetter s (&root.child, -1);
        auto area = juce::Rectangle<float> (0, 0, 10, 10);
        return sheet->getColourOrGradient (area, { "background-color", root.stateWatcher.getPseudoState (&root.child) }).first;
    }

    // The clock moves first, so the callback already sees the new time.
    void tick (double ms)
    {
        root.now += ms;
        root.animator.timerCallback();
    }

    // Declared first and so destroyed last, which keeps the animator alive longer than the
    // collection that was given it.
    TestRoot root;
    StyleSheet::Collection keep;
    StyleSheet::Ptr sheet;
};

TEST_F (CssWatcher, HoverTransitionRunsBothWays)
{
    report (PseudoClassType::Hover);
    EXPECT_EQ (root.animator.items.size(), 0) << "a first report starts nothing";

    // The plain rule names no transition, so the one of the state being left is used.
    report (0);
    EXPECT_EQ (root.animator.items.size(), 1) << "leaving hover runs the hover value's transition";
    report (0);
    EXPECT_EQ (root.animator.items.size(), 1) << "an equal state starts nothing";

    // 100 of 200 ms leaves a blend of red and green. The limits of 20 show that both are present
    // without fixing the shape of the curve.
    tick (100);
    const auto half = colourNow();
    EXPECT_GT (half.getGreen(), 20);
    EXPECT_GT (half.getRed(), 20);

    // Changing back mid-run retargets the running item instead of adding one.
    report (PseudoClassType::Hover);
    EXPECT_EQ (root.animator.items.size(), 1);

    // A full 200 ms run takes 14 steps of 15 ms. The cap of 30 makes an item that never ends fail
    // the check below instead of hanging the test.
    for (int i = 0; i < 30 && root.animator.items.size() > 0; ++i)
        tick (15);

    EXPECT_EQ (root.animator.items.size(), 0);
    EXPECT_EQ (colourNow(), juce::Colour (0xff00ff00));
    EXPECT_GT (root.repaints, 0);
}

TEST_F (CssWatcher, UnsetOrEqualValuesStartNothingAndDeadEntriesDropOut)
{
    StyleSheet::Collection other;
    // A transition is declared, but the width is 10 px in both states, so there is nothing to
    // animate.
    auto same = sheetFor ("div { width: 10px; } div:hover { width: 10px; transition: width 0.2s; }", other);
    other.setAnimator (&root.animator);
    {
        Animator::ScopedComponentSetter s (&root.child, -1);
        root.stateWatcher.setPseudoState (&root.child, same, 0);
        root.stateWatcher.setPseudoState (&root.child, same, PseudoClassType::Hover);
    }
    EXPECT_EQ (root.animator.items.size(), 0);

    // Held by a raw pointer so that the test can delete it while the watcher still has it listed.
    auto* temporary = new juce::Component();
    root.stateWatcher.registerComponentToUpdate (temporary);
    root.stateWatcher.registerComponentToUpdate (temporary);
    // Registering the same component twice counts once.
    EXPECT_EQ (root.stateWatcher.getNumRegistered(), 1);
    root.stateWatcher.setPseudoState (temporary, sheet, 0);
    const auto before = root.stateWatcher.getNumItems();
    delete temporary;
    // Reporting another element is what clears out the deleted one. The child already has an
    // entry, so the report adds none and the count falls by exactly one.
    report (0);
    EXPECT_EQ (root.stateWatcher.getNumRegistered(), 0);
    EXPECT_EQ (root.stateWatcher.getNumItems(), before - 1);
    EXPECT_EQ (root.stateWatcher.findItem (temporary, -1), nullptr);
}

} // namespace
