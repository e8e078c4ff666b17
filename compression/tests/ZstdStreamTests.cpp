/*
 * Drives ZstdOutputStream and ZstdInputStream through JUCE's stream interface, mostly in memory.
 * One helper compresses a block in writes of chosen sizes and another reads a frame back in pieces
 * until read returns 0; the tests combine them to check round trips, positions and lengths. Bad
 * input and a passed cap reach the reader as a thrown juce::String, so those tests compare the
 * caught text. The last part feeds in hand-made run-length frames to check the cap on expanded
 * bytes.
 */
#include "CompressionTestHelpers.h"

#include "compression/zstd/ZstdInputStream.h"
#include "compression/zstd/ZstdOutputStream.h"

#include <quor_test/ThreadCpuTime.h>

#include <gtest/gtest.h>

using namespace compression_test;

namespace zstd_stream_test
{
/** Text that compresses well, with some randomness so blocks differ. */
juce::MemoryBlock makeCompressibleBytes (int numBytes)
{
    juce::MemoryOutputStream out;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random r (77);

    while ((int) out.getDataSize() < numBytes)
        out << "<Control id=\"Slider" << r.nextInt (20) << "\" value=\"" << r.nextInt (3) << ".0\"/>\n";

    // The loop stops after a whole line and so may overshoot; the copy cuts the text to exactly
    // numBytes, if need be in the middle of a line.
    return juce::MemoryBlock (out.getData(), (size_t) numBytes);
}

// Goes round pieceSizes until plain is used up, so the list must not be empty and needs a size
// above 0. With { 1, 7, 4096, 200000, 333 } one round is 204437 bytes; for 600000 bytes the third
// round reaches 412978 after its 4096 piece, and jmin cuts the next piece to 187022.
juce::MemoryBlock compressInPieces (const juce::MemoryBlock& plain, std::initializer_list<int> pieceSizes)
{
    juce::MemoryBlock compressed;
    {
        // The inner scope destroys the streams before the block is returned, since a
        // MemoryOutputStream may hold its block larger than the data until it is flushed or
        // destroyed.
        zstd::ZstdOutputStream out (new juce::MemoryOutputStream (compressed, false));
        size_t pos = 0;
        auto piece = pieceSizes.begin();

        while (pos < plain.getSize())
        {
            const auto n = juce::jmin ((size_t) *piece, plain.getSize() - pos);
            EXPECT_TRUE (out.write (static_cast<const char*> (plain.getData()) + pos, n));
            pos += n;
            if (++piece == pieceSizes.end())
                piece = pieceSizes.begin();
        }

        out.flush();
    }
    return compressed;
}

juce::MemoryBlock readAllInPieces (const juce::MemoryBlock& compressed, int pieceSize)
{
    zstd::ZstdInputStream in (new juce::MemoryInputStream (compressed, true));
    juce::MemoryOutputStream plain;
    juce::HeapBlock<char> buffer ((size_t) pieceSize);

    for (;;)
    {
        const auto n = in.read (buffer.get(), pieceSize);
        // Only 0 means the end; a read shorter than pieceSize is normal and the loop goes on.
        if (n == 0)
            break;
        plain.write (buffer.get(), (size_t) n);
    }

    EXPECT_TRUE (in.isExhausted());
    // On the reading side the position counts expanded bytes, while the output stream's position
    // counts compressed ones.
    EXPECT_EQ (in.getPosition(), (juce::int64) plain.getDataSize());
    return plain.getMemoryBlock();
}
} // namespace zstd_stream_test

using namespace zstd_stream_test;

TEST (ZstdStreams, RoundTripWithWritesAndReadsOfAnySize)
{
    const auto compressible = makeCompressibleBytes (600000);
    const auto incompressible = makeRandomBytes (4, 300000);

    for (auto* plain : { &compressible, &incompressible })
    {
        const auto compressed = compressInPieces (*plain, { 1, 7, 4096, 200000, 333 });

        // Sizes 1 and 13 make the stream resume in the middle of a block over and over, while 1 <<
        // 20 is more than either input holds, so the end falls inside a request.
        for (int readSize : { 1, 13, 65536, 1 << 20 })
            EXPECT_EQ (readAllInPieces (compressed, readSize), *plain) << "read size " << readSize;
    }
}

