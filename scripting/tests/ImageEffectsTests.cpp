#include <gtest/gtest.h>

#include "scripting/graphics/ImageEffects.h"

#include <cmath>
#include <limits>

namespace imageEffectsTests
{
namespace
{
using namespace quor;
using ImageEffects::LayerRenderer;

juce::Image filled (int w, int h, std::array<int, 4> bgra, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, w, h, true);
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < d.pixelStride; ++c)
                d.getPixelPointer (x, y)[c] = (juce::uint8) bgra[(size_t) c];

    return image;
}

std::array<int, 4> bytesAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    const auto* p = d.getPixelPointer (x, y);
    return { p[0], p[1], p[2], d.pixelStride > 3 ? p[3] : -1 };
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (bytesAt (a, x, y) != bytesAt (b, x, y))
                return false;

    return a.getBounds() == b.getBounds();
}

/** Runs one renderer operation on a copy of the image and returns the copy. */
juce::Image withRenderer (const juce::Image& source, const std::function<void (LayerRenderer&)>& f, float scale = 1.0f)
{
    auto image = source.createCopy();
    juce::Array<juce::Image> scratch;
    LayerRenderer r (scratch, image, scale);
    f (r);
    return image;
}

TEST (ImageEffects, TheEffectTable)
{
    // Desaturate divides each byte by 3 before the sum: 254 → 252, 255 stays.
    EXPECT_EQ (bytesAt (withRenderer (filled (2, 2, { 254, 254, 254, 200 }), [] (auto& r) { r.desaturate(); }), 0, 0),
               (std::array<int, 4> { 252, 252, 252, 200 }));
    EXPECT_EQ (bytesAt (withRenderer (filled (2, 2, { 255, 255, 255, 255 }), [] (auto& r) { r.desaturate(); }), 1, 1)[0], 255);

    // Gamma 1 is the identity; gamma 2 darkens.
    auto mixed = filled (3, 1, { 0, 0, 0, 255 });
    {
        juce::Image::BitmapData d (mixed, juce::Image::BitmapData::writeOnly);
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                d.getPixelPointer (x, 0)[c] = (juce::uint8) (x * 100 + c * 20);
    }
    auto gamma = mixed.createCopy();
    ImageEffects::applyGamma (gamma, 1.0f);
    EXPECT_TRUE (sameBytes (gamma, mixed));
    ImageEffects::applyGamma (gamma, 2.0f);
    EXPECT_EQ (bytesAt (gamma, 1, 0)[0], 39); // 100 → truncate((100/255)² × 255 + 0.5)

    // HSL lightness 100: a white opaque pixel → 254 / 255, a white transparent one → 254 / 0.
    auto light = filled (1, 1, { 255, 255, 255, 255 });
    ImageEffects::applyHSL (light, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ (bytesAt (light, 0, 0), (std::array<int, 4> { 254, 254, 254, 255 }));
    auto clear = filled (1, 1, { 255, 255, 255, 0 });
    ImageEffects::applyHSL (clear, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ (bytesAt (clear, 0, 0), (std::array<int, 4> { 254, 254, 254, 0 }));

    // A gradient map: black → the dark colour, white → the colour at 255/256 (never the end).
    const juce::Colour dark (0xff102030), bright (0xfff0e0d0);
    auto map = filled (2, 1, { 0, 0, 0, 77 });
    {
        juce::Image::BitmapData d (map, juce::Image::BitmapData::writeOnly);
        for (int c = 0; c < 3; ++c)
            d.getPixelPointer (1, 0)[c] = 255;
    }
    ImageEffects::applyGradientMap (map, dark, bright);
    EXPECT_EQ (bytesAt (map, 0, 0), (std::array<int, 4> { 0x30, 0x20, 0x10, 77 }));
    const auto top = juce::ColourGradient (dark, 0, 0, bright, 1, 0, false).getColourAtPosition (255.0 / 256.0);
    EXPECT_EQ (bytesAt (map, 1, 0), (std::array<int, 4> { top.getBlue(), top.getGreen(), top.getRed(), 77 }));
    EXPECT_NE (top, bright);

    // Sepia of pure red: 0.393, 0.349, 0.272 of 255, truncated.
    auto sepia = filled (1, 1, { 0, 0, 255, 255 });
    ImageEffects::applySepia (sepia);
    EXPECT_EQ (bytesAt (sepia, 0, 0), (std::array<int, 4> { 69, 88, 100, 255 }));

    // A flat image stays as it is under sharpen and soften, in ARGB and RGB.
    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto flat = filled (5, 4, { 40, 90, 200, 128 }, format);
        auto s = flat.createCopy(), t = flat.createCopy();
        ImageEffects::sharpen (s);
        ImageEffects::soften (t);
        EXPECT_TRUE (sameBytes (s, flat));
        EXPECT_TRUE (sameBytes (t, flat));
    }

    // A lone bright pixel: sharpen raises it and darkens its neighbours; soften spreads it.
    auto dot = filled (3, 3, { 90, 90, 90, 255 });
    {
        juce::Image::BitmapData d (dot, juce::Image::BitmapData::writeOnly);
        d.getPixelPointer (1, 1)[0] = 120;
    }
    auto sharp = dot.createCopy(), soft = dot.createCopy();
    ImageEffects::sharpen (sharp);
    ImageEffects::soften (soft);
    EXPECT_EQ (bytesAt (sharp, 1, 1)[0], 5 * 120 - 4 * 90);
    EXPECT_EQ (bytesAt (sharp, 1, 0)[0], 5 * 90 - 3 * 90 - 120);
    EXPECT_EQ (bytesAt (soft, 1, 1)[0], (8 * 90 + 120) / 9);

    // Masks: an empty path gives all 0, inverted it leaves the image as it was.
    const auto image = filled (6, 6, { 10, 20, 30, 255 });
    EXPECT_EQ (bytesAt (withRenderer (image, [] (auto& r) { r.applyMask ({}, false); }), 3, 3), (std::array<int, 4> { 0, 0, 0, 0 }));
    EXPECT_TRUE (sameBytes (withRenderer (image, [] (auto& r) { r.applyMask ({}, true); }), image));

    // Box and Gaussian blur are one operation; the sharpness delta picks the pass and count.
    auto noisy = filled (16, 16, { 0, 0, 0, 255 });
    {
        juce::Image::BitmapData d (noisy, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                d.getPixelPointer (x, y)[1] = (juce::uint8) ((x * 37 + y * 91) % 256);
    }
    EXPECT_TRUE (sameBytes (withRenderer (noisy, [] (auto& r) { r.boxBlur (10); }), withRenderer (noisy, [] (auto& r) { r.gaussianBlur (10); })));
    EXPECT_TRUE (sameBytes (withRenderer (noisy, [] (auto& r) { r.boxBlur (0); }), noisy));
    auto twice = noisy.createCopy();
    ImageEffects::sharpen (twice);
    ImageEffects::sharpen (twice);
    EXPECT_TRUE (sameBytes (withRenderer (noisy, [] (auto& r) { r.applySharpness (2); }), twice));
    auto softened = noisy.createCopy();
    ImageEffects::soften (softened);
    EXPECT_TRUE (sameBytes (withRenderer (noisy, [] (auto& r) { r.applySharpness (-1); }), softened));
    EXPECT_TRUE (sameBytes (withRenderer (noisy, [] (auto& r) { r.applySharpness (0); }), noisy));
}

TEST (ImageEffects, MasksScaleTheirPathNoiseTakesAnyAmountAndScratchImagesAreReused)
{
    // At scale 2 the path (component coordinates) covers twice as many pixels.
    const auto image = filled (20, 20, { 10, 20, 30, 255 });
    juce::Path left;
    left.addRectangle (0.0f, 0.0f, 5.0f, 10.0f);
    const auto masked = withRenderer (image, [&left] (auto& r) { r.applyMask (left, false); }, 2.0f);
    EXPECT_EQ (bytesAt (masked, 8, 18), (std::array<int, 4> { 10, 20, 30, 255 }));
    EXPECT_EQ (bytesAt (masked, 11, 5), (std::array<int, 4> { 0, 0, 0, 0 }));

    // Noise of amount 1 (and any other number) moves the colour bytes, never alpha.
    const auto grey = filled (32, 32, { 128, 128, 128, 200 });
    const auto noisy = withRenderer (grey, [] (auto& r) { r.addNoise (1.0f); });
    int changed = 0;

    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            const auto b = bytesAt (noisy, x, y);
            changed += b[0] != 128 ? 1 : 0;
            ASSERT_EQ (b[0], b[1]);
            ASSERT_EQ (b[3], 200);
        }
    }

    EXPECT_GT (changed, 500);

    // Scratch images: handed out in turn, the last again when all are out; a second paint
    // finds the mask of the right size and only clears it.
    juce::Array<juce::Image> scratch;
    scratch.add (juce::Image());
    scratch.add (juce::Image());
    auto layer = image.createCopy();
    {
        LayerRenderer r (scratch, layer, 1.0f);
        auto* first = &r.getNextScratchImage();
        auto* second = &r.getNextScratchImage();
        EXPECT_NE (first, second);
        EXPECT_EQ (&r.getNextScratchImage(), second);
    }
    {
        LayerRenderer r (scratch, layer, 1.0f);
        r.applyMask (left, true);
    }
    const auto kept = scratch[0];
    ASSERT_EQ (kept.getWidth(), 20);
    {
        LayerRenderer r (scratch, layer, 1.0f);
        r.applyMask (left, true);
    }
    EXPECT_EQ (scratch[0].getPixelData(), kept.getPixelData());

    // Empty, huge-but-capped and other-format images pass through unharmed.
    juce::Image empty;
    ImageEffects::applySepia (empty);
    ImageEffects::sharpen (empty);
    juce::Image single (juce::Image::SingleChannel, 4, 4, true);
    ImageEffects::applyHSL (single, 10.0f, 50.0f, 50.0f);
    EXPECT_EQ (single.getPixelAt (1, 1).getAlpha(), 0);
    juce::Array<juce::Image> none;
    LayerRenderer nothing (none, empty, 1.0f);
    nothing.desaturate();
    nothing.applyMask (left, false);
    nothing.addNoise (0.5f);
    nothing.applySharpness (3);
    nothing.boxBlur (5);
}

} // namespace
TEST (ImageEffects, AVignetteDarkensTowardsTheCornersByItsAmountRadiusAndFalloff)
{
    // The factor: 1 inside the radius, then a smoothstep over the falloff down to 1 - amount.
    struct FactorCase
    {
        float distance, amount, radius, falloff, expected;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FactorCase factors[] = {
        { 0.0f, 1.0f, 0.5f, 0.3f, 1.0f },   // the centre
        { 0.5f, 1.0f, 0.5f, 0.3f, 1.0f },   // the radius itself
        { 0.65f, 1.0f, 0.5f, 0.3f, 0.5f },  // half-way through the falloff: smoothstep 0.5
        { 0.8f, 1.0f, 0.5f, 0.3f, 0.0f },   // past the falloff: the full amount
        { 1.0f, 0.25f, 0.5f, 0.3f, 0.75f }, // the amount scales the darkening
        { 0.51f, 1.0f, 0.5f, 0.0f, 0.0f },  // no falloff: a hard edge
        { 1.0f, 3.0f, 0.0f, 0.0f, 0.0f },   // amounts above 1 count as 1
        { 1.0f, -1.0f, 0.0f, 0.5f, 1.0f },  // negative amounts as 0
        { 1.0f, nan, 0.2f, 0.2f, 1.0f },    // not finite: 0
        { 1.0f, 1.0f, 2.0f, 0.2f, 1.0f },   // a radius past the corners leaves everything
    };

    for (const auto& c : factors)
        EXPECT_NEAR (ImageEffects::getVignetteFactor (c.distance, c.amount, c.radius, c.falloff), c.expected, 1.0e-5f)
            << c.distance << " " << c.amount << " " << c.radius << " " << c.falloff;

    // On pixels: the centre keeps its bytes, a corner takes the factor, alpha stays, and the
    // darkening grows along the diagonal.
    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        auto image = filled (200, 100, { 200, 100, 40, 128 }, format);
        juce::Array<juce::Image> scratch;
        {
            LayerRenderer r (scratch, image, 1.0f);
            r.applyVignette (0.8f, 0.3f, 0.5f);
        }

        EXPECT_EQ (bytesAt (image, 100, 50), bytesAt (filled (1, 1, { 200, 100, 40, 128 }, format), 0, 0));
        const auto corner = bytesAt (image, 0, 0);
        const auto cornerDistance = std::hypot (99.5f, 49.5f) / std::hypot (100.0f, 50.0f);
        const auto f = ImageEffects::getVignetteFactor (cornerDistance, 0.8f, 0.3f, 0.5f);
        EXPECT_NEAR (corner[0], 200.0f * f, 1.0f);
        EXPECT_NEAR (corner[1], 100.0f * f, 1.0f);
        EXPECT_NEAR (corner[2], 40.0f * f, 1.0f);
        EXPECT_EQ (corner[3], format == juce::Image::ARGB ? 128 : -1);

        int previous = 256;

        for (int step = 0; step <= 10; ++step)
        {
            const auto v = bytesAt (image, 100 - step * 10, 50 - step * 5)[0];
            EXPECT_LE (v, previous) << step;
            previous = v;
        }
    }

    // Amount 0 changes nothing; a single-channel or empty image is left alone.
    auto untouched = filled (40, 40, { 90, 90, 90, 255 });
    const auto copy = untouched.createCopy();
    ImageEffects::applyVignette (untouched, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE (sameBytes (untouched, copy));

    juce::Image mask (juce::Image::SingleChannel, 10, 10, true);
    mask.clear (mask.getBounds(), juce::Colours::white);
    ImageEffects::applyVignette (mask, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ (mask.getPixelAt (0, 0).getAlpha(), 255);

    juce::Image empty;
    ImageEffects::applyVignette (empty, 1.0f, 0.0f, 0.0f);
    EXPECT_FALSE (empty.isValid());
}

} // namespace imageEffectsTests
