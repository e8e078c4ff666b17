/*
 * Lays one image over another in place, using one of 25 blend modes. applyBlend clips the source
 * to the destination, picks a row kernel from a table by mode and by the source's format, and runs
 * it once per overlapping row. A kernel sends each colour byte pair through channel<Mode> and
 * mixes the result with the old destination byte by opacity and, for ARGB sources, by alpha.
 * blendChannel reaches the same channel functions for a single pair of bytes, without any opacity.
 */
#include "scripting/graphics/ImageBlend.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace quor::ImageEffects
{
namespace
{
// The channel functions, s of the source and d of the destination, in integers (divisions
// round toward zero).
constexpr int add (int s, int d) { return juce::jmin (255, s + d); }
// Stays at 0 until s + d passes 255: 200 and 100 give 45, 100 and 100 give 0.
constexpr int subtract (int s, int d) { return s + d < 255 ? 0 : s + d - 255; }
// The test for 255 keeps the divisor from reaching 0. With s = 50 and d = 155 the result is 12800
// / 100 = 128.
constexpr int colorDodge (int s, int d) { return d == 255 ? 255 : juce::jmin (255, (s * 256) / (255 - d)); }
constexpr int colorBurn (int s, int d) { return d == 0 ? 0 : juce::jmax (0, 255 - ((255 - s) * 256) / d); }
constexpr int overlay (int s, int d) { return d < 128 ? (2 * s * d) / 255 : 255 - (2 * (255 - s) * (255 - d)) / 255; }
constexpr int reflect (int s, int d) { return d == 255 ? 255 : juce::jmin (255, (s * s) / (255 - d)); }
// Doubling either half of d gives 0 to 254, so the dodge half never meets its 255 case, while d =
// 0 does take the burn's zero case.
constexpr int vividLight (int s, int d) { return d < 128 ? colorBurn (s, 2 * d) : colorDodge (s, 2 * (d - 128)); }

int softLight (int s, int d)
{
    // k runs from 64 to 191. For s = 100 it is 114, and d = 51 then gives 228 * 0.2, cut to 45.
    const auto k = (float) ((s >> 1) + 64);

    if (d < 128)
        return (int) ((2.0f * k) * ((float) d / 255.0f));

    return (int) (255.0f - (2.0f * (255.0f - k)) * (float) (255 - d) / 255.0f);
}

template <int Mode>
int channel (int s, int d)
{
    // The mode is a template argument, so each instance keeps one formula. The final else serves
    // mode 24, so a further mode needs its own branch before it.
    if constexpr (Mode == 0) return s;
    else if constexpr (Mode == 1) return juce::jmax (s, d);
    else if constexpr (Mode == 2) return juce::jmin (s, d);
    else if constexpr (Mode == 3) return (s * d) / 255;
    else if constexpr (Mode == 4) return (s + d) / 2;
    else if constexpr (Mode == 5 || Mode == 16) return add (s, d);
    else if constexpr (Mode == 6 || Mode == 17) return subtract (s, d);
    else if constexpr (Mode == 7) return std::abs (s - d);
    else if constexpr (Mode == 8) return 255 - std::abs (255 - s - d);
    else if constexpr (Mode == 9) return 255 - (((255 - s) * (255 - d)) >> 8);
    else if constexpr (Mode == 10) return s + d - (2 * s * d) / 255;
    else if constexpr (Mode == 11) return overlay (s, d);
    else if constexpr (Mode == 12) return softLight (s, d);
    else if constexpr (Mode == 13) return overlay (d, s);
    else if constexpr (Mode == 14) return colorDodge (s, d);
    else if constexpr (Mode == 15) return colorBurn (s, d);
    else if constexpr (Mode == 18) return d < 128 ? subtract (s, 2 * d) : add (s, 2 * (d - 128));
    else if constexpr (Mode == 19) return vividLight (s, d);
    else if constexpr (Mode == 20) return d < 128 ? juce::jmin (s, 2 * d) : juce::jmax (s, 2 * (d - 128));
    else if constexpr (Mode == 21) return vividLight (s, d) < 128 ? 0 : 255;
    else if constexpr (Mode == 22) return reflect (s, d);
    else if constexpr (Mode == 23) return reflect (d, s);
    else return juce::jmin (s, d) - juce::jmax (s, d) + 255;
}

juce::uint8 toByte (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) v); }

struct Rows
{
    // Both pixel views are held by reference and must outlive the Rows.
    const juce::Image::BitmapData& src;
    juce::Image::BitmapData& dst;
    juce::Point<int> srcOffset, dstOffset;
    int width;
    float opacity;
};

