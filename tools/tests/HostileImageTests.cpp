// Every reader of outside pictures in the tools area goes through the one image decoder:
// bytes that crash JUCE's own loaders (a 19-byte PNG, a 26-byte JPEG), headers that claim
// gigabytes (a 437 kB PNG of 60000 x 60000, a 167-byte GIF of 687 MB), a GIF frame outside its
// screen, 0 and 1 bytes: each is refused, with no crash and no large allocation, and sound
// pictures decode.
#include "tools/image/ImageDecoder.h"
#include "tools/image/PathData.h"
#include "tools/image/SvgReader.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/markdown/MarkdownLink.h"
#include "tools/simple_css/CSSImage.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/HostileSvg.h"
#include "quor_test/ImageBombs.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace hostile_image_tests
{

using namespace quor;

using test::bytesOf;
using test::pngClaiming;

// Encodes a 12 x 8 opaque orange picture in the given format. The size has to match the defaults
// of Picture's width and height, which the decoded bounds are compared with, so change both
// together.
juce::MemoryBlock encoded (juce::ImageFileFormat& format)
{
    juce::Image image (juce::Image::RGB, 12, 8, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// One input with the verdict expected from every caller alike. The name goes into the failure
// trace. Width and height are compared only when decodes is true, so refused entries leave them at
// their defaults.
struct Picture
{
    const char* name;
    juce::MemoryBlock bytes;
    bool decodes;
    // The size that encoded() draws. The 1 x 1 GIF is the one sound entry that states its own.
    int width = 12, height = 8;
};

// Builds the whole table by value: sound pictures that must decode, hand-written damaged headers,
// and then the shared dimension bombs, which are added as refusals. A new sound entry of another
// size than 12 x 8 must state its width and height.
std::vector<Picture> makePictures()
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;

    // 19 bytes: the signature and a cut IHDR chunk. 26 bytes: a JPEG cut in its first table.
    const auto cutPng = bytesOf ({ 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 'I', 'H', 'D', 'R', 0, 0, 0x01 });
    // The last segment gives its length as 0x43 = 67, a count that includes its own two length
    // bytes. So 65 bytes should follow, and 2 do: a reader that trusts the length runs past the
    // end of the block.
    const auto cutJpeg = bytesOf ({ 0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
                                    0xff, 0xdb, 0, 0x43, 0, 0x08 });

    // 167 bytes of GIF whose screen and image are 13107 x 13107 (687 MB as ARGB).
    auto gif = bytesOf ({ 'G', 'I', 'F', '8', '9', 'a', 0x33, 0x33, 0x33, 0x33, 0, 0, 0,
                          0x2c, 0, 0, 0, 0, 0x33, 0x33, 0x33, 0x33, 0, 0x08 });
    // The 24 header bytes grow to 166 with zeros, because the second argument clears the new
    // space. The trailer byte then makes 167. Without the clearing, the padding would be whatever
    // the memory held and the input would differ from run to run.
    gif.setSize (166, true);
    gif.append (";", 1);

    // Two refusals rest on arithmetic. A width of 0x80000000 is one more than the largest signed
    // 32-bit int, so a careless conversion makes it negative. In the frame case the screen is 4
    // wide and the frame starts at 2 with a width of 4, so it ends at 6 and would write outside
    // the canvas.
    std::vector<Picture> pictures {
        { "a sound PNG", encoded (png), true },
        { "a sound JPEG", encoded (jpeg), true },
        { "a sound 1 x 1 GIF", bytesOf ({ 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0, 0x21, 0xf9, 4, 1, 0, 0, 0, 0,
                                          0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b }), true, 1, 1 },
        { "a 19-byte PNG", cutPng, false },
        { "a 26-byte JPEG", cutJpeg, false },
        { "a 437 kB PNG claiming 60000 x 60000", pngClaiming (60000, 60000, 437 * 1024), false },
        { "a PNG claiming 2^31 x 1", pngClaiming (0x80000000u, 1, 64), false },
        { "a 167-byte GIF of 687 MB", gif, false },
        { "a GIF whose frame lies outside its screen", bytesOf ({ 'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                                                                  0x2c, 2, 0, 2, 0, 4, 0, 4, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b }), false },
        { "0 bytes", {}, false },
        { "the byte 0xf7", bytesOf ({ 0xf7 }), false },
    };

    // Dimension bombs in every encoding: a JPEG's fill bytes, a GIF's screen around a small frame.
    for (auto& bomb : test::imageDimensionBombs())
        pictures.push_back ({ bomb.name, bomb.bytes, false });

    return pictures;
}

/** One caller of the decoder in this area: the picture it made from the bytes. */
struct Caller
{
    const char* name;
    // An invalid image stands for a refusal. That gives callers with and without an error message
    // one common answer to compare.
    std::function<juce::Image (const juce::MemoryBlock&)> decode;
};

// Runs every caller against every picture, so that no route to the decoder can drift to a verdict
// of its own. A sound picture must also keep its exact size, which catches a caller that returns
// some valid but wrong image.
TEST (HostileImages, EveryCallerOfTheDecoderRefusesThemAndDecodesSoundPictures)
{
    const auto folder = test::createUniqueTemporaryFolder ("hostile_images");

    // The entries run from the bare decoder to readers that start from a file. The file callers
    // capture the folder by value and write the bytes to one fixed name, so each picture replaces
    // the one before it.
    const Caller callers[] = {
        { "ImageDecoder", [] (const juce::MemoryBlock& b)
          {
              juce::Image image;
              const auto r = ImageDecoder::decode (b.getData(), b.getSize(), image);
              // The result and the image must agree: success with an invalid image, or a failure
              // that leaves a usable one behind, is an error even where the final verdict would
              // match.
              EXPECT_EQ (r.wasOk(), image.isValid()) << r.getErrorMessage();
              return image;
          } },
        { "a documentation picture", [] (const juce::MemoryBlock& b) { return MarkdownImageSizing::decodeBitmap (b.getData(), b.getSize()); } },
        { "a style-sheet image", [] (const juce::MemoryBlock& b) { return simple_css::CSSImage::LoadThread::decode (b); } },
        { "a style-sheet image file", [folder] (const juce::MemoryBlock& b)
          {
              const auto f = folder.getChildFile ("sheet.img");
              f.create();
              f.replaceWithData (b.getData(), b.getSize());
              return simple_css::CSSImage::LoadThread::load (juce::URL (f), [] { return false; });
          } },
        { "a documentation picture file", [folder] (const juce::MemoryBlock& b)
          {
              // The name ends in .png for the JPEG and GIF bytes as well. Those sound pictures are
              // still expected to decode, so the format has to be told from the content and not
              // from the extension.
              const auto f = folder.getChildFile ("picture.png");
              f.create();
              f.replaceWithData (b.getData(), b.getSize());
              MarkdownParser::FileBasedImageProvider provider (nullptr, folder);
              // The 4000 is far above the 12 pixels of the sound pictures, and their bounds are
              // expected unchanged, so a width larger than the picture must not enlarge it.
              return provider.getImage (MarkdownLink (folder, "/picture.png"), 4000.0f);
          } },
    };

    for (const auto& caller : callers)
    {
        // The table is built again for each caller, so nothing one caller does to its input can
        // reach the next. The loop keeps the returned vector alive until it ends.
        for (const auto& p : makePictures())
        {
            SCOPED_TRACE (juce::String (caller.name) + ": " + p.name);
            const auto image = caller.decode (p.bytes);
            EXPECT_EQ (image.isValid(), p.decodes);

            if (p.decodes)
            {
                EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, p.width, p.height));
            }
        }
    }

    folder.deleteRecursively();
}

// Runs both file readers on paths that are not plain files of an acceptable size: a link to a
// device, a FIFO, a folder, an oversized file and a loop of links. Besides the refusal, the test
// measures the bytes read, since a reader that took in the data first and refused it afterwards
// would also return an invalid image.
TEST (HostileImages, PicturesFromFilesAreReadOnlyFromRegularFiles)
{
    const auto folder = test::createUniqueTemporaryFolder ("hostile_image_files");
    // The size limit is taken from the provider itself and not copied as a number, so a changed
    // limit reaches these paths too.
    const auto paths = test::HostilePaths::make (folder, "x.png", MarkdownParser::FileBasedImageProvider::maxImageFileBytes);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    MarkdownParser::FileBasedImageProvider provider (nullptr, folder);

    for (const auto& f : { paths.deviceLink, paths.fifo, paths.folder, paths.oversized, paths.linkLoop })
    {
        SCOPED_TRACE (f.getFileName());
        // Taken anew for each path, so the reading done for one path does not count against the
        // next.
        const auto before = test::bytesReadByProcess();
        EXPECT_FALSE (provider.getImage (MarkdownLink (folder, "/" + f.getFileName()), 300.0f).isValid());
        EXPECT_FALSE (simple_css::CSSImage::LoadThread::load (juce::URL (f), [] { return false; }).isValid());
        // One budget of 65,536 bytes covers both readers together. It leaves room for small
        // unrelated reads in the process, yet is soon exceeded by a reader that starts on an
        // endless device.
        EXPECT_LT (test::bytesReadByProcess() - before, 64 * 1024) << "refused before a read";
    }

    folder.deleteRecursively();

    // The guard stays armed through both readers and the removal of the folder. The question
    // whether it fired comes last, so the answer covers the whole loop: a FIFO reader that had to
    // be released returns like the others and would otherwise go unnoticed.
    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

// Feeds serialised paths to the binary and the base64 reader. A refusal must leave an empty path
// with finite bounds, and not the elements read before the bad one.
TEST (HostilePaths, PathDataWhoseBoundsOverflowIsClearedAndSoundDataKept)
{
    constexpr auto big = std::numeric_limits<float>::max();

    // Writes the form juce::Path loads from a stream: a marker byte, then its coordinates as
    // floats. The caller must give the right count for the marker (2 for m and l, 4 for q, 6 for
    // b, none for c), as nothing checks it here and a wrong count shifts all that follows.
    auto stream = [] (std::initializer_list<std::pair<char, std::vector<float>>> elements)
    {
        juce::MemoryOutputStream out;

        for (const auto& [marker, values] : elements)
        {
            out.writeByte (marker);

            for (auto v : values)
                out.writeFloat (v);
        }

        // The end marker closes each stream, so a refusal comes from the coordinates and not from
        // data that stops short.
        out.writeByte ('e');
        return out.getMemoryBlock();
    };

    // Finite coordinates are not enough. From -FLT_MAX to FLT_MAX the width is twice FLT_MAX,
    // which is infinity. A coordinate of 1e38 fits a float, whose limit is about 3.4e38, but its
    // square of 1e76 does not. Control points count although the curve may not reach them. The
    // last case pins the limit as inclusive on both sides.
    const struct { const char* name; juce::MemoryBlock bytes; bool kept; } cases[] = {
        { "a sound triangle", stream ({ { 'm', { 0, 0 } }, { 'l', { 10, 0 } }, { 'l', { 5, 8 } }, { 'c', {} } }), true },
        { "corners at -FLT_MAX and FLT_MAX (width overflows)", stream ({ { 'm', { -big, 0 } }, { 'l', { big, 1 } } }), false },
        { "heights at -FLT_MAX and FLT_MAX", stream ({ { 'm', { 0, -big } }, { 'l', { 1, big } } }), false },
        { "a curve's control point at FLT_MAX", stream ({ { 'm', { -big, -big } }, { 'b', { big, big, 0, 0, 1, 1 } } }), false },
        { "NaN", stream ({ { 'm', { 0, 0 } }, { 'l', { std::nanf (""), 1 } } }), false },
        { "infinity", stream ({ { 'm', { 0, 0 } }, { 'l', { std::numeric_limits<float>::infinity(), 1 } } }), false },
        { "minus infinity", stream ({ { 'm', { 0, 0 } }, { 'l', { 1, -std::numeric_limits<float>::infinity() } } }), false },
        { "a coordinate of 1e38 (its bounds are finite, lengths and areas are not)", stream ({ { 'm', { 0, 0 } }, { 'l', { 1.0e38f, 1 } } }), false },
        { "a curve's control point at -1e20", stream ({ { 'm', { 0, 0 } }, { 'q', { 5, -1.0e20f, 10, 10 } } }), false },
        { "coordinates at the largest kept magnitude", stream ({ { 'm', { -path_data::maxCoordinate, 0 } }, { 'l', { path_data::maxCoordinate, 1 } } }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Path p;
        EXPECT_EQ (path_data::read (c.bytes.getData(), c.bytes.getSize(), p).wasOk(), c.kept);
        EXPECT_EQ (p.isEmpty(), ! c.kept);
        // Holds for refused data too, because the bounds of an empty path are a zero rectangle.
        EXPECT_TRUE (p.getBounds().isFinite());

        // The text form of the same bytes must give the same verdict and an equal path, so the two
        // readers cannot come to differ in what they accept.
        juce::Path fromText;
        EXPECT_EQ (path_data::readBase64 (c.bytes.toBase64Encoding(), path_data::maxIconBytes, fromText).wasOk(), c.kept);
        EXPECT_EQ (fromText, p);
    }

    juce::Path p;
    // No data at all is a failure and not a valid empty path.
    EXPECT_TRUE (path_data::read (nullptr, 0, p).failed());
    // JUCE's base64 form starts with the byte count and a dot. Here it announces 9,999,999 bytes
    // while four characters of 6 bits carry 3, so a reader must not allocate or fill by the count
    // alone.
    EXPECT_TRUE (path_data::readBase64 ("9999999.AAAA", path_data::maxIconBytes, p).failed()) << "a count that disagrees";
}

// The terminating zero is not part of the block, so the readers get exactly the text's bytes.
juce::MemoryBlock textBytes (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Sends each document along every route a documentation picture can take: rendering from bytes,
// the reader itself and a file in a folder. All must agree on one flag. The bitmap decoders get
// the same bytes and must refuse even the sound documents.
TEST (HostileSvg, LinkCyclesPicturesAndBadBytesAreRefusedByEveryDocumentationReader)
{
    // Left open on purpose of reuse: each case adds its content and the closing tag. The xlink
    // namespace is declared because the links below use its prefix.
    const juce::String head = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 10 10\">";
    // Most refused documents built from the head also hold this visible square. A reader that
    // merely skipped the bad element would still render it and fail the test, so the refusal must
    // cover the whole document.
    const juce::String square = "<rect width=\"10\" height=\"10\" fill=\"red\"/>";

    // The overlong pair 0xc0 0xbc would decode to '<', markup hidden from a check that looks at
    // bytes. The exponent 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits, so 5e-4294967297
    // would pass as 0.5. In the last case leading zeros must not count as digits:
    // 0.1e0000000000002 is 10, an ordinary height.
    const struct { const char* name; juce::MemoryBlock bytes; bool renders; } cases[] = {
        { "a sound square", juce::MemoryBlock ((head + square + "</svg>").toRawUTF8(), (head + square + "</svg>").getNumBytesAsUTF8()), true },
        { "two <use> linking to each other (the seed use-cycle.svg)",
          juce::MemoryBlock ((head + square + "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/></svg>").toRawUTF8(),
                             (head + square + "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/></svg>").getNumBytesAsUTF8()), false },
        { "a <use> linking to itself",
          juce::MemoryBlock ((head + square + "<use id=\"u\" xlink:href=\"#u\"/></svg>").toRawUTF8(),
                             (head + square + "<use id=\"u\" xlink:href=\"#u\"/></svg>").getNumBytesAsUTF8()), false },
        { "an <image> (decoded by JUCE's loaders)",
          juce::MemoryBlock ((head + square + "<image xlink:href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA\"/></svg>").toRawUTF8(),
                             (head + square + "<image xlink:href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA\"/></svg>").getNumBytesAsUTF8()), false },
        { "the byte 0xf7", bytesOf ({ 0xf7 }), false },
        { "an overlong form inside the text", bytesOf ({ '<', 's', 'v', 'g', '>', 0xc0, 0xbc, '<', '/', 's', 'v', 'g', '>' }), false },
        { "0 bytes", {}, false },
        { "an instruction inside", juce::MemoryBlock ("<svg><?x?></svg>", 16), false },
        { "12,000 <use> linking ahead to the last element", textBytes (test::hostile_svg::usesLinkingForward (12000)), false },
        { "a clip path clipping itself", textBytes (test::hostile_svg::clipPathClippingItself()), false },
        { "5,000 <use> linking back to the first element", textBytes (test::hostile_svg::usesLinkingBack (5000)), true },
        { "path data ending in an H without a number", textBytes (test::hostile_svg::pathEndingInEmptyCommand()), true },
        { "path data ending in a comma after a letter that a V without a number swallows",
          textBytes (test::hostile_svg::pathEndingInEmptyCommand ("v L,")), true },
        { "a shape beyond any picture's size (a width of 2 * 10^17: drawn, JUCE's integer bounds overflow)",
          textBytes (head + "<rect width=\"" + juce::String::repeatedString ("2", 18) + "\" height=\"10\" fill=\"red\"/></svg>"), false },
        { "a shape a million times a picture's size away", textBytes (head + "<rect x=\"4000000000\" width=\"10\" height=\"10\"/></svg>"), false },
        // JUCE's number reader adds up an exponent's digits in an int without an overflow check:
        // more than nine of them are undefined (in practice the exponent wraps to another one).
        { "path data with an exponent of eleven digits", textBytes (head + square + "<path d=\"M0 0L1e99999999999 0\"/></svg>"), false },
        { "a width with an exponent of eleven digits", textBytes (head + "<rect width=\"1e12345678901\" height=\"10\" fill=\"red\"/></svg>"), false },
        { "a style property with an exponent of ten digits",
          textBytes (head + "<rect width=\"10\" height=\"10\" style=\"fill: red; opacity: 5e-4294967297\"/></svg>"), false },
        { "a style sheet with an exponent of ten digits",
          textBytes (head + "<style>.a { stroke-width: 2E+4294967297 }</style><rect class=\"a\" width=\"10\" height=\"10\" fill=\"red\"/></svg>"), false },
        { "exponents of a few digits and leading zeros", textBytes (head + "<rect width=\"1e1\" height=\"0.1e0000000000002\" fill=\"red\" opacity=\"5E-1\"/></svg>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (MarkdownImageSizing::renderSvgBytes (c.bytes.getData(), c.bytes.getSize(), 100.0f).isValid(), c.renders);

        std::unique_ptr<juce::Drawable> drawable;
        const auto r = SvgReader::parseBytes (c.bytes.getData(), c.bytes.getSize(), MarkdownImageSizing::svgLimits, drawable);
        EXPECT_EQ (r.wasOk(), c.renders) << r.getErrorMessage();
        // A refusal must leave the pointer null, so a caller that tests the pointer and one that
        // tests the result act alike.
        EXPECT_EQ (drawable != nullptr, c.renders);

        // Style-sheet and interface images take bitmaps only (ImageDecoder): no SVG document
        // reaches JUCE's SVG parser past the reader's checks that way.
        juce::Image bitmap;
        EXPECT_TRUE (ImageDecoder::decode (c.bytes.getData(), c.bytes.getSize(), bitmap).failed());
        EXPECT_FALSE (simple_css::CSSImage::LoadThread::decode (c.bytes).isValid());

        // A documentation folder's picture file and a downloaded one read the same bytes.
        const auto folder = test::createUniqueTemporaryFolder ("hostile_svg");
        const auto f = folder.getChildFile ("picture.svg");
        f.create();
        f.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        MarkdownParser::FileBasedImageProvider provider (nullptr, folder);
        EXPECT_EQ (provider.getImage (MarkdownLink (folder, "/picture.svg"), 100.0f).isValid(), c.renders);
        folder.deleteRecursively();
    }

    // An <image> holding a dimension bomb, in every data-link form, is refused before any decoder.
    for (const auto& bomb : test::imageDimensionBombs())
    {
        for (const auto& link : test::dataUrlForms (bomb.bytes))
        {
            // Shortened because the link carries the whole bomb, which would swamp the failure
            // message. The start is enough to tell the forms apart.
            SCOPED_TRACE (juce::String (bomb.name) + " as " + link.substring (0, 30));
            const auto text = head + square + "<image width=\"10\" height=\"10\" xlink:href=\"" + link + "\"/></svg>";
            std::unique_ptr<juce::Drawable> drawable;
            EXPECT_TRUE (SvgReader::parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), MarkdownImageSizing::svgLimits, drawable).failed());
            EXPECT_EQ (drawable, nullptr);
            EXPECT_FALSE (MarkdownImageSizing::renderSvgBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), 100.0f).isValid());
        }
    }
}

// Checks the repair of path data at two levels: the text that withoutEmptyTrailingCommand returns,
// and then the outline of whole documents, which shows that parsing applies it and that the
// drawing stays the same.
TEST (HostileSvg, PathDataEndingInALineCommandWithoutANumberDrawsWhatTheRestDraws)
{
    // Several empty commands in a row go together: "M0 0h,h  v" is cut back to "M0 0". Data that
    // ends in a number or a Z comes back unchanged, and "h" alone leaves an empty string.
    const struct { const char* data; const char* repaired; } cases[] = {
        { "M0 0h", "M0 0" },
        { "M0 0 L5 5 V , \t\n", "M0 0 L5 5" },
        { "M0 0h,h  v", "M0 0" },
        { "M0 0h5", "M0 0h5" },
        // Separators at the end after a line command's number, or after a letter that a line
        // command without a number swallows: JUCE's parser looks for one more number past them.
        { "M0 0h5 ,", "M0 0h5" },
        { "M055 5v L,", "M055 5v L" },
        { "M0 0 L5 5 ,", "M0 0 L5 5" },
        { "M0 0Z", "M0 0Z" },
        { "h", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SvgReader::withoutEmptyTrailingCommand (c.data), juce::String (c.repaired)) << c.data;

    // Every form of path data JUCE reads, each ending the hostile way: the drawing equals the
    // one without the ending (polylines and polygons end their point list at a letter already).
    const auto head = test::hostile_svg::head();
    const struct { juce::String hostile, sound; } documents[] = {
        { test::hostile_svg::pathEndingInEmptyCommand ("h"), test::hostile_svg::pathEndingInEmptyCommand ("") },
        { test::hostile_svg::pathEndingInEmptyCommand ("V, "), test::hostile_svg::pathEndingInEmptyCommand ("") },
        { test::hostile_svg::pathEndingInEmptyCommand ("v L,"), test::hostile_svg::pathEndingInEmptyCommand ("v L") },
        { head + "<polyline fill=\"red\" points=\"0 0 10 0 10 10 h\"/></svg>", head + "<polyline fill=\"red\" points=\"0 0 10 0 10 10\"/></svg>" },
        { head + "<polygon fill=\"red\" points=\"0 0 10 0 10 10 ,v\"/></svg>", head + "<polygon fill=\"red\" points=\"0 0 10 0 10 10\"/></svg>" },
        { head + "<defs><path id=\"p\" d=\"M0 0L10 0L10 10Zh\"/></defs><use fill=\"red\" xlink:href=\"#p\"/></svg>",
          head + "<defs><path id=\"p\" d=\"M0 0L10 0L10 10Z\"/></defs><use fill=\"red\" xlink:href=\"#p\"/></svg>" },
    };

    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.hostile);
        std::unique_ptr<juce::Drawable> hostile, sound;
        // Both parses are asserted and not just expected, because the drawables are dereferenced
        // below and would be null after a refusal.
        ASSERT_TRUE (SvgReader::parse (d.hostile, MarkdownImageSizing::svgLimits, hostile).wasOk());
        ASSERT_TRUE (SvgReader::parse (d.sound, MarkdownImageSizing::svgLimits, sound).wasOk());
        EXPECT_EQ (hostile->getOutlineAsPath().toString(), sound->getOutlineAsPath().toString());
        // Two empty outlines would also compare equal, so the sound one must hold something for
        // the comparison to mean anything.
        EXPECT_FALSE (sound->getOutlineAsPath().isEmpty());
    }
}

// The cost of a link is the stretch of document searched to find its target, multiplied by the
// elements that use it. The cases keep the shapes the same and move the target, so a limit on the
// number of links or elements could not tell them apart.
TEST (HostileSvg, LinkWorkIsMeasuredFromWhereEachLinkLeads)
{
    const auto head = test::hostile_svg::head();

    // Gradients in a leading <defs> used by many shapes, as drawing programs write them, and
    // fills inherited from a group: cheap, accepted. The same fill linking to a gradient at the
    // end of the document, inherited by 10,000 shapes, is refused, and so is one through a
    // style sheet's class.
    juce::String shapes;

    for (int i = 0; i < 10000; ++i)
        shapes << "<rect width=\"10\" height=\"10\"/>";

    const juce::String gradient = "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient>";
    // With the gradient last, 10,000 shapes each search past about 10,000 elements, some 100
    // million steps; with it first, a few steps each. A missing target costs a search to the end
    // as well. Likewise 1,000 links ahead come to roughly 1 million steps and pass, while 12,000
    // come to 144 million.
    const struct { const char* name; juce::String text; bool accepted; } cases[] = {
        { "a gradient first", head + "<defs>" + gradient + "</defs><g fill=\"url(#g)\">" + shapes + "</g></svg>", true },
        { "a gradient last", head + "<g fill=\"url(#g)\">" + shapes + "</g><defs>" + gradient + "</defs></svg>", false },
        { "a missing gradient", head + "<g style=\"fill: url(#nothing)\">" + shapes + "</g></svg>", false },
        { "a gradient last through a class", head + "<style>.a { fill: url(#g) }</style><g class=\"a\">" + shapes + "</g><defs>" + gradient
                                                 + "</defs></svg>", false },
        { "12,000 <use> linking ahead", test::hostile_svg::usesLinkingForward (12000), false },
        { "1,000 <use> linking ahead", test::hostile_svg::usesLinkingForward (1000), true },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::Drawable> drawable;
        const auto r = SvgReader::parse (c.text, MarkdownImageSizing::svgLimits, drawable);
        EXPECT_EQ (r.wasOk(), c.accepted) << c.name << ": " << r.getErrorMessage();

        if (! c.accepted)
        {
            // Ties the refusal to the measured work, since another limit of the reader could
            // refuse these large documents too. The wording is part of the test: change the
            // message and this text together.
            EXPECT_TRUE (r.getErrorMessage().contains ("walk the document")) << c.name << ": " << r.getErrorMessage();
        }
    }
}

// Compares the decoder pixel by pixel with an independent one, then feeds it shortened copies of
// the same files.
TEST (GifImages, TheFirstFrameMatchesImageMagickAndDamagedFilesFail)
{
    const auto folder = test::createUniqueTemporaryFolder ("gif_images");

    if (test::runProgram ({ "convert", "-version" }) != 0)
    {
        // GTEST_SKIP returns from the test, so the folder has to go before it.
        folder.deleteRecursively();
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs it)";
    }

    // Plasma noise reduced to a palette (long LZW chains), interlaced, with a transparent colour,
    // and one with a frame smaller than its screen.
    const struct { const char* name; juce::StringArray arguments; } pictures[] = {
        { "plain", { "-size", "37x23", "plasma:fractal", "-seed", "3", "-colors", "200" } },
        { "interlaced", { "-size", "41x29", "plasma:fractal", "-colors", "64", "-interlace", "GIF" } },
        { "transparent", { "-size", "30x20", "xc:red", "-fill", "blue", "-draw", "rectangle 5,5 20,12", "-transparent", "red" } },
        { "offset frame", { "-size", "16x12", "xc:green", "-repage", "40x30+9+7" } },
    };

    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.name);
        const auto gif = folder.getChildFile (juce::String (p.name).replaceCharacter (' ', '_') + ".gif");
        const auto rgba = gif.withFileExtension ("rgba");
        juce::StringArray make { "convert" };
        make.addArray (p.arguments);
        make.add (gif.getFullPathName());
        ASSERT_EQ (test::runProgram (make), 0);
        // [0] picks the first frame, and flattening on no background lays it on its full canvas
        // with clear surroundings. The 16 x 12 frame at 9, 7 thus becomes 40 x 30 pixels, or 4,800
        // bytes of raw RGBA.
        ASSERT_EQ (test::runProgram ({ "convert", gif.getFullPathName() + "[0]", "-background", "none", "-flatten", "-depth", "8",
                                       "rgba:" + rgba.getFullPathName() }), 0);

        juce::MemoryBlock bytes, expected;
        ASSERT_TRUE (gif.loadFileAsData (bytes) && rgba.loadFileAsData (expected));
        juce::Image image;
        const auto r = ImageDecoder::decode (bytes.getData(), bytes.getSize(), image);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        // Must come before the pixel loop, which indexes the expected bytes by the image's own
        // size. It also catches a decoder that returns the bare frame: 16 x 12 x 4 = 768 bytes
        // against 4,800.
        ASSERT_EQ ((size_t) image.getWidth() * (size_t) image.getHeight() * 4, expected.getSize());

        // Counted and reported once, as a check for each pixel could print hundreds of failures
        // for one fault.
        int wrong = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // Rows follow each other without padding, four bytes to a pixel. In the 37-wide
                // picture, x = 3 and y = 2 start at (2 * 37 + 3) * 4 = 308.
                const auto* e = static_cast<const juce::uint8*> (expected.getData()) + ((size_t) y * (size_t) image.getWidth() + (size_t) x) * 4;
                const auto c = image.getPixelAt (x, y);
                // Alpha must match everywhere, but colour counts only where something shows: a
                // fully transparent pixel has no meaningful colour, and the two decoders may
                // differ there.
                const bool same = c.getAlpha() == e[3] && (e[3] == 0 || (c.getRed() == e[0] && c.getGreen() == e[1] && c.getBlue() == e[2]));
                wrong += same ? 0 : 1;
            }
        }

        EXPECT_EQ (wrong, 0) << "pixels that differ from ImageMagick's";

        // Every cut of the file fails or decodes, never reads past it.
        for (size_t cut = 0; cut < bytes.getSize(); cut += juce::jmax ((size_t) 1, bytes.getSize() / 40))
        {
            juce::Image partial;
            // The result is not examined, because a cut near the end may still decode. The lengths
            // start at 0 and rise by a fortieth of the file. The lower limit of 1 on that step
            // matters for files under 40 bytes, where the division gives 0 and the loop would
            // stand still.
            ImageDecoder::decode (bytes.getData(), cut, partial);
        }
    }

    folder.deleteRecursively();
}

} // namespace hostile_image_tests
