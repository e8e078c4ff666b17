// Every reader of outside bytes against the inputs that used to crash, hang or
// exhaust it: each gives a failure (or an empty entry) quickly, and the object it
// was meant to change keeps what it held. The inputs are written out byte by
// byte here so that each one shows the fault it stands for.

#include "PoolTestFixtures.h"

#include "compression/pools/PoolCollection.h"
#include "tools/image/ImageDecoder.h"
#include "tools/midi/BoundedMidiFileCheck.h"
#include "tools/zlib/BoundedZlibExpansion.h"
#include "compression/zstd/ZCompressor.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/helpers/ValueToTextConverter.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

#include <quor_test/ImageBombs.h>
#include <quor_test/MemoryLimit.h>
#include <quor_test/ThreadCpuTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace hostile_input_tests
{
using Bytes = std::vector<juce::uint8>;

/** Builds JUCE's binary value-tree form by hand. */
struct TreeBytes
{
    // Grows with each call. The methods return the object itself, so a chain of calls reads in the
    // order of the bytes, and nothing checks that the parts fit together. That freedom is what
    // lets the cases below write counts that are not true.
    Bytes bytes;

    // Writes a name as its bytes and a closing zero. The reader finds the end of a name by that
    // zero, so a case that needs a name without an end uses raw() instead.
    TreeBytes& text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
        return *this;
    }

    // Writes JUCE's compressed integer: a first byte with the number of bytes that follow, its top
    // bit set for a negative number, then the magnitude with the lowest byte first. 300 becomes 02
    // 2c 01, -1 becomes 81 01, and 0 is the single byte 00 because the loop adds no digits.
    TreeBytes& count (juce::int64 v)
    {
        const bool negative = v < 0;
        auto magnitude = (juce::uint64) (negative ? -v : v);
        Bytes digits;

        while (magnitude != 0)
        {
            digits.push_back ((juce::uint8) (magnitude & 0xff));
            magnitude >>= 8;
        }

        bytes.push_back ((juce::uint8) (digits.size() | (negative ? 0x80u : 0u)));
        bytes.insert (bytes.end(), digits.begin(), digits.end());
        return *this;
    }

    // Adds bytes without a length or an end mark, for values and for damage the other two methods
    // can't express.
    TreeBytes& raw (Bytes b)
    {
        bytes.insert (bytes.end(), b.begin(), b.end());
        return *this;
    }

    juce::MemoryBlock block() const { return { bytes.data(), bytes.size() }; }
};

/** A tree "T" with one property "p" whose value is the given bytes. */
juce::MemoryBlock treeWithValue (Bytes value)
{
    // The value must bring its own size prefix and type byte. The result is "T" and a zero, 01 01
    // for one property, "p" and a zero, the value, and 00 for no children. Only the value differs
    // between cases, so a refusal comes from the value.
    return TreeBytes().text ("T").count (1).text ("p").raw (std::move (value)).count (0).block();
}

/** A value of arrays inside arrays, each holding the next one, innermost void. */
Bytes nestedArrays (int depth)
{
    // A size of 0 is how JUCE writes a void value, with no type byte after it.
    Bytes value { 0 };

    for (int i = 0; i < depth; ++i)
    {
        Bytes body { 1, 1 }; // one element
        body.insert (body.end(), value.begin(), value.end());
        // The size prefix counts the type byte 7 and the body, so the value has to be built from
        // the inside out. One level gives the body 01 01 00 and the value 01 04 07 01 01 00. The
        // next level wraps those 6 bytes in a body of 8 and writes the size 9. The sizes are true
        // at each level, which leaves the depth as the only thing to refuse.
        value = TreeBytes().count ((juce::int64) body.size() + 1).raw ({ 7 }).raw (body).bytes;
    }

    return value;
}

// Makes depth nodes that each hold one child, and then a leaf without any. An outer node takes 5
// bytes and the leaf 4, so 100000 levels need only 500004 bytes. A reader that calls itself for
// each child would use a stack frame for each of them.
juce::MemoryBlock deeplyNestedTree (int depth)
{
    TreeBytes t;

    for (int i = 0; i < depth; ++i)
        t.text ("N").count (0).count (1);

    t.text ("N").count (0).count (0);
    return t.block();
}

/** A zstd frame whose header claims contentSize bytes but holds one raw block. */
juce::MemoryBlock frameClaiming (juce::uint64 contentSize, int realBytes)
{
    // The descriptor 0xe0 selects the 8-byte size field and the single-segment form, which has no
    // window byte, and it announces no checksum. The frame is therefore 16 bytes longer than its
    // content.
    Bytes f { 0x28, 0xb5, 0x2f, 0xfd, 0xe0 }; // magic; 8-byte content size, single segment

    for (int i = 0; i < 8; ++i)
        f.push_back ((juce::uint8) (contentSize >> (8 * i)));

    // A block header is 3 bytes, lowest first: bit 0 marks the last block, bits 1 and 2 give the
    // type, and the size starts at bit 3. For 100 bytes this is 100 * 8 + 1 = 801, written as 21
    // 03 00. The block size is true whatever contentSize says.
    const auto header = ((juce::uint32) realBytes << 3) | 1u; // last block, raw
    f.push_back ((juce::uint8) header);
    f.push_back ((juce::uint8) (header >> 8));
    f.push_back ((juce::uint8) (header >> 16));
    f.insert (f.end(), (size_t) realBytes, 'x');
    return { f.data(), f.size() };
}

// Wraps a tree the way a saved converter is stored: compressed with zstd, then as JUCE's Base64
// text. Both wrappings are sound, so the damage is met only when the tree itself is read.
juce::String savedConverterText (const juce::MemoryBlock& treeForm)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    juce::MemoryBlock frame (treeForm);
    // A function that returns a value can't use ASSERT_TRUE, which returns nothing, so a failure
    // here is recorded and the function goes on.
    EXPECT_TRUE (compressor.compressInplace (frame).wasOk());
    return frame.toBase64Encoding();
}

