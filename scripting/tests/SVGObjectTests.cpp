// The script SVG object: compressed SVG text made by the zstd tool drawn after the posted parse
// (and compared with rsvg-convert's raster), refused payloads that never draw, the fit kept for
// an unchanged area, and an object released before its parse.

#include "ScriptProcessorTestSupport.h"
#include "compression/zstd/ZCompressor.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/HostileSvg.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <cmath>
#include <thread>

namespace quor
{

namespace
{
using ScriptingObjects::SVGObject;
using SvgPtr = juce::ReferenceCountedObjectPtr<SVGObject>;

/** An SVG document's text in the form Content.createSVG takes, compressed by our own zstd. */
juce::String svgPayloadOf (const juce::String& svgText)
{
    // The payload is a zstd frame in juce's own Base64 form: the byte count in decimal, a dot,
    // then the characters. EXPECT records a failed compression without leaving the helper, since
    // it has to return a string.
    juce::MemoryBlock packed;
    EXPECT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (svgText, packed).wasOk());
    return packed.toBase64Encoding();
}

// Takes raw bytes and a length, for documents that a juce::String can't carry unchanged, such as
// text with a zero byte inside or with invalid UTF-8.
juce::String svgPayloadOfBytes (const void* data, size_t size)
{
    juce::MemoryBlock packed;
    EXPECT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (juce::MemoryBlock (data, size), packed).wasOk());
    return packed.toBase64Encoding();
}

/** Draws the object as a replayed drawSVG record does, into a cleared image. */
juce::Image drawSvgRecord (SVGObject& svg, int w, int h)
{
    // The last argument clears the image to transparent, which countSvgDrawnPixels relies on.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The var takes a counted reference to the object for as long as the action lives. The caller
    // must therefore already hold it in an SvgPtr, or the var's release would delete it.
    ScriptedDrawActions::drawSVG action (1.0f, { 0.0f, 0.0f, (float) w, (float) h }, juce::var (&svg));
    action.perform (g);
    return image;
}

// Counts the pixels whose alpha is not zero. On an image that started transparent this finds
// whatever was painted, white included.
int countSvgDrawnPixels (const juce::Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;

    return n;
}

// Runs the message loop until the object reports its parse as done. That says nothing about
// success: a refused payload ends up parsed too, so callers look at getLoadResult() afterwards.
// Without the loop running, the posted parse never gets its turn.
bool waitForSvgParse (SVGObject& svg)
{
    return test::pumpUntil ([&svg] { return svg.isParsed(); });
}

// The white rectangle covers the whole 120 x 80 view, so a correct drawing leaves no pixel
// transparent. The tests probe fixed points inside the shapes, for example (28, 25) in the red
// rectangle that spans 8 to 48 across and 10 to 40 down. Moving or recolouring a shape means
// changing those probes.
const char* const svgShapesDocument =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\" viewBox=\"0 0 120 80\">"
    "<rect x=\"0\" y=\"0\" width=\"120\" height=\"80\" fill=\"#ffffff\"/>"
    "<rect x=\"8\" y=\"10\" width=\"40\" height=\"30\" fill=\"#d02020\"/>"
    "<circle cx=\"85\" cy=\"30\" r=\"22\" fill=\"#2040c0\"/>"
    "<path d=\"M10 75 L60 48 L110 75 Z\" fill=\"#20a040\"/>"
    "<path d=\"M60 5 C 80 5, 100 20, 115 5\" stroke=\"#000000\" stroke-width=\"3\" fill=\"none\"/>"
    "</svg>";
} // namespace

