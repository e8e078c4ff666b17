#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor::blur
{

/** One drop or inner shadow: its colour, blur radius (the CSS blur length; the Gaussian's
    sigma is half of it), offset and spread. A plain value; ShadowCache draws it. */
struct ShadowParameters
{
    bool operator== (const ShadowParameters& o) const
    {
        return colour == o.colour && radius == o.radius && offset == o.offset && spread == o.spread && inner == o.inner;
    }

    juce::Colour colour;
    int radius = 0;
    juce::Point<int> offset;
    int spread = 0;
    bool inner = false;
};

} // namespace quor::blur
