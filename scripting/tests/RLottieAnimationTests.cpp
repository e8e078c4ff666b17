// Lottie animations on rlottie: frames of the hand-written square composition probed in the
// pixels, the compressed text form against the zstd command-line tool, and data that must
// give an empty animation.

#include "LottieTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ImageBombs.h"
#include "quor_test/MemoryLimit.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "scripting/graphics/RLottieLibrary.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"
#include "tools/image/ImageDecoder.h"
#include "tools/text/DistinctNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quor
{
namespace
{
using namespace lottie_test;

/** The frame rendered at scale 1 into an image of the animation's size. */
juce::Image renderFrame (RLottieAnimation& a, int frame)
{
    a.setFrame (frame);
    juce::Image img (juce::Image::ARGB, a.getWidth(), a.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (img);
    a.render (g, {});
    return img;
}

/** The first and last x of the row whose pixels are not transparent (-1, -1 for none). */
juce::Range<int> coveredColumns (const juce::Image& img, int y)
{
    int first = -1, last = -1;

    for (int x = 0; x < img.getWidth(); ++x)
        if (img.getPixelAt (x, y).getAlpha() != 0)
            last = (first < 0 ? (first = x) : x);

    return { first, last };
}

/** An object of numNames distinct keys k0, k1, ... */
juce::String manyNamesJson (int numNames)
{
    juce::MemoryOutputStream text;
    text << "{";

    for (int i = 0; i < numNames; ++i)
        text << (i > 0 ? "," : "") << "\"k" << i << "\":" << i;

    text << "}";
    return text.toString();
}

/** Output bytes of a shell pipeline (the test's independent tools). */
juce::MemoryBlock runPipeline (const juce::String& pipeline)
{
    juce::MemoryBlock out;
    test::runProgram ({ "sh", "-c", pipeline }, out, 60000, ProcessGroupChild::Streams::outputOnly);
    return out;
}

bool hasZstdTool()
{
    return runPipeline ("command -v zstd").getSize() > 0;
}

TEST (RLottieAnimation, TheSquareMovesAsTheCompositionSaysInThePixels)
{
    TestManager manager;
    RLottieAnimation a (&manager, squareJson());
    ASSERT_TRUE (a.hasAnimation()) << a.getLoadResult().getErrorMessage();
    EXPECT_FALSE (a.isValid()) << "no canvas before the first size";
    EXPECT_EQ (a.getNumFrames(), 30);
    EXPECT_DOUBLE_EQ (a.getFrameRate(), 30.0);

    a.setSize (200, 100);
    ASSERT_TRUE (a.isValid());

    for (int frame : { 0, 15, 29 })
    {
        const auto img = renderFrame (a, frame);
        const auto columns = coveredColumns (img, 50);
        const double centre = (columns.getStart() + columns.getEnd() + 1) / 2.0;
        EXPECT_NEAR (centre, 50.0 + 40.0 * frame / 30.0, 1.0) << "frame " << frame;
        if (frame % 3 == 0) // whole-pixel edges: exactly the square's 20 columns
        {
            EXPECT_EQ (columns.getLength() + 1, 20) << "frame " << frame;
        }

        // every row of the square covers the same columns (the library writes whole lines)
        EXPECT_EQ (coveredColumns (img, 41), columns) << "frame " << frame;
        EXPECT_EQ (coveredColumns (img, 58), columns) << "frame " << frame;
        EXPECT_EQ (coveredColumns (img, 39), juce::Range<int> (-1, -1)) << "frame " << frame;
    }

    EXPECT_EQ (renderFrame (a, 15).getPixelAt (70, 50).getARGB(), squareColour);

    // A repaint of the same frame renders nothing new.
    const auto before = a.getNumRenderedFrames();
    renderFrame (a, 15);
    EXPECT_EQ (a.getNumRenderedFrames(), before);

    // Scale 2: a canvas of twice the pixels, drawn at the logical size.
    a.setScaleFactor (2.0f);
    EXPECT_EQ (a.getCanvasBounds(), juce::Rectangle<int> (400, 200));
    EXPECT_EQ (renderFrame (a, 15).getPixelAt (70, 50).getARGB(), squareColour);
}

TEST (RLottieAnimation, AnOddWidthCanvasKeepsItsRowsStraight)
{
    TestManager manager;
    RLottieAnimation a (&manager, squareJson());
    a.setSize (203, 101);
    const auto img = renderFrame (a, 15);
    const auto columns = coveredColumns (img, 50);
    EXPECT_EQ (coveredColumns (img, 42), columns);
    EXPECT_EQ (coveredColumns (img, 58), columns);
    EXPECT_NEAR (columns.getLength() + 1, 20 * 203 / 200.0, 1.0) << "the composition is scaled to the canvas";
}

TEST (RLottieAnimation, TextCompressedByTheZstdToolGivesTheSameFrames)
{
    if (! hasZstdTool())
        GTEST_SKIP() << "needs the zstd tool (scripts/setup.sh)";

    const auto json = juce::File::createTempFile (".json");
    ASSERT_TRUE (json.replaceWithText (squareJson()));
    const auto compressed = runPipeline ("zstd -q -19 -c " + json.getFullPathName().quoted());
    json.deleteFile();
    ASSERT_GT (compressed.getSize(), 0u);

    const auto text = compressed.toBase64Encoding();
    EXPECT_EQ (RLottieAnimation::decode (text), juce::String (squareJson()));

    TestManager manager;
    RLottieAnimation plain (&manager, squareJson()), packed (&manager, text);
    ASSERT_TRUE (packed.hasAnimation()) << packed.getLoadResult().getErrorMessage();
    plain.setSize (200, 100);
    packed.setSize (200, 100);

    for (int frame : { 0, 7, 15, 29 })
    {
        const auto a = renderFrame (plain, frame), b = renderFrame (packed, frame);
        bool same = true;

        for (int y = 0; y < 100 && same; ++y)
            for (int x = 0; x < 200 && same; ++x)
                same = a.getPixelAt (x, y) == b.getPixelAt (x, y);

        EXPECT_TRUE (same) << "frame " << frame;
    }

    // Our own compressed form is one the zstd tool reads back to the one-line JSON.
    const auto ours = RLottieAnimation::compressJson (squareJson());
    juce::MemoryBlock oursBytes;
    ASSERT_TRUE (oursBytes.fromBase64Encoding (ours));
    const auto packedFile = juce::File::createTempFile (".zst");
    ASSERT_TRUE (packedFile.replaceWithData (oursBytes.getData(), oursBytes.getSize()));
    const auto expanded = runPipeline ("zstd -q -d -c " + packedFile.getFullPathName().quoted());
    packedFile.deleteFile();
    EXPECT_EQ (expanded.toString(), juce::JSON::toString (juce::JSON::parse (squareJson()), true, 15));
}

TEST (RLottieAnimation, BadDataGivesAnEmptyAnimationWithItsReason)
{
    TestManager manager;
    const juce::String json (squareJson());

    juce::MemoryBlock garbage;
    for (int i = 0; i < 300; ++i)
        garbage.append (&i, 1);

    struct Case { const char* what; juce::String data; const char* reason; };

    std::vector<Case> cases {
        { "not JSON", "hello", "no JSON object" },
        { "truncated", json.substring (0, json.length() / 2), "no JSON object" },
        { "a JSON array", "[1, 2, 3]", "no JSON object" },
        { "50 MB", "{\"v\":\"" + juce::String::repeatedString ("a", 50 * 1024 * 1024) + "\"}", "larger than" },
        { "Base64 of garbage", garbage.toBase64Encoding(), "does not expand" },
        { "nested too deep", juce::String::repeatedString ("{\"a\":", 2000) + "1" + juce::String::repeatedString ("}", 2000), "nested deeper" },
        { "a number with an oversized exponent", "{\"v\":1e9999999}", "exponent" },
        { "more distinct names than a document may hold", manyNamesJson (defaultMaxDistinctNames + 1), "distinct names" },
        { "an image file outside the data", json.replace ("\"assets\":[]", "\"assets\":[{\"id\":\"i\",\"u\":\"/etc/\",\"p\":\"passwd\",\"e\":0}]"), "image file" },
    };

    // A PNG whose header announces 30000 x 30000 pixels, embedded as a data URI.
    {
        const juce::uint8 png[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0x00, 0x00, 0x75, 0x30, 0x00, 0x00, 0x75, 0x30, 8, 6, 0, 0, 0, 0, 0, 0, 0 };
        const auto uri = "data:image/png;base64," + juce::Base64::toBase64 (png, sizeof (png));
        cases.push_back ({ "an embedded image of 30000 x 30000",
                           json.replace ("\"assets\":[]", "\"assets\":[{\"id\":\"i\",\"w\":10,\"h\":10,\"u\":\"\",\"p\":\"" + uri + "\",\"e\":1}]"),
                           "30000 x 30000" });
        cases.push_back ({ "an image asset declaring 1e9 points",
                           json.replace ("\"assets\":[]", "\"assets\":[{\"id\":\"i\",\"w\":1e9,\"h\":10,\"u\":\"\",\"p\":\"" + uri + "\",\"e\":1}]"),
                           "declares a size" });
    }

    if (hasZstdTool())
        cases.push_back ({ "a zstd bomb", runPipeline ("head -c 200000000 /dev/zero | zstd -q -3 -c").toBase64Encoding(), "does not expand" });

    for (auto& c : cases)
    {
        RLottieAnimation a (&manager, c.data);
        a.setSize (200, 100);
        EXPECT_FALSE (a.isValid()) << c.what;
        EXPECT_FALSE (a.hasAnimation()) << c.what;
        EXPECT_EQ (a.getNumFrames(), 0) << c.what;
        EXPECT_EQ (a.getFrameRate(), 0.0) << c.what;
        EXPECT_TRUE (a.getLoadResult().getErrorMessage().contains (c.reason)) << c.what << ": " << a.getLoadResult().getErrorMessage();

        // drawing it draws the cleared canvas only
        const auto img = renderFrame (a, 3);
        EXPECT_EQ (img.getPixelAt (50, 50).getAlpha(), 0) << c.what;
    }
}

/** The square composition with one 12 x 8 image asset and an image layer showing it at 0, 0. */
juce::String withImageAsset (const juce::String& link, int embedded = 1)
{
    return juce::String (squareJson())
        .replace ("\"assets\":[]", "\"assets\":[{\"id\":\"i\",\"w\":12,\"h\":8,\"u\":\"\",\"p\":\"" + link + "\",\"e\":" + juce::String (embedded) + "}]")
        .replace ("\"layers\":[", R"("layers":[{"ddd":0,"ind":2,"ty":2,"nm":"img","refId":"i","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},)"
                                  R"("p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,"ip":0,"op":30,"st":0,"bm":0},)");
}

