/*
 * Checks the look-and-feel classes by calling their size and layout functions directly and by
 * drawing into off-screen images whose pixels are then read back. Some tests paint a whole
 * component with the look attached. Others call a single draw method and use the component only as
 * a source of state. The probe points come from the layout arithmetic, so a change to a margin,
 * stroke width or frame size in the drawing code also moves the pixels to test. For filmstrips,
 * makeStrip encodes the frame number as a grey level and shownFrame reads it back, which ties the
 * computed frame index to what was really drawn.
 */
#include "WidgetTestSupport.h"
#include "components/look_and_feel/BlackTextButtonLookAndFeel.h"
#include "components/look_and_feel/FilmstripLookAndFeel.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/look_and_feel/NumberTag.h"
#include "components/look_and_feel/TableHeaderLookAndFeel.h"
#include "components/look_and_feel/WidgetColourIds.h"

namespace quor
{
namespace
{
// The default colours are set on the parent alone. The child has to find them through the parent
// chain, which findColour follows only when its second argument is true.
TEST (WidgetColours, DefaultsAndInheritanceFromTheParent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::Component parent, child;
    parent.addChildComponent (child);
    GlobalQuorLookAndFeel::setDefaultColours (parent);

    const std::pair<int, juce::uint32> expected[] = { { bgColourId, 0x00000000 }, { itemColour1Id, 0x66333333 },
                                                      { itemColour2Id, 0xFB111111 }, { itemColour3Id, 0x4CFFFFFF },
                                                      { textColourId, 0xFFFFFFFF } };

    for (const auto& [id, argb] : expected)
    {
        EXPECT_EQ (parent.findColour (id).getARGB(), argb);
        EXPECT_EQ (child.findColour (id, true).getARGB(), argb) << std::hex << id;
        // isColourSpecified looks at the component's own colours only, so false here proves that
        // the value above was inherited and not copied into the child.
        EXPECT_FALSE (child.isColourSpecified (id));
    }

    // A colour set on the child itself wins over the parent's.
    child.setColour (itemColour1Id, juce::Colours::red);
    EXPECT_EQ (child.findColour (itemColour1Id, true), juce::Colours::red);
}

TEST (PopupLookAndFeel, MenuItemSizesComboLayoutAndAlignment)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PopupLookAndFeel laf;
    int w = 0, h = 0;

    // The arguments are text, separator flag, standard height, then the two results. A standard
    // height of 10 is raised to 18.
    laf.getIdealPopupMenuItemSize ("x", false, 10, w, h);
    EXPECT_EQ (h, 18); // never lower than 18
    // A separator takes half the standard height, 30 / 2 = 15, and a fixed width of 50. With a
    // standard height of 0 it falls back to a height of 10.
    laf.getIdealPopupMenuItemSize ("x", true, 30, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 15);
    laf.getIdealPopupMenuItemSize ("x", true, 0, w, h);
    EXPECT_EQ (h, 10);
    // Without a standard height an item is sized from its font: 14 * 1.3 = 18.2, rounded to 18.
    // The width is the text width rounded up plus one item height on each side, here 36 more
    // pixels.
    laf.getIdealPopupMenuItemSize ("Item", false, 0, w, h);
    EXPECT_EQ (h, juce::roundToInt (14.0f * 1.3f));
    EXPECT_EQ (w, (int) std::ceil (laf.getPopupMenuFont().getStringWidthFloat ("Item")) + 2 * h);

