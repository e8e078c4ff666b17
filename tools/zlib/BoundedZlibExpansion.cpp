/*
 * Inflates the input through a fixed stack buffer, one chunk per pass, and checks the running
 * total between passes. InflateStream owns the zlib state, so every early return releases it. The
 * caller's block is assigned only after the end marker is reached.
 */
#include "tools/zlib/BoundedZlibExpansion.h"

#include <zlib.h>

#include <limits>

namespace quor
{

namespace
{
constexpr int zlibOrGzipWindowBits = 15 + 32; // 32: detect either header

struct InflateStream
{
    // Zeroed because inflateInit2 reads the allocator fields; null selects zlib's defaults.
    z_stream stream {};
    bool open = false;

    InflateStream() { open = inflateInit2 (&stream, zlibOrGzipWindowBits) == Z_OK; }
    ~InflateStream() { if (open) inflateEnd (&stream); }
};
} // namespace

juce::Result BoundedZlibExpansion::expand (const void* data, size_t numBytes, juce::MemoryBlock& result, size_t maxBytes)
{
    // avail_in is a uInt, so the cast below would silently drop the high bits.
    if (numBytes > (size_t) std::numeric_limits<uInt>::max())
        return juce::Result::fail ("The compressed data is too large");

    InflateStream inflater;

    if (! inflater.open)
        return juce::Result::fail ("The decompressor could not be started");

    auto& s = inflater.stream;
    s.next_in = static_cast<Bytef*> (const_cast<void*> (data));
    s.avail_in = (uInt) numBytes;

    juce::MemoryOutputStream output;
    Bytef chunk[16384];

    for (;;)
    {
        s.next_out = chunk;
        s.avail_out = (uInt) sizeof (chunk);
        const auto status = inflate (&s, Z_NO_FLUSH);

        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return juce::Result::fail ("The compressed data is damaged");

        const auto produced = sizeof (chunk) - s.avail_out;

        // Tested before the write: with maxBytes 20000, 16384 + 3616 passes and 16384 + 3617
        // fails.
        if (output.getDataSize() + produced > maxBytes)
            return juce::Result::fail ("The compressed data expands to more than " + juce::String ((juce::int64) maxBytes) + " bytes");

        output.write (chunk, produced);

        // Must precede the progress check, since an empty payload ends with nothing produced and
        // no input left.
        if (status == Z_STREAM_END)
            break;

        // No progress with all the input used up: the stream was cut short.
        if (status == Z_BUF_ERROR || (produced == 0 && s.avail_in == 0))
            return juce::Result::fail ("The compressed data ends early");
    }

    result = output.getMemoryBlock();
    return juce::Result::ok();
}

} // namespace quor
