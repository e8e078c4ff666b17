/*
 * Copies an X image into a new RGB image, cutting each colour out of the pixel value with the
 * caller's masks.
 */
#include "XImagePixels.h"

namespace quor::host
{

namespace
{
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit to end the loop below.
    if (mask == 0)
        return 0;

    int shift = 0;

    while (((mask >> shift) & 1) == 0)
        ++shift;

    // Mask 0xff00 gives shift 8, so pixel 0x2060a0 yields 0x60.
    return (juce::uint8) ((pixel & mask) >> shift);
}
} // namespace

juce::Image toImage (XImage& pixels, unsigned long redMask, unsigned long greenMask, unsigned long blueMask)
{
    // Not cleared first, as the loops below write every pixel.
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto v = XGetPixel (&pixels, x, y);
            data.setPixelColour (x, y, juce::Colour (channel (v, redMask), channel (v, greenMask), channel (v, blueMask)));
        }

    return image;
}

} // namespace quor::host