// Embedded images reach the library only as pixels the product's decoder made: a dimension
// bomb in any data-link form (without ";base64", any media type, a JPEG fill byte before its
// frame, a GIF screen around a 1 x 1 frame) is refused before the library sees it, and a sound
// picture in any form is handed over as a PNG made here, which the library draws.
TEST (RLottieAnimation, EmbeddedImagesPassTheImageDecoderInEveryDataLinkForm)
{
    for (const auto& bomb : test::imageDimensionBombs())
    {
        for (const auto& link : test::dataUrlForms (bomb.bytes))
        {
            SCOPED_TRACE (juce::String (bomb.name) + " as " + link.substring (0, 40));
            juce::String json;
            const auto r = RLottieAnimation::readAnimationJson (withImageAsset (link), json);
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains ("Lottie image asset \"i\" is refused")) << r.getErrorMessage();
        }
    }

    juce::Image picture (juce::Image::ARGB, 12, 8, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    juce::PNGImageFormat png;
    juce::MemoryOutputStream encoded;
    ASSERT_TRUE (png.writeImageToStream (picture, encoded));

    TestManager manager;

    for (const auto& embedded : { 1, 0 })
    {
        for (const auto& link : test::dataUrlForms (encoded.getMemoryBlock()))
        {
            SCOPED_TRACE (link.substring (0, 40) + (embedded == 1 ? "" : " (not marked embedded)"));
            juce::String json;
            ASSERT_TRUE (RLottieAnimation::readAnimationJson (withImageAsset (link, embedded), json).wasOk());

            const auto asset = juce::JSON::parse (json)["assets"][0];
            EXPECT_EQ ((int) asset["e"], 1);
            const auto handed = asset["p"].toString();
            ASSERT_TRUE (handed.startsWith ("data:image/png;base64,")) << handed.substring (0, 40);
            juce::MemoryOutputStream bytes;
            ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, handed.fromFirstOccurrenceOf (",", false, false)));
            juce::Image made;
            ASSERT_TRUE (ImageDecoder::decode (bytes.getData(), bytes.getDataSize(), made).wasOk());
            EXPECT_EQ (made.getBounds(), picture.getBounds());

            RLottieAnimation a (&manager, withImageAsset (link, embedded));
            a.setSize (200, 100);
            ASSERT_TRUE (a.isValid()) << a.getLoadResult().getErrorMessage();
            // The library draws the pixels handed to it (its image filter rounds the alpha).
            const auto drawn = renderFrame (a, 0).getPixelAt (3, 3);
            EXPECT_GE (drawn.getAlpha(), 250);
            EXPECT_GE (drawn.getRed(), 250);
            EXPECT_EQ (drawn.getGreen() + drawn.getBlue(), 0);
        }
    }
}

