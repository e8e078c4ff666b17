#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor::blur
{

/** One drop or inner shadow as the blur renderer draws it. Stand-in for the blur kit's record
    until the kit's renderers exist; it only holds the parameters. */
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
