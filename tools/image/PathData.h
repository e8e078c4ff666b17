#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The one reader of paths from outside data (icons of dialogs and style sheets, the activity
    light's path, a script's path data) in JUCE's binary path form. JUCE's reader takes any
    float it finds: NaN and infinity, and coordinates near FLT_MAX whose bounds (the width is
    right minus left) overflow to infinity; such a path makes every transform fitted to it,
    and what is drawn with it, meaningless. A path is kept only when its coordinates and its
    bounds are finite; otherwise it is cleared and the result says why.

    Thread contract: stateless; any thread.
*/
namespace path_data
{
/** The most bytes of an icon's path (far more than any drawn icon needs). */
constexpr size_t maxIconBytes = 1 << 20;

/** The largest coordinate magnitude a path read from outside keeps. The square of a distance
    between two kept points (a length, an area, a stroke's normal) stays a finite float: the
    square root of FLT_MAX is 1.8e19. */
constexpr float maxCoordinate = 1.0e18f;

/** Whether v is finite and at most maxCoordinate in magnitude (NaN is not). */
inline bool isUsableCoordinate (float v) { return v >= -maxCoordinate && v <= maxCoordinate; }

/** Clears the path unless every coordinate is usable (isUsableCoordinate) and its bounds
    (position and size) are finite. */
juce::Result keepIfBoundsFinite (juce::Path& path);

/** JUCE's binary path stream (Path::writePathToStream), then keepIfBoundsFinite. */
juce::Result read (const void* data, size_t numBytes, juce::Path& result);

/** Base64 text of that stream, at most maxBytes once decoded. */
juce::Result readBase64 (const juce::String& text, size_t maxBytes, juce::Path& result);
} // namespace path_data

} // namespace quor
