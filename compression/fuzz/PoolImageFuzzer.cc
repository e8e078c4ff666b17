// Fuzzes the one decoder of outside images: PNG, JPEG and GIF bytes either decode or fail at
// the first fatal error or limit; no image is bigger than its caps or than its bytes can
// describe (deflate 1032 pixels of 4 bytes per byte, an LZW code at most 4096 pixels).

#include "tools/image/ImageDecoder.h"
#include "compression/fuzz/DecoderFuzzFlags.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using quor::ImageDecoder;
    juce::Image image;

    if (ImageDecoder::decode (data, size, image).wasOk())
    {
        if (! image.isValid())
            __builtin_trap();

        const auto pixels = (juce::int64) image.getWidth() * image.getHeight();

        if (pixels > ImageDecoder::maxPixels || image.getWidth() > ImageDecoder::maxSide
            || image.getHeight() > ImageDecoder::maxSide || pixels > (juce::int64) size * 8 * 4096)
            __builtin_trap();
    }

    return 0;
}
