/*
 * Changes the pixels of a rendered layer in place: colour effects, vignette, sharpening, masking,
 * noise and blur. The free functions take an image and open their own pixel view, either changing
 * pixels one by one or, for sharpen and soften, building a filtered copy and writing it back.
 * LayerRenderer keeps one view of its layer open in data, which desaturate, applyMask and addNoise
 * write through directly. Its sharpness and blur methods hand the whole image to other functions,
 * so they close that view first and reopen it afterwards. Colour bytes are addressed in the order
 * blue, green, red, with alpha fourth.
 */
#include "scripting/graphics/ImageEffects.h"

#include "scripting/graphics/StackBlur.h"

#include <cmath>
#include <cstring>

namespace quor::ImageEffects
{
namespace
{
juce::uint8 clampByte (int v) { return (juce::uint8) juce::jlimit (0, 255, v); }
// Truncates rather than rounds, so callers that want rounding add 0.5 first.
juce::uint8 clampByte (double v) { return clampByte ((int) v); }

bool isColourImage (const juce::Image& image)
{
    return image.isValid() && (image.getFormat() == juce::Image::ARGB || image.getFormat() == juce::Image::RGB)
           && image.getWidth() > 0 && image.getHeight() > 0;
}

/** Runs f (pixel pointer) over every pixel of every row, rows through forEachRow. */
template <typename PerPixel>
void forEachPixel (juce::Image& image, PerPixel&& f)
{
    // One view serves the whole pass. f may touch p[3] only when the image is ARGB, as an RGB
    // pixel has no alpha byte there.
    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
    const auto width = d.width;

    forEachRow (d.height, [&d, &width, &f] (int y)
    {
        auto* p = d.getLinePointer (y);

        for (int x = 0; x < width; ++x, p += d.pixelStride)
            f (p);
    });
}

/** A new image of the same format made from the old one by a per-byte neighbourhood rule. */
template <typename Rule>
void neighbourhoodPass (juce::Image& image, Rule&& rule)
{
    if (! isColourImage (image))
        return;

    // The rule reads neighbouring pixels, so writing straight into the image would feed filtered
    // values into the pixels that follow.
    juce::Image result (image.getFormat(), image.getWidth(), image.getHeight(), true, juce::NativeImageType());

    {
        // The inner scope ends both views before the result is opened again for reading.
        const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);
        const auto w = src.width, h = src.height;
        const auto hasAlpha = image.getFormat() == juce::Image::ARGB;

        // Coordinates outside the image are held at the border, so a rule may ask for column -1
        // and gets column 0. This repeats the edge pixels instead of mixing in black.
        auto at = [&src, w, h] (int x, int y, int c)
        { return (int) src.getPixelPointer (juce::jlimit (0, w - 1, x), juce::jlimit (0, h - 1, y))[c]; };

        forEachRow (h, [&] (int y)
        {
            for (int x = 0; x < w; ++x)
            {
                auto* out = dst.getPixelPointer (x, y);

                for (int c = 0; c < 3; ++c)
                    out[c] = clampByte (rule (at, x, y, c));

                // Only colour goes through the rule; alpha is carried over unchanged.
                if (hasAlpha)
                    out[3] = (juce::uint8) at (x, y, 3);
            }
        });
    }

    // The pixels go back into the image itself: whoever shares it (the layer, the parent's
    // image for a layer that draws on its parent) sees the pass.
    const juce::Image::BitmapData from (result, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);