    struct LabelCase { int height; juce::Rectangle<int> expected; };
    // The vertical margin changes between heights 19 and 20. At 19 it is 2, leaving 19 - 4 = 15;
    // at 20 it is 5, leaving 20 - 10 = 10. The left margin of 5 and the width of 100 - 25 = 75 are
    // the same in both cases.
    const LabelCase cases[] = { { 19, { 5, 2, 75, 15 } }, { 20, { 5, 5, 75, 10 } } };

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        juce::Label label;
        box.setSize (100, c.height);
        laf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.expected) << c.height;
    }

    // the menu of a combo box moves by one box width and/or height per "popupAlignment"
    juce::Component window;
    // The target area is in screen coordinates, so the box sits in a window that is really on the
    // desktop.
    window.setBounds (100, 100, 400, 300);
    window.addToDesktop (0);
    juce::ComboBox box;
    window.addAndMakeVisible (box);
    box.setBounds (10, 20, 120, 24);
    juce::Label label;

    // This baseline must be taken before the loop, because "popupAlignment" stays on the box once
    // it is set.
    const auto plain = laf.getOptionsForComboBoxPopupMenu (box, label).getTargetScreenArea();

    struct AlignCase { const char* name; int dx; int dy; };
    // The shifts are the box's own size, 120 x 24: "Right" adds one width and "top" subtracts one
    // height. "middle" gives the same place as having no property.
    const AlignCase aligns[] = { { "bottomRight", 120, 0 }, { "topRight", 120, -24 }, { "top", 0, -24 }, { "middle", 0, 0 } };

    for (const auto& a : aligns)
    {
        box.getProperties().set ("popupAlignment", a.name);
        const auto area = laf.getOptionsForComboBoxPopupMenu (box, label).getTargetScreenArea();
        EXPECT_EQ (area.getPosition(), plain.getPosition().translated (a.dx, a.dy)) << a.name;
    }

    window.removeFromDesktop();
}

TEST (PopupLookAndFeel, SeparatorIsOneLineAndEmptyBackgroundsDrawNothing)
{
    PopupLookAndFeel laf;
    // The first flag after the area makes the item a separator, so the empty texts and null
    // pointers have nothing to contribute.
    const auto img = test::drawToImage (40, 20, [&] (juce::Graphics& g)
                                        { laf.drawPopupMenuItem (g, { 0, 0, 40, 20 }, true, true, false, false, false, "", "", nullptr, nullptr); });

    for (int y = 0; y < 20; ++y)
        EXPECT_EQ (test::alphaAt (img, 20, y) != 0, y == 9) << y; // min (20, 20 / 2 - 1) = 9

    // One case has no width and the other no height; either alone must be enough to draw nothing.
    for (auto size : { juce::Point<int> (0, 30), juce::Point<int> (30, 0) })
    {
        const auto bg = test::drawToImage (40, 40, [&] (juce::Graphics& g)
                                           { PopupLookAndFeel::drawWidgetBackground (g, 0, 0, size.x, size.y); });
        EXPECT_TRUE (test::isEmpty (bg));
    }
}

TEST (AlertWindowLookAndFeel, ProgressBarFillsOnlyBelowOne)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    AlertWindowLookAndFeel laf;
    // The bar keeps a reference to this variable, so it is declared first and outlives the bar.
    // The fill drawn below depends on the value handed to drawProgressBar, not on this one.
    double progress = 0.0;
    juce::ProgressBar bar (progress);

    auto draw = [&] (double p)
    {
        return test::drawToImage (104, 20, [&] (juce::Graphics& g) { laf.drawProgressBar (g, bar, 104, 20, p, {}); });
    };

    const auto dark = juce::Colour (0xFF252525);

    // A margin of 2 on each side leaves 100 of the 104 pixels, so 0.5 fills 50 of them. The probe
    // at x = 10 lies inside the fill and the one at x = 80 well past it.
    const auto half = draw (0.5);
    EXPECT_GT (half.getPixelAt (10, 10).getBrightness(), 0.5f); // filled from x = 2 to 2 + 50
    EXPECT_EQ (half.getPixelAt (80, 10), dark);
    EXPECT_NE (half.getPixelAt (0, 0), dark); // outline

    // Both ends of the normal range are left out: 1.0 counts as finished, and a negative value is
    // how a JUCE progress bar says that its progress is unknown. Neither gets a fill or an
    // outline, so even the corner pixel is plain dark.
    for (auto p : { 1.0, -1.0 })
    {
        const auto img = draw (p);
        EXPECT_EQ (img.getPixelAt (10, 10), dark) << p;
        EXPECT_EQ (img.getPixelAt (0, 0), dark) << p;
    }
}

