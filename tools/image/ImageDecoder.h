#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The one decoder of images from outside bytes: pool data and image folders, style-sheet
    images, dialog image assets, documentation pictures, downloads and the images embedded in
    Lottie data. JUCE's own image loaders
    only ever see images the product made itself. JUCE's GIF loader reads out of bounds and
    loops on damaged files: GIF has a reader of its own here, which decodes the first frame
    onto the logical screen, with every block checked against the bytes that remain, the frame
    inside the screen, and neither the frame nor the screen (the image is made at its size)
    more pixels than the frame's LZW codes can describe (4096 per code).

    JUCE's own PNG and JPEG loaders as Debian builds them let libpng and libjpeg
    carry on after a fatal error (their error callbacks call setjmp instead of
    jumping back), so a damaged file can crash the process. This decoder calls the
    libraries itself: libpng through its simplified interface (which returns its
    errors) and libjpeg with an error handler that jumps out at the first fatal
    error.

    The dimensions are read from the header before any pixel memory is reserved, and
    an image is refused unless
    - it has at most maxPixels pixels and no side longer than maxSide;
    - its compressed image data (PNG: the IDAT chunks; JPEG: the entropy-coded scan
      data), not the file with its metadata and padding, can really describe that
      many pixels: deflate expands at most 1032:1, and every 8 x 8 block of a Huffman
      JPEG takes at least one bit of its first scan;
    - a JPEG is Huffman coded (arithmetic coding has no such bound) and has at most
      maxJpegScans scans (each progressive scan walks the whole image again; libjpeg's
      progress monitor enforces the limit while it reads), and libjpeg's working memory
      (the whole coefficient buffer of a progressive image) stays within
      maxJpegWorkingBytes.
    Every refusal says which limit the image passed.

    Thread contract: none needed; each call is independent.
*/
struct ImageDecoder
{
    /** The most pixels of one image: 4096 x 4096 (64 MiB as ARGB). The interface needs far
        less (1120 x 740, twice that on high-density screens; knob film strips of a few
        million pixels). */
    static constexpr juce::int64 maxPixels = (juce::int64) 4096 * 4096;

    /** The longest side (film strips are long and narrow). */
    static constexpr int maxSide = 16384;

    /** The largest image file read at all: 4 bytes per pixel at maxPixels, which nothing
        compressed needs, and room for metadata. */
    static constexpr juce::int64 maxFileBytes = maxPixels * 4 + 8 * 1024 * 1024;

    /** Deflate's densest output: 258 bytes for two bits. */
    static constexpr juce::int64 maxPngExpansion = 1032;

    /** One bit per 8 x 8 block: 512 pixels per byte of scan data. */
    static constexpr juce::int64 maxJpegPixelsPerByte = 512;

    /** More than any encoder's progression (libjpeg's own uses at most 10). */
    static constexpr int maxJpegScans = 64;

    static constexpr long maxJpegWorkingBytes = 64L * 1024 * 1024;

    /** True when the bytes start like a PNG, JPEG or GIF file. Bytes in no known format
        give a null image without complaint; a known format that fails to decode is an
        error worth reporting. */
    static bool hasImageSignature (const void* data, size_t numBytes);

    /** The width and height a PNG, GIF or JPEG header gives (the first start-of-frame segment
        of a JPEG), without decoding anything; false for other or incomplete bytes. */
    static bool readSize (const void* data, size_t numBytes, int& width, int& height);

    /** Decodes the bytes into result; on failure result is left invalid and the
        text says why. The header's size is checked against the limits first. */
    static juce::Result decode (const void* data, size_t numBytes, juce::Image& result);
};

} // namespace quor