// The same file goes two ways: through the zstd tool, Base64 and a script call into our drawing,
// and through rsvg-convert into a PNG. Using the tool instead of our own compressor shows that
// frames made elsewhere are accepted too.
TEST (SVGObject, ZstdToolPayloadDrawsAfterTheMessageLoopRunsAndMatchesRsvgConvert)
{
    const auto folder = test::createUniqueTemporaryFolder ("svg_object");
    const auto svgFile = folder.getChildFile ("shapes.svg");
    const auto zstFile = folder.getChildFile ("shapes.svg.zst");
    const auto pngFile = folder.getChildFile ("shapes.png");
    // ASSERT rather than EXPECT, because both programs below read this file.
    ASSERT_TRUE (svgFile.replaceWithText (svgShapesDocument));

    ASSERT_EQ (test::runProgram ({ "zstd", "-q", "-f", svgFile.getFullPathName(), "-o", zstFile.getFullPathName() }), 0);
    // Rendered at the document's own size, so the two rasters can be compared pixel by pixel
    // without any scaling.
    ASSERT_EQ (test::runProgram ({ "rsvg-convert", "-w", "120", "-h", "80", "-o", pngFile.getFullPathName(),
                                   svgFile.getFullPathName() }), 0);

    juce::MemoryBlock packed;
    ASSERT_TRUE (zstFile.loadFileAsData (packed));

    script_processor_test::InterfaceScript script ("");
    // The Base64 form has no quotes or backslashes, so it can stand in a script string literal
    // without escaping.
    ASSERT_TRUE (script.run ("var S = Content.createSVG(\"" + packed.toBase64Encoding() + "\");").wasOk());
    // The SvgPtr holds its own reference, next to the one in the script's variable S.
    SvgPtr svg = dynamic_cast<SVGObject*> (script.p.getScriptEngine()->getRootObject()->getProperty ("S").getObject());
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getObjectName().toString(), "SVG");

    // Before the message loop has run the posted parse, nothing draws.
    EXPECT_FALSE (svg->isParsed());
    // Drawing an object that is still waiting for its parse has to be a harmless call that paints
    // nothing.
    EXPECT_EQ (countSvgDrawnPixels (drawSvgRecord (*svg, 120, 80)), 0);

    ASSERT_TRUE (waitForSvgParse (*svg));
    // A finished parse may still be a refused one, so the result is checked before the drawable is
    // used, and its message is printed on failure.
    ASSERT_TRUE (svg->getLoadResult().wasOk()) << svg->getLoadResult().getErrorMessage();
    ASSERT_NE (svg->getDrawable(), nullptr);

    const auto ours = drawSvgRecord (*svg, 120, 80);
    const auto theirs = juce::ImageFileFormat::loadFrom (pngFile);
    // The loops below read both images at the same coordinates, so a reference of another size
    // would make the comparison meaningless.
    ASSERT_EQ (theirs.getWidth(), 120);
    ASSERT_EQ (theirs.getHeight(), 80);

    // Fuzz 10 %: a pixel differs when a channel is more than 25.5 apart.
    int differing = 0;

    for (int y = 0; y < 80; ++y)
    {
        for (int x = 0; x < 120; ++x)
        {
            const auto a = ours.getPixelAt (x, y), b = theirs.getPixelAt (x, y);
            // Ten percent of 255 is 25.5. Channel differences are whole numbers, so "more than 25"
            // is the same test: 25 still matches, 26 differs. The casts to int keep the
            // subtraction signed.
            const auto far = [] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q) > 25; };

            if (far (a.getRed(), b.getRed()) || far (a.getGreen(), b.getGreen()) || far (a.getBlue(), b.getBlue())
                || far (a.getAlpha(), b.getAlpha()))
                ++differing;
        }
    }

    // Five percent of the 9600 pixels is 480, and the count must stay below that. The margin
    // leaves room for edges that two renderers smooth differently.
    EXPECT_LT (differing, 120 * 80 * 5 / 100) << differing << " pixels differ";

    // The probes of each shape, so an empty or shifted drawing cannot pass on the background.
    EXPECT_EQ (ours.getPixelAt (28, 25).getARGB(), 0xffd02020u);
    EXPECT_EQ (ours.getPixelAt (85, 30).getARGB(), 0xff2040c0u);
    // At x = 60 the green triangle reaches from its tip at y = 48 down to y = 75, so y = 68 is
    // well inside it.
    EXPECT_EQ (ours.getPixelAt (60, 68).getARGB(), 0xff20a040u);
    // Left of and above the red rectangle, where just the white background shows.
    EXPECT_EQ (ours.getPixelAt (3, 3).getARGB(), 0xffffffffu);
}

