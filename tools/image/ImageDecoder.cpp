#include "tools/image/ImageDecoder.h"

#include <png.h>

#include <cstring>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace quor
{

namespace
{
bool startsWith (const void* data, size_t numBytes, const char* prefix, size_t prefixLength)
{
    return numBytes >= prefixLength && std::memcmp (data, prefix, prefixLength) == 0;
}

juce::uint32 bigEndian32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }

juce::String dimensions (juce::int64 width, juce::int64 height)
{
    return juce::String (width) + " x " + juce::String (height);
}

juce::Result checkSize (juce::int64 width, juce::int64 height)
{
    if (width <= 0 || height <= 0 || width > ImageDecoder::maxSide || height > ImageDecoder::maxSide)
        return juce::Result::fail ("the image's size " + dimensions (width, height) + " is out of range (sides up to "
                                   + juce::String (ImageDecoder::maxSide) + ")");

    if (width * height > ImageDecoder::maxPixels)
        return juce::Result::fail ("the image's " + dimensions (width, height) + " pixels are more than the limit of "
                                   + juce::String (ImageDecoder::maxPixels));

    return juce::Result::ok();
}

//==============================================================================
/** The bytes of a PNG's IDAT chunks (its compressed pixels) and the bytes of unfiltered
    scanlines its header asks for. */
struct PngLayout
{
    juce::int64 compressedBytes = 0, rawBytes = 0;
};

bool readPngLayout (const juce::uint8* p, size_t n, PngLayout& layout)
{
    if (n < 33 || bigEndian32 (p + 8) != 13 || std::memcmp (p + 12, "IHDR", 4) != 0)
        return false;

    const auto width = (juce::int64) bigEndian32 (p + 16), height = (juce::int64) bigEndian32 (p + 20);
    const auto depth = (juce::int64) p[24];
    juce::int64 channels = 0;

    switch (p[25])
    {
        case 0: case 3: channels = 1; break;
        case 2:         channels = 3; break;
        case 4:         channels = 2; break;
        case 6:         channels = 4; break;
        default:        return false;
    }

    // Sides are at most maxSide here, so nothing overflows; a filter byte starts each row.
    layout.rawBytes = height * ((width * channels * depth + 7) / 8 + 1);

    for (size_t pos = 8; pos + 12 <= n;)
    {
        const auto length = juce::jmin ((size_t) bigEndian32 (p + pos), n - pos - 12);

        if (std::memcmp (p + pos + 4, "IDAT", 4) == 0)
            layout.compressedBytes += (juce::int64) length;
        else if (std::memcmp (p + pos + 4, "IEND", 4) == 0)
            break;

        pos += 12 + length;
    }

    return true;
}

//==============================================================================
juce::Result decodePng (const void* data, size_t numBytes, juce::Image& result)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;

    if (! png_image_begin_read_from_memory (&image, data, numBytes))
        return juce::Result::fail ("PNG: " + juce::String (static_cast<const char*> (image.message)));

    auto size = checkSize (image.width, image.height);
    PngLayout layout;

    if (size.wasOk() && ! readPngLayout (static_cast<const juce::uint8*> (data), numBytes, layout))
        size = juce::Result::fail ("its header is damaged");

    if (size.wasOk() && layout.rawBytes > layout.compressedBytes * ImageDecoder::maxPngExpansion + 1024)
        size = juce::Result::fail ("its " + juce::String (layout.compressedBytes) + " bytes of image data can't hold the "
                                   + juce::String (layout.rawBytes) + " bytes of its " + dimensions (image.width, image.height)
                                   + " pixels (deflate gives at most " + juce::String (ImageDecoder::maxPngExpansion) + " per byte)");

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

/** Called by libjpeg while it reads: ends the decoding once a scan past the limit begins. */
void jpegCheckScans (j_common_ptr info)
{
    if (! info->is_decompressor)
        return;

    const auto scan = reinterpret_cast<j_decompress_ptr> (info)->input_scan_number;

    if (scan > ImageDecoder::maxJpegScans)
    {
        auto* handler = reinterpret_cast<JpegErrorHandler*> (info->err);
        std::snprintf (handler->message, sizeof (handler->message), "it has more than %d scans", ImageDecoder::maxJpegScans);
        std::longjmp (handler->jumpBack, 1);
    }
}

/** The bytes of a JPEG's entropy-coded scan data and its number of scans, found the way
    libjpeg finds markers (it skips anything up to the next 0xFF). */
struct JpegLayout
{
    juce::int64 scanDataBytes = 0;
    int numScans = 0;
};

JpegLayout readJpegLayout (const juce::uint8* p, size_t n)
{
    JpegLayout layout;
    size_t pos = 2;

    auto isRestart = [] (juce::uint8 m) { return m >= 0xd0 && m <= 0xd7; };

    while (pos < n)
    {
        while (pos < n && p[pos] != 0xff)
            ++pos;

        while (pos < n && p[pos] == 0xff)
            ++pos;

        if (pos >= n)
            break;

        const auto marker = p[pos++];

        if (marker == 0xd9)
            break;

        if (marker == 0x01 || marker == 0xd8 || isRestart (marker))
            continue;

        if (pos + 2 > n)
            break;

        pos += ((size_t) p[pos] << 8) | p[pos + 1];

        if (marker != 0xda || pos >= n)
            continue;

        ++layout.numScans;
        const auto start = pos;

        // Up to the next marker that is neither a stuffed zero nor a restart.
        while (pos + 1 < n && ! (p[pos] == 0xff && p[pos + 1] != 0 && ! isRestart (p[pos + 1])))
            ++pos;

        if (pos + 1 >= n)
            pos = n;

        layout.scanDataBytes += (juce::int64) (pos - start);
    }

    return layout;
}

/** Everything the jump may cross lives here, outside the function that calls
    setjmp, so nothing with a destructor is skipped and nothing is indeterminate. */
struct JpegDecoding
{
    jpeg_decompress_struct info {};
    JpegErrorHandler error;
    jpeg_progress_mgr progress {};
    juce::Image image;
    juce::String failure;
    std::vector<JSAMPLE> row;
};

bool runJpegDecoding (JpegDecoding& d, const void* data, size_t numBytes)
{
    d.info.err = jpeg_std_error (&d.error.manager);
    d.error.manager.error_exit = jpegFatalError;
    d.error.manager.output_message = jpegIgnoreMessage;
    d.progress.progress_monitor = jpegCheckScans;

    if (setjmp (d.error.jumpBack) != 0)
    {
        d.failure = d.error.message;

        // libjpeg asks for a backing store when its working memory would pass the limit.
        if (d.failure.containsIgnoreCase ("backing store"))
            d.failure = "it needs more than " + juce::String (ImageDecoder::maxJpegWorkingBytes) + " bytes of working memory";

        return false;
    }

    jpeg_create_decompress (&d.info);
    d.info.mem->max_memory_to_use = ImageDecoder::maxJpegWorkingBytes;
    d.info.progress = &d.progress;
    jpeg_mem_src (&d.info, static_cast<const unsigned char*> (data), (unsigned long) numBytes);
    jpeg_read_header (&d.info, TRUE);

    const juce::int64 width = d.info.image_width, height = d.info.image_height;
    const auto size = checkSize (width, height);

    if (size.failed())
    {
        d.failure = size.getErrorMessage();
        return false;
    }

    if (d.info.arith_code)
    {
        d.failure = "arithmetic-coded images are not decoded";
        return false;
    }

    const auto layout = readJpegLayout (static_cast<const juce::uint8*> (data), numBytes);

    if (layout.numScans > ImageDecoder::maxJpegScans)
    {
        d.failure = "it has " + juce::String (layout.numScans) + " scans, more than the limit of " + juce::String (ImageDecoder::maxJpegScans);
        return false;
    }

    if (width * height > (layout.scanDataBytes + 1) * ImageDecoder::maxJpegPixelsPerByte)
    {
        d.failure = "its " + juce::String (layout.scanDataBytes) + " bytes of scan data can't describe its " + dimensions (width, height)
                    + " pixels (at most " + juce::String (ImageDecoder::maxJpegPixelsPerByte) + " per byte)";
        return false;
    }

    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&d.info);

    if (d.info.output_components != 3)
    {
        d.failure = "unexpected colour components";
        return false;
    }

    const int outputWidth = (int) d.info.output_width;
    d.row.resize ((size_t) outputWidth * 3);
    d.image = juce::Image (juce::Image::RGB, outputWidth, (int) d.info.output_height, false);
    const juce::Image::BitmapData pixels (d.image, juce::Image::BitmapData::writeOnly);

    while (d.info.output_scanline < d.info.output_height)
    {
        const int y = (int) d.info.output_scanline;
        JSAMPROW rows[] = { d.row.data() };
        jpeg_read_scanlines (&d.info, rows, 1);

        for (int x = 0; x < outputWidth; ++x)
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

//==============================================================================
/** Reads GIF bytes with every count and offset checked against what remains. */
struct GifReader
{
    const juce::uint8* p;
    size_t n, pos = 0;

    bool has (size_t count) const noexcept { return count <= n - pos; }
    int byte() noexcept { return p[pos++]; }
    int le16() noexcept { const int v = p[pos] | (p[pos + 1] << 8); pos += 2; return v; }

    /** Appends the data sub-blocks that follow (ending at a zero length) to out, or skips them. */
    bool readSubBlocks (std::vector<juce::uint8>* out)
    {
        for (;;)
        {
            if (! has (1))
                return false;

            const auto length = (size_t) byte();

            if (length == 0)
                return true;

            if (! has (length))
                return false;

            if (out != nullptr)
                out->insert (out->end(), p + pos, p + pos + length);

            pos += length;
        }
    }
};

/** LZW codes of a GIF frame into colour indexes: at most maxIndexes come out; codes that name
    entries not yet in the table end the data (a damaged file shows what came before). */
void decodeLzw (const std::vector<juce::uint8>& data, int minCodeSize, std::vector<juce::uint8>& indexes, size_t maxIndexes)
{
    constexpr int maxCodes = 4096;
    std::vector<juce::uint16> prefix (maxCodes);
    std::vector<juce::uint8> suffix (maxCodes), stack;
    stack.reserve (maxCodes + 1);

    const int clear = 1 << minCodeSize, endOfData = clear + 1;
    int codeSize = minCodeSize + 1, next = endOfData + 1, previous = -1, first = 0;

    for (int i = 0; i < clear; ++i)
        suffix[(size_t) i] = (juce::uint8) i;

    size_t bitPos = 0;
    const size_t numBits = data.size() * 8;

    while (indexes.size() < maxIndexes && bitPos + (size_t) codeSize <= numBits)
    {
        int code = 0;

        for (int b = 0; b < codeSize; ++b, ++bitPos)
            code |= ((data[bitPos >> 3] >> (bitPos & 7)) & 1) << b;

        if (code == clear)
        {
            codeSize = minCodeSize + 1;
            next = endOfData + 1;
            previous = -1;
            continue;
        }

        if (code == endOfData)
            return;

        if (previous < 0)
        {
            if (code >= clear)
                return;

            indexes.push_back ((juce::uint8) code);
            previous = first = code;
            continue;
        }

        if (code > next || (code == next && next >= maxCodes))
            return;

        const int in = code;
        stack.clear();

        if (code == next)
        {
            stack.push_back ((juce::uint8) first);
            code = previous;
        }

        // Every entry's prefix is an earlier entry, so the walk ends at a literal.
        while (code > endOfData)
        {
            stack.push_back (suffix[(size_t) code]);
            code = prefix[(size_t) code];
        }

        first = code;
        stack.push_back ((juce::uint8) first);

        for (auto i = stack.size(); i > 0 && indexes.size() < maxIndexes; --i)
            indexes.push_back (stack[i - 1]);

        if (next < maxCodes)
        {
            prefix[(size_t) next] = (juce::uint16) previous;
            suffix[(size_t) next] = (juce::uint8) first;

            if (++next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }

        previous = in;
    }
}

/** A colour table of 2 << (tableFlags & 7) entries at the reader's position, opaque, added to
    colours; false when the bytes end first. */
bool readGifColours (GifReader& r, int tableFlags, std::vector<juce::PixelARGB>& colours)
{
    const auto count = (size_t) 2 << (tableFlags & 7);

    if (! r.has (count * 3))
        return false;

    for (size_t i = 0; i < count; ++i, r.pos += 3)
        colours.emplace_back ((juce::uint8) 255, r.p[r.pos], r.p[r.pos + 1], r.p[r.pos + 2]);

    return true;
}

/** The frame's rows in the order its pixels come. Interlaced rows come in four passes: every
    8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1. */
std::vector<int> gifRowOrder (int frameHeight, bool interlaced)
{
    std::vector<int> rowOrder;
    rowOrder.reserve ((size_t) frameHeight);

    if (interlaced)
    {
        for (const auto& [start, step] : { std::pair<int, int> { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
            for (int y = start; y < frameHeight; y += step)
                rowOrder.push_back (y);
    }
    else
    {
        for (int y = 0; y < frameHeight; ++y)
            rowOrder.push_back (y);
    }

    return rowOrder;
}

/** A frame's colour indexes drawn into its place on a transparent image of the screen's size;
    the transparent index and indexes past the colour table leave their pixels clear. */
juce::Image drawGifFrame (const std::vector<juce::uint8>& indexes, const std::vector<juce::PixelARGB>& colours, int transparentIndex,
                          int screenWidth, int screenHeight, juce::Rectangle<int> frame, bool interlaced)
{
    juce::Image image (juce::Image::ARGB, screenWidth, screenHeight, true);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto rowOrder = gifRowOrder (frame.getHeight(), interlaced);

    for (size_t i = 0; i < indexes.size(); ++i)
    {
        const int index = indexes[i];

        if (index == transparentIndex || (size_t) index >= colours.size())
            continue;

        const int x = frame.getX() + (int) (i % (size_t) frame.getWidth());
        const int y = frame.getY() + rowOrder[i / (size_t) frame.getWidth()];
        *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = colours[(size_t) index];
    }

    return image;
}

/** The first frame of a GIF, drawn onto its logical screen (transparent where the frame does
    not cover it). The frame must lie inside the screen and every block inside the bytes. */
juce::Result decodeGif (const void* data, size_t numBytes, juce::Image& result)
{
    GifReader r { static_cast<const juce::uint8*> (data), numBytes };
    const auto damaged = juce::Result::fail ("GIF: the file is damaged or incomplete");

    if (! r.has (13))
        return damaged;

    r.pos = 6;
    const int width = r.le16(), height = r.le16(), flags = r.byte();
    r.pos += 2;

    if (auto size = checkSize (width, height); size.failed())
        return juce::Result::fail ("GIF: " + size.getErrorMessage());

    std::vector<juce::PixelARGB> globalColours;

    if ((flags & 0x80) != 0 && ! readGifColours (r, flags, globalColours))
        return damaged;

    int transparentIndex = -1;

    while (r.has (1))
    {
        const int introducer = r.byte();

        if (introducer == 0x3b)
            break;

        if (introducer == 0x21)
        {
            if (! r.has (1))
                return damaged;

            const int label = r.byte();

            // A graphic control block: its flags and the transparent colour index.
            if (label == 0xf9 && r.has (6) && r.p[r.pos] == 4)
                transparentIndex = (r.p[r.pos + 1] & 1) != 0 ? r.p[r.pos + 4] : -1;

            if (! r.readSubBlocks (nullptr))
                return damaged;

            continue;
        }

        if (introducer != 0x2c || ! r.has (9))
            return damaged;

        const int left = r.le16(), top = r.le16(), frameWidth = r.le16(), frameHeight = r.le16(), frameFlags = r.byte();

        if (frameWidth <= 0 || frameHeight <= 0 || left + frameWidth > width || top + frameHeight > height)
            return juce::Result::fail ("GIF: the frame at " + juce::String (left) + ", " + juce::String (top) + " of "
                                       + dimensions (frameWidth, frameHeight) + " does not lie inside the "
                                       + dimensions (width, height) + " image");

        std::vector<juce::PixelARGB> localColours;

        if ((frameFlags & 0x80) != 0 && ! readGifColours (r, frameFlags, localColours))
            return damaged;

        const auto& colours = localColours.empty() ? globalColours : localColours;

        if (colours.empty() || ! r.has (1))
            return damaged;

        const int minCodeSize = r.byte();

        if (minCodeSize < 1 || minCodeSize > 11)
            return juce::Result::fail ("GIF: an LZW code size of " + juce::String (minCodeSize));

        std::vector<juce::uint8> compressed, indexes;

        if (! r.readSubBlocks (&compressed))
            return damaged;

        const auto numPixels = (size_t) frameWidth * (size_t) frameHeight;

        // Each code gives at most 4096 indexes; a file that claims more pixels than its codes
        // can describe is refused before the image is made. The image is made at the screen's
        // size, so the screen is held to the same bound as the frame (a 1 x 1 frame must not
        // make a 4096 x 4096 image).
        const auto describable = (compressed.size() * 8 / (size_t) (minCodeSize + 1) + 1) * 4096;

        for (const auto& [w, h] : { std::pair<int, int> { frameWidth, frameHeight }, { width, height } })
            if ((size_t) w * (size_t) h > describable)
                return juce::Result::fail ("GIF: its " + juce::String ((juce::int64) compressed.size()) + " bytes of image data can't describe "
                                           + dimensions (w, h) + " pixels");

        indexes.reserve (numPixels);
        decodeLzw (compressed, minCodeSize, indexes, numPixels);

        result = drawGifFrame (indexes, colours, transparentIndex, width, height, { left, top, frameWidth, frameHeight },
                               (frameFlags & 0x40) != 0);
        return juce::Result::ok();
    }

    return juce::Result::fail ("GIF: the file holds no image");
}

} // namespace

bool ImageDecoder::hasImageSignature (const void* data, size_t numBytes)
{
    return data != nullptr
           && (startsWith (data, numBytes, "\x89PNG\r\n\x1a\n", 8) || startsWith (data, numBytes, "\xff\xd8\xff", 3)
               || startsWith (data, numBytes, "GIF87a", 6) || startsWith (data, numBytes, "GIF89a", 6));
}

bool ImageDecoder::readSize (const void* data, size_t numBytes, int& width, int& height)
{
    const auto* b = static_cast<const juce::uint8*> (data);
    const auto be16 = [b] (size_t i) { return (int) ((b[i] << 8) | b[i + 1]); };
    const auto be32 = [b] (size_t i) { return ((juce::int64) b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]; };
    width = height = 0;

    if (data == nullptr)
        return false;

    // PNG: the signature, then the IHDR chunk with width and height.
    if (numBytes >= 24 && std::memcmp (b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp (b + 12, "IHDR", 4) == 0)
    {
        const auto w = be32 (16), h = be32 (20);

        if (w > 0x7fffffff || h > 0x7fffffff)
            return false;

        width = (int) w;
        height = (int) h;
        return true;
    }

    // GIF: the logical screen size, little-endian.
    if (numBytes >= 10 && (std::memcmp (b, "GIF87a", 6) == 0 || std::memcmp (b, "GIF89a", 6) == 0))
    {
        width = b[6] | (b[7] << 8);
        height = b[8] | (b[9] << 8);
        return true;
    }

    // JPEG: the first start-of-frame segment.
    if (numBytes >= 4 && b[0] == 0xff && b[1] == 0xd8)
    {
        size_t i = 2;

        while (i + 9 < numBytes)
        {
            if (b[i] != 0xff)
                return false;

            const auto marker = b[i + 1];

            if (marker == 0xff)
            {
                ++i;
                continue;
            }

            const auto length = (size_t) be16 (i + 2);

            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            {
                height = be16 (i + 5);
                width = be16 (i + 7);
                return true;
            }

            if (length < 2)
                return false;

            i += 2 + length;
        }
    }

    return false;
}

juce::Result ImageDecoder::decode (const void* data, size_t numBytes, juce::Image& result)
{
    if (data == nullptr || numBytes == 0)
        return juce::Result::fail ("no image data");

    if ((juce::int64) numBytes > maxFileBytes)
        return juce::Result::fail ("the image file is larger than " + juce::String (maxFileBytes) + " bytes");

    // The size the header claims is bounded before any decoder sees the bytes.
    if (int w = 0, h = 0; hasImageSignature (data, numBytes))
    {
        const auto* format = startsWith (data, numBytes, "\x89PNG\r\n\x1a\n", 8) ? "PNG: " : startsWith (data, numBytes, "GIF", 3) ? "GIF: " : "JPEG: ";

        if (! readSize (data, numBytes, w, h))
            return juce::Result::fail (juce::String (format) + "the image's header is damaged or incomplete");

        if (auto r = checkSize (w, h); r.failed())
            return juce::Result::fail (format + r.getErrorMessage());
    }

    if (startsWith (data, numBytes, "\x89PNG\r\n\x1a\n", 8))
        return decodePng (data, numBytes, result);

    if (startsWith (data, numBytes, "\xff\xd8\xff", 3))
        return decodeJpeg (data, numBytes, result);

    // JUCE's GIF loader reads out of bounds and loops on damaged files (found by fuzzing):
    // GIF has a bounded reader of its own here.
    if (startsWith (data, numBytes, "GIF87a", 6) || startsWith (data, numBytes, "GIF89a", 6))
        return decodeGif (data, numBytes, result);

    return juce::Result::fail ("not a PNG or JPEG image");
}

} // namespace quor