// A size or frame value written as text is no number to the library, which refuses the data
// then, so the checks before it read such a text as nothing, whatever its exponent: JUCE's
// number reader adds up an exponent's digits in an int, so "1e4294967306" came out as 1e10
// (a fuzzer found the overflow), and a text whose exponent wrapped to a small one would have
// passed as a size it is not.
TEST (RLottieAnimation, SizesAndFrameValuesWrittenAsTextAreNotReadThroughAnOverflowingExponent)
{
    juce::Image picture (juce::Image::ARGB, 12, 8, true);
    juce::PNGImageFormat png;
    juce::MemoryOutputStream encoded;
    ASSERT_TRUE (png.writeImageToStream (picture, encoded));
    const auto link = "data:image/png;base64," + juce::Base64::toBase64 (encoded.getData(), encoded.getDataSize());

    struct Case { const char* what; juce::String data; juce::String plainText; };
    std::vector<Case> cases;

    // The composition's own values: the first occurrence of each key is the composition's.
    for (auto* key : { "w", "h", "ip", "op", "fr" })
    {
        const juce::String json (squareJson());
        const auto written = "\"" + juce::String (key) + "\":";
        const auto start = json.indexOf (written) + written.length();
        const auto end = json.indexOfChar (start, ',');
        const auto with = [&] (const juce::String& value) { return json.substring (0, start) + value + json.substring (end); };
        cases.push_back ({ key, with ("\"1e4294967306\""), with ("\"x\"") });
    }

    // An image asset's declared size.
    for (auto* key : { "\"w\":12", "\"h\":8" })
    {
        const auto json = withImageAsset (link);
        const auto name = juce::String (key).upToFirstOccurrenceOf (":", true, false);
        cases.push_back ({ key, json.replaceFirstOccurrenceOf (key, name + "\"1e4294967306\""), json.replaceFirstOccurrenceOf (key, name + "\"x\"") });
    }

    for (const auto& c : cases)
    {
        juce::String json, plainJson;
        const auto read = RLottieAnimation::readAnimationJson (c.data, json);
        const auto plain = RLottieAnimation::readAnimationJson (c.plainText, plainJson);
        EXPECT_EQ (read.wasOk(), plain.wasOk()) << c.what << ": " << read.getErrorMessage();
        EXPECT_EQ (read.getErrorMessage(), plain.getErrorMessage()) << c.what;
    }
}

