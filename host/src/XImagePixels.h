#pragma once

// Includes Xlib: for the sources that read the display (each compiled outside a unity batch,
// as Xlib's macros would rename what later sources of a batch declare).
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quor::host
{

/** The pixels of an image read from the display, as an RGB image, with the colour masks of
    the visual they were drawn for (an image read from a pixmap comes without them). */
juce::Image toImage (XImage& pixels, unsigned long redMask, unsigned long greenMask, unsigned long blueMask);

} // namespace quor::host