std::vector<std::string> hostileBase64Texts()
{
    // The number before the dot is the count of decoded bytes, and each character after it carries
    // 6 bits. 8 bytes are 64 bits and need 11 characters, so the 12 given are too many, while 12
    // bytes need 16 and get 4. The entries are std::string because one holds a zero byte: its
    // length of 8 has to be given, or the text would stop at the zero.
    return {
        "2000000000.A",   // asked for 2 GB
        "-8.AAAA",        // a negative count
        "20000000.A",     // 20 MB claimed by one character
        "8.AAAAAAAAAAAA", // more characters than the count needs
        "12.AAAA",        // fewer
        "99999999999999999999.A",
        "4.AA*A",         // outside the alphabet
        ".AAAA",
        // Invalid UTF-8 whose lead bytes made JUCE's character walk step over the
        // terminating zero and copy past the heap block (found by fuzzing).
        "32....f+....C9...3O...f+.\xe8\xe8\xe8\xe0\xe8\xe8...9C...3O...f*....9C",
        "4.AAAAA\xf0",
        "4.AAA\xe8",
        "\xe8.AAAA",
        std::string ("4.AA\0AAA", 8), // a zero byte inside the text
    };
}

// One damaged tree and a piece of the message expected for it. The piece ties each case to its own
// reason, so a tree refused for some other fault fails the test.
struct DamagedTree { const char* name; juce::MemoryBlock bytes; const char* reasonPart; };

std::vector<DamagedTree> damagedTrees()
{
    // In a value the first number is the size of what follows, type byte included. The first row
    // has a true size of 6, one type byte and 5 bytes of count, so only the count 0x7fffffff is a
    // lie. The row of 9 bytes has the matching size 10, but an int has 4 bytes. In the 2 GB text
    // the size prefix itself lies, and 81 04 is a size of -4.
    return {
        { "array claiming 2^31-1 elements", treeWithValue ({ 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f }), "array" },
        { "int value of 9 bytes", treeWithValue ({ 1, 10, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9 }), "size does not match" },
        { "double value of 4 bytes", treeWithValue ({ 1, 5, 4, 1, 2, 3, 4 }), "size does not match" },
        { "text value claiming 2 GB", treeWithValue ({ 4, 0xff, 0xff, 0xff, 0x7f, 5, 'a', 0 }), "claims" },
        { "text value without its zero byte", treeWithValue ({ 1, 3, 5, 'a', 'b' }), "no end" },
        { "text value of invalid UTF-8", treeWithValue ({ 1, 4, 5, 0xc3, 0x28, 0 }), "UTF-8" },
        { "unknown value type", treeWithValue ({ 1, 1, 42 }), "unknown type" },
        { "negative value size", treeWithValue ({ 0x81, 4 }), "claims" },
        { "type name of invalid UTF-8", TreeBytes().raw ({ 0xff, 0xfe, 0 }).count (0).count (0).block(), "UTF-8" },
        { "type name with an overlong UTF-8 form (found by fuzzing)", TreeBytes().raw ({ 0x65, 0xf0, 0x89, 0x8b, 0x86, 0, 0, 0, 0xab, 0x0b }).block(), "UTF-8" },
        { "type name with a UTF-16 surrogate", TreeBytes().raw ({ 'a', 0xed, 0xa0, 0x80, 0 }).count (0).count (0).block(), "UTF-8" },
        { "child count of 2^31-1", TreeBytes().text ("T").count (0).count (0x7fffffff).block(), "child count" },
        { "property count of 2^31-1", TreeBytes().text ("T").count (0x7fffffff).block(), "property count" },
        { "negative child count", TreeBytes().text ("T").count (0).count (-1).block(), "child count" },
        { "compressed int of 5 bytes", TreeBytes().text ("T").raw ({ 5, 1, 1, 1, 1, 1 }).block(), "damaged" },
        { "tree cut inside its type", TreeBytes().raw ({ 'T', 'r' }).block(), "ends inside" },
        { "empty type", TreeBytes().text ("").count (0).count (0).block(), "empty" },
        { "nesting of 100000 levels", deeplyNestedTree (100000), "deeper" },
        { "array nesting of 1000 levels", treeWithValue (nestedArrays (1000)), "deeper" },
    };
}

std::vector<juce::String> hostileConverterTexts()
{
    // The first three are damaged trees in sound wrappings: a size whose length byte is 5, a text
    // value claiming 0x0fffffff bytes, and a type name cut inside a UTF-8 character. The last two
    // are plain texts. In the final one 40 characters of 6 bits make exactly 30 bytes, so its
    // count gives no ground for a refusal.
    return {
        savedConverterText (treeWithValue ({ 5, 7, 4, 0xff, 0xff, 0xff, 0x7f })),
        savedConverterText (TreeBytes().text ("ValueConverter").count (1).text ("items").raw ({ 4, 0xff, 0xff, 0xff, 0x0f, 5 }).block()),
        savedConverterText (TreeBytes().raw ({ 0xe2, 0x82 }).block()),
        "2000000000.A",
        "30.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn",
    };
}

struct ClaimingFrame { const char* name; juce::MemoryBlock frame; };

std::vector<ClaimingFrame> claimingFrames()
{
    // The default limit is 16777216 bytes, which is 1 << 24, and a claim equal to the limit is
    // allowed. The second and third rows are thus within it and must be refused because the
    // content falls short of the claim. The last row errs the other way, with 100 bytes behind a
    // claim of 10.
    return {
        { "4 KB frame claiming 120 MB", frameClaiming (120000000, 4000) },
        { "frame claiming 16 MB with 100 bytes", frameClaiming (1 << 24, 100) },
        { "frame claiming 8 MB with 100 bytes", frameClaiming (1 << 23, 100) },
        { "frame claiming 2^60 bytes", frameClaiming ((juce::uint64) 1 << 60, 10) },
        { "frame claiming fewer bytes than it holds", frameClaiming (10, 100) },
    };
}

/** Frames whose content is real and run-length coded at zstd's densest (32768:1), so
    only a cap on the output stops them: 4 KB gave 125 MB and 64 KB 2 GiB. */