/** The compositions of the bound test and whether each may be drawn (else refused). */
struct BoundCase { const char* what; juce::String data; bool drawn; };

std::vector<BoundCase> boundCases()
{
    const auto rect = rectangleAndFill();
    const auto precomp = [] (int uses)
    {
        juce::StringArray layers;

        for (int i = 0; i < uses; ++i)
            layers.add (R"({"ddd":0,"ind":)" + juce::String (i + 2) + R"(,"ty":0,"nm":"pc","refId":"inner","sr":1,"ks":{},"ao":0,"w":200,"h":200,"ip":0,"op":30,"st":0,"bm":0})");

        return "," + layers.joinIntoString (",");
    };
    const auto selfUsing = juce::String (R"([{"id":"loop","layers":[{"ddd":0,"ind":1,"ty":0,"nm":"l","refId":"loop","sr":1,"ks":{},"ao":0,"w":200,"h":200,"ip":0,"op":30,"st":0,"bm":0}]}])");
    const auto innerAsset = "[{\"id\":\"inner\",\"layers\":[" + juce::String (R"({"ddd":0,"ind":1,"ty":4,"nm":"s","sr":1,"ks":{},"ao":0,"shapes":[)")
                          + rect + "," + repeater ("150") + R"(],"ip":0,"op":30,"st":0,"bm":0}]}])";

    return {
        { "1e3 copies", shapeLayerJson (rect + "," + repeater ("1000")), true },
        { "1e5 copies", shapeLayerJson (rect + "," + repeater ("100000")), false },
        { "1e7 copies", shapeLayerJson (rect + "," + repeater ("1e7")), false },
        { "1e9 copies", shapeLayerJson (rect + "," + repeater ("1e9")), false },
        { "1e9 copies, animated", shapeLayerJson (rect + "," + repeater ("1e9", true)), false },
        { "nested 1e3 x 1e3", shapeLayerJson (group (rect + "," + repeater ("1000")) + "," + repeater ("1000")), false },
        { "nested 10 x 10 x 10", shapeLayerJson (group (group (rect + "," + repeater ("10")) + "," + repeater ("10")) + "," + repeater ("10")), true },
        { "a precomposition used 200 times", shapeLayerJson (rect, innerAsset, precomp (200)), false },
        { "a precomposition that uses itself", shapeLayerJson (rect, selfUsing, R"(,{"ddd":0,"ind":2,"ty":0,"nm":"p","refId":"loop","sr":1,"ks":{},"ao":0,"w":200,"h":200,"ip":0,"op":30,"st":0,"bm":0})"), false },
        { "a composition of 1e6 x 1e6 points", shapeLayerJson (rect).replace ("\"w\":200,\"h\":200", "\"w\":1000000,\"h\":1000000"), false },
        { "infinite frames", shapeLayerJson (rect).replace ("\"op\":30,\"w\"", "\"op\":1e300,\"w\""), false },
    };
}

