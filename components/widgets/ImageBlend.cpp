/*
 * Composites one image onto another pixel by pixel, passing each colour channel through a formula
 * picked by a mode number. applyBlend cuts the source to the part that overlaps the target, then
 * calls blendChannel for red, green and blue, while alpha is worked out apart from the formulas.
 * The small helpers hold formulas that more than one mode uses, some with the arguments swapped.
 * Nothing is kept between calls.
 */
#include "ImageBlend.h"

#include <cmath>

namespace quor
{
namespace
{
// The test on b comes first because b = 1 would divide by zero; jmin then caps quotients above 1,
// as with a = 0.8, b = 0.5, where 1.6 becomes 1.
float colorDodge (float a, float b) { return b >= 1.0f ? 1.0f : juce::jmin (1.0f, a / (1.0f - b)); }
float colorBurn (float a, float b)  { return b <= 0.0f ? 0.0f : juce::jmax (0.0f, 1.0f - (1.0f - a) / b); }
float overlay (float a, float b)    { return a < 0.5f ? 2.0f * a * b : 1.0f - 2.0f * (1.0f - a) * (1.0f - b); }
float reflect (float a, float b)    { return b >= 1.0f ? 1.0f : juce::jmin (1.0f, a * a / (1.0f - b)); }

float vividLight (float a, float b)
{
    // Each half of b is stretched to 0..1: a = 0.6, b = 0.25 burns with 0.5 and gives 0.2; a =
    // 0.4, b = 0.75 dodges with 0.5 and gives 0.8. At b = 0.5 the result is a.
    return b < 0.5f ? colorBurn (a, 2.0f * b) : colorDodge (a, 2.0f * (b - 0.5f));
}
} // namespace

float ImageEffects::blendChannel (int mode, float a, float b)
{
    switch (mode)
    {
        case 0:  return b;
        case 1:  return juce::jmax (a, b);
        case 2:  return juce::jmin (a, b);
        case 3:  return a * b;
        case 4:  return (a + b) * 0.5f;
        case 5:  return juce::jmin (1.0f, a + b);
        case 6:  return juce::jmax (0.0f, a + b - 1.0f);
        case 7:  return std::abs (a - b);
        case 8:  return 1.0f - std::abs (1.0f - a - b);
        case 9:  return 1.0f - (1.0f - a) * (1.0f - b);
        case 10: return a + b - 2.0f * a * b;
        case 11: return overlay (a, b);
        // Both branches give a at b = 0.5, so the curve has no step where they meet.
        case 12: return b < 0.5f ? 2.0f * a * b + a * a * (1.0f - 2.0f * b)
                                 : 2.0f * a * (1.0f - b) + std::sqrt (a) * (2.0f * b - 1.0f);
        case 13: return overlay (b, a);
        case 14: return colorDodge (a, b);
        case 15: return colorBurn (a, b);
        case 16: return juce::jmin (1.0f, a + b);
        case 17: return juce::jmax (0.0f, a + b - 1.0f);
        case 18: return juce::jlimit (0.0f, 1.0f, a + 2.0f * b - 1.0f);
        case 19: return vividLight (a, b);
        case 20: return b < 0.5f ? juce::jmin (a, 2.0f * b) : juce::jmax (a, 2.0f * (b - 0.5f));
        case 21: return vividLight (a, b) < 0.5f ? 0.0f : 1.0f;
        case 22: return reflect (a, b);
        case 23: return reflect (b, a);
        case 24: return juce::jmin (a, b) - juce::jmax (a, b) + 1.0f;
        default: return a;
    }
}

void ImageEffects::applyBlend (juce::Image& target, const juce::Image& sourceImage, int mode, float alpha,
                               juce::Point<int> origin)
{
    if (! target.isValid() || ! sourceImage.isValid() || ! juce::isPositiveAndBelow (mode, 25))
        return;

    auto source = sourceImage.convertedToFormat (target.getFormat());
    // The overlap is in target coordinates, so the source is read at the overlap minus origin:
    // with origin.x = -5 the overlap starts at target x 0 and source x 5.
    const auto area = target.getBounds().getIntersection (source.getBounds() + origin);

    if (area.isEmpty())
        return;

    alpha = juce::jlimit (0.0f, 1.0f, alpha);
    juce::Image::BitmapData dst (target, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::readWrite);
    juce::Image::BitmapData src (source, area.getX() - origin.x, area.getY() - origin.y, area.getWidth(), area.getHeight(),
                                 juce::Image::BitmapData::readOnly);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto t = dst.getPixelColour (x, y);
            const auto s = src.getPixelColour (x, y);
            const auto sa = s.getFloatAlpha() * alpha;

            if (sa <= 0.0f)
                continue;

            // The formula's result is weighted by sa only: a = 0.2, a blend result of 0.8 and sa =
            // 0.5 give 0.5. An opaque target stays opaque, since outAlpha adds sa times the
            // remaining transparency.
            auto channel = [&] (float a, float b) { return (1.0f - sa) * a + sa * blendChannel (mode, a, b); };
            const auto outAlpha = t.getFloatAlpha() + sa * (1.0f - t.getFloatAlpha());

            dst.setPixelColour (x, y, juce::Colour::fromFloatRGBA (channel (t.getFloatRed(), s.getFloatRed()),
                                                                   channel (t.getFloatGreen(), s.getFloatGreen()),
                                                                   channel (t.getFloatBlue(), s.getFloatBlue()), outAlpha));
        }
    }
}

} // namespace quor