std::vector<ClaimingFrame> runLengthBombs()
{
    // A run-length block takes 4 bytes, a 3-byte header and the byte to repeat, and stands for up
    // to 128 KB. 1000 blocks make 125 MB and 16384 blocks make 2 GiB out of 65536 bytes. Unlike
    // the claiming frames, these tell the truth about their size.
    return {
        { "4 KB frame of run-length blocks holding 125 MB", compression_test::runLengthFrame (1000ull * 128 * 1024) },
        { "64 KB frame of run-length blocks holding 2 GiB", compression_test::runLengthFrame (16384ull * 128 * 1024) },
    };
}

/** Pool data (an int64 header length, then the header frame) whose header is the frame. */
juce::MemoryBlock poolDataWithHeader (const juce::MemoryBlock& headerFrame)
{
    // The length is written as 8 bytes with the lowest first, and the stream operator then adds
    // the block's bytes without a length of its own. The length is true and no entries follow, so
    // reading gets as far as the header frame and no further.
    juce::MemoryOutputStream out;
    out.writeInt64 ((juce::int64) headerFrame.getSize());
    out << headerFrame;
    return out.getMemoryBlock();
}

/** A WAV header claiming 2^31 sample frames of 16-bit stereo in a 44-byte chunk. */
Bytes wavClaimingTwoGigaFrames()
{
    // The data chunk claims 0xfffffffc bytes, which at 4 bytes a frame is 1073741823 frames, and
    // then the bytes end. The claim is a multiple of 4, so it describes whole frames, and the
    // other fields agree with each other: 44100 frames a second times 4 is the 176400 bytes a
    // second given.
    return { 'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
             1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16, 0,
             'd', 'a', 't', 'a', 0xfc, 0xff, 0xff, 0xff };
}

struct DamagedImage { const char* name; Bytes bytes; };