const char* boundCaseVariable = "QUOR_LOTTIE_BOUND_CASE";

/** Runs this test program again with only the named test and the variable set to the case's
    index (the library's drawing threads do not survive a fork, so the copy starts afresh);
    returns the copy's wait status, -1 when no copy could be started. */
int runCaseInAFreshCopy (const char* testName, const char* variable, int index)
{
    // Made before the fork: the copy only sets its variable and starts the program.
    const auto filter = std::string ("--gtest_filter=") + testName;
    const auto value = std::to_string (index);
    std::fflush (nullptr);
    const auto pid = fork();

    if (pid == 0)
    {
        setenv (variable, value.c_str(), 1);
        execl ("/proc/self/exe", "/proc/self/exe", filter.c_str(), (char*) nullptr);
        std::_Exit (99);
    }

    if (pid < 0)
        return -1;

    int status = 0;
    waitpid (pid, &status, 0);
    return status;
}

/** In the child: loads and draws one case with the address space limited to what the
    process has now plus 512 MB (the library's drawing threads share one malloc arena, so
    their reservations do not count against it), and ends the process: 0 when the outcome is the expected
    one, 3 when not; an allocation the limit stops ends it by a signal. */
[[noreturn]] void runBoundCaseAndExit (int index)
{
    alarm (120);

    if (test::canLimitMemory() && ! test::limitAddressSpace ((size_t) 512 << 20))
        std::_Exit (4);

    const auto cases = boundCases();
    const auto& c = cases[(size_t) index];
    TestManager manager;
    RLottieAnimation a (&manager, c.data);
    a.setSize (200, 200);
    const auto img = renderFrame (a, 0);
    const auto probe = img.getPixelAt (22, 102);
    const bool drewRed = probe.getRed() > 200 && probe.getAlpha() > 200;
    const bool asExpected = c.drawn ? (a.hasAnimation() && drewRed)
                                    : (! a.hasAnimation() && a.getLoadResult().getErrorMessage().isNotEmpty());
    std::_Exit (asExpected ? 0 : 3);
}

