#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** Decodes the PNG and JPEG images of pool data, which come from outside (GIF
    is refused: JUCE's GIF loader is not safe on damaged files).

    JUCE's own PNG and JPEG loaders as Debian builds them let libpng and libjpeg
    carry on after a fatal error (their error callbacks call setjmp instead of
    jumping back), so a damaged file can crash the process. This decoder calls the
    libraries itself: libpng through its simplified interface (which returns its
    errors) and libjpeg with an error handler that jumps out at the first fatal
    error. Before any pixel memory is reserved, the image's size must be one its
    compressed bytes can really describe (a ratio per format), so a small file
    claiming a huge image is refused instead of allocated.

    Thread contract: none needed; each call is independent.
*/
struct PoolImageDecoder
{
    /** The most pixels one compressed byte may stand for, per format: deflate
        expands at most about 1032 times, and a flat JPEG block of 64 pixels takes at
        least a few bits. */
    static constexpr size_t maxPngPixelsPerByte = 1100;
    static constexpr size_t maxJpegPixelsPerByte = 1024;

    /** The largest side accepted for any image. */
    static constexpr int maxSide = 16384;

    /** Decodes the bytes into result; on failure result is left invalid and the
        text says why. */
    static juce::Result decode (const void* data, size_t numBytes, juce::Image& result);
};

} // namespace quor