TEST (ZstdStreams, ReadReturnsOnlyWhatZstdProduced)
{
    const auto plain = makeCompressibleBytes (1000);
    const auto compressed = compressInPieces (plain, { 1000 });

    zstd::ZstdInputStream in (new juce::MemoryInputStream (compressed, true));
    juce::HeapBlock<char> buffer (5000);
    // The fill pattern shows whether read touches the buffer beyond the count it returns: bytes
    // 1000 to 4999 must still hold it.
    memset (buffer.get(), 0x5a, 5000);

    EXPECT_EQ (in.read (buffer.get(), 5000), 1000);
    EXPECT_EQ (memcmp (buffer.get(), plain.getData(), 1000), 0);

    for (int i = 1000; i < 5000; ++i)
        ASSERT_EQ (buffer[i], 0x5a) << "byte " << i << " was written although zstd produced nothing for it";

    // Reading again after the end must keep giving 0 and not throw.
    EXPECT_EQ (in.read (buffer.get(), 10), 0);
    EXPECT_EQ (in.getTotalLength(), -1) << "the plain length is not known in advance";
}

TEST (ZstdStreams, WholeStreamReadersOfJuceGetEveryByte)
{
    // JUCE's helpers size their reads from getTotalLength; it must not be the compressed length.
    const auto plain = makeCompressibleBytes (100000);
    zstd::ZstdInputStream in (new juce::MemoryInputStream (compressInPieces (plain, { 100000 }), true));
    juce::MemoryBlock all;
    in.readIntoMemoryBlock (all);
    EXPECT_EQ (all, plain);
}

TEST (ZstdStreams, EachWriteLeavesADecodablePrefixAndPositionCountsCompressedBytes)
{
    const auto plain = makeCompressibleBytes (30000);
    juce::MemoryBlock compressed;
    // The raw pointer is kept to look at the stream while out writes to it, so it may be used only
    // as long as out lives. Its getDataSize gives the bytes really written, which the size of
    // compressed need not match yet.
    auto* destination = new juce::MemoryOutputStream (compressed, false);
    zstd::ZstdOutputStream out (destination);

    size_t written = 0;

    for (int step = 0; step < 3; ++step)
    {
        ASSERT_TRUE (out.write (static_cast<const char*> (plain.getData()) + written, 10000));
        written += 10000;

        EXPECT_EQ (out.getPosition(), (juce::int64) destination->getDataSize());
        // After the first step 10000 plain bytes are in, so the position must be below 5000; a
        // count of plain bytes would fail here.
        EXPECT_LT (out.getPosition(), (juce::int64) written / 2) << "position counts compressed bytes";

        juce::MemoryBlock prefix (destination->getData(), destination->getDataSize());
        zstd::ZstdInputStream in (new juce::MemoryInputStream (prefix, true));
        juce::MemoryBlock decoded (written);
        // Asks for exactly the bytes written so far, so the check needs no end of frame. It holds
        // only if each write pushes its data through to the destination instead of keeping some in
        // the compressor.
        EXPECT_EQ (in.read (decoded.getData(), (int) written), (int) written);
        EXPECT_EQ (memcmp (decoded.getData(), plain.getData(), written), 0);
    }

    // Even a move to the current position is refused, so callers can't take a true result for
    // granted in either stream.
    for (juce::int64 p : { (juce::int64) 0, out.getPosition(), (juce::int64) 5 })
        EXPECT_FALSE (out.setPosition (p));

    zstd::ZstdInputStream in (new juce::MemoryInputStream (compressed, true));
    EXPECT_FALSE (in.setPosition (0));
    EXPECT_FALSE (in.setPosition (in.getPosition()));
}

TEST (ZstdStreams, DamagedOrTruncatedInputThrowsZstdsErrorToTheReader)
{
    const auto plain = makeRandomBytes (2, 20000);
    const auto compressed = compressInPieces (plain, { 20000 });

    auto readAll = [] (const juce::MemoryBlock& data) {
        zstd::ZstdInputStream in (new juce::MemoryInputStream (data, true));
        juce::MemoryBlock all;
        in.readIntoMemoryBlock (all);
    };

    // Works on a copy, because the truncation case below needs the intact frame.
    auto damaged = compressed;
    damaged[1] = 0;   // the frame magic
    EXPECT_THROW (readAll (damaged), juce::String);

    try
    {
        // With the last 10 bytes gone the decoder runs out of input inside the frame. The reader
        // must get an error then, since a plain 0 would look like a normal end.
        readAll (juce::MemoryBlock (compressed.getData(), compressed.getSize() - 10));
        FAIL() << "a truncated frame was read as complete";
    }
    catch (const juce::String& error)
    {
        EXPECT_EQ (error, "Src size is incorrect");
    }

    // EXPECT_THROW above already demands the exception for this input; this block checks its text.
    try
    {
        readAll (damaged);
    }
    catch (const juce::String& error)
    {
        EXPECT_EQ (error, "Unknown frame descriptor");
    }
}

