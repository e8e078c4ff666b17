/*
 * Tests and clamps rectangles by their edges, since a finite position plus a finite width can
 * overflow to infinity.
 */
#include "tools/helpers/DrawingLimits.h"

#include <cmath>

namespace quor
{

bool DrawingLimits::isDrawable (juce::Rectangle<float> area) noexcept
{
    return std::isfinite (area.getX()) && std::isfinite (area.getY()) && std::isfinite (area.getRight())
           && std::isfinite (area.getBottom());
}

juce::Rectangle<float> DrawingLimits::clamped (juce::Rectangle<float> area) noexcept
{
    const auto hold = [] (float v) { return juce::jlimit (-maxCoordinate, maxCoordinate, v); };
    // Edges are held separately, so x 2e6 with width 10 becomes zero width at 1e6.
    return juce::Rectangle<float>::leftTopRightBottom (hold (area.getX()), hold (area.getY()),
                                                       hold (area.getRight()), hold (area.getBottom()));
}

} // namespace quor