std::vector<DamagedImage> damagedImages()
{
    // Several rows pair large dimensions with almost no data: the first PNG states 16384 x 16384
    // and the markers-only JPEG 4096 x 4096. 60000 x 60000 pixels at 4 bytes each would take 14.4
    // GB. The GIF that hung has a 255 x 1 frame and ends right after its code size, before a data
    // block.
    return {
        { "PNG cut after its header", { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0 } },
        { "PNG of 60000 x 60000 pixels", { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                           0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60, 8, 6, 0, 0, 0, 0x1d, 0x8e, 0x1c, 0x5f } },
        { "JPEG of markers only", { 0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0x10, 0, 0x10, 0, 1, 1, 0x11, 0, 0xff, 0xd9 } },
        { "JPEG with a zero sampling factor", { 0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0, 0, 0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0 } },
        { "GIF claiming 65535 x 65535", { 'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0 } },
        { "GIF that hung JUCE's loader (found by fuzzing)", { 'G', 'I', 'F', '8', '9', 'a', 0xff, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0xff, 0, 1, 0, 0, 8 } },
        { "not an image", { 'h', 'e', 'l', 'l', 'o' } },
    };
}

/** Builds a Standard MIDI File by hand: a header, then track chunks. */
struct MidiBytes
{
    Bytes bytes;

    // Writes the lowest numBytes bytes of v with the highest first, the order MIDI files use and
    // the reverse of TreeBytes::count. word (960, 2) gives 03 c0.
    MidiBytes& word (juce::uint32 v, int numBytes)
    {
        for (int i = numBytes; --i >= 0;)
            bytes.push_back ((juce::uint8) (v >> (8 * i)));

        return *this;
    }

    // Writes the header length 6, format 1, the track count and 960 ticks per quarter note. The
    // count isn't compared with the tracks added later, so a case can promise more than it
    // delivers.
    MidiBytes& header (int numTracks) { bytes.insert (bytes.end(), { 'M', 'T', 'h', 'd' }); return word (6, 4).word (1, 2).word ((juce::uint32) numTracks, 2).word (960, 2); }

    // A claimedSize of 0 stands for the true size, which means that a false claim of 0 can't be
    // made with it.
    MidiBytes& track (const Bytes& events, juce::uint32 claimedSize = 0)
    {
        bytes.insert (bytes.end(), { 'M', 'T', 'r', 'k' });
        word (claimedSize != 0 ? claimedSize : (juce::uint32) events.size(), 4);
        bytes.insert (bytes.end(), events.begin(), events.end());
        return *this;
    }
};

/** numEvents note-ons of one note (running status, no delay): JUCE inserts a
    note-off before each following one. */
Bytes repeatedNoteOns (int numEvents)
{
    // Only the first event has a status byte and the others reuse it, so n events take 3n + 1
    // bytes: 20000 note-ons fit in 60001 bytes. Each event starts with a delay of 0, which puts
    // them at the same time.
    Bytes events { 0, 0x90, 60, 100 };

    for (int i = 1; i < numEvents; ++i)
        events.insert (events.end(), { 0, 60, 100 });

    return events;
}

/** A note-on for every note on every channel, then numEvents - 4096 controller
    changes, then all the note-offs: as far apart as JUCE's pair matching (on
    reading and on every copy) ever has to look. */
Bytes notesFarFromTheirReleases (int numEvents)
{
    // The note-ons and note-offs are 2048 each, so numEvents must be at least 4096 for the total
    // to come out right. With 8192 there are 4096 controller changes between them, and each
    // note-on has its release exactly 6144 events later.
    Bytes events;
    auto notes = [&events] (juce::uint8 status)
    {
        // Runs through 16 channels of 128 notes. For i = 130 the channel bits are 1 and the note
        // is 2, so no pair of channel and note occurs twice within one call.
        for (int i = 0; i < 2048; ++i)
            events.insert (events.end(), { 0, (juce::uint8) (status | i / 128), (juce::uint8) (i % 128), 100 });
    };

    notes (0x90);

    for (int i = 0; i < numEvents - 4096; ++i)
        events.insert (events.end(), { 0, 0xb0, 1, (juce::uint8) (i % 128) });

    notes (0x80);
    return events;
}

struct DamagedMidi { const char* name; Bytes bytes; };

std::vector<DamagedMidi> damagedMidiFiles()
{
    // The second row promises two tracks and holds one. The row with three tracks has 6000 events
    // in each, fewer than the 8192 per track that the test of the limits reads without trouble, so
    // its sum of 18000 is what must be refused. The sysex row is filled with the value 1 and has
    // no end byte.
    return {
        { "track claiming 4 GB", MidiBytes().header (1).track ({ 0, 0x90, 60, 100 }, 0xffffffff).bytes },
        { "track cut short", MidiBytes().header (2).track ({ 0, 0x90, 60, 100 }).bytes },
        { "header claiming 300 tracks", MidiBytes().header (300).track ({ 0, 0xff, 0x2f, 0 }).bytes },
        { "header cut short", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0 } },
        { "20000 note-ons in one track", MidiBytes().header (1).track (repeatedNoteOns (20000)).bytes },
        { "18000 events over three tracks", MidiBytes().header (3).track (repeatedNoteOns (6000)).track (repeatedNoteOns (6000))
                                                .track (repeatedNoteOns (6000)).bytes },
        { "5 MB of one sysex", MidiBytes().header (1).track ([] { Bytes e { 0, 0xf0 }; e.resize (5 * 1024 * 1024, 1); return e; }()).bytes },
        { "not a MIDI file", { 'h', 'e', 'l', 'l', 'o' } },
    };
}

juce::MemoryBlock zlibOf (const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream compressed;
    {
        // The compressor writes its last bytes when it is destroyed. The inner scope makes that
        // happen before the block is taken; without it the stream would be cut short.
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        zipper.write (data.getData(), data.getSize());
    }

    return compressed.getMemoryBlock();
}

struct DamagedZlib { const char* name; juce::MemoryBlock bytes; const char* reasonPart; };

std::vector<DamagedZlib> damagedZlibStreams()
{
    const auto valid = zlibOf (juce::MemoryBlock ("some tree bytes, some tree bytes", 32));
    auto flipped = valid;
    // The first two bytes are the zlib header, so byte 3 lies in the compressed data and the
    // damage shows only once expansion has begun.
    static_cast<char*> (flipped.getData())[3] ^= 0x55;

    // The zeros are a sound stream and are refused only for their size, since the test allows 16
    // MB. An empty input counts as a stream that ends early, just like the one cut in half.
    return {
        { "20 MB of zeros in 20 KB", compression_test::zlibOfZeros (20 * 1024 * 1024), "expands to more" },
        { "stream cut in half", juce::MemoryBlock (valid.getData(), valid.getSize() / 2), "ends early" },
        { "stream with a damaged block", flipped, "damaged" },
        { "no stream at all", juce::MemoryBlock ("hello", 5), "damaged" },
        { "nothing", juce::MemoryBlock(), "ends early" },
    };
}


//==============================================================================
TEST (HostileInput, Base64DataFormsKeepTheirDataAndReportFailure)
{
    for (const auto& bytes : hostileBase64Texts())
    {
        // The byte count is passed along because some texts hold a zero byte or end inside a UTF-8
        // character. The 6 added on the next line is the length of "Buffer", the prefix the
        // buffer's form begins with.
        const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        const auto bufferText = juce::String::fromUTF8 (("Buffer" + bytes).data(), (int) bytes.size() + 6);
        SCOPED_TRACE (bytes);

        // Each object gets a value that sets it apart from a fresh one, and its text form is kept.
        // A reader that cleared or half filled its object before refusing would show up in the
        // comparison at the end.
        quor::SampleLookupTable table;
        table.addTablePoint (0.5f, 0.25f);
        const auto tableBefore = table.exportData();
        quor::SliderPackData sliders;
        sliders.setNumSliders (4);
        sliders.setValue (2, 0.5f);
        const auto slidersBefore = sliders.toBase64String();
        quor::VariantBuffer buffer (3);
        buffer.setSample (1, 0.75f);
        const auto bufferBefore = buffer.toBase64();

        const auto seconds = quor::test::threadSecondsFor ([&]
        {
            EXPECT_FALSE (table.fromBase64String (text));
            EXPECT_FALSE (sliders.fromBase64String (text));
            // Starts as true because fromBase64 has two ways to refuse: it returns false, or it
            // throws the text "Too big". After a throw the assignment doesn't happen and the
            // starting value stands.
            bool refused = true;

            try { refused = ! buffer.fromBase64 (bufferText); }
            catch (const juce::String& error) { EXPECT_EQ (error, "Too big"); }

            EXPECT_TRUE (refused);
            EXPECT_EQ (quor::SliderPackData::base64ToArray (text).size(), 0);
            EXPECT_TRUE (quor::Table::convertTextToVarArray (text).isVoid());
        });

        EXPECT_LT (seconds, 1.0 * quor::test::sanitizerTimeFactor);
        EXPECT_EQ (table.exportData(), tableBefore);
        EXPECT_EQ (sliders.toBase64String(), slidersBefore);
        EXPECT_EQ (buffer.toBase64(), bufferBefore);
    }

    quor::SliderPackData sliders;
    // 8 bytes hold two floats of 4 bytes, hence the two sliders expected. Without this a reader
    // that refused everything would pass the loop above.
    juce::MemoryBlock eight (8, true);
    EXPECT_TRUE (sliders.fromBase64String (eight.toBase64Encoding())) << "a form the writer made still loads";
    EXPECT_EQ (sliders.getNumSliders(), 2);
}

TEST (HostileInput, DamagedBinaryValueTreesAreRefusedWithAReason)
{

    for (const auto& c : damagedTrees())
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree ("Previous");
        // Starts as ok, so that only the read can turn it into the failure expected below.
        juce::Result result = juce::Result::ok();

        EXPECT_LT (quor::test::threadSecondsFor ([&] { result = quor::BoundedValueTreeReader::read (c.bytes, tree); }), 1.0);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.reasonPart)) << result.getErrorMessage();
        EXPECT_TRUE (tree.hasType ("Previous")) << "the target keeps its tree";
        // The quick check on raw bytes must agree with the reader and turn down the same trees.
        EXPECT_FALSE (zstd::isPlausibleBinaryValueTree (c.bytes.getData(), c.bytes.getSize()));
    }
}

