#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quor::test
{

/** How many pixels of the image the predicate accepts (it is handed each pixel's colour). */
template <typename Accept>
int countPixels (const juce::Image& image, Accept&& accept)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += accept (image.getPixelAt (x, y)) ? 1 : 0;

    return n;
}

/** A pixel of something drawn in pure red, anti-aliased edges included: strong red with
    little green and blue, whatever the alpha. */
inline bool isStrongRed (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40;
}

/** Each of red, green and blue within the tolerance (alpha not compared). */
inline bool isNearColour (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The mean red, green and blue of the pixels of the image inside area: for a picture with
    random noise in it (the overlay's veil), which moves a single pixel by several levels
    and the mean of a patch by a fraction of one. */
inline std::array<double, 3> meanColourOf (const juce::Image& image, juce::Rectangle<int> area)
{
    std::array<double, 3> sum {};
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum[0] += c.getRed();
            sum[1] += c.getGreen();
            sum[2] += c.getBlue();
        }

    for (auto& channel : sum)
        channel /= std::max (1.0, (double) area.getWidth() * area.getHeight());

    return sum;
}

} // namespace quor::test
