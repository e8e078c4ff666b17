/*
 * Builds seeded random data and highly compressible inputs for compression tests, and reads header
 * fields back from a zstd frame. The tree maker draws the seeds for its texts and child trees from
 * its own generator, so the caller's seed drives the whole tree. The two makers of huge content
 * write it piecewise, so memory follows the packed size, not the unpacked one.
 */
#include "CompressionTestHelpers.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <zstd.h>

namespace compression_test
{

juce::MemoryBlock zlibOfZeros (size_t numBytes)
{
    juce::MemoryOutputStream compressed;
    {
        // The inner scope matters: destroying the zipper flushes the end of the zlib stream, so
        // the block must be taken after it.
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        const juce::HeapBlock<char> zeros (65536, true);

        // For 100000 bytes this writes 65536, then 34464.
        for (size_t written = 0; written < numBytes; written += 65536)
            zipper.write (zeros, juce::jmin ((size_t) 65536, numBytes - written));
    }

    return compressed.getMemoryBlock();
}

juce::ValueTree makeRandomTree (juce::int64 seed, int depth)
{
    juce::Random r (seed);
    juce::ValueTree tree ("Node" + juce::String (r.nextInt (100)));

    const auto numProperties = 1 + r.nextInt (6);

    for (int i = 0; i < numProperties; ++i)
    {
        // A name drawn twice overwrites the earlier value, so the tree may hold fewer than
        // numProperties.
        const auto name = "p" + makeRandomLetters (r.nextInt64(), 1 + r.nextInt (8));

        switch (r.nextInt (3))
        {
            case 0:  tree.setProperty (name, makeRandomLetters (r.nextInt64(), r.nextInt (40)), nullptr); break;
            case 1:  tree.setProperty (name, r.nextInt(), nullptr); break;
            default: tree.setProperty (name, r.nextDouble() * 1000.0 - 500.0, nullptr); break;
        }
    }

    // Zero to three children, each one level shallower, which ends the recursion.
    if (depth > 0)
        for (int i = r.nextInt (4); --i >= 0;)
            tree.appendChild (makeRandomTree (r.nextInt64(), depth - 1), nullptr);

    return tree;
}

juce::MemoryBlock runLengthFrame (juce::uint64 contentSize, juce::uint8 byte, bool singleSegment)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0xfd2fb528);                       // magic number
    out.writeByte ((char) (singleSegment ? 0xe0 : 0xc0));   // 8-byte content size

    if (! singleSegment)
        out.writeByte ((char) 0x38);                        // window of 2^(10 + 7) bytes

    out.writeInt64 ((juce::int64) contentSize);

    constexpr juce::uint64 maxBlockSize = 128 * 1024;
    auto remaining = contentSize;

    // Runs at least once, so a content size of 0 still gets its closing block.
    do
    {
        const auto size = juce::jmin (remaining, maxBlockSize);
        remaining -= size;
        const auto isLast = remaining == 0 ? 1u : 0u;
        const auto type = size == 0 ? 0u : 1u; // an empty frame ends with an empty raw block
        // The size sits above three low bits. For 131073 bytes the first header is 0x100002,
        // written as 02 00 10, and the last, for one byte, is 0x00000b.
        const auto header = (juce::uint32) (size << 3) | (type << 1) | isLast;
        out.writeByte ((char) (header & 0xff));
        out.writeByte ((char) ((header >> 8) & 0xff));
        out.writeByte ((char) ((header >> 16) & 0xff));

        if (type == 1)
            out.writeByte ((char) byte);
    }
    while (remaining > 0);

    return out.getMemoryBlock();
}

juce::String makeRandomLetters (juce::int64 seed, int numLetters)
{
    juce::Random r (seed);
    juce::String s;

    for (int i = 0; i < numLetters; ++i)
        s << juce::String::charToString ((juce::juce_wchar) ('a' + r.nextInt (26)));

    return s;
}

juce::MemoryBlock makeRandomBytes (juce::int64 seed, size_t numBytes)
{
    juce::Random r (seed);
    juce::MemoryBlock block (numBytes);

    for (size_t i = 0; i < numBytes; ++i)
        block[i] = (char) r.nextInt (256);

    return block;
}

TemporaryFolder::TemporaryFolder()
    : folder (quor::test::createUniqueTemporaryFolder ("quor_compression_test"))
{
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

FrameHeader readFrameHeader (const juce::MemoryBlock& frame)
{
    FrameHeader header;

    // Too short for the descriptor at index 4 plus a byte after it; the defaults returned leave
    // validMagic false.
    if (frame.getSize() < 6)
        return header;

    auto* bytes = static_cast<const juce::uint8*> (frame.getData());
    header.validMagic = juce::ByteOrder::littleEndianInt (bytes) == 0xFD2FB528;

    const auto descriptor = bytes[4];
    const auto contentSizeFlag = descriptor >> 6;
    const auto singleSegment = (descriptor >> 5) & 1;
    header.hasChecksum = ((descriptor >> 2) & 1) != 0;
    // A single-segment frame stores its size even when the flag is 0, in one byte.
    header.hasContentSize = contentSizeFlag != 0 || singleSegment != 0;
    header.dictionaryId = ZSTD_getDictID_fromFrame (frame.getData(), frame.getSize());
    // Without a stored size or on a bad header this is one of zstd's huge sentinel values, so
    // check hasContentSize and validMagic first.
    header.contentSize = ZSTD_getFrameContentSize (frame.getData(), frame.getSize());
    return header;
}

} // namespace compression_test