TEST (RLottieAnimation, TheWorkTheDataAsksForIsBoundedBeforeTheLibraryBuildsIt)
{
    // The library's drawing threads do not survive a fork, so each case runs in a fresh copy
    // of this test program (started again with only this test), whose address space may
    // grow by 512 MB: a composition the library would build at gigabytes is refused before
    // it reaches the library, or the copy dies and the case fails.
    if (auto* index = std::getenv (boundCaseVariable))
        runBoundCaseAndExit (juce::String (index).getIntValue());

    const auto cases = boundCases();

    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto status = runCaseInAFreshCopy ("RLottieAnimation.TheWorkTheDataAsksForIsBoundedBeforeTheLibraryBuildsIt", boundCaseVariable, i);
        ASSERT_NE (status, -1) << "no copy of the test program";
        const auto& c = cases[(size_t) i];
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            << c.what << (c.drawn ? ": not drawn within the bound" : ": not refused")
            << (WIFSIGNALED (status) ? " (ended by signal " + std::to_string (WTERMSIG (status)) + ")"
                                     : " (exit " + std::to_string (WEXITSTATUS (status)) + ")");
    }

    // The reason names the bound (in this process: the refusal happens before the library).
    TestManager manager;
    RLottieAnimation refused (&manager, shapeLayerJson (rectangleAndFill() + "," + repeater ("1e9")));
    EXPECT_TRUE (refused.getLoadResult().getErrorMessage().contains ("more than " + juce::String (RLottieAnimation::maxRenderItems) + " shapes"))
        << refused.getLoadResult().getErrorMessage();
}

/** A case of the library-start test, in a fresh copy of this program: the library's threads
    were never started there (or in a parent that forked it). Exits 0 when the case held. */
const char* startCaseVariable = "QUOR_LOTTIE_START_CASE";

[[noreturn]] void runStartCaseAndExit (int index)
{
    TestManager manager;

    // One animation made on the message thread after the start failed in the given way.
    const auto failsWith = [&] (const char* reason)
    {
        RLottieAnimation a (&manager, squareJson());
        const auto text = a.getLoadResult().getErrorMessage();
        return ! a.hasAnimation() && ! RLottieAnimation::isLibraryStarted() && text.contains (reason)
            && manager.reports.size() > 0 && manager.reports[manager.reports.size() - 1] == text;
    };

    bool held = false;

    switch (index)
    {
        case 0:
        {
            // What std::thread throws when no thread can be made, then an allocation failure and
            // something that is no standard exception: each leaves the animation empty with a
            // line, and a later start that works gives animations that draw.
            RLottieAnimation::setStartHookForTesting ([] { throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again)); });
            held = failsWith ("could not start a thread");
            RLottieAnimation::setStartHookForTesting ([] { throw std::bad_alloc(); });
            held = held && failsWith ("more memory than there is");
            RLottieAnimation::setStartHookForTesting ([] { throw 42; });
            held = held && failsWith ("unknown error");
            RLottieAnimation::setStartHookForTesting (nullptr);

            RLottieAnimation a (&manager, squareJson());
            a.setSize (200, 100);
            const auto img = renderFrame (a, 15);
            held = held && RLottieAnimation::isLibraryStarted() && a.hasAnimation() && img.getPixelAt (70, 50).getAlpha() > 200;
            break;
        }
        case 1:
        {
            // A real failure: an address space with no room for the threads' stacks, so the
            // library's drawing threads cannot be made (the process ended in std::terminate).
            if (! test::limitAddressSpace ((size_t) 2 * 1024 * 1024))
                std::_Exit (77);

            held = failsWith ("No animation: the Lottie library could not start");
            break;
        }
        default: break;
    }

    std::_Exit (held ? 0 : 3);
}

TEST (RLottieAnimation, ALibraryThatCannotStartItsThreadsLeavesTheAnimationEmptyWithALine)
{
    if (auto* index = std::getenv (startCaseVariable))
        runStartCaseAndExit (juce::String (index).getIntValue());

    const char* const what[] = { "injected thread, allocation and unknown failures", "an address space without room for a thread" };

    for (int i = 0; i < 2; ++i)
    {
        if (i == 1 && ! test::canLimitMemory())
            continue; // the sanitizers' shadow memory makes the address space meaningless

        const auto status = runCaseInAFreshCopy ("RLottieAnimation.ALibraryThatCannotStartItsThreadsLeavesTheAnimationEmptyWithALine", startCaseVariable, i);
        ASSERT_NE (status, -1) << "no copy of the test program";
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            << what[i] << (WIFSIGNALED (status) ? ": ended by signal " + std::to_string (WTERMSIG (status))
                                                : ": exit " + std::to_string (WEXITSTATUS (status)));
    }
}

