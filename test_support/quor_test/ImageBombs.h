#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

namespace quor::test
{

/** Small image files whose pixels would take far more memory than the files: headers that
    claim large sizes in every encoding the product reads, for the tests of every place that
    makes an image from outside bytes. Each must be refused before the pixels are reserved. */
struct ImageBomb
{
    const char* name;
    juce::MemoryBlock bytes;
};

/** The bytes, one value each. */
juce::MemoryBlock bytesOf (std::initializer_list<int> values);

/** A PNG: its signature, an IHDR of width x height (8-bit RGBA), an IDAT of idatBytes zeros and
    the end chunk, each chunk with its CRC. */
juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height, size_t idatBytes);

/** A PNG of 60000 x 60000, a JPEG of 8000 x 8000 (plain, with one and with three 0xff fill
    bytes before its frame marker), a 35-byte GIF whose screen is 4096 x 4096 around a 1 x 1
    frame, and a GIF of 13107 x 13107. */
std::vector<ImageBomb> imageDimensionBombs();

/** The bytes as data URLs in every form a reader may meet: with and without ";base64", the
    right, a wrong and no media type, and Base64 text broken into lines. */
juce::StringArray dataUrlForms (const juce::MemoryBlock& bytes);

} // namespace quor::test