TEST (GlobalQuorLookAndFeel, NarrowToggleShowsTheTickButNoText)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    GlobalQuorLookAndFeel laf;

    // Paints a toggle of the given width and returns how many pixels from x = 30 rightwards are
    // not fully transparent. The tick's circle ends at 7 + 14 = 21, so whatever is counted there
    // is text.
    auto textPixels = [&] (int width)
    {
        juce::ToggleButton b ("Somewhat long text");
        b.setLookAndFeel (&laf);
        b.setSize (width, 28);
        GlobalQuorLookAndFeel::setDefaultColours (b);
        // The box colours are made transparent so that only the tick and the text leave pixels.
        // This has to follow setDefaultColours, which would otherwise put the visible colours
        // back.
        b.setColour (itemColour1Id, juce::Colours::transparentBlack);
        b.setColour (itemColour2Id, juce::Colours::transparentBlack);
        b.setColour (itemColour3Id, juce::Colours::transparentBlack);
        const auto img = test::paintToImage (b);
        b.setLookAndFeel (nullptr);

        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 30; x < img.getWidth(); ++x)
                n += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        // the tick's dark circle sits at ((min (w, h) - 16) / 2 + 1, (h - 16) / 2 + 1), 14 wide
        const auto x0 = (juce::jmin (width, 28) - 16) / 2 + 1;
        // Both widths used below are at least 28, so x0 = (28 - 16) / 2 + 1 = 7 each time, and the
        // probe (14, 14) is the centre of the circle.
        EXPECT_GT (img.getPixelAt (x0 + 7, 7 + 7).getAlpha(), 100);
        return n;
    };

    EXPECT_EQ (textPixels (36), 0);
    EXPECT_GT (textPixels (120), 20);
}

TEST (GlobalQuorLookAndFeel, CablesHaveABlackEdgeUnlessFaint)
{
    // A straight vertical cable down x = 13 over the canvas colour: the 2-pixel stroke covers
    // columns 12 and 13, the 3-pixel black edge half of columns 11 and 14.
    const juce::Colour canvas (0xff1d1d1d), red (0xffdd3333);
    // alpha is the cable's opacity, and edge says whether the black edge is expected at that
    // opacity.
    struct Case { float alpha; bool edge; };

    for (const auto& c : { Case { 1.0f, true }, Case { 0.6f, true }, Case { 0.1f, false } })
    {
        // An image without an alpha channel keeps the canvas opaque, so the pixels read back are
        // the finished blends.
        juce::Image img (juce::Image::RGB, 40, 120, true);
        {
            juce::Graphics g (img);
            g.fillAll (canvas);
            GlobalQuorLookAndFeel::paintCable (g, { 10.0f, 10.0f, 6.0f, 6.0f }, { 10.0f, 100.0f, 6.0f, 6.0f }, red, c.alpha, red, false, false, {});
        }

        const auto centre = img.getPixelAt (13, 55);
        // The edge lies under the coloured stroke, so the centre is blended twice. At alpha 0.6
        // the canvas red of 29 drops to about 12 under the black and then rises to about 137 with
        // the red of 221 on top. At 0.1 there is no black step, and 29 becomes about 48.
        const auto under = c.edge ? canvas.interpolatedWith (juce::Colours::black, c.alpha) : canvas;
        const auto expected = under.interpolatedWith (red, c.alpha);
        EXPECT_NEAR (centre.getRed(), expected.getRed(), 3) << c.alpha;
        EXPECT_NEAR (centre.getGreen(), expected.getGreen(), 3) << c.alpha;
        EXPECT_EQ (img.getPixelAt (20, 55), canvas) << "nothing beside the cable";

        // Half coverage at alpha 0.6 darkens green from 29 to about 20, still below the limit of
        // 25. The coloured stroke does not reach these columns, so a faint cable must leave them
        // no darker than the canvas.
        for (const int x : { 11, 14 })
        {
            const auto edge = img.getPixelAt (x, 55);
            if (c.edge)
                EXPECT_LT (edge.getGreen(), canvas.getGreen() - 4) << "darker edge at " << x << ", alpha " << c.alpha;
            else
                EXPECT_GE (edge.getGreen(), canvas.getGreen()) << "no dark edge at " << x << ", alpha " << c.alpha;
        }
    }
}