TEST (HostileInput, TreesOfEveryValueKindReadBackAsJuceWroteThem)
{
    juce::ValueTree tree ("Preset");
    tree.setProperty ("int", 42, nullptr);
    // Needs more than 32 bits, so it can't be stored as an int and covers the 64-bit kind.
    tree.setProperty ("int64", -((juce::int64) 1 << 40), nullptr);
    tree.setProperty ("double", -0.125, nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("no", false, nullptr);
    tree.setProperty ("text", juce::String::fromUTF8 ("Kl\xc3\xa4ng \xe2\x82\xac"), nullptr);
    tree.setProperty ("empty", juce::String(), nullptr);
    // The length is given because the data begins with a zero byte, where a plain text would end.
    tree.setProperty ("binary", juce::MemoryBlock ("\0\1\2", 3), nullptr);
    tree.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.5 }, juce::var() }, nullptr);
    tree.setProperty ("void", juce::var(), nullptr);
    tree.appendChild (juce::ValueTree ("Child").setProperty ("id", "a", nullptr), nullptr);
    tree.getChild (0).appendChild (juce::ValueTree ("Grandchild"), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    out.writeByte (0x55); // bytes after the tree are left to the caller

    juce::ValueTree read;
    size_t used = 0;
    const auto result = quor::BoundedValueTreeReader::read (out.getData(), out.getDataSize(), read, &used);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // Compared both with JUCE's own reading of the same bytes and with the tree that was written,
    // so the two readers and the writer have to agree.
    EXPECT_TRUE (read.isEquivalentTo (juce::ValueTree::readFromData (out.getData(), out.getDataSize())));
    EXPECT_TRUE (read.isEquivalentTo (tree));
    // One byte was added after the tree, so the count of bytes used must stop one short of the
    // end. A caller needs this to go on reading behind the tree.
    EXPECT_EQ (used, out.getDataSize() - 1);
}

TEST (HostileInput, NumbersThatAreNotFiniteAreLeftOutOfTrees)
{
    // JUCE writes a NaN into a tree's text form through an int conversion (undefined), and no
    // reader of a restored tree expects one: the reader leaves them out, keeping the rest.
    const double bad[] = { std::nan (""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

    for (const auto value : bad)
    {
        juce::ValueTree tree ("State");
        tree.setProperty ("before", 1.5, nullptr);
        // Stands between two good properties, so leaving it out must still step over its bytes, or
        // "after" would be read from the wrong place.
        tree.setProperty ("gain", value, nullptr);
        tree.setProperty ("after", "kept", nullptr);
        tree.setProperty ("list", juce::Array<juce::var> { 1, value, 3 }, nullptr);
        tree.appendChild (juce::ValueTree ("Child").setProperty ("x", value, nullptr).setProperty ("y", 2, nullptr), nullptr);

        juce::MemoryOutputStream out;
        tree.writeToStream (out);

        juce::ValueTree read;
        ASSERT_TRUE (quor::BoundedValueTreeReader::read (out.getData(), out.getDataSize(), read).wasOk()) << value;
        EXPECT_FALSE (read.hasProperty ("gain")) << "its reader's default applies: " << value;
        EXPECT_EQ ((double) read["before"], 1.5);
        EXPECT_EQ (read["after"].toString(), "kept");
        // In an array the bad number becomes void instead of going away. If it were dropped, the 3
        // would move from index 2 to index 1.
        ASSERT_EQ (read["list"].size(), 3) << "array elements keep their places";
        EXPECT_TRUE (read["list"][1].isVoid());
        EXPECT_EQ ((int) read["list"][2], 3);
        EXPECT_FALSE (read.getChild (0).hasProperty ("x"));
        EXPECT_EQ ((int) read.getChild (0)["y"], 2);

        // What was read has a text form again (the writers never meet a NaN).
        EXPECT_TRUE (read.toXmlString().contains ("after=\"kept\""));
    }
}

TEST (HostileInput, ConverterTextsThatUsedToHangOrOverreadMakeADefaultConverter)
{

    for (const auto& text : hostileConverterTexts())
    {
        SCOPED_TRACE (text.toStdString());
        EXPECT_LT (quor::test::threadSecondsFor ([&]
        {
            const quor::ValueToTextConverter converter (text);
            // A text that can't be read must leave a converter that formats as one made without a
            // text. Construction and use are both inside the timed part, because a hang could
            // occur in either.
            EXPECT_EQ (converter (0.5), quor::ValueToTextConverter() (0.5));
        }), 1.0);
    }
}

TEST (HostileInput, ZstdFramesClaimingMoreThanTheyHoldAreRefused)
{

    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;

    for (const auto& c : claimingFrames())
    {
        SCOPED_TRACE (c.name);
        // expand writes to a separate target and expandInplace overwrites its own input. A failure
        // must leave the first with its old 4 bytes and the second with the frame it was given.
        juce::MemoryBlock target ("kept", 4);
        juce::MemoryBlock inplace (c.frame);

        EXPECT_LT (quor::test::threadSecondsFor ([&] { EXPECT_TRUE (compressor.expand (c.frame, target).failed()); }), 1.0);
        EXPECT_EQ (target, juce::MemoryBlock ("kept", 4));
        EXPECT_TRUE (compressor.expandInplace (inplace).failed());
        EXPECT_EQ (inplace, c.frame);
    }

    // Made by the same function as the refused frames, which shows that the false claim gets them
    // refused and not the way the frame is put together.
    juce::MemoryBlock exact = frameClaiming (100, 100), expanded;
    EXPECT_TRUE (compressor.expand (exact, expanded).wasOk()) << "a frame whose claim is true expands";
    EXPECT_EQ (expanded.getSize(), 100u);
}

TEST (HostileInput, ZstdFramesPastTheCallersCapAreRefusedBeforeAnythingIsReserved)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;

    for (const auto& c : runLengthBombs())
    {
        SCOPED_TRACE (c.name);
        // 16384 blocks of 4 bytes are 65536, which leaves 64 bytes for the frame header. It makes
        // sure that the input is small and the size lies only in the output.
        ASSERT_LE (c.frame.getSize(), 65600u);
        juce::MemoryBlock target ("kept", 4), inplace (c.frame);
        juce::ValueTree tree ("Kept");
        juce::Result r = juce::Result::ok(), treeResult = juce::Result::ok(), inplaceResult = juce::Result::ok();

        EXPECT_LT (quor::test::threadSecondsFor ([&] {
            r = compressor.expand (c.frame, target);
            treeResult = compressor.expand (c.frame, tree, (size_t) 1 << 20);
            inplaceResult = compressor.expandInplace (inplace);
        }), 1.0);

        // The first call names no cap and gets the default of 16777216 bytes, while the tree
        // overload was given 1 << 20. The number in each message shows which cap was applied.
        EXPECT_TRUE (r.getErrorMessage().endsWith ("is larger than the limit of 16777216 bytes")) << r.getErrorMessage();
        EXPECT_TRUE (treeResult.getErrorMessage().endsWith ("is larger than the limit of 1048576 bytes")) << treeResult.getErrorMessage();
        EXPECT_TRUE (inplaceResult.failed());
        EXPECT_TRUE (compression_test::sameBytes (target, juce::MemoryBlock ("kept", 4)));
        EXPECT_TRUE (tree.hasType ("Kept"));
        EXPECT_TRUE (compression_test::sameBytes (inplace, c.frame));

        // The same frame as the header of pool data.
        pool_test::FakeHost host { juce::File() };
        quor::PoolCollection pools (host, host.project, false);
        auto& maps = pools.getSampleMapPool();
        const auto data = poolDataWithHeader (c.frame);
        // The stream refers to data without copying it, so data has to stay alive until
        // restorePool returns.
        const auto restored = maps.getDataProvider().restorePool (new juce::MemoryInputStream (data, false));
        // The pool puts its own words before the decompressor's message. The limit named must be
        // the one for headers, which shows that the pool passes its own cap on.
        EXPECT_TRUE (restored.getErrorMessage().startsWith ("The pool data header can't be read: The content of ")) << restored.getErrorMessage();
        EXPECT_TRUE (restored.getErrorMessage().contains ("limit of " + juce::String (quor::PoolBase::DataProvider::maxHeaderBytes)));
    }
}

// Rows just under, at and over a cap: the cap is the most bytes allowed, not one less.
TEST (HostileInput, ZstdExpansionReachesItsCapExactlyAndNotOneBytePast)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    constexpr size_t cap = 1 << 20;

    struct Row { juce::uint64 contentSize; size_t cap; bool expands; };
    // Covers one byte under, exactly at and one byte over the cap, once with a cap of 1048576
    // bytes and once at the default limit. The rows with a cap of 0 show that 0 is a real limit
    // and doesn't mean unlimited: empty content passes and a single byte is refused.
    const Row rows[] = {
        { cap - 1, cap, true }, { cap, cap, true }, { cap + 1, cap, false },
        { 0, 0, true }, { 1, 0, false },
        { zstd::defaultExpansionLimit, zstd::defaultExpansionLimit, true },
        { zstd::defaultExpansionLimit + 1, zstd::defaultExpansionLimit, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.contentSize) + " bytes, cap " + juce::String (row.cap));
        const auto frame = compression_test::runLengthFrame (row.contentSize, 'q');
        juce::MemoryBlock target;
        const auto r = compressor.expand (frame, target, row.cap);
        ASSERT_EQ (r.wasOk(), row.expands) << r.getErrorMessage();

        auto inplace = frame;
        EXPECT_EQ (compressor.expandInplace (inplace, row.cap).wasOk(), row.expands);

        if (row.expands)
        {
            ASSERT_EQ (target.getSize(), (size_t) row.contentSize);
            EXPECT_TRUE (compression_test::sameBytes (inplace, target));

            // Looks at every 4099th byte, which is 256 looks for 1 MB. As 4099 is odd, the looks
            // fall at different places in the blocks.
            for (size_t i = 0; i < target.getSize(); i += 4099)
                ASSERT_EQ (target[i], 'q');
        }
        else
        {
            // The message has to give the exact size, such as 1048577 for the row one byte over,
            // so the size is known although the content was refused.
            EXPECT_EQ (r.getErrorMessage(), "The content of " + juce::String (row.contentSize) + " bytes is larger than the limit of "
                                                + juce::String (row.cap) + " bytes");
        }
    }
}

