#pragma once

#include "tools/simple_css/Parser.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <functional>

namespace quor::simple_css::test
{

/** The collection of a style text, failing the test when it does not parse. */
inline StyleSheet::Collection parseSheet (const juce::String& code)
{
    Parser parser (code);
    const auto ok = parser.parse();
    EXPECT_TRUE (ok.wasOk()) << ok.getErrorMessage();
    return parser.createCollection();
}

/** An image of one colour. */
inline juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

/** The smallest rectangle holding every pixel the predicate accepts (empty when none). */
inline juce::Rectangle<int> boundsOf (const juce::Image& image, const std::function<bool (juce::Colour)>& accept)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (accept (image.getPixelAt (x, y)))
                x0 = juce::jmin (x0, x), y0 = juce::jmin (y0, y), x1 = juce::jmax (x1, x), y1 = juce::jmax (y1, y);

    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

inline bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60 && c.getAlpha() > 200; }

} // namespace quor::simple_css::test
