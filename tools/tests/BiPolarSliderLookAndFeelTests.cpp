// The bar drawing of slider-pack sliders: bipolar ranges grow from the middle, other ranges
// from the bottom or the left, and the vertical outline only on bars of at least 5 pixels.

#include "tools/complex_data/BiPolarSliderLookAndFeel.h"
#include "tools/complex_data/SliderPack.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
/** The slider drawn by the look-and-feel into an image of its size. */
juce::Image drawBar (juce::Slider& s, BiPolarSliderLookAndFeel& laf)
{
    juce::Image image (juce::Image::ARGB, s.getWidth(), s.getHeight(), true);
    juce::Graphics g (image);
    laf.drawLinearSlider (g, 0, 0, s.getWidth(), s.getHeight(), 0.0f, 0.0f, 0.0f, s.getSliderStyle(), s);
    return image;
}

juce::Slider& prepare (juce::Slider& s, juce::Slider::SliderStyle style, int w, int h, double min, double max, double v)
{
    s.setSliderStyle (style);
    s.setSize (w, h);
    s.setRange (min, max, 0.0);
    s.setValue (v, juce::dontSendNotification);
    s.setColour (juce::Slider::backgroundColourId, juce::Colours::black);
    s.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    s.setColour (juce::Slider::trackColourId, juce::Colour (0xFFFF0000));
    return s;
}

/** The rows (vertical) or columns (horizontal) along the middle line that hold bar pixels. */
juce::Range<int> barExtent (const juce::Image& image, bool vertical, juce::Colour background)
{
    int first = -1, last = -1;
    const int n = vertical ? image.getHeight() : image.getWidth();

    for (int i = 0; i < n; ++i)
    {
        const auto c = vertical ? image.getPixelAt (image.getWidth() / 2, i) : image.getPixelAt (i, image.getHeight() / 2);

        if (c != background)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    }

    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

TEST (BiPolarSliderLookAndFeel, BarsGrowFromTheMiddleForBipolarRangesAndFromTheEdgeOtherwise)
{
    BiPolarSliderLookAndFeel laf;
    const auto black = juce::Colours::black;
    const auto grey = juce::Colour (0xfb333333);

    struct Case
    {
        juce::Slider::SliderStyle style;
        double min, max, value;
        juce::Range<int> expected; // empty: no bar
    };

    const Case cases[] = {
        { juce::Slider::LinearBarVertical, -1.0, 1.0, 0.0, {} },           // zero length at the centre
        { juce::Slider::LinearBarVertical, -1.0, 1.0, 0.5, { 25, 51 } },   // up from the middle (+1 of the outline)
        { juce::Slider::LinearBarVertical, -1.0, 1.0, -1.0, { 50, 100 } }, // down to the bottom
        { juce::Slider::LinearBarVertical, 0.0, 1.0, 0.5, { 50, 100 } },   // from the bottom
        { juce::Slider::LinearBar, -1.0, 1.0, 0.0, {} },
        { juce::Slider::LinearBar, -1.0, 1.0, 1.0, { 51, 100 } },          // W = 98: right of 2 + 49
        { juce::Slider::LinearBar, -1.0, 1.0, -0.5, { 26, 51 } },
        { juce::Slider::LinearBar, 0.0, 1.0, 0.5, { 2, 51 } },             // from the left border
    };

    for (const auto& c : cases)
    {
        juce::Slider s;
        const bool vertical = c.style == juce::Slider::LinearBarVertical;
        prepare (s, c.style, vertical ? 10 : 100, vertical ? 100 : 20, c.min, c.max, c.value);
        const auto image = drawBar (s, laf);
        // Behind a horizontal bar: the grey of the 2-pixel border, as the image holds it.
        const auto extent = barExtent (image, vertical, vertical ? black : image.getPixelAt (0, 10));
        EXPECT_NEAR (image.getPixelAt (0, vertical ? 0 : 10).getRed(), vertical ? 0 : grey.getRed(), 2);
        EXPECT_EQ (extent, c.expected) << (vertical ? "vertical " : "horizontal ") << c.min << ".." << c.max << " at " << c.value;
    }
}

TEST (BiPolarSliderLookAndFeel, TheVerticalOutlineNeedsFivePixelsAndDisabledBarsFade)
{
    BiPolarSliderLookAndFeel laf;

    juce::Slider wide, narrow;
    const auto withOutline = drawBar (prepare (wide, juce::Slider::LinearBarVertical, 6, 100, 0.0, 1.0, 1.0), laf);
    const auto without = drawBar (prepare (narrow, juce::Slider::LinearBarVertical, 4, 100, 0.0, 1.0, 1.0), laf);
    EXPECT_EQ (withOutline.getPixelAt (0, 50), juce::Colour (0xFFFF0000)) << "the track colour outlines the bar";
    EXPECT_NE (without.getPixelAt (0, 50), juce::Colour (0xFFFF0000));
    EXPECT_GT (without.getPixelAt (0, 50).getBrightness(), 0.8f) << "the thumb colour fills it";

    // Horizontal: 0xCC greys, 0x66 while the slider (or its parent) is disabled.
    juce::Component parent;
    juce::Slider h;
    parent.addAndMakeVisible (prepare (h, juce::Slider::LinearBar, 100, 20, 0.0, 1.0, 1.0));
    const auto enabled = drawBar (h, laf).getPixelAt (50, 2);
    parent.setEnabled (false);
    const auto disabled = drawBar (h, laf).getPixelAt (50, 2);
    EXPECT_NEAR (enabled.getRed(), 0x88 * 0.8 + 0x33 * 0.2, 8); // 0xCC888888 over the grey
    EXPECT_LT (disabled.getRed(), enabled.getRed());
    parent.removeChildComponent (&h);
}

TEST (BiPolarSliderLookAndFeel, TheSliderPackDrawsItsBarsThroughIt)
{
    SliderPack::SliderLookAndFeel packLaf;
    EXPECT_NE (dynamic_cast<BiPolarSliderLookAndFeel*> (&packLaf), nullptr);

    juce::Slider s;
    prepare (s, juce::Slider::LinearBarVertical, 10, 100, -1.0, 1.0, 0.5);
    const auto before = packLaf.getNumBarsDrawn();
    juce::Image image (juce::Image::ARGB, 10, 100, true);
    juce::Graphics g (image);
    packLaf.drawLinearSlider (g, 0, 0, 10, 100, 0.0f, 0.0f, 0.0f, s.getSliderStyle(), s);
    EXPECT_EQ (packLaf.getNumBarsDrawn(), before + 1);
    EXPECT_EQ (barExtent (image, true, juce::Colours::black), juce::Range<int> (25, 51));
    EXPECT_EQ (SliderPack::getBarArea (s), juce::Rectangle<float> (0.0f, 25.0f, 10.0f, 25.0f));
}

} // namespace
} // namespace quor
