#include "FilmstripLookAndFeel.h"

#include <cmath>

namespace quor
{

void FilmstripLookAndFeel::setFilmstripImage (const juce::Image& imageToUse, int numStripsToUse, bool isVerticalStrip)
{
    image = imageToUse;
    numStrips = numStripsToUse;
    isVertical = isVerticalStrip;

    if (numStrips == 0)
        return;

    heightOfEach = isVertical ? image.getHeight() / numStrips : image.getHeight();
    widthOfEach = isVertical ? image.getWidth() : image.getWidth() / numStrips;
}

int FilmstripLookAndFeel::getFrameIndexForSlider (const juce::Slider& s) const
{
    if (numStrips < 1)
        return 0;

    const auto range = getSliderRange (s);
    const auto length = range.end - range.start;
    auto p = length > 0.0 ? std::pow ((s.getValue() - range.start) / length, range.skew) : 0.0;

    if (! std::isfinite (p))
        p = 0.0;

    return (int) (p * (numStrips - 1));
}

int FilmstripLookAndFeel::getFrameIndexForButton (const juce::Button& b, bool isMouseOverButton, bool isButtonDown) const
{
    const auto on = b.getToggleState() ? 1 : 0;

    if (numStrips == 2)
        return on;

    if (numStrips == 6)
        return (isButtonDown ? 2 : (isMouseOverButton ? 4 : 0)) + on;

    return -1;
}

void FilmstripLookAndFeel::drawFrame (juce::Graphics& g, int index, juce::Component& c) const
{
    const juce::Rectangle<int> frameArea = isVertical ? juce::Rectangle<int> (0, index * heightOfEach, widthOfEach, heightOfEach)
                                                      : juce::Rectangle<int> (index * widthOfEach, 0, widthOfEach, heightOfEach);
    const auto clipped = frameArea.getIntersection (image.getBounds());

    if (clipped.isEmpty() || widthOfEach <= 0 || heightOfEach <= 0)
        return;

    const auto frame = image.getClippedImage (clipped);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (c.isEnabled() ? 0xFF : 0x80)));

    const auto w = (int) ((float) widthOfEach * scaleFactor);
    const auto h = (int) ((float) heightOfEach * scaleFactor);

    if (! g.getClipBounds().intersects (juce::Rectangle<int> (0, 0, w, h)))
        return;

    g.drawImageTransformed (frame, juce::AffineTransform::scale ((float) w / (float) widthOfEach, (float) h / (float) heightOfEach), false);
}

void FilmstripLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                             float startAngle, float endAngle, juce::Slider& s)
{
    juce::ignoreUnused (x, y, pos, startAngle, endAngle);

    if (hasStrip())
    {
        drawFrame (g, getFrameIndexForSlider (s), s);
        return;
    }

    GlobalQuorLookAndFeel::drawRotarySlider (g, -1, -1, width, height, -1.0f, -1.0f, -1.0f, s);
}

void FilmstripLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isMouseOverButton, bool isButtonDown)
{
    const auto index = hasStrip() ? getFrameIndexForButton (b, isMouseOverButton, isButtonDown) : -1;

    if (index >= 0)
    {
        drawFrame (g, index, b);
        return;
    }

    GlobalQuorLookAndFeel::drawToggleButton (g, b, isMouseOverButton, isButtonDown);
}

} // namespace quor
