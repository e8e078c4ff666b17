#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** What our drawing code hands to JUCE's renderer. The renderer turns float rectangles into
    integer ones (the clip region's edge table) with int arithmetic that overflows for edges
    near or past the int range, and a non-finite edge has no place to draw at all. So every
    rectangle from outside values (stored tables, script sizes, path bounds) passes here first.
    Stateless; any thread. */
struct DrawingLimits
{
    /** Far outside any screen, and well inside the int range at any display scale. */
    static constexpr float maxCoordinate = 1.0e6f;

    /** False when an edge is not finite: such a rectangle is not drawn. */
    static bool isDrawable (juce::Rectangle<float> area) noexcept;

    /** The rectangle with each edge held inside +-maxCoordinate (a drawable one, see above). */
    static juce::Rectangle<float> clamped (juce::Rectangle<float> area) noexcept;
};

} // namespace quor
