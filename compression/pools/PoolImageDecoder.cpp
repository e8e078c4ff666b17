#include "compression/pools/PoolImageDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace quor
{

namespace
{
bool startsWith (const void* data, size_t numBytes, const char* prefix, size_t prefixLength)
{
    return numBytes >= prefixLength && std::memcmp (data, prefix, prefixLength) == 0;
}

juce::Result checkSize (juce::int64 width, juce::int64 height, size_t numBytes, size_t maxPixelsPerByte)
{
    if (width <= 0 || height <= 0 || width > PoolImageDecoder::maxSide || height > PoolImageDecoder::maxSide)
        return juce::Result::fail ("the image's size " + juce::String (width) + " x " + juce::String (height) + " is out of range");

    if ((juce::uint64) (width * height) > (juce::uint64) numBytes * maxPixelsPerByte)
        return juce::Result::fail ("the image claims " + juce::String (width) + " x " + juce::String (height)
                                   + " pixels, more than its " + juce::String ((juce::int64) numBytes) + " bytes can hold");

    return juce::Result::ok();
}

//==============================================================================
juce::Result decodePng (const void* data, size_t numBytes, juce::Image& result)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;

    if (! png_image_begin_read_from_memory (&image, data, numBytes))
        return juce::Result::fail ("PNG: " + juce::String (static_cast<const char*> (image.message)));

    const auto size = checkSize (image.width, image.height, numBytes, PoolImageDecoder::maxPngPixelsPerByte);

    if (size.failed())
    {
        png_image_free (&image);
        return juce::Result::fail ("PNG: " + size.getErrorMessage());
    }

    // BGRA is juce::PixelARGB's byte order on little-endian machines.
    image.format = PNG_FORMAT_BGRA;
    juce::Image decoded (juce::Image::ARGB, (int) image.width, (int) image.height, false);
    const juce::Image::BitmapData pixels (decoded, juce::Image::BitmapData::writeOnly);

    if (! png_image_finish_read (&image, nullptr, pixels.data, pixels.lineStride, nullptr))
    {
        png_image_free (&image);
        return juce::Result::fail ("PNG: " + juce::String (static_cast<const char*> (image.message)));
    }

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();

    result = decoded;
    return juce::Result::ok();
}

//==============================================================================
struct JpegErrorHandler
{
    jpeg_error_mgr manager;
    std::jmp_buf jumpBack;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegFatalError (j_common_ptr info)
{
    auto* handler = reinterpret_cast<JpegErrorHandler*> (info->err);
    (*info->err->format_message) (info, handler->message);
    std::longjmp (handler->jumpBack, 1);
}

void jpegIgnoreMessage (j_common_ptr) {}

/** Everything the jump may cross lives here, outside the function that calls
    setjmp, so nothing with a destructor is skipped and nothing is indeterminate. */
struct JpegDecoding
{
    jpeg_decompress_struct info {};
    JpegErrorHandler error;
    juce::Image image;
    juce::String failure;
    std::vector<JSAMPLE> row;
};

bool runJpegDecoding (JpegDecoding& d, const void* data, size_t numBytes)
{
    d.info.err = jpeg_std_error (&d.error.manager);
    d.error.manager.error_exit = jpegFatalError;
    d.error.manager.output_message = jpegIgnoreMessage;

    if (setjmp (d.error.jumpBack) != 0)
    {
        d.failure = d.error.message;
        return false;
    }

    jpeg_create_decompress (&d.info);
    jpeg_mem_src (&d.info, static_cast<const unsigned char*> (data), (unsigned long) numBytes);
    jpeg_read_header (&d.info, TRUE);

    const auto size = checkSize (d.info.image_width, d.info.image_height, numBytes, PoolImageDecoder::maxJpegPixelsPerByte);

    if (size.failed())
    {
        d.failure = size.getErrorMessage();
        return false;
    }

    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&d.info);

    if (d.info.output_components != 3)
    {
        d.failure = "unexpected colour components";
        return false;
    }

    const int width = (int) d.info.output_width;
    d.row.resize ((size_t) width * 3);
    d.image = juce::Image (juce::Image::RGB, width, (int) d.info.output_height, false);
    const juce::Image::BitmapData pixels (d.image, juce::Image::BitmapData::writeOnly);

    while (d.info.output_scanline < d.info.output_height)
    {
        const int y = (int) d.info.output_scanline;
        JSAMPROW rows[] = { d.row.data() };
        jpeg_read_scanlines (&d.info, rows, 1);

        for (int x = 0; x < width; ++x)
            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))
                ->setARGB (255, d.row[(size_t) x * 3], d.row[(size_t) x * 3 + 1], d.row[(size_t) x * 3 + 2]);
    }

    jpeg_finish_decompress (&d.info);
    return true;
}

juce::Result decodeJpeg (const void* data, size_t numBytes, juce::Image& result)
{
    JpegDecoding d;
    const bool ok = runJpegDecoding (d, data, numBytes);
    jpeg_destroy_decompress (&d.info);

    if (! ok)
        return juce::Result::fail ("JPEG: " + d.failure);

    result = d.image;
    return juce::Result::ok();
}

} // namespace

juce::Result PoolImageDecoder::decode (const void* data, size_t numBytes, juce::Image& result)
{
    if (data == nullptr || numBytes == 0)
        return juce::Result::fail ("no image data");

    if (startsWith (data, numBytes, "\x89PNG\r\n\x1a\n", 8))
        return decodePng (data, numBytes, result);

    if (startsWith (data, numBytes, "\xff\xd8\xff", 3))
        return decodeJpeg (data, numBytes, result);

    // JUCE's GIF loader reads out of bounds and loops on damaged files (found by
    // fuzzing), so pool data holds no GIF images until it has a bounded decoder.
    if (startsWith (data, numBytes, "GIF87a", 6) || startsWith (data, numBytes, "GIF89a", 6))
        return juce::Result::fail ("GIF images are not decoded from pool data");

    return juce::Result::fail ("not a PNG or JPEG image");
}

} // namespace quor