/** One destination row: ARGB sources weigh by their alpha and the destination's. */
template <int Mode>
void argbRow (const Rows& r, int y)
{
    // y counts rows of the overlap; the offsets turn it into a row of each image.
    const auto* s = r.src.getPixelPointer (r.srcOffset.x, r.srcOffset.y + y);
    auto* d = r.dst.getPixelPointer (r.dstOffset.x, r.dstOffset.y + y);

    for (int x = 0; x < r.width; ++x, s += r.src.pixelStride, d += r.dst.pixelStride)
    {
        const auto a = (float) s[3] * r.opacity / 255.0f;

        // Over an opaque pixel t and u below would both be 1, so the plain mix gives the same
        // colour without a division.
        if (d[3] == 255)
        {
            for (int c = 0; c < 3; ++c)
                d[c] = toByte ((float) channel<Mode> (s[c], d[c]) * a + (float) d[c] * (1.0f - a));

            continue;
        }

        // u is the coverage of both layers together: destination alpha 128 and a = 0.5 give t of
        // about 0.50 and u of about 0.75.
        const auto t = (float) d[3] / 255.0f;
        const auto u = t * (1.0f - a) + a;

        // u is 0 when neither side covers the pixel; the colour becomes 0 rather than the result
        // of a division by 0.
        for (int c = 0; c < 3; ++c)
            d[c] = u == 0.0f ? 0 : toByte (((float) d[c] * t * (1.0f - a) + (float) channel<Mode> (s[c], d[c]) * a) / u);
    }
}

/** One destination row: RGB sources count as opaque. */
template <int Mode>
void rgbRow (const Rows& r, int y)
{
    const auto* s = r.src.getPixelPointer (r.srcOffset.x, r.srcOffset.y + y);
    auto* d = r.dst.getPixelPointer (r.dstOffset.x, r.dstOffset.y + y);
    const auto a = r.opacity;

    for (int x = 0; x < r.width; ++x, s += r.src.pixelStride, d += r.dst.pixelStride)
        for (int c = 0; c < 3; ++c)
            d[c] = toByte ((float) channel<Mode> (s[c], d[c]) * a + (float) d[c] * (1.0f - a));
}

using RowKernel = void (*) (const Rows&, int);

template <size_t... I>
constexpr std::array<RowKernel, sizeof...(I)> makeArgb (std::index_sequence<I...>) { return { &argbRow<(int) I>... }; }

template <size_t... I>
constexpr std::array<RowKernel, sizeof...(I)> makeRgb (std::index_sequence<I...>) { return { &rgbRow<(int) I>... }; }

template <size_t... I>
constexpr std::array<int (*) (int, int), sizeof...(I)> makeChannels (std::index_sequence<I...>) { return { &channel<(int) I>... }; }

constexpr auto argbKernels = makeArgb (std::make_index_sequence<25>());
constexpr auto rgbKernels = makeRgb (std::make_index_sequence<25>());
constexpr auto channels = makeChannels (std::make_index_sequence<25>());
} // namespace

void forEachRow (int numRows, const std::function<void (int)>& row)
{
    for (int y = 0; y < numRows; ++y)
        row (y);
}

int blendChannel (BlendMode mode, int s, int d)
{
    if (! juce::isPositiveAndBelow (mode, 25))
        return 0;

    // The formulas assume bytes, as in the divisor 255 - d, so both inputs are clamped first.
    return channels[(size_t) mode] (juce::jlimit (0, 255, s), juce::jlimit (0, 255, d));
}

void applyBlend (juce::Image& destination, const juce::Image& source, BlendMode mode, float opacity, juce::Point<int> position)
{
    if (! destination.isValid() || ! source.isValid() || ! juce::isPositiveAndBelow (mode, 25))
        return;

    // Taken before the conversion below, which would hide whether the source came with alpha.
    const auto family = source.getFormat();

    if (family != juce::Image::ARGB && family != juce::Image::RGB)
        return;

    // The overlap in destination coordinates: a 50 x 50 source at (-10, 80) on a 100 x 100
    // destination leaves x 0, y 80, width 40, height 20.
    const auto area = destination.getBounds().getIntersection ({ position.x, position.y, source.getWidth(), source.getHeight() });

    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    // An opacity outside 0..1 would push the kernels past a byte (and NaN would poison them).
    const auto a = std::isfinite (opacity) ? juce::jlimit (0.0f, 1.0f, opacity) : 0.0f;
    const auto converted = family != destination.getFormat() ? source.convertedToFormat (destination.getFormat()) : source;

    const juce::Image::BitmapData src (converted, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);

    // The three-byte kernels read the first three bytes of each pixel, whatever its stride.
    if (src.pixelStride < 3 || dst.pixelStride < 3)
        return;

    // A negative position skips that many source pixels: x = -10 starts reading at source column
    // 10 and writing at destination column 0.
    const Rows rows { src, dst, { position.x < 0 ? -position.x : 0, position.y < 0 ? -position.y : 0 }, area.getPosition(),
                      area.getWidth(), a };
    const auto kernel = family == juce::Image::ARGB ? argbKernels[(size_t) mode] : rgbKernels[(size_t) mode];

    // The ARGB kernels need a destination alpha byte: over an RGB destination it counts as opaque.
    if (family == juce::Image::ARGB && dst.pixelStride < 4)
    {
        forEachRow (area.getHeight(), [&] (int y) { rgbKernels[(size_t) mode] (rows, y); });
        return;
    }

    forEachRow (area.getHeight(), [&] (int y) { kernel (rows, y); });
}

} // namespace quor::ImageEffects