// Each payload is refused at some stage, from the Base64 text over the zstd frame and the XML to
// the checks of the SVG itself, or is accepted. The expected text pins the stage, so a payload
// refused for another reason fails the test.
TEST (SVGObject, RefusedPayloadsNeverDrawAndSayWhy)
{
    // Two hundred groups inside each other around one valid rectangle. The nesting depth is what
    // gets this document refused, not its content.
    juce::String deep ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">");

    for (int i = 0; i < 200; ++i)
        deep << "<g>";

    deep << "<rect width=\"10\" height=\"10\"/>";

    for (int i = 0; i < 200; ++i)
        deep << "</g>";

    deep << "</svg>";

    // 20 MiB of one letter pack into a very small frame. The expected reason is the one for a bad
    // frame, not an XML one, so the refusal has to come while unpacking.
    const juce::String bomb = juce::String::repeatedString ("a", 20 * 1024 * 1024);
    // An array rather than a pointer, so that sizeof sees past the inner zero: 13 bytes, of which
    // the table passes 12 and leaves out the terminator.
    const char zeroInside[] = "<svg>\0</svg>";
    // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 is a plain parenthesis and no continuation
    // byte.
    const char badUtf8[] = "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>\xc3\x28</text></svg>";

    // In the Base64 cases the count before the dot matters: "12.abc" promises 12 bytes, while
    // three characters of six bits hold two, and "99999999999.AAAA" promises about 100 GB for
    // three.
    const struct
    {
        juce::String payload;
        const char* reasonPart; // null: accepted
    } cases[] = {
        { "", "no Base64" },
        { "garbage", "no Base64" },
        { "12.abc", "no Base64" },
        { "99999999999.AAAA", "no Base64" },
        { juce::MemoryBlock ("not zstd", 8).toBase64Encoding(), "no zstd frame" },
        { svgPayloadOf (bomb), "no zstd frame" },
        { svgPayloadOf ("not xml at all"), "SVG: " },
        { svgPayloadOf ("<html><body/></html>"), "not <svg>" },
        { svgPayloadOf (deep), "SVG: " },
        { svgPayloadOf ("<!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg>&a;</svg>"), "SVG: " },
        { svgPayloadOf ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                        "<use id=\"u\" xlink:href=\"#u\"/></svg>"), "another <use>" },
        { svgPayloadOf ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                        "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/></svg>"), "another <use>" },
        { svgPayloadOfBytes (zeroInside, sizeof (zeroInside) - 1), "zero byte" },
        { svgPayloadOf ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                        "<image width=\"4\" height=\"4\" xlink:href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA\"/></svg>"),
          "<image> element" },
        { svgPayloadOfBytes (badUtf8, sizeof (badUtf8) - 1), "UTF-8" },
        { svgPayloadOf (quor::test::hostile_svg::usesLinkingForward (12000)), "walk the document" },
        { svgPayloadOf (quor::test::hostile_svg::clipPathClippingItself()), "clips its own contents" },
        { svgPayloadOf (quor::test::hostile_svg::pathEndingInEmptyCommand()), nullptr },
        { svgPayloadOf (quor::test::hostile_svg::pathEndingInEmptyCommand ("v L,")), nullptr },
        { svgPayloadOf ("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"222222222222222222\" height=\"10\"/></svg>"),
          "beyond" },
        { svgPayloadOf ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><path d=\"M0 0L1e99999999999 0L5 5Z\"/></svg>"),
          "an exponent of more than" },
        { svgPayloadOf ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><g transform=\"scale(1e4294967297)\">"
                        "<rect width=\"10\" height=\"10\"/></g></svg>"),
          "an exponent of more than" },
        // Accepted: a <use> of a plain path (inside a group that holds it), and a gradient linking to another one.
        { svgPayloadOf ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                        "viewBox=\"0 0 10 10\"><defs><path id=\"p\" d=\"M0 0 L10 0 L10 10 L0 10 Z\"/>"
                        "<g id=\"g\"><use xlink:href=\"#g\"/></g>"
                        "<linearGradient id=\"a\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient>"
                        "<linearGradient id=\"b\" xlink:href=\"#a\"/></defs><use xlink:href=\"#p\" fill=\"url(#b)\"/></svg>"),
          nullptr },
    };

    for (const auto& c : cases)
    {
        // Cut to 60 characters, since some payloads are far too long for a failure message.
        SCOPED_TRACE (c.payload.substring (0, 60));
        // These objects are made without a script processor; the parse and the drawing are
        // expected to work with null here.
        SvgPtr svg = new SVGObject (nullptr, c.payload);
        ASSERT_TRUE (waitForSvgParse (*svg));

        if (c.reasonPart == nullptr)
        {
            EXPECT_TRUE (svg->getLoadResult().wasOk()) << svg->getLoadResult().getErrorMessage();
            // An accepted payload must also paint something, so a document that loads but draws
            // nothing is caught.
            EXPECT_GT (countSvgDrawnPixels (drawSvgRecord (*svg, 20, 20)), 0);
            continue;
        }

        EXPECT_TRUE (svg->getLoadResult().failed());
        EXPECT_TRUE (svg->getLoadResult().getErrorMessage().contains (c.reasonPart)) << svg->getLoadResult().getErrorMessage();
        // A refusal leaves no drawable behind, not even a partial one, and drawing the object then
        // paints nothing.
        EXPECT_EQ (svg->getDrawable(), nullptr);
        EXPECT_EQ (countSvgDrawnPixels (drawSvgRecord (*svg, 20, 20)), 0);
    }
}