TEST (GlobalQuorLookAndFeel, DisabledKnobShowsNoPointer)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The pointer in its maximum position points to the lower right; at value 1 it sits there.
    const juce::Rectangle<float> area (0.0f, 0.0f, 96.0f, 96.0f);

    // Counts the opaque, light, neutral pixels that make up the pointer: red at least 0xA8, and
    // red and blue less than 3 apart. The grey 0x88 of the disabled ring is below that limit and
    // so is not mistaken for a pointer.
    auto pointerPixels = [&] (bool enabled)
    {
        const auto img = test::drawToImage (96, 96, [&] (juce::Graphics& g)
                                            { GlobalQuorLookAndFeel::drawVectorRotaryKnob (g, area, 1.0, false, false, false, enabled, 1.0f); });
        int n = 0;

        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
            {
                const auto c = img.getPixelAt (x, y);
                n += (c.getAlpha() == 255 && c.getRed() >= 0xA8 && std::abs (c.getRed() - c.getBlue()) < 3) ? 1 : 0;
            }

        return n;
    };

    EXPECT_GT (pointerPixels (true), 50);
    EXPECT_EQ (pointerPixels (false), 0);

    // the disabled knob's grey ring (0xFF888888) is there instead
    const auto disabled = test::drawToImage (96, 96, [&] (juce::Graphics& g)
                                             { GlobalQuorLookAndFeel::drawVectorRotaryKnob (g, area, 0.3, false, false, false, false, 0.3f); });
    // 2.9 * 6 = 17.4 gives column 17, and row 48 is the vertical middle, so the probe hits the
    // left side of the ring. The wide tolerance of 40 allows for smoothed edges.
    const auto ringX = juce::roundToInt (2.9f * 6.0f);
    EXPECT_NEAR (disabled.getPixelAt (ringX, 48).getRed(), 0x88, 40);
}

TEST (GlobalQuorLookAndFeel, NonFiniteAndEmptyRangesGiveProportionZero)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::Slider s;
    s.setRange (0.0, 10.0);
    s.setValue (5.0, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (getSkewedProportion (s), 0.5);

    // A range from 3 to 3 has length 0, where dividing by the length would give 0 / 0. The
    // proportion has to be 0, not NaN, because callers turn it into positions and frame numbers.
    s.setNormalisableRange ({ 3.0, 3.0 });
    EXPECT_DOUBLE_EQ (getSkewedProportion (s), 0.0);
}

TEST (NumberTag, BadgeSitsTopRightAndZeroDrawsNothing)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The arguments are the bounds, the margin and the badge size. The left edge is 100 - 4 - 16 =
    // 80.
    EXPECT_EQ (NumberTag::getTagArea ({ 0, 0, 100, 100 }, 4, 16), juce::Rectangle<int> (80, 4, 16, 16));
    // When the bounds are too small the badge shrinks to what the margins leave: 20 x 10 less 3 on
    // every side is 14 x 4. Bounds of 4 x 4 leave less than nothing, which becomes size 0 and not
    // a negative size.
    EXPECT_EQ (NumberTag::getTagArea ({ 0, 0, 20, 10 }, 3, 14), juce::Rectangle<int> (3, 3, 14, 4));
    EXPECT_EQ (NumberTag::getTagArea ({ 0, 0, 4, 4 }, 3, 14), juce::Rectangle<int> (3, 3, 0, 0));

    NumberTag tag (4.0f, 16.0f, juce::Colour (0xFF90FFB1));
    tag.setSize (100, 100);
    EXPECT_TRUE (test::isEmpty (test::paintToImage (tag)));

    // A negative number is treated like the initial state: no badge and no shadow.
    tag.setNumber (-3);
    EXPECT_TRUE (test::isEmpty (test::paintToImage (tag)));

    tag.setNumber (7);
    const auto img = test::paintToImage (tag);
    // the 1-pixel outline of (81, 5, 14, 14) straddles pixel edges: half of it in each neighbour
    EXPECT_GT (img.getPixelAt (88, 5).getAlpha(), 0x40);   // top edge
    EXPECT_GT (img.getPixelAt (81, 12).getAlpha(), 0x40);  // left edge
    EXPECT_GT (img.getPixelAt (94, 12).getAlpha(), 0x40);  // right edge
    EXPECT_EQ (img.getPixelAt (40, 60).getAlpha(), 0);     // far from the badge and its shadow
}

// Builds a test strip with its frames stacked downwards or side by side. Grey levels end at 255,
// so frames after number 255 could not be told apart.
juce::Image makeStrip (int numFrames, int frameW, int frameH, bool vertical)
{
    // frame i is filled with the grey level i, so a pixel tells the frame that was drawn
    juce::Image img (juce::Image::ARGB, vertical ? frameW : frameW * numFrames, vertical ? frameH * numFrames : frameH, true);

    for (int i = 0; i < numFrames; ++i)
        img.clear (vertical ? juce::Rectangle<int> (0, i * frameH, frameW, frameH) : juce::Rectangle<int> (i * frameW, 0, frameW, frameH),
                   juce::Colour::greyLevel ((float) i / 255.0f));

    return img;
}