    // Whole rows are copied as bytes, which relies on both images having the same pixel layout.
    for (int y = 0; y < to.height; ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
}
} // namespace

void applySepia (juce::Image& image)
{
    if (! isColourImage (image))
        return;

    forEachPixel (image, [] (juce::uint8* p)
    {
        // All three bytes are read before any is written, because each output depends on all of
        // them. White gives red and green above 255, which clamp, and blue 238.
        const double b = p[0], g = p[1], r = p[2];
        p[2] = clampByte (0.393 * r + 0.769 * g + 0.189 * b);
        p[1] = clampByte (0.349 * r + 0.686 * g + 0.168 * b);
        p[0] = clampByte (0.272 * r + 0.534 * g + 0.131 * b);
    });
}

float getVignetteFactor (float distance, float amount, float radius, float falloff)
{
    auto finite01 = [] (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; };
    const auto a = finite01 (amount), r = finite01 (radius), f = finite01 (falloff);

    // Written as a negated test so that a NaN distance also returns 1 and leaves the pixel alone.
    if (! (distance > r))
        return 1.0f;

    // A falloff of 0 makes a hard edge and avoids dividing by 0.
    auto t = f > 0.0f ? juce::jmin (1.0f, (distance - r) / f) : 1.0f;
    t = t * t * (3.0f - 2.0f * t);
    return 1.0f - a * t;
}

void applyVignette (juce::Image& image, float amount, float radius, float falloff)
{
    if (! isColourImage (image))
        return;

    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
    const auto cx = (float) d.width * 0.5f, cy = (float) d.height * 0.5f;
    // Distances are measured in half diagonals, so the corners lie at about 1 whatever the image's
    // shape: 300 x 400 gives 250 pixels. The minimum of 1 matters for a one-pixel image.
    const auto halfDiagonal = juce::jmax (1.0f, std::sqrt (cx * cx + cy * cy));

    forEachRow (d.height, [&] (int y)
    {
        auto* p = d.getLinePointer (y);
        // The added 0.5 measures from the pixel's centre, which keeps the effect symmetrical.
        const auto dy = ((float) y + 0.5f - cy) / halfDiagonal;

        for (int x = 0; x < d.width; ++x, p += d.pixelStride)
        {
            const auto dx = ((float) x + 0.5f - cx) / halfDiagonal;
            const auto factor = getVignetteFactor (std::sqrt (dx * dx + dy * dy), amount, radius, falloff);

            if (factor < 1.0f)
                for (int c = 0; c < 3; ++c)
                    p[c] = clampByte ((double) p[c] * (double) factor + 0.5);
        }
    });
}

void applyGamma (juce::Image& image, float gamma)
{
    if (! isColourImage (image))
        return;

    const auto g = (double) gamma;

    forEachPixel (image, [g] (juce::uint8* p)
    {
        for (int c = 0; c < 3; ++c)
        {
            // A gamma of 2 turns 128 into 64. A zero byte with a negative gamma gives infinity,
            // and such results keep the old byte.
            const auto v = std::pow ((double) p[c] / 255.0, g) * 255.0 + 0.5;
            p[c] = std::isfinite (v) ? clampByte (v) : p[c];
        }
    });
}

void applyHSL (juce::Image& image, float hue, float saturation, float lightness)
{
    if (! isColourImage (image))
        return;

    // Saturation above 100 is stretched threefold, so 150 acts as 250.
    if (saturation > 100.0f)
        saturation = 100.0f + (saturation - 100.0f) * 3.0f;

    // Fixed point with 1024 as one: a saturation of 100 becomes 1024, which leaves the colour's
    // distance from grey as it is.
    const auto sat = saturation * 1024.0f / 100.0f;
    const auto hueShift = hue / 360.0f;
    const auto hasAlpha = image.getFormat() == juce::Image::ARGB;
    const auto l = std::isfinite (lightness) ? lightness : 0.0f;

    forEachPixel (image, [&] (juce::uint8* p)
    {
        const int b = p[0], g = p[1], r = p[2];
        // The weights add up to 65536, so the shift by 16 brings white back to exactly 255.
        const auto intensity = (juce::uint8) ((r * 19595 + g * 38470 + b * 7471) >> 16);

        // Moves a channel away from or toward the grey intensity. For c = 200, intensity 100 and
        // saturation 50, (100 * 512 + 102400) >> 10 is 150; saturation 0 gives plain grey.
        auto spread = [&] (int c) { return clampByte ((int) ((float) (c - intensity) * sat + (float) intensity * 1024.0f) >> 10); };
        const auto colour = juce::Colour (spread (r), spread (g), spread (b));

        auto h = colour.getHue() + hueShift;

        // The loops wrap the hue into 0 to 1, so 1.15 becomes 0.15. Infinity would never leave
        // them, so a hue that is not finite becomes 0.
        if (std::isfinite (h))
        {
            while (h < 0.0f)
                h += 1.0f;
            while (h >= 1.0f)
                h -= 1.0f;
        }
        else
            h = 0.0f;

        const auto shifted = juce::Colour (h, colour.getSaturation(), colour.getBrightness(), (juce::uint8) 255);
        p[0] = shifted.getBlue();
        p[1] = shifted.getGreen();
        p[2] = shifted.getRed();

        // Leaves the lambda for this pixel only; with no lightness change the alpha byte stays as
        // stored.
        if (l == 0.0f)
            return;

        const auto a = hasAlpha ? (int) p[3] : 255;
        const auto amount = std::abs (l);
        // e is the strength of a white or black overlay, scaled by the pixel's alpha so that fully
        // transparent pixels get none. Lightness 50 on an opaque pixel gives 127.
        const auto e = hasAlpha ? (int) clampByte ((double) (amount * 255.0f / 100.0f) * ((double) a / 255.0))
                                : (int) clampByte ((double) (amount * 255.0f / 100.0f));

        // Positive lightness mixes toward white, negative toward black: with e = 127 a byte of 100
        // becomes 176 or 50.
        for (int c = 0; c < 3; ++c)
            p[c] = l > 0.0f ? clampByte ((e * 255 + p[c] * (255 - e)) / 256) : clampByte ((p[c] * (255 - e)) / 256);

        if (hasAlpha)
            p[3] = clampByte (e + (((256 - (e >> 7) - e) * a) >> 8));
    });
}

void applyGradientMap (juce::Image& image, juce::Colour dark, juce::Colour bright)
{
    if (! isColourImage (image))
        return;

    const juce::ColourGradient gradient (dark, 0.0f, 0.0f, bright, 1.0f, 0.0f, false);

    forEachPixel (image, [&gradient] (juce::uint8* p)
    {
        // Each weighted channel is rounded on its own. White gives 77 + 150 + 28 = 255, which the
        // scaling by 1/256 places at about 0.996 on the gradient, just short of the bright end.
        const auto r = (int) clampByte ((double) p[2] * 0.3 + 0.5);
        const auto g = (int) clampByte ((double) p[1] * 0.59 + 0.5);
        const auto b = (int) clampByte ((double) p[0] * 0.11 + 0.5);
        const auto c = gradient.getColourAtPosition ((double) ((float) (r + g + b) * 0.00390625f));
        p[0] = c.getBlue();
        p[1] = c.getGreen();
        p[2] = c.getRed();
    });
}

// The weights 5 and four times -1 sum to 1, so flat areas keep their value while differences grow:
// 100 among neighbours of 90 becomes 140.
void sharpen (juce::Image& image)
{
    neighbourhoodPass (image, [] (auto& at, int x, int y, int c)
    { return 5 * at (x, y, c) - at (x, y - 1, c) - at (x - 1, y, c) - at (x + 1, y, c) - at (x, y + 1, c); });
}

// Takes the mean of the 3 x 3 block around the pixel, cut to an integer: 100 among eight 90s
// becomes 91.
void soften (juce::Image& image)
{
    neighbourhoodPass (image, [] (auto& at, int x, int y, int c)
    {
        int sum = 0;

        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += at (x + dx, y + dy, c);

        return sum / 9;
    });
}

//==============================================================================
LayerRenderer::LayerRenderer (juce::Array<juce::Image>& scratchImages, juce::Image& layerImage, float scale,
                              juce::Point<int> imageOrigin)
    : scratch (scratchImages), image (layerImage), scaleFactor (scale), origin (imageOrigin)
{
    reopen();
}

void LayerRenderer::reopen()
{
    // The old view is released before a new one is opened. An invalid image leaves data null,
    // which the methods that write through it take as nothing to do.
    data.reset();

    if (image.isValid())
        data = std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::readWrite);
}