TEST (HostileInput, PoolChunksThatClaimTooMuchGiveEmptyEntries)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const quor::PoolBase::DataProvider::Compressor compressor;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();


    // Kept in a variable because the stream made from it doesn't copy the bytes; the image chunks
    // below are read the same way.
    const auto wav = wavClaimingTwoGigaFrames();
    juce::AudioBuffer<float> audio;
    juce::var info;
    // Decoded to floats, the claimed 1073741823 stereo frames would take about 8 GB, so reading
    // must give up before it makes room for them.
    EXPECT_LT (quor::test::threadSecondsFor ([&] {
        compressor.read (std::make_unique<juce::MemoryInputStream> (wav.data(), wav.size(), false), audio, formats, info,
                         quor::PoolAudioDecoder::maxDecodedBytesPerPool);
    }), 1.0);
    EXPECT_EQ (audio.getNumSamples(), 0);


    for (const auto& c : damagedImages())
    {
        SCOPED_TRACE (c.name);
        juce::Image image;
        EXPECT_LT (quor::test::threadSecondsFor ([&] {
            compressor.read (std::make_unique<juce::MemoryInputStream> (c.bytes.data(), c.bytes.size(), false), image, 7, info);
        }), 1.0);
        EXPECT_FALSE (image.isValid()) << "an empty entry";
    }

    // Dimension bombs in every encoding (JPEG fill bytes, a GIF screen around a 1 x 1 frame).
    for (const auto& bomb : quor::test::imageDimensionBombs())
    {
        SCOPED_TRACE (bomb.name);
        juce::Image image;
        // Here the result of the read is checked as well as the image, so an empty entry has to
        // come with a reported failure.
        EXPECT_TRUE (compressor.read (std::make_unique<juce::MemoryInputStream> (bomb.bytes, false), image, 7, info).failed());
        EXPECT_FALSE (image.isValid()) << "an empty entry";
    }
}

