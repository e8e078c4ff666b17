#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Bars for linear sliders whose range may cross zero: a range with min < 0 < max is bipolar
    and its bar grows from the middle (up or right for positive values, down or left for
    negative ones), any other range fills from the bottom or the left by the skewed
    proportion. The slider's position arguments are not used: the bar comes from its value
    and range.

    - LinearBarVertical: the slider's background colour behind, a gradient of its thumb colour
      (darker and more transparent at the bottom; alpha x 0.4 / x 0.3 when disabled), and for
      bars at least 5 pixels wide an outline in the slider's own track colour.
    - Other styles: 0xFB333333 behind, a grey gradient bar (0xCC888888 to 0xCC666666, alpha
      0x66 when the slider or its parent is disabled) inside a 2-pixel border.

    The slider background is not drawn; labels use Lato Regular 13. Message thread only. */
class BiPolarSliderLookAndFeel : public juce::LookAndFeel_V3
{
public:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& s) override;

    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     const juce::Slider::SliderStyle, juce::Slider&) override {}

    juce::Font getLabelFont (juce::Label&) override;

    /** The vertical bar of the slider in its own coordinates (see the class notes). */
    static juce::Rectangle<float> getVerticalBar (juce::Slider& s);

    /** The horizontal bar of a slider of that size, in its own coordinates. */
    static juce::Rectangle<float> getHorizontalBar (juce::Slider& s, int width, int height);

    static bool isBipolar (const juce::Slider& s) noexcept { return s.getMinimum() < 0.0 && s.getMaximum() > 0.0; }
};

} // namespace quor