juce::Image& LayerRenderer::getNextScratchImage()
{
    // Hands out the slots in order and then repeats the last one: with two slots the calls return
    // 0, 1, 1. An image is added only to an empty array, so references already handed out are not
    // moved.
    if (nextScratch < scratch.size())
        return scratch.getReference (nextScratch++);

    if (! scratch.isEmpty())
        return scratch.getReference (scratch.size() - 1);

    scratch.add (juce::Image());
    return scratch.getReference (0);
}

void LayerRenderer::desaturate()
{
    if (data == nullptr || data->pixelStride < 3)
        return;

    for (int y = 0; y < data->height; ++y)
    {
        auto* p = data->getLinePointer (y);

        for (int x = 0; x < data->width; ++x, p += data->pixelStride)
        {
            // Dividing before adding keeps the sum within a byte; 100, 101 and 101 give 99.
            const auto v = (juce::uint8) (p[2] / 3 + p[1] / 3 + p[0] / 3);
            p[0] = p[1] = p[2] = v;
        }
    }
}

void LayerRenderer::applyMask (const juce::Path& path, bool invert)
{
    if (data == nullptr || data->pixelStride < 4)
        return;

    auto& mask = getNextScratchImage();

    // A scratch image that already fits is reused, but must be cleared because it may still hold
    // the coverage of an earlier mask.
    if (mask.getWidth() == image.getWidth() && mask.getHeight() == image.getHeight() && mask.getFormat() == juce::Image::SingleChannel)
        mask.clear (mask.getBounds());
    else
        mask = juce::Image (juce::Image::SingleChannel, image.getWidth(), image.getHeight(), true);

    {
        juce::Graphics g (mask);
        g.setColour (juce::Colour (0xffffffff));

        // The path is in component coordinates and the image in pixels: it is scaled along.
        if (! g.isClipEmpty() && ! path.isEmpty())
            g.fillPath (path, juce::AffineTransform::translation ((float) -origin.x, (float) -origin.y).scaled (scaleFactor));
    }

    const juce::Image::BitmapData m (mask, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < data->height; ++y)
    {
        auto* p = data->getLinePointer (y);
        const auto* mp = m.getLinePointer (y);

        for (int x = 0; x < data->width; ++x, p += data->pixelStride, mp += m.pixelStride)
        {
            // Coverage runs from 0 outside the path to 1 inside, with steps between along its
            // edge. Alpha is scaled with the colours because JUCE stores ARGB premultiplied.
            auto f = (float) *mp / 255.0f;

            if (invert)
                f = 1.0f - f;

            for (int c : { 2, 1, 0, 3 })
                p[c] = clampByte ((int) ((float) p[c] * f));
        }
    }
}

