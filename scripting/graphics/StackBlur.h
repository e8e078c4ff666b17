#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor::ImageEffects
{

/** The stack blur: a horizontal pass over every row, then a vertical pass over every
    column, each with a circular stack of 2 * radius + 1 pixels whose weights fall off
    linearly from the centre; pixels beyond an edge repeat the edge pixel. Each output is
    (weighted sum * mul[radius]) >> shift[radius], where mul[r] / 2^shift[r] approximates
    1 / (r + 1)^2. The cost per pixel does not depend on the radius.

    The radius is limited to 2 .. 254. Bytes are blurred as they are stored (premultiplied
    for ARGB). Runs on the calling thread and keeps no state between calls.
*/

/** Dispatches by pixel format; other formats are left unchanged. */
void applyStackBlur (juce::Image& image, int radius);

void stackBlurARGB (juce::Image& image, int radius);
void stackBlurRGB (juce::Image& image, int radius);
void stackBlurSingleChannel (juce::Image& image, int radius);

/** The multiplier and shift of a radius (after limiting it to 2 .. 254). */
int getStackBlurMultiplier (int radius);
int getStackBlurShift (int radius);

} // namespace quor::ImageEffects