TEST (ZstdStreams, AFrameLeftOpenIsEndedByTheDestructorAndTheToolReadsIt)
{
    TemporaryFolder temp;
    auto file = temp.getChildFile ("stream.zst");
    const auto plain = makeCompressibleBytes (50000);
    {
        // There is no flush here: leaving the scope has to end the frame and close the file before
        // the tool opens it.
        zstd::ZstdOutputStream out (new juce::FileOutputStream (file));
        out.write (plain.getData(), plain.getSize());
    }

    if (runProgram ({ "zstd", "--version" }) != 0)
        GTEST_SKIP() << "the zstd command-line tool is not installed";

    auto decoded = temp.getChildFile ("decoded.bin");
    ASSERT_EQ (runProgram ({ "zstd", "-d", "-q", "-f", file.getFullPathName(), "-o", decoded.getFullPathName() }), 0);
    juce::MemoryBlock bytes;
    decoded.loadFileAsData (bytes);
    EXPECT_EQ (bytes, plain);

    auto toolFrame = temp.getChildFile ("tool.zst");
    ASSERT_EQ (runProgram ({ "zstd", "-q", "-f", decoded.getFullPathName(), "-o", toolFrame.getFullPathName() }), 0);
    zstd::ZstdInputStream in (new juce::FileInputStream (toolFrame));
    juce::MemoryBlock fromTool;
    in.readIntoMemoryBlock (fromTool);
    EXPECT_EQ (fromTool, plain);
}

// The stream hands out at most its owner's cap: a reader asking for more gets every byte
// up to it, then the refusal, however dense the frames (run-length blocks: 32768:1).
TEST (ZstdStreams, ReadingStopsAtTheOwnersCapWithAClearError)
{
    // The 17 extra bytes keep the size from being a multiple of the 128 KB block.
    constexpr juce::int64 size = 3 * 1024 * 1024 + 17;
    auto twoFrames = runLengthFrame ((juce::uint64) size, 'z');
    twoFrames.append (runLengthFrame (5, 'y').getData(), runLengthFrame (5, 'y').getSize());

    struct Row { juce::int64 cap; bool readsAll; };
    // Both frames together hold size + 5 bytes. A cap of exactly that succeeds, because the
    // refusal comes only if more data would follow. A cap of size ends right at the first frame's
    // end and is still refused, as the second frame has 5 bytes to give.
    const Row rows[] = { { size + 5, true }, { size + 6, true }, { size + 4, false }, { size, false }, { 0, false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("cap " + juce::String (row.cap));
        zstd::ZstdInputStream in (new juce::MemoryInputStream (twoFrames, false), row.cap);
        juce::MemoryOutputStream plain;
        juce::HeapBlock<char> buffer (100000);
        juce::String error;

        try
        {
            for (;;)
            {
                // Bytes up to the cap must be returned before a later read throws. A cap of size +
                // 4 is 3145749, no multiple of 100000, so if the read that reaches the cap threw
                // at once, its bytes would never get into plain.
                const auto n = in.read (buffer, 100000);

                if (n == 0)
                    break;

                plain.write (buffer, (size_t) n);
            }
        }
        catch (const juce::String& e)
        {
            error = e;
        }

        if (row.readsAll)
        {
            EXPECT_TRUE (error.isEmpty()) << error;
            ASSERT_EQ ((juce::int64) plain.getDataSize(), size + 5);
            // The last byte comes from the second frame, which proves that reading went on across
            // the frame boundary.
            EXPECT_EQ (static_cast<const char*> (plain.getData())[size + 4], 'y');
        }
        else
        {
            EXPECT_EQ (error, "The expanded data goes on past the limit of " + juce::String (row.cap) + " bytes");
            EXPECT_EQ ((juce::int64) plain.getDataSize(), row.cap) << "every byte up to the cap was handed out";
        }
    }

    // 64 KB that expand to 2 GiB, read whole with the default cap. With a small window the
    // cap stops it; as one segment its window would be the whole 2 GiB, which the decoder
    // refuses at once (it keeps windows to 16 MB).
    for (const bool singleSegment : { false, true })
    {
        // 16384 blocks of 128 KB make 2 GiB. At 4 bytes a block that is 65536 bytes of frame, so
        // the bound of 65600 leaves a little room for the header.
        const auto bomb = runLengthFrame (16384ull * 128 * 1024, 'x', singleSegment);
        ASSERT_LT (bomb.getSize(), 65600u);
        juce::String error;

        // The time bound catches a stream that reports the right error but only after expanding
        // far more than the cap.
        EXPECT_LT (quor::test::threadSecondsFor ([&] {
            try
            {
                zstd::ZstdInputStream in (new juce::MemoryInputStream (bomb, false));
                juce::MemoryBlock all;
                in.readIntoMemoryBlock (all);
            }
            catch (const juce::String& e)
            {
                error = e;
            }
        }), 1.0);

        // The first text is zstd's own refusal of the window; the second comes from the default
        // cap, 16 * 1024 * 1024 = 16777216.
        EXPECT_EQ (error, singleSegment ? "Frame requires too much memory for decoding"
                                        : "The expanded data goes on past the limit of 16777216 bytes");
    }
}