void LayerRenderer::addNoise (float amount)
{
    if (data == nullptr || data->pixelStride < 3 || ! std::isfinite (amount))
        return;

    juce::Random random;
    random.setSeedRandomly();

    for (int y = 0; y < data->height; ++y)
    {
        auto* p = data->getLinePointer (y);

        for (int x = 0; x < data->width; ++x, p += data->pixelStride)
        {
            // One random value serves all three channels, so the grain is grey. An amount of 0.1
            // shifts bytes by up to 13 either way, and limiting the amount keeps the product
            // within the int range.
            const auto n = juce::roundToInt ((2.0f * random.nextFloat() - 1.0f) * juce::jlimit (-1.0e6f, 1.0e6f, amount) * 128.0f);

            for (int c = 0; c < 3; ++c)
                p[c] = clampByte (p[c] + n);
        }
    }
}

// The sign picks the filter and the size the number of passes: 3 sharpens three times, -2 softens
// twice, up to maxSharpnessPasses.
void LayerRenderer::applySharpness (int delta)
{
    // The passes replace the image: the open pixel view is closed for them and opened again.
    const auto passes = juce::jmin (maxSharpnessPasses, std::abs (delta));

    if (passes == 0)
        return;

    data.reset();

    for (int i = 0; i < passes; ++i)
        delta > 0 ? sharpen (image) : soften (image);

    reopen();
}

void LayerRenderer::stackBlur (int radius)
{
    // The open view is closed before the blur gets the image, and reopen gives later effects a
    // fresh view of the blurred pixels.
    data.reset();
    applyStackBlur (image, radius);
    reopen();
}

void LayerRenderer::boxBlur (int radius)
{
    if (radius != 0)
        stackBlur (radius);
}

void LayerRenderer::gaussianBlur (int radius)
{
    // Takes the same path as boxBlur, so equal radii give equal results; 0 leaves the layer and
    // its view untouched.
    if (radius != 0)
        stackBlur (radius);
}

} // namespace quor::ImageEffects