// The fit is tied to the area of the last draw. The test tells a kept fit from a new one by
// overwriting the drawable's transform between draws.
TEST (SVGObject, AnUnchangedAreaKeepsItsFitAndANewAreaRefits)
{
    SvgPtr svg = new SVGObject (nullptr, svgPayloadOf (svgShapesDocument));
    ASSERT_TRUE (waitForSvgParse (*svg));
    ASSERT_NE (svg->getDrawable(), nullptr);

    juce::Image image (juce::Image::ARGB, 240, 160, true);
    juce::Graphics g (image);

    // This area has the document's height and twice its width. A centred fit that keeps the
    // proportions has scale 1 and a shift of 60 to the right, so the transform is not the identity
    // even without any scaling.
    svg->draw (g, { 0.0f, 0.0f, 240.0f, 80.0f }, 1.0f);
    const auto fitted = svg->getDrawable()->getTransform();
    EXPECT_FALSE (fitted.isIdentity());
    // The remembered area, which decides whether the next draw computes a fit.
    EXPECT_EQ (svg->lastFittedBounds, juce::Rectangle<float> (0.0f, 0.0f, 240.0f, 80.0f));

    // A transform set by hand survives a draw into the same area: the fit is not computed again.
    svg->getDrawable()->setTransform ({});
    svg->draw (g, { 0.0f, 0.0f, 240.0f, 80.0f }, 1.0f);
    // Had the second draw fitted again, the transform of the first draw would be back.
    EXPECT_TRUE (svg->getDrawable()->getTransform().isIdentity());

    // A new area refits: twice the size, centred.
    svg->draw (g, { 0.0f, 0.0f, 240.0f, 160.0f }, 1.0f);
    const auto refit = svg->getDrawable()->getTransform();
    // 240 / 120 and 160 / 80 are both 2, so the document fills this area exactly and no shift is
    // left.
    EXPECT_NEAR (refit.mat00, 2.0f, 1.0e-4f);
    EXPECT_NEAR (refit.mat11, 2.0f, 1.0e-4f);
    // At scale 2 this is the document's point (28, 25), inside the red rectangle. The last draw
    // covers the whole image, so nothing from the two earlier draws can show here.
    EXPECT_EQ (image.getPixelAt (56, 50).getARGB(), 0xffd02020u);
}

// Checks the object's lifetime against its posted parse, first with the release certainly before
// the parse and then with the two racing. There is no value to compare: the test passes when the
// message loop gets through the left-over parses unharmed.
TEST (SVGObject, AnObjectReleasedBeforeItsParseIsNotTouched)
{
    bool laterCallRan = false;

    {
        SvgPtr svg = new SVGObject (nullptr, svgPayloadOf (svgShapesDocument));
        // The loop has not run yet, so the closing brace below drops the last reference while the
        // parse is still queued.
        EXPECT_FALSE (svg->isParsed());
    }

    // Posted after the parse, so it runs after it (the message queue keeps the order).
    juce::MessageManager::callAsync ([&laterCallRan] { laterCallRan = true; });
    EXPECT_TRUE (test::pumpUntil ([&laterCallRan] { return laterCallRan; }));

    // Released on another thread while the parse may be running on this one. A joined
    // std::thread, not juce::Thread::launch: a launched thread deletes itself when its
    // function returns, which may be while the launching call still holds the thread's lock.
    for (int i = 0; i < 20; ++i)
    {
        SvgPtr svg = new SVGObject (nullptr, svgPayloadOf (svgShapesDocument));
        // Written by the releasing thread and read by the loop on this one, hence atomic.
        std::atomic<bool> released { false };
        // Moving the pointer leaves this thread without a reference, so the assignment in the
        // lambda drops the last one held here. The flag is set after that, so seeing it true means
        // the release is done. The lambda is mutable because it changes its own copy.
        std::thread releaser ([s = std::move (svg), &released]() mutable { s = nullptr; released = true; });
        EXPECT_TRUE (test::pumpUntil ([&released] { return released.load(); }));
        // The thread writes to a flag on this round's stack, so it must have ended before the
        // round does.
        releaser.join();
    }

    bool lastCallRan = false;
    // The loop above stops pumping as soon as the flag is set, which can leave parses queued.
    // Waiting for one more call lets them run within this test.
    juce::MessageManager::callAsync ([&lastCallRan] { lastCallRan = true; });
    EXPECT_TRUE (test::pumpUntil ([&lastCallRan] { return lastCallRan; }));
}

} // namespace quor
