#include <gtest/gtest.h>

#include "scripting/graphics/DrawActions.h"
#include "scripting/graphics/ImageBlend.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <random>

namespace imageBlendTests
{
namespace
{
using namespace quor;
using ImageEffects::applyBlend;
using ImageEffects::blendChannel;

int modeOf (const char* name)
{
    const auto index = DrawActions::getBlendModeNames().indexOf (juce::Identifier (name));
    EXPECT_GE (index, 0) << name;
    return index;
}

/** The raw bytes of one pixel as stored: blue, green, red, alpha. */
std::array<int, 4> bytesAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    const auto* p = d.getPixelPointer (x, y);
    return { p[0], p[1], p[2], p[3] };
}

void setBytes (juce::Image& image, int x, int y, std::array<int, 4> bgra)
{
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);
    auto* p = d.getPixelPointer (x, y);

    for (int i = 0; i < 4; ++i)
        p[i] = (juce::uint8) bgra[(size_t) i];
}

juce::Image filled (int w, int h, std::array<int, 4> bgra)
{
    juce::Image image (juce::Image::ARGB, w, h, true);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setBytes (image, x, y, bgra);

    return image;
}

TEST (BlendModes, ChannelFunctionsTakeTheirIntegerValues)
{
    struct Case
    {
        const char* mode;
        int s, d, expected;
    };

    const Case cases[] = {
        { "Normal", 10, 200, 10 },      { "Screen", 0, 0, 1 },          { "Screen", 255, 17, 255 },   { "Multiply", 128, 128, 64 },
        { "Average", 255, 0, 127 },     { "Lighten", 3, 9, 9 },         { "Darken", 3, 9, 3 },        { "Add", 200, 100, 255 },
        { "Subtract", 100, 100, 0 },    { "Subtract", 200, 100, 45 },   { "Difference", 10, 50, 40 }, { "Negation", 200, 200, 110 },
        { "Exclusion", 128, 128, 128 }, { "ColorDodge", 10, 255, 255 }, { "ColorBurn", 10, 0, 0 },    { "Reflect", 3, 255, 255 },
        { "Glow", 255, 3, 255 },        { "Phoenix", 77, 77, 255 },     { "Overlay", 100, 50, 39 },   { "HardLight", 50, 100, 39 },
        { "SoftLight", 100, 50, 44 },   { "PinLight", 100, 20, 40 },    { "LinearLight", 100, 200, 244 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (blendChannel (modeOf (c.mode), c.s, c.d), c.expected) << c.mode << " " << c.s << " " << c.d;

    EXPECT_EQ (blendChannel (25, 10, 10), 0);
    EXPECT_EQ (blendChannel (-1, 10, 10), 0);

    for (int s = 0; s < 256; s += 3)
    {
        for (int d = 0; d < 256; d += 5)
        {
            EXPECT_EQ (blendChannel (modeOf ("LinearDodge"), s, d), blendChannel (modeOf ("Add"), s, d));
            EXPECT_EQ (blendChannel (modeOf ("LinearBurn"), s, d), blendChannel (modeOf ("Subtract"), s, d));

            const auto mix = blendChannel (modeOf ("HardMix"), s, d);
            ASSERT_TRUE (mix == 0 || mix == 255) << s << " " << d;

            for (int m = 0; m < 25; ++m)
                ASSERT_TRUE (juce::isPositiveAndNotGreaterThan (blendChannel (m, s, d), 255)) << m << " " << s << " " << d;
        }
    }
}

TEST (BlendModes, PixelsBlendByTheAlphaRuleAsStoredAndOnlyWhereTheyOverlap)
{
    const auto normal = modeOf ("Normal");

    // Opacity 1, opaque over opaque: the source's colour bytes, the destination's alpha stays.
    auto d = filled (4, 4, { 10, 20, 30, 255 });
    applyBlend (d, filled (4, 4, { 200, 100, 50, 255 }), normal, 1.0f, {});
    EXPECT_EQ (bytesAt (d, 1, 1), (std::array<int, 4> { 200, 100, 50, 255 }));

    // Opacity 0 leaves an opaque destination alone and clears the colour of a transparent one.
    d = filled (2, 2, { 10, 20, 30, 255 });
    applyBlend (d, filled (2, 2, { 200, 100, 50, 255 }), normal, 0.0f, {});
    EXPECT_EQ (bytesAt (d, 0, 0), (std::array<int, 4> { 10, 20, 30, 255 }));
    d = filled (2, 2, { 10, 20, 30, 0 });
    applyBlend (d, filled (2, 2, { 200, 100, 50, 255 }), normal, 0.0f, {});
    EXPECT_EQ (bytesAt (d, 0, 0), (std::array<int, 4> { 0, 0, 0, 0 }));

    // Over alpha 0 the opacity drops out; the alpha byte is never written.
    d = filled (2, 2, { 10, 20, 30, 0 });
    applyBlend (d, filled (2, 2, { 200, 100, 50, 255 }), normal, 0.3f, {});
    EXPECT_EQ (bytesAt (d, 0, 0), (std::array<int, 4> { 200, 100, 50, 0 }));

    // A transparent source pixel changes nothing.
    d = filled (2, 2, { 10, 20, 30, 255 });
    applyBlend (d, filled (2, 2, { 200, 100, 50, 0 }), modeOf ("Multiply"), 1.0f, {});
    EXPECT_EQ (bytesAt (d, 0, 0), (std::array<int, 4> { 10, 20, 30, 255 }));

    // The bytes are used as stored, with no premultiplication handling: a half-transparent
    // source byte of 200 over black gives truncate(200 × 128 / 255) = 100, not 200 or 50.
    d = filled (1, 1, { 0, 0, 0, 255 });
    applyBlend (d, filled (1, 1, { 200, 100, 50, 128 }), normal, 1.0f, {});
    EXPECT_EQ (bytesAt (d, 0, 0), (std::array<int, 4> { 100, 50, 25, 255 }));

    // An RGB source counts as opaque; a single-channel source blends nothing.
    d = filled (2, 2, { 10, 20, 30, 255 });
    juce::Image rgb (juce::Image::RGB, 2, 2, true);
    rgb.setPixelAt (0, 0, juce::Colour (0xff326496)); // blue 150, green 100, red 50
    applyBlend (d, rgb, normal, 1.0f, {});
    EXPECT_EQ (bytesAt (d, 0, 0), (std::array<int, 4> { 150, 100, 50, 255 }));
    juce::Image mask (juce::Image::SingleChannel, 2, 2, true);
    mask.clear (mask.getBounds(), juce::Colours::white);
    const auto before = bytesAt (d, 1, 1);
    applyBlend (d, mask, normal, 1.0f, {});
    EXPECT_EQ (bytesAt (d, 1, 1), before);

    // A negative position blends only the overlap, from the source's matching offset.
    d = filled (4, 4, { 0, 0, 0, 255 });
    auto s = filled (3, 3, { 9, 9, 9, 255 });
    setBytes (s, 2, 2, { 77, 77, 77, 255 });
    applyBlend (d, s, normal, 1.0f, { -2, -2 });
    EXPECT_EQ (bytesAt (d, 0, 0)[0], 77);
    EXPECT_EQ (bytesAt (d, 1, 0)[0], 0);
    EXPECT_EQ (bytesAt (d, 0, 1)[0], 0);
    applyBlend (d, s, normal, 1.0f, { 10, 0 });
    applyBlend (d, s, 25, 1.0f, {});
    EXPECT_EQ (bytesAt (d, 3, 3)[0], 0) << "outside or an unknown mode: nothing";

    // An opacity beyond 1 is clamped: no wrapped bytes (speckles), the same as opacity 1.
    auto over = filled (8, 1, { 0, 0, 0, 255 }), one = over;
    one.duplicateIfShared();
    auto gradient = filled (8, 1, { 0, 0, 0, 255 });

    for (int x = 0; x < 8; ++x)
        setBytes (gradient, x, 0, { x * 36, 255 - x * 36, 128, 255 });

    applyBlend (over, gradient, modeOf ("Screen"), 1.5f, {});
    applyBlend (one, gradient, modeOf ("Screen"), 1.0f, {});

    for (int x = 0; x < 8; ++x)
        EXPECT_EQ (bytesAt (over, x, 0), bytesAt (one, x, 0)) << x;
}

/** The raw bytes of an image, row by row. */
juce::MemoryBlock rawBytes (const juce::Image& image)
{
    juce::MemoryBlock block;
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < d.height; ++y)
        block.append (d.getLinePointer (y), (size_t) (d.width * d.pixelStride));

    return block;
}

TEST (BlendModes, EveryModeEqualsTheFormulasComputedByNumpy)
{
    if (! test::isProgramAvailable ({ "/usr/bin/python3", "-c", "import numpy" }))
        GTEST_SKIP() << "no python3 with numpy";

    constexpr int w = 64, h = 32;
    std::mt19937 random (7);
    std::uniform_int_distribution<int> byte (0, 255);
    juce::Image source (juce::Image::ARGB, w, h, true), destination (juce::Image::ARGB, w, h, true);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // A third of the destination is opaque (the first kernel branch), the rest not.
            setBytes (source, x, y, { byte (random), byte (random), byte (random), byte (random) });
            setBytes (destination, x, y, { byte (random), byte (random), byte (random), x % 3 == 0 ? 255 : byte (random) });
        }
    }

    const auto folder = test::createUniqueTemporaryFolder ("blend");
    folder.getChildFile ("s.raw").replaceWithData (rawBytes (source).getData(), rawBytes (source).getSize());
    folder.getChildFile ("d.raw").replaceWithData (rawBytes (destination).getData(), rawBytes (destination).getSize());
    constexpr float opacity = 0.75f;

    const auto program = juce::String (R"(
import numpy as np, sys
folder = sys.argv[1]
s = np.fromfile(folder + '/s.raw', dtype=np.uint8).reshape(-1, 4).astype(np.int64)
d = np.fromfile(folder + '/d.raw', dtype=np.uint8).reshape(-1, 4).astype(np.int64)
S, D = s[:, :3], d[:, :3]
def q(a, b): return np.trunc(a / b).astype(np.int64)  # divisions of non-negative ints
def add(s, d): return np.minimum(255, s + d)
def sub(s, d): return np.where(s + d < 255, 0, s + d - 255)
def dodge(s, d): return np.where(d == 255, 255, np.minimum(255, q(s * 256, np.where(d == 255, 1, 255 - d))))
def burn(s, d): return np.where(d == 0, 0, np.maximum(0, 255 - q((255 - s) * 256, np.where(d == 0, 1, d))))
def overlay(s, d): return np.where(d < 128, q(2 * s * d, 255), 255 - q(2 * (255 - s) * (255 - d), 255))
def reflect(s, d): return np.where(d == 255, 255, np.minimum(255, q(s * s, np.where(d == 255, 1, 255 - d))))
def vivid(s, d): return np.where(d < 128, burn(s, 2 * d), dodge(s, 2 * (d - 128)))
def soft(s, d):
    k = ((s >> 1) + 64).astype(np.float32)
    lo = (2 * k) * (d.astype(np.float32) / np.float32(255))
    hi = np.float32(255) - (2 * (np.float32(255) - k)) * (255 - d).astype(np.float32) / np.float32(255)
    return np.where(d < 128, np.trunc(lo), np.trunc(hi)).astype(np.int64)
F = [lambda s, d: s, np.maximum, np.minimum, lambda s, d: q(s * d, 255), lambda s, d: q(s + d, 2), add, sub,
     lambda s, d: np.abs(s - d), lambda s, d: 255 - np.abs(255 - s - d), lambda s, d: 255 - (((255 - s) * (255 - d)) >> 8),
     lambda s, d: s + d - q(2 * s * d, 255), overlay, soft, lambda s, d: overlay(d, s), dodge, burn, add, sub,
     lambda s, d: np.where(d < 128, sub(s, 2 * d), add(s, 2 * (d - 128))), vivid,
     lambda s, d: np.where(d < 128, np.minimum(s, 2 * d), np.maximum(s, 2 * (d - 128))),
     lambda s, d: np.where(vivid(s, d) < 128, 0, 255), reflect, lambda s, d: reflect(d, s),
     lambda s, d: np.minimum(s, d) - np.maximum(s, d) + 255]
a = (s[:, 3] * np.float64()" + juce::String (opacity) + R"() / 255.0)[:, None]
t = (d[:, 3] / 255.0)[:, None]
u = t * (1 - a) + a
opaque = (d[:, 3] == 255)[:, None]
for m, f in enumerate(F):
    v = f(S, D)
    out = np.where(opaque, np.trunc(v * a + D * (1 - a)), np.where(u == 0, 0, np.trunc((D * t * (1 - a) + v * a) / np.where(u == 0, 1, u))))
    out = np.clip(out, 0, 255).astype(np.uint8)
    res = d.astype(np.uint8).copy(); res[:, :3] = out
    res.tofile(folder + '/out%d.raw' % m)
print('done')
)");

    juce::String output;
    ASSERT_EQ (test::runProgram ({ "/usr/bin/python3", "-c", program, folder.getFullPathName() }, &output), 0) << output;

    for (int m = 0; m < 25; ++m)
    {
        auto blended = destination.createCopy();
        applyBlend (blended, source, m, opacity, {});
        const auto ours = rawBytes (blended);
        juce::MemoryBlock theirs;
        ASSERT_TRUE (folder.getChildFile ("out" + juce::String (m) + ".raw").loadFileAsData (theirs));
        ASSERT_EQ (theirs.getSize(), ours.getSize());

        // Float against double products may truncate one apart at exact boundaries.
        int worst = 0;

        for (size_t i = 0; i < ours.getSize(); ++i)
            worst = juce::jmax (worst, std::abs ((int) (juce::uint8) ours[i] - (int) (juce::uint8) theirs[i]));

        EXPECT_LE (worst, 1) << DrawActions::getBlendModeNames()[m].toString();
    }

    folder.deleteRecursively();
}