/** Set in the fresh copy of this program that runs the first-animation case. */
const char* firstAnimationCaseVariable = "QUOR_LOTTIE_FIRST_ANIMATION_CASE";

/** Whether rlottie is mapped into this process. */
bool rlottieIsMapped()
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains ("librlottie");
}

/** An interface script with an empty panel "P" and the square composition in "json". */
struct PanelScript : public script_processor_test::InterfaceScript
{
    PanelScript() : InterfaceScript ("const var P = Content.addPanel(\"P\", 0, 0);\nP.set(\"width\", 200); P.set(\"height\", 100);\n")
    {
        p.getScriptEngine()->getRootObject()->setProperty ("json", squareJson());
    }

    ScriptPanel& panel() { return *dynamic_cast<ScriptPanel*> (content().getComponentWithName ("P")); }

    /** Runs the code on the script thread, as a queued callback does, and pumps the message
        loop until the panel's animation no longer waits for the library. */
    std::shared_ptr<RLottieAnimation> setAnimationOnTheScriptThread (const juce::String& code)
    {
        script_processor_test::runOnScriptThreadOf (p, mc, code);
        std::shared_ptr<RLottieAnimation> a;
        test::pumpUntil ([&] { a = panel().getAnimation(); return a != nullptr && ! a->isWaitingForLibrary(); }, 10000);
        return a;
    }

    /** Whether a console line holds the text (the lines are taken out of the console). */
    bool consoleHas (const juce::String& text)
    {
        bool found = false;
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { found = found || m.text.contains (text); });
        return found;
    }
};

/** In a fresh copy of this program (the library was never loaded there): neither the process,
    nor a script processor with a panel, loads or starts the library; a script's first
    animation (on the script thread) has it loaded and started on the message thread, and the
    frame it set is kept and drawn. Exits 0 when all held, else 3 ... 6 at the first check
    that failed. */
