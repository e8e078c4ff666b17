#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace quor::ImageEffects
{

/** The index 0 to 24 of a blend mode, in the order of DrawActions::getBlendModeNames
    ("Normal" to "Phoenix"). */
using BlendMode = int;

/** Runs the row callable for rows 0 .. numRows - 1 in order on the calling thread. */
void forEachRow (int numRows, const std::function<void (int)>& row);

/** The blend of one colour byte: s from the source, d from the destination, both 0..255, in
    integers as the modes define them; 0 for a mode outside 0..24. */
int blendChannel (BlendMode mode, int s, int d);

/** Lays the source over the destination (changed in place) with its top-left at position.

    Pixels are used as stored (ARGB as blue, green, red, alpha; RGB as blue, green, red) with
    no premultiplication handling. An ARGB source blends with a = source alpha × opacity / 255
    over the destination's colour weighted by its own alpha; an RGB source counts as opaque
    (a = opacity). The destination's alpha byte is never written. A source of another format
    than the destination's is converted first; the kernel family follows the source's format
    as passed (single-channel sources blend nothing). Modes outside 0..24 and empty overlaps
    change nothing. The opacity is clamped to 0..1 and every byte written to 0..255.

    Each mode and family has its own row kernel, so the per-pixel loop tests no mode.
    Runs on the calling thread; the caller owns both images for the call. */
void applyBlend (juce::Image& destination, const juce::Image& source, BlendMode mode, float opacity, juce::Point<int> position);

} // namespace quor::ImageEffects
