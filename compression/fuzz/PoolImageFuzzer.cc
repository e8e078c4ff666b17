// Fuzzes the pool's image decoder: PNG and JPEG bytes (GIF is refused) either decode or fail
// at the first fatal error or limit; no image is bigger than its caps or than its bytes can
// describe.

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
            || image.getHeight() > ImageDecoder::maxSide || pixels > (juce::int64) size * ImageDecoder::maxPngExpansion * 8)
            __builtin_trap();
    }

    return 0;
}
