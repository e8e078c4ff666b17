#pragma once

#include "tools/simple_css/StyleSheet.h"

#include <array>

namespace quor::simple_css
{

/** The border of one element worked out side by side: a strip, a colour and a gradient per
    side (0 top, 1 left, 2 bottom, 3 right), filled as trapezoids meeting in mitred corners.
    A value made for one paint call on the message thread; it keeps no reference to the sheet. */
struct BorderData
{
    using ColourOrGradient = StyleSheet::ColourOrGradient;

    struct Side
    {
        juce::Rectangle<float> area;
        juce::Colour colour;
        juce::ColourGradient gradient;
    };

    /** The empty data: no area, width 0, transparent, no different sides. */
    BorderData() = default;

    /** All four sides with the colour and the strips of the width inside the area. */
    BorderData (juce::Rectangle<float> area, float width, const ColourOrGradient& c);

    /** 0 top, 1 left, 2 bottom, 3 right for a "border-<side>..." name, 4 for any other name. */
    static int getSideIndex (const juce::String& propertyName);

    void setSideWidth (int side, float width);
    void setSideColour (int side, const ColourOrGradient& c);

    /** Fills the sides in index order, skipping fully transparent sides without a gradient. */
    void draw (juce::Graphics& g) const;

    static juce::Rectangle<float> getStrip (juce::Rectangle<float> total, int side, float width);

    std::array<Side, 4> sides;
    juce::Rectangle<float> totalArea;
    float width = 0.0f;
    juce::Colour colour;
    juce::ColourGradient gradient;
    bool hasDifferentSides = false;
};

} // namespace quor::simple_css