[[noreturn]] void runFirstAnimationCaseAndExit()
{
    if (rlottieIsMapped() || RLottieLibrary::isLoaded() || RLottieAnimation::isLibraryStarted())
        std::_Exit (3);

    PanelScript s;

    if (rlottieIsMapped() || RLottieAnimation::isLibraryStarted())
        std::_Exit (4);

    const auto a = s.setAnimationOnTheScriptThread ("P.setAnimation(json); P.setAnimationFrame(15);");

    if (a == nullptr || ! a->hasAnimation() || a->getNumFrames() != 30 || a->getCurrentFrame() != 15)
        std::_Exit (5);

    a->setScaleFactor (1.0f);
    juce::Image img (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
    juce::Graphics g (img);
    a->render (g, {});

    const bool drawn = img.getPixelAt (70, 50).getARGB() == squareColour && img.getPixelAt (30, 50).getAlpha() == 0;
    std::_Exit (drawn && rlottieIsMapped() && RLottieAnimation::isLibraryStarted() ? 0 : 6);
}

TEST (RLottieAnimation, TheFirstAnimationLoadsAndStartsTheLibraryOnTheMessageThread)
{
    if (std::getenv (firstAnimationCaseVariable) != nullptr)
        runFirstAnimationCaseAndExit();

    const auto status = runCaseInAFreshCopy ("RLottieAnimation.TheFirstAnimationLoadsAndStartsTheLibraryOnTheMessageThread", firstAnimationCaseVariable, 0);
    ASSERT_NE (status, -1) << "no copy of the test program";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << (WIFSIGNALED (status) ? "ended by signal " + std::to_string (WTERMSIG (status)) : "exit " + std::to_string (WEXITSTATUS (status)));
}

// Where rlottie cannot be loaded: run by the test commands that hide the library in a mount
// namespace or name one that does not exist (scripting/CMakeLists.txt); skipped where it loads.
TEST (LottieWithoutTheLibrary, EveryWayToTheLibraryLeavesTheAnimationEmptyWithTheLine)
{
    if (RLottieLibrary::load() != nullptr)
        GTEST_SKIP() << "run by its test commands, where rlottie cannot be loaded";

    const auto failure = RLottieLibrary::getLoadFailure();
    EXPECT_FALSE (failure.empty());

    for (const auto& name : RLottieLibrary::candidateNames())
        EXPECT_NE (failure.find (name), std::string::npos) << failure;

    const juce::String reason = "No animation: the Lottie library could not be loaded: " + juce::String (failure);
    TestManager manager;

    const auto expectEmptyWithTheLine = [&] (RLottieAnimation& a, const char* how)
    {
        const auto text = a.getLoadResult().getErrorMessage();
        EXPECT_FALSE (a.hasAnimation()) << how;
        EXPECT_FALSE (a.isWaitingForLibrary()) << how;
        EXPECT_EQ (text, reason) << how;
        ASSERT_FALSE (manager.reports.isEmpty()) << how;
        EXPECT_EQ (manager.reports[manager.reports.size() - 1], text) << how;
    };

    {
        RLottieAnimation a (&manager, squareJson());
        expectEmptyWithTheLine (a, "made on the message thread");
    }

    {
        std::unique_ptr<RLottieAnimation> a;
        std::thread ([&] { a = std::make_unique<RLottieAnimation> (&manager, squareJson()); }).join();
        EXPECT_TRUE (a->isWaitingForLibrary());
        a->setSize (200, 100);
        juce::Image img (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
        juce::Graphics g (img);
        a->render (g, {});
        expectEmptyWithTheLine (*a, "made on another thread, its handle made at its first render");
        EXPECT_EQ (img.getPixelAt (70, 50).getAlpha(), 0);
    }

    {
        // A script panel's, made on the script thread: the line goes to its controller's console.
        PanelScript s;
        const auto a = s.setAnimationOnTheScriptThread ("P.setAnimation(json);");
        ASSERT_NE (a, nullptr);
        EXPECT_FALSE (a->hasAnimation());
        EXPECT_EQ (a->getLoadResult().getErrorMessage(), reason);
        EXPECT_TRUE (s.consoleHas ("Lottie: " + reason));
    }

    // The rest works: data is still checked, and nothing of the library came into the process.
    juce::String json;
    EXPECT_TRUE (RLottieAnimation::readAnimationJson (squareJson(), json).wasOk());
    EXPECT_FALSE (RLottieAnimation::isLibraryStarted());
    EXPECT_FALSE (rlottieIsMapped());
}

TEST (RLottieAnimation, OddFrameCountsAndRatesAreHeld)
{
    TestManager manager;

    struct Case { double rate, frames; int numFrames; double frameRate; };

    for (auto k : { Case { 30, 0, 0, 30.0 }, Case { 0, 30, 30, 0.0 }, Case { 30, 1e6, 1000000, 30.0 } })
    {
        RLottieAnimation a (&manager, squareJsonWith (k.rate, k.frames));
        a.setSize (200, 100);
        EXPECT_EQ (a.getNumFrames(), k.numFrames) << k.rate << " fps, " << k.frames << " frames";
        EXPECT_EQ (a.getFrameRate(), k.frameRate) << k.rate << " fps, " << k.frames << " frames";

        a.setFrame (1 << 30);
        EXPECT_EQ (a.getCurrentFrame(), juce::jmax (0, k.numFrames - 1));
        renderFrame (a, a.getCurrentFrame()); // no crash, also with no frame at all
    }
}

TEST (RLottieAnimation, WithoutManagerOrAfterItNothingIsCalled)
{
    RLottieAnimation none (nullptr, squareJson());
    EXPECT_FALSE (none.hasAnimation());

    TestManager notInitialised (false);
    EXPECT_EQ (notInitialised.getInitResult().getErrorMessage(), "This Manager is not initialised. Call init() before using it");
    EXPECT_TRUE (notInitialised.init().wasOk());

    // An animation that outlives its manager renders nothing; its handle is still released when
    // it goes (the leak check of the address-sanitizer build sees one that is not).
    auto manager = std::make_unique<TestManager>();
    RLottieAnimation a (manager.get(), squareJson());
    a.setSize (200, 100);
    manager.reset();
    const auto img = renderFrame (a, 15);
    EXPECT_EQ (img.getPixelAt (70, 50).getAlpha(), 0) << "nothing is rendered without the manager";
}

} // namespace
} // namespace quor