TEST (BlendModes, OpaqueGradientsEqualImageMagicksCompositeOfTheSameMode)
{
    if (! test::isProgramAvailable ({ "/usr/bin/convert", "-version" }))
        GTEST_SKIP() << "no ImageMagick";

    // Every pair of byte values: the source runs 0..255 across, the destination 0..255 down.
    juce::Image source (juce::Image::ARGB, 256, 256, true), destination (juce::Image::ARGB, 256, 256, true);

    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            setBytes (source, x, y, { x, x, x, 255 });
            setBytes (destination, x, y, { y, y, y, 255 });
        }
    }

    const auto folder = test::createUniqueTemporaryFolder ("blend-im");
    auto save = [&folder] (const juce::Image& image, const juce::String& name)
    {
        juce::PNGImageFormat png;
        const auto file = folder.getChildFile (name);
        juce::FileOutputStream out (file);
        EXPECT_TRUE (png.writeImageToStream (image, out));
        return file.getFullPathName();
    };

    const auto s = save (source, "s.png"), d = save (destination, "d.png");

    // ImageMagick's "-compose" lays its second image (Sc) over its first (Dc). Where its
    // formula gives the destination the role that ours gives the source (the dodges, burns
    // and lights), the images are passed the other way round; for opaque images that is the
    // same composite. The modes left out differ by definition: Overlay, SoftLight (Pegtop
    // against ImageMagick's own), Average, Negation, Reflect, Glow and Phoenix have no equal
    // operator; Add and Subtract wrap there (ModulusAdd); Screen here keeps the shift-by-8
    // product (Screen(0, 0) = 1, up to 2 apart); VividLight here splits at 128 and scales
    // by 2 × (d - 128) and 256, where ImageMagick uses 2d - 1 and 255 (about 1,200 of the
    // 65,536 pairs differ by more than 1).
    struct Case
    {
        const char* mode;
        const char* magick;
        bool swapped;
        int pixelsApart; // pixels allowed to differ by more than 1, on a boundary named below
    };

    const Case cases[] = {
        { "Multiply", "Multiply", false, 0 },        { "Darken", "Darken", false, 0 },
        { "Lighten", "Lighten", false, 0 },          { "Difference", "Difference", false, 0 },
        { "Exclusion", "Exclusion", false, 0 },      { "ColorDodge", "ColorDodge", true, 0 },
        { "ColorBurn", "ColorBurn", true, 1 },       { "HardLight", "HardLight", false, 0 },
        { "LinearDodge", "LinearDodge", false, 0 },  { "LinearBurn", "LinearBurn", false, 0 },
        { "LinearLight", "LinearLight", true, 0 },   { "PinLight", "PinLight", true, 0 },
        { "HardMix", "HardMix", true, 256 },
    };

    for (const auto& c : cases)
    {
        const auto outFile = folder.getChildFile (juce::String (c.mode) + ".png");
        juce::String output;
        const auto code = test::runProgram ({ "/usr/bin/convert", c.swapped ? s : d, c.swapped ? d : s, "-compose", c.magick,
                                              "-composite", "-depth", "8", "PNG24:" + outFile.getFullPathName() },
                                            &output);
        ASSERT_EQ (code, 0) << output;
        const auto theirs = juce::ImageFileFormat::loadFrom (outFile).convertedToFormat (juce::Image::ARGB);
        ASSERT_EQ (theirs.getWidth(), 256) << c.mode;

        auto ours = destination.createCopy();
        applyBlend (ours, source, modeOf (c.mode), 1.0f, {});

        int worst = 0, off = 0;

        for (int y = 0; y < 256; ++y)
        {
            for (int x = 0; x < 256; ++x)
            {
                const auto diff = std::abs (bytesAt (ours, x, y)[0] - bytesAt (theirs, x, y)[0]);
                worst = juce::jmax (worst, diff);
                off += diff > 1 ? 1 : 0;
            }
        }

        // HardMix is a threshold: on the line where the two definitions meet (s + d = 255) a
        // pixel may fall either way. ColorBurn over d = 0 is 0 here, while ImageMagick keeps a
        // white source white there (one pixel: s = 255, d = 0). Everything else within one.
        EXPECT_LE (off, c.pixelsApart) << c.mode << " (worst " << worst << ")";

        if (c.pixelsApart == 0)
        {
            EXPECT_LE (worst, 1) << c.mode;
        }
    }

    folder.deleteRecursively();
}

} // namespace
} // namespace imageBlendTests
