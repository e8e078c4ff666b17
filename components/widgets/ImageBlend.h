#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** Blending one image onto another with the 25 modes of the draw actions' blend layers
    (indices as in DrawActions::getBlendModeNames). Stand-in for the scripted graphics'
    image effects until they land: the classic per-channel formulas on straight colours,
    composited source-over with the source alpha times `alpha`.
*/
struct ImageEffects
{
    /** Blends source onto target (changed in place) with its top-left at origin. The source
        is converted to the target's format first; modes outside 0..24 do nothing. */
    static void applyBlend (juce::Image& target, const juce::Image& source, int blendMode, float alpha,
                            juce::Point<int> origin);

    /** The blend function of one channel, base a and blend b in 0..1. */
    static float blendChannel (int blendMode, float a, float b);
};

} // namespace quor