// Valid only when the frame is drawn at full opacity and covers the point (2, 2).
int shownFrame (const juce::Image& img)
{
    return img.getPixelAt (2, 2).getRed();
}

TEST (FilmstripLookAndFeel, SliderFramesFollowTheValue)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FilmstripLookAndFeel laf;
    // The strip is 10 x 1000 pixels, and the frame height comes from dividing its length by the
    // 100 frames.
    laf.setFilmstripImage (makeStrip (100, 10, 10, true), 100, true);
    EXPECT_EQ (laf.widthOfEach, 10);
    EXPECT_EQ (laf.heightOfEach, 10);

    // Without a text box the knob gets the whole 10 x 10 area, so a frame is drawn at its own
    // size.
    juce::Slider s (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    s.setLookAndFeel (&laf);
    s.setSize (10, 10);
    s.setRange (0.0, 1.0);

    // The index is the value times the last frame number, cut down to a whole number: 0.5 * 99 =
    // 49.5 gives 49 and 0.999 * 99 = 98.9 gives 98. The last frame therefore appears only at the
    // very end of the range.
    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 0.5, 49 }, { 1.0, 99 }, { 0.999, 98 } };

    for (const auto& [value, frame] : cases)
    {
        s.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (laf.getFrameIndexForSlider (s), frame) << value;
        EXPECT_EQ (shownFrame (test::paintToImage (s)), frame) << value;
    }

    s.setEnabled (false); // half opacity
    s.setValue (1.0, juce::dontSendNotification);
    EXPECT_NEAR (test::paintToImage (s).getPixelAt (2, 2).getAlpha(), 0x80, 1);

    s.setNormalisableRange ({ 1.0, 1.0 }); // an empty range shows frame 0, never a NaN frame
    EXPECT_EQ (laf.getFrameIndexForSlider (s), 0);

    s.setLookAndFeel (nullptr);
}

TEST (FilmstripLookAndFeel, ButtonFramesAndUnusableStrips)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FilmstripLookAndFeel laf;
    juce::ToggleButton b;
    b.setSize (10, 10);

    laf.setFilmstripImage (makeStrip (6, 10, 10, false), 6, false);

    struct Case { bool on, over, down; int frame; };
    // The toggle state picks the even or odd frame of a pair, and the pair is normal (0, 1),
    // pressed (2, 3) or hovered (4, 5). Pressed wins over hovered: on, over and down together give
    // 3, not 5.
    const Case cases[] = { { false, false, false, 0 }, { true, false, false, 1 }, { false, false, true, 2 }, { true, true, true, 3 },
                           { false, true, false, 4 }, { true, true, false, 5 } };

    for (const auto& c : cases)
    {
        b.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (laf.getFrameIndexForButton (b, c.over, c.down), c.frame);
        const auto img = test::drawToImage (10, 10, [&] (juce::Graphics& g) { laf.drawToggleButton (g, b, c.over, c.down); });
        EXPECT_EQ (shownFrame (img), c.frame);
    }

    // 3 frames do not suit a button: the global look draws it (its tick, not a frame)
    laf.setFilmstripImage (makeStrip (3, 10, 10, false), 3, false);
    // -1 stands for "no usable frame".
    EXPECT_EQ (laf.getFrameIndexForButton (b, false, false), -1);

    // numStrips 0 keeps the frame sizes but switches the strip off; more strips than pixels too
    laf.setFilmstripImage (makeStrip (2, 10, 10, true), 0, true);
    EXPECT_EQ (laf.heightOfEach, 10);
    // The strip is 20 pixels high, so 20 / 50 in whole numbers leaves frames of height 0.
    laf.setFilmstripImage (makeStrip (2, 10, 10, true), 50, true);
    EXPECT_EQ (laf.heightOfEach, 0);
    juce::Slider s (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    s.setSize (60, 60);
    const auto img = test::drawToImage (60, 60, [&] (juce::Graphics& g) { laf.drawRotarySlider (g, 0, 0, 60, 60, 0.0f, 0.0f, 0.0f, s); });
    EXPECT_FALSE (test::isEmpty (img)); // the vector knob
}