TEST (HostileInput, PoolImagesTheWritersMakeStillDecode)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // The last argument clears the image, which is why the untouched pixel at 0, 0 must come back
    // with an alpha of 0.
    juce::Image source (juce::Image::ARGB, 12, 6, true);
    source.setPixelAt (3, 2, juce::Colours::orange);
    source.setPixelAt (4, 2, juce::Colours::blue.withAlpha ((juce::uint8) 128));

    juce::PNGImageFormat png;
    juce::MemoryOutputStream out;
    ASSERT_TRUE (png.writeImageToStream (source, out));

    juce::Image decoded;
    ASSERT_TRUE (quor::ImageDecoder::decode (out.getData(), out.getDataSize(), decoded).wasOk());
    EXPECT_EQ (decoded.getWidth(), 12);
    EXPECT_EQ (decoded.getPixelAt (3, 2), juce::Colours::orange);
    // Only the alpha is compared here. JUCE keeps colours multiplied by their alpha, so the blue
    // of a half transparent pixel may be rounded on the way through the file.
    EXPECT_EQ (decoded.getPixelAt (4, 2).getAlpha(), 128);
    EXPECT_EQ (decoded.getPixelAt (0, 0).getAlpha(), 0);

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    juce::MemoryOutputStream jpegOut;
    // JPEG has no alpha channel, so the source is an opaque RGB image in a single colour.
    juce::Image opaque (juce::Image::RGB, 16, 16, true);
    opaque.clear (opaque.getBounds(), juce::Colours::orange);
    ASSERT_TRUE (jpeg.writeImageToStream (opaque, jpegOut));
    ASSERT_TRUE (quor::ImageDecoder::decode (jpegOut.getData(), jpegOut.getDataSize(), decoded).wasOk());
    EXPECT_EQ (decoded.getWidth(), 16);
    // JPEG loses detail even at full quality, so the red 255 and green 165 of orange are allowed
    // to be off by 3.
    EXPECT_NEAR (decoded.getPixelAt (8, 8).getRed(), 255, 3);
    EXPECT_NEAR (decoded.getPixelAt (8, 8).getGreen(), 165, 3);
}

TEST (HostileInput, MidiChunksPastTheLimitsGiveEmptyEntries)
{
    const quor::PoolBase::DataProvider::Compressor compressor;

    for (const auto& c : damagedMidiFiles())
    {
        SCOPED_TRACE (c.name);
        juce::MidiFile midi;
        juce::MidiMessageSequence previous;
        previous.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
        // The file already has a track before the read. Unlike the tree and zstd readers, which
        // leave their target alone, this one must remove what was there and leave no tracks.
        midi.addTrack (previous);

        EXPECT_LT (quor::test::threadSecondsFor ([&] {
            compressor.read (std::make_unique<juce::MemoryInputStream> (c.bytes.data(), c.bytes.size(), false), midi);
        }), 1.0);
        EXPECT_EQ (midi.getNumTracks(), 0) << "an empty entry, nothing half-read";
        // Asks the check directly too, so the refusal is known to come from it and not only from
        // JUCE failing to parse the bytes.
        EXPECT_TRUE (quor::BoundedMidiFileCheck::check (c.bytes.data(), c.bytes.size()).failed());
    }
}

TEST (HostileInput, MidiFilesAtTheLimitsReadAndCopyQuickly)
{
    const quor::PoolBase::DataProvider::Compressor compressor;

    // The costliest files the check lets through: the most events, with JUCE's
    // note matching at its slowest.
    for (const auto& tracks : { std::vector<Bytes> { notesFarFromTheirReleases (8192), notesFarFromTheirReleases (8192) },
                                std::vector<Bytes> { repeatedNoteOns (8192), repeatedNoteOns (8192) } })
    {
        MidiBytes slowest;
        slowest.header ((int) tracks.size());

        for (const auto& t : tracks)
            slowest.track (t);

        juce::MidiFile midi;
        EXPECT_LT (quor::test::threadSecondsFor ([&] {
            compressor.read (std::make_unique<juce::MemoryInputStream> (slowest.bytes.data(), slowest.bytes.size(), false), midi);
            // The copy is made inside the timed part because JUCE matches note-ons with note-offs
            // again when it copies a sequence.
            const juce::MidiFile copy (midi);
            EXPECT_EQ (copy.getNumTracks(), 2);
        }), 1.0);
        ASSERT_EQ (midi.getNumTracks(), 2);
        // The first pair of tracks keeps its 8192 events. For repeated note-ons a note-off goes
        // before each one but the first, which gives 8192 + 8191 = 16383.
        EXPECT_TRUE (midi.getTrack (1)->getNumEvents() == 8192 || midi.getTrack (1)->getNumEvents() == 8192 * 2 - 1)
            << "all events, and for repeated note-ons a note-off inserted before each";
    }

    juce::MidiFile midi;

    // A file JUCE's writer makes reads back unchanged.
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (2, 61), 480.0);
    notes.addEvent (juce::MidiMessage::createSysExMessage ("\x41\x10", 2), 500.0);
    juce::MidiFile written;
    written.setTicksPerQuarterNote (480);
    written.addTrack (notes);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (written.writeTo (out));

    EXPECT_TRUE (quor::BoundedMidiFileCheck::check (out.getData(), out.getDataSize()).wasOk());
    compressor.read (std::make_unique<juce::MemoryInputStream> (out.getData(), out.getDataSize(), false), midi);
    ASSERT_EQ (midi.getNumTracks(), 1);
    EXPECT_EQ (midi.getTimeFormat(), 480);
    // Three events were added and the writer closes the track with a fourth, the end-of-track
    // event.
    ASSERT_EQ (midi.getTrack (0)->getNumEvents(), 4) << "the notes, the sysex and the end of the track";
    EXPECT_TRUE (midi.getTrack (0)->getEventPointer (0)->message.isNoteOn());
    EXPECT_EQ (midi.getTrack (0)->getEventPointer (0)->message.getChannel(), 2);
    // The note-off was put at tick 480, so this shows that the pair is linked again after reading.
    EXPECT_EQ (midi.getTrack (0)->getTimeOfMatchingKeyUp (0), 480.0);
}

