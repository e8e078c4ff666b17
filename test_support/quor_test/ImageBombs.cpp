/*
 * Assembles small PNG, JPEG and GIF files byte by byte, with the sizes in their headers chosen
 * freely and apart from the data that follows, and writes bytes out as data URLs. PNG and JPEG
 * store numbers high byte first, GIF low byte first, so each builder splits its sizes in its own
 * order.
 */
#include "quor_test/ImageBombs.h"

#include "quor_test/CraftedZip.h"

namespace quor::test
{

namespace
{
// Appends v high byte first, whatever the machine's order: 60000 becomes 00 00 ea 60.
void append32 (juce::MemoryBlock& b, juce::uint32 v)
{
    const juce::uint8 bytes[] = { (juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v };
    b.append (bytes, 4);
}

// The length counts the body alone, while the CRC covers type and body, so those two are joined
// before the sum is taken. An empty body, as in IEND, still gets a CRC over its type.
void appendPngChunk (juce::MemoryBlock& b, const char* type, const juce::MemoryBlock& body)
{
    append32 (b, (juce::uint32) body.getSize());
    juce::MemoryBlock checked (type, 4);
    checked.append (body.getData(), body.getSize());
    b.append (checked.getData(), checked.getSize());
    append32 (b, crc32Of (checked.getData(), checked.getSize()));
}

/** A JPEG of width x height: the start marker, fill bytes, a baseline frame header, the end. */
juce::MemoryBlock jpeg (int width, int height, int numFillBytes)
{
    auto b = bytesOf ({ 0xff, 0xd8 });

    // With three fill bytes, four 0xff stand before 0xc0, and a parser has to skip to the last to
    // find the marker.
    for (int i = 0; i < numFillBytes; ++i)
        b.append ("\xff", 1);

    // The segment length 17 counts its own two bytes, six for depth, size and component count, and
    // three for each of three components. Height comes before width. The final 21 is the length of
    // this list and must change with it.
    b.append (bytesOf ({ 0xff, 0xc0, 0, 17, 8, height >> 8, height & 0xff, width >> 8, width & 0xff, 3,
                         1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xff, 0xd9 }).getData(), 21);
    return b;
}

/** A GIF of one two-colour 1 x 1 frame on a screen of the given size (35 bytes). */
juce::MemoryBlock gif (int screenWidth, int screenHeight, int frameWidth, int frameHeight)
{
    // The pixel data stays that of one pixel whatever frame size is claimed, so the file is 35
    // bytes for any arguments.
    return bytesOf ({ 'G', 'I', 'F', '8', '9', 'a', screenWidth & 0xff, screenWidth >> 8, screenHeight & 0xff, screenHeight >> 8,
                      0x80, 0, 0, 0xff, 0, 0, 0, 0, 0,
                      0x2c, 0, 0, 0, 0, frameWidth & 0xff, frameWidth >> 8, frameHeight & 0xff, frameHeight >> 8, 0,
                      2, 2, 0x44, 0x01, 0, 0x3b });
}
} // namespace

juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock b;

    for (auto v : values)
    {
        // Only the low eight bits survive, so callers split larger values themselves.
        const auto c = (char) v;
        b.append (&c, 1);
    }

    return b;
}

juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height, size_t idatBytes)
{
    juce::MemoryBlock b ("\x89PNG\r\n\x1a\n", 8);
    juce::MemoryBlock header;
    append32 (header, width);
    append32 (header, height);
    // The explicit length is needed because the literal contains zero bytes.
    header.append ("\x08\x06\x00\x00\x00", 5);
    appendPngChunk (b, "IHDR", header);
    appendPngChunk (b, "IDAT", juce::MemoryBlock (idatBytes, true));
    appendPngChunk (b, "IEND", {});
    return b;
}

std::vector<ImageBomb> imageDimensionBombs()
{
    // At four bytes a pixel the PNG claims 14.4 GB from a file of 4153 bytes.
    return {
        { "a PNG of 60000 x 60000", pngClaiming (60000, 60000, 4096) },
        { "a JPEG of 8000 x 8000", jpeg (8000, 8000, 0) },
        { "a JPEG of 8000 x 8000 with a fill byte before its frame", jpeg (8000, 8000, 1) },
        { "a JPEG of 8000 x 8000 with three fill bytes before its frame", jpeg (8000, 8000, 3) },
        { "a 35-byte GIF whose 4096 x 4096 screen holds a 1 x 1 frame", gif (4096, 4096, 1, 1) },
        { "a GIF of 13107 x 13107", gif (13107, 13107, 13107, 13107) },
    };
}

juce::StringArray dataUrlForms (const juce::MemoryBlock& bytes)
{
    const auto base64 = juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
    juce::String lines;

    for (int i = 0; i < base64.length(); i += 16)
        lines << base64.substring (i, i + 16) << "\r\n";

    // The forms without ";base64" still carry Base64 text, and the last form has a line break
    // after every 16 characters.
    return { "data:image/jpeg;base64," + base64,
             "data:image/jpeg," + base64,
             "data:image/png;base64," + base64,
             "data:;base64," + base64,
             "data:," + base64,
             "data:application/octet-stream;charset=utf-8;base64," + base64,
             "data:image/png;base64," + lines };
}

} // namespace quor::test