TEST (BlackTextButtonLookAndFeel, AlphasOutlineAndSharedImages)
{
    // The first flag gates the other two. While it is false the result stays 0.1 even with both of
    // them set; once true it starts at 0.2 and each further flag adds 0.1.
    EXPECT_FLOAT_EQ (BlackTextButtonLookAndFeel::getBackgroundAlpha (false, true, true), 0.1f);
    EXPECT_FLOAT_EQ (BlackTextButtonLookAndFeel::getBackgroundAlpha (true, false, false), 0.2f);
    EXPECT_FLOAT_EQ (BlackTextButtonLookAndFeel::getBackgroundAlpha (true, true, false), 0.3f);
    EXPECT_FLOAT_EQ (BlackTextButtonLookAndFeel::getBackgroundAlpha (true, true, true), 0.4f);

    const auto ticked = BlackTextButtonLookAndFeel::getTickImage (true);
    EXPECT_EQ (ticked.getWidth(), 18);
    EXPECT_EQ (ticked.getHeight(), 18);
    // Comparing two juce::Image objects tests whether they share the same pixel data, not whether
    // they look alike.
    EXPECT_TRUE (ticked == BlackTextButtonLookAndFeel::getTickImage (true)); // one shared copy
    EXPECT_FALSE (ticked == BlackTextButtonLookAndFeel::getTickImage (false));
}

TEST (BlackTextButtonLookAndFeel, ToggledButtonGetsAnOutline)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    BlackTextButtonLookAndFeel laf;
    juce::TextButton b;
    b.setSize (60, 30);

    // Returns the alpha in the middle of the button's second row, where the top outline passes.
    auto edge = [&] (bool on)
    {
        b.setToggleState (on, juce::dontSendNotification);
        const auto img = test::drawToImage (60, 30, [&] (juce::Graphics& g)
                                            { laf.drawButtonBackground (g, b, juce::Colours::red, false, false); });
        return img.getPixelAt (30, 1).getAlpha();
    };

    // The step from 0.1 to 0.2 in getBackgroundAlpha is worth only about 26 of 255, so a gain of
    // more than 60 needs the outline as well.
    EXPECT_GT (edge (true), edge (false) + 60); // half of the 1-pixel outline falls on row 1
}

TEST (TableHeaderLookAndFeel, ColumnsAreFlatBoxesWithASeparatorAndTheirNames)
{
    TableHeaderLookAndFeel laf;
    EXPECT_EQ (laf.headerFont.getHeight(), 14.0f);
    EXPECT_EQ (laf.headerFont.getTypefaceStyle(), FrameworkFonts::getLatoBold (14.0f).getTypefaceStyle());

    juce::TableHeaderComponent header;
    header.setLookAndFeel (&laf);
    // The columns cover x = 0 to 99 and 100 to 159. The header is 200 wide, which leaves 40 pixels
    // without a column.
    header.addColumn ("Name", 1, 100);
    header.addColumn ("Size", 2, 60);
    header.setSize (200, 22);
    header.setSortColumnId (2, true); // sort flags are not shown

    const auto img = test::paintToImage (header);
    header.setLookAndFeel (nullptr);

    // Each column: its box colour up to one pixel before its right end, which stays clear.
    EXPECT_EQ (img.getPixelAt (50, 20).getARGB(), 0xFF474747u);
    EXPECT_EQ (img.getPixelAt (98, 20).getARGB(), 0xFF474747u);
    EXPECT_EQ (img.getPixelAt (99, 20).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (158, 20).getARGB(), 0xFF474747u);
    EXPECT_EQ (img.getPixelAt (159, 20).getAlpha(), 0);
    // No header background right of the last column.
    EXPECT_EQ (img.getPixelAt (190, 10).getAlpha(), 0);

    // The names: brighter pixels at the left of each box, none at its right.
    auto brightPixels = [&] (int x0, int x1)
    {
        // The box grey 0x47 has a brightness of about 0.28, so the limit of 0.5 counts text pixels
        // alone. x1 itself is not included.
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 22; ++y)
                if (img.getPixelAt (x, y).getBrightness() > 0.5f)
                    ++n;
        return n;
    };

    EXPECT_GT (brightPixels (3, 45), 10);
    EXPECT_EQ (brightPixels (60, 99), 0);
    EXPECT_GT (brightPixels (103, 140), 10);

    // A column of width 0 draws nothing at all.
    const auto none = test::drawToImage (10, 10, [&] (juce::Graphics& g)
                                         { laf.drawTableHeaderColumn (g, header, "x", 1, 0, 10, false, false, 0); });
    EXPECT_TRUE (test::isEmpty (none));
}

} // namespace
} // namespace quor