TEST (HostileInput, ZlibStreamsThatExpandTooFarOrBreakAreRefused)
{
    for (const auto& c : damagedZlibStreams())
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock result ("kept", 4);
        juce::Result outcome = juce::Result::ok();

        EXPECT_LT (quor::test::threadSecondsFor ([&] {
            // The cap of 16 MB lies below the 20 MB of zeros, and the other streams fail long
            // before they reach it.
            outcome = quor::BoundedZlibExpansion::expand (c.bytes.getData(), c.bytes.getSize(), result, 16 * 1024 * 1024);
        }), 1.0);
        ASSERT_TRUE (outcome.failed());
        EXPECT_TRUE (outcome.getErrorMessage().contains (c.reasonPart)) << outcome.getErrorMessage();
        EXPECT_EQ (result, juce::MemoryBlock ("kept", 4));
    }

    // The block is not cleared when it is made, so the loop has to write each byte before it is
    // compressed. The pattern repeats every 251 bytes.
    juce::MemoryBlock original (100000, false);

    for (size_t i = 0; i < original.getSize(); ++i)
        original[i] = (char) (i * 7 % 251);

    juce::MemoryBlock expanded;
    const auto compressed = zlibOf (original);
    ASSERT_TRUE (quor::BoundedZlibExpansion::expand (compressed.getData(), compressed.getSize(), expanded, 100000).wasOk());
    EXPECT_EQ (expanded, original) << "a stream of exactly the cap expands";
    // The same stream with a cap one byte lower fails, so the cap is the largest size allowed.
    EXPECT_TRUE (quor::BoundedZlibExpansion::expand (compressed.getData(), compressed.getSize(), expanded, 99999).failed());
}

TEST (HostileInput, EveryHostileInputDecodesWithin64MB)
{
    constexpr size_t limit = 64 * 1024 * 1024;

    if (! quor::test::canLimitMemory())
        GTEST_SKIP() << "the address space cannot be limited in this build";

    // Asks for 200 MB and must fail. If the limit had no effect, the checks at the end would pass
    // for a decoder of any appetite.
    EXPECT_FALSE (quor::test::runsWithinMemory (limit, [] { juce::MemoryBlock tooMuch (200 * 1024 * 1024, true); }))
        << "the limit must be felt, or this test shows nothing";

    const juce::ScopedJuceInitialiser_GUI gui;
    const quor::PoolBase::DataProvider::Compressor compressor;
    // The decodes are collected first, each with a name for the failure message, and run in one
    // loop at the end. Whatever they capture by reference must therefore live until then.
    std::vector<std::pair<std::string, std::function<void()>>> decodes;

    // The decodes below refer to these: they must outlive the loop at the end.
    const auto trees = damagedTrees();
    const auto frames = claimingFrames();
    const auto images = damagedImages();
    const auto midiFiles = damagedMidiFiles();
    const auto zlibStreams = damagedZlibStreams();

    // The list is a temporary that is gone once this loop ends, so each decode keeps its own copy
    // of the text. The converter texts below are copied for the same reason.
    for (const auto& bytes : hostileBase64Texts())
        decodes.push_back ({ "Base64 " + bytes, [bytes]
        {
            const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
            quor::SliderPackData().fromBase64String (text);
            quor::SampleLookupTable().fromBase64String (text);

            // The exception has to be caught here: it is a proper refusal, and if it left the
            // decode it would not be counted as one.
            try { quor::VariantBuffer (3).fromBase64 (juce::String::fromUTF8 (("Buffer" + bytes).data(), (int) bytes.size() + 6)); }
            catch (const juce::String&) {} // "Too big", the script-facing refusal
        } });

    // c refers to an element of trees and not to a copy made for this round, so the captured
    // reference is still good when the decode runs.
    for (const auto& c : trees)
        decodes.push_back ({ c.name, [&c] { juce::ValueTree tree; quor::BoundedValueTreeReader::read (c.bytes, tree); } });

    for (const auto& text : hostileConverterTexts())
        decodes.push_back ({ "converter " + text.toStdString(), [text] { quor::ValueToTextConverter converter (text); } });

    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> zstdCompressor;

    for (const auto& c : frames)
        decodes.push_back ({ c.name, [&] { juce::MemoryBlock target; zstdCompressor.expand (c.frame, target); } });

    // Held in a variable of its own because the decodes refer to its frames after the loop that
    // adds them.
    const auto bombs = runLengthBombs();

    for (const auto& c : bombs)
        decodes.push_back ({ c.name, [&] {
            // Sends each frame through the three ways it can arrive: as plain bytes, as a tree,
            // and as the header of pool data. They share one decode, so together they must stay
            // within the limit.
            juce::MemoryBlock target;
            juce::ValueTree tree;
            zstdCompressor.expand (c.frame, target);
            zstdCompressor.expand (c.frame, tree);
            pool_test::FakeHost host { juce::File() };
            quor::PoolCollection pools (host, host.project, false);
            const auto data = poolDataWithHeader (c.frame);
            pools.getSampleMapPool().getDataProvider().restorePool (new juce::MemoryInputStream (data, false));
        } });

    for (const auto& c : images)
        decodes.push_back ({ c.name, [&] {
            juce::Image image;
            juce::var info;
            compressor.read (std::make_unique<juce::MemoryInputStream> (c.bytes.data(), c.bytes.size(), false), image, 7, info);
        } });

    for (const auto& c : midiFiles)
        decodes.push_back ({ c.name, [&] {
            juce::MidiFile midi;
            compressor.read (std::make_unique<juce::MemoryInputStream> (c.bytes.data(), c.bytes.size(), false), midi);
        } });

    for (const auto& c : zlibStreams)
        decodes.push_back ({ c.name, [&] { juce::MemoryBlock out; quor::BoundedZlibExpansion::expand (c.bytes.getData(), c.bytes.getSize(), out, 16 * 1024 * 1024); } });

    const auto wav = wavClaimingTwoGigaFrames();
    decodes.push_back ({ "WAV claiming 2^31 frames", [&] {
        // The formats are registered inside the decode, so their memory counts towards the limit
        // along with the reading.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::AudioBuffer<float> audio;
        juce::var info;
        compressor.read (std::make_unique<juce::MemoryInputStream> (wav.data(), wav.size(), false), audio, formats, info,
                         quor::PoolAudioDecoder::maxDecodedBytesPerPool);
    } });

    // Uses EXPECT_TRUE, so one decode over the limit is reported by name and the rest are still
    // run.
    for (const auto& [name, decode] : decodes)
        EXPECT_TRUE (quor::test::runsWithinMemory (limit, decode)) << name;
}

} // namespace hostile_input_tests
