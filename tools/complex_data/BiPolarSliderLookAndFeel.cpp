/*
 * Draws linear sliders as filled bars computed from the slider's value and range. drawLinearSlider
 * paints the background, asks getVerticalBar or getHorizontalBar for a rectangle in the slider's
 * own coordinates, and moves it by x and y before filling. Both bar methods are static and keep no
 * state, so the geometry can be had without drawing.
 */
#include "tools/complex_data/BiPolarSliderLookAndFeel.h"

#include <cmath>

namespace quor
{

namespace
{
float finiteOrZero (double v)
{
    // A range of zero length can make a proportion NaN or infinite; it becomes 0 here, so the bar
    // is empty. This has to come before jlimit, whose comparisons fail for NaN and would let it
    // through.
    return std::isfinite (v) ? (float) v : 0.0f;
}

/** (v - min) / (max - min) raised to the skew, limited to 0..1. */
float skewedProportion (juce::Slider& s)
{
    return juce::jlimit (0.0f, 1.0f, finiteOrZero (s.valueToProportionOfLength (s.getValue())));
}

bool isDisabledHere (juce::Slider& s)
{
    return ! s.isEnabled() || (s.getParentComponent() != nullptr && ! s.getParentComponent()->isEnabled());
}
} // namespace

juce::Rectangle<float> BiPolarSliderLookAndFeel::getVerticalBar (juce::Slider& s)
{
    const float w = (float) s.getWidth(), h = (float) s.getHeight();
    const double start = s.getMinimum(), end = s.getMaximum();

    if (isBipolar (s))
    {
        // For a range of -1 to 1, the value 0.5 gives e = 0.25: the bar runs from a quarter of the
        // height down to the middle. The value -0.5 gives 0.75, and the bar runs from the middle
        // to three quarters.
        const float e = finiteOrZero ((-s.getValue() - start) / (end - start));
        return { 0.0f, h * juce::jmin (e, 0.5f), w, std::abs (0.5f - e) * h };
    }

    const float barHeight = skewedProportion (s) * h;
    return { 0.0f, h - barHeight, w, barHeight };
}

juce::Rectangle<float> BiPolarSliderLookAndFeel::getHorizontalBar (juce::Slider& s, int width, int height)
{
    const float W = (float) (width - 2);
    const float h = juce::jmax (0.0f, (float) height - 2.0f);

    if (isBipolar (s))
    {
        // At width 102, W is 100. In a range of -1 to 1, the value 0.5 gives d = 0.75 and a bar
        // from 52 to 77, while -0.5 gives 0.25 and a bar from 27 to 52.
        const float d = finiteOrZero ((s.getValue() - s.getMinimum()) / (s.getMaximum() - s.getMinimum()));
        return { W * juce::jmin (d, 0.5f) + 2.0f, 2.0f, std::abs (0.5f - d) * W, h };
    }

    return { 2.0f, 2.0f, juce::jmax (0.0f, skewedProportion (s) * W), h };
}

void BiPolarSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                 const juce::Slider::SliderStyle style, juce::Slider& s)
{
    const bool disabled = isDisabledHere (s);

    if (style == juce::Slider::LinearBarVertical)
    {
        g.setColour (s.findColour (juce::Slider::backgroundColourId));
        g.fillRect (x, y, width, height);

        const auto bar = getVerticalBar (s).translated ((float) x, (float) y);
        const auto thumb = s.findColour (juce::Slider::thumbColourId);
        const auto upper = thumb.withMultipliedAlpha (disabled ? 0.4f : 1.0f);
        const auto lower = thumb.withBrightness (juce::jmin (1.0f, thumb.getBrightness() * 0.9f)).withMultipliedAlpha (disabled ? 0.3f : 1.0f);
        const auto outline = bar.withSize (bar.getWidth() + 1.0f, bar.getHeight() + 1.0f);

        // The gradient spans the whole slider, not the bar, so a given height has the same shade
        // whatever the value.
        g.setGradientFill (juce::ColourGradient (upper, 0.0f, (float) y, lower, 0.0f, (float) (y + height), false));

        // The outline is one pixel larger than the bar, so without this test a bar of no height
        // would still show as a line.
        if (bar.getHeight() > 0.0f)
            g.fillRect (outline);

        if (width >= 5 && bar.getHeight() > 0.0f)
        {
            g.setColour (s.findColour (juce::Slider::trackColourId, false));
            g.drawRect (outline, 1.0f);
        }

        return;
    }

    g.setColour (juce::Colour (0xfb333333));
    g.fillRect (x, y, width, height);

    const auto upper = juce::Colour (disabled ? 0x66888888 : 0xcc888888);
    const auto lower = juce::Colour (disabled ? 0x66666666 : 0xcc666666);
    g.setGradientFill (juce::ColourGradient (upper, 0.0f, (float) y, lower, 0.0f, (float) (y + height), false));
    g.fillRect (getHorizontalBar (s, width, height).translated ((float) x, (float) y));
}

juce::Font BiPolarSliderLookAndFeel::getLabelFont (juce::Label&)
{
    return juce::Font ("Lato", 13.0f, juce::Font::plain);
}

} // namespace quor
