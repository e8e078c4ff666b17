/*
 * Blurs an image in place with one running-sum routine, first along every row and then down every
 * column of that result. The public functions choose the bytes per pixel as a template argument,
 * stackBlur opens the pixels and owns the ring buffer, and blurLine does the arithmetic. Division
 * is replaced by a multiplier and shift from a table that is built on first use and only read
 * afterwards. The radius is limited before it indexes the table or sizes the ring.
 */
#include "scripting/graphics/StackBlur.h"

#include <array>
#include <vector>

namespace quor::ImageEffects
{

namespace
{
    constexpr int minRadius = 2;
    constexpr int maxRadius = 254;

    /** shift[r] = 9 + floor (log2 ((r + 1)^2)), mul[r] = ceil (2^shift / (r + 1)^2): the
        multiplier keeps nine bits of precision over the divisor at every radius. */
    struct Tables
    {
        Tables()
        {
            for (int r = 0; r <= maxRadius; ++r)
            {
                const auto divisor = (juce::int64) (r + 1) * (r + 1);
                int log2 = 0;

                while (((juce::int64) 1 << (log2 + 1)) <= divisor)
                    ++log2;

                shift[(size_t) r] = 9 + log2;
                const auto scaled = (juce::int64) 1 << shift[(size_t) r];
                // Rounding up keeps flat areas unchanged. For r = 2 the divisor is 9, the shift 12
                // and the multiplier 456: white sums to 255 * 9 = 2295, and 2295 * 456 >> 12 is
                // 255, where 455 would give 254.
                mul[(size_t) r] = (int) ((scaled + divisor - 1) / divisor);
            }
        }

        std::array<int, maxRadius + 1> mul {}, shift {};
    };

    const Tables& tables()
    {
        static const Tables t;
        return t;
    }

    int limitRadius (int radius) { return juce::jlimit (minRadius, maxRadius, radius); }

    /** One pass over a line of n pixels of C bytes each, `stride` bytes apart, in place. */
    template <int C>
    void blurLine (juce::uint8* line, int n, int stride, int r, std::vector<std::array<juce::uint32, C>>& stack)
    {
        if (n <= 0)
            return;

        const auto m = 2 * r + 1;
        const auto mulValue = (juce::uint64) tables().mul[(size_t) r];
        const auto shiftValue = tables().shift[(size_t) r];

        auto pixel = [line, stride] (int i) { return line + (size_t) i * (size_t) stride; };

        std::array<juce::uint64, C> sum {}, sumIn {}, sumOut {};

        for (int c = 0; c < C; ++c)
        {
            const juce::uint64 v = pixel (0)[c];
            // The ring starts as if the line had r more copies of its first pixel on the left.
            // sumOut covers the centre and everything left of it; the weights 1 .. r + 1 of those
            // entries add up to (r + 1)(r + 2) / 2.
            sumOut[(size_t) c] = v * (juce::uint64) (r + 1);
            sum[(size_t) c] = v * (juce::uint64) ((r + 1) * (r + 2) / 2);
        }

        for (int i = 0; i <= r; ++i)
            for (int c = 0; c < C; ++c)
                stack[(size_t) i][(size_t) c] = pixel (0)[c];

        for (int i = 1; i <= r; ++i)
        {
            auto* src = pixel (juce::jmin (i, n - 1));

            for (int c = 0; c < C; ++c)
            {
                stack[(size_t) (r + i)][(size_t) c] = src[c];
                sumIn[(size_t) c] += src[c];
                // The right half weighs r .. 1, so r = 2 gives 1 2 3 2 1, which totals 9 = (r +
                // 1)^2.
                sum[(size_t) c] += (juce::uint64) src[c] * (juce::uint64) (r + 1 - i);
            }
        }

        // sp is the ring slot of the centre pixel, xp the last pixel read into the ring.
        int sp = r;
        int xp = juce::jmin (r, n - 1);

        for (int x = 0; x < n; ++x)
        {
            auto* dst = pixel (x);

            for (int c = 0; c < C; ++c)
                dst[c] = (juce::uint8) ((sum[(size_t) c] * mulValue) >> shiftValue);

            // The slot after the newest entry, modulo m, holds the oldest one, which is replaced
            // below.
            auto k = sp + r + 1;

            if (k >= m)
                k -= m;

            if (xp < n - 1)
                ++xp;

            // Reading stays ahead of writing: xp is at least x + 1 until the last pixel, whose
            // update no output uses. That is why the pass can work in place.
            auto* next = pixel (xp);

            for (int c = 0; c < C; ++c)
            {
                // Moving one pixel on takes one weight from the centre and left entries, then
                // gives one to each right entry, the new one included. The oldest entry had weight
                // 1 and so drops out before it is overwritten.
                sum[(size_t) c] -= sumOut[(size_t) c];
                sumOut[(size_t) c] -= stack[(size_t) k][(size_t) c];
                stack[(size_t) k][(size_t) c] = next[c];
                sumIn[(size_t) c] += next[c];
                sum[(size_t) c] += sumIn[(size_t) c];
            }

            sp = sp + 1 == m ? 0 : sp + 1;

            for (int c = 0; c < C; ++c)
            {
                // The new centre changes sides: from now on it loses weight at each step.
                sumOut[(size_t) c] += stack[(size_t) sp][(size_t) c];
                sumIn[(size_t) c] -= stack[(size_t) sp][(size_t) c];
            }
        }
    }

    // C must match the bytes per pixel of the image's format, as applyStackBlur ensures.
    template <int C>
    void stackBlur (juce::Image& image, int radius)
    {
        if (! image.isValid())
            return;

        const auto r = limitRadius (radius);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        // One ring serves all lines, because blurLine refills all 2r + 1 slots before using them.
        std::vector<std::array<juce::uint32, C>> stack ((size_t) (2 * r + 1));

        for (int y = 0; y < data.height; ++y)
            blurLine<C> (data.getLinePointer (y), data.width, data.pixelStride, r, stack);

        for (int x = 0; x < data.width; ++x)
            blurLine<C> (data.getPixelPointer (x, 0), data.height, data.lineStride, r, stack);
    }
}

int getStackBlurMultiplier (int radius) { return tables().mul[(size_t) limitRadius (radius)]; }
int getStackBlurShift (int radius) { return tables().shift[(size_t) limitRadius (radius)]; }

void stackBlurARGB (juce::Image& image, int radius) { stackBlur<4> (image, radius); }
void stackBlurRGB (juce::Image& image, int radius) { stackBlur<3> (image, radius); }
void stackBlurSingleChannel (juce::Image& image, int radius) { stackBlur<1> (image, radius); }

void applyStackBlur (juce::Image& image, int radius)
{
    switch (image.getFormat())
    {
        case juce::Image::ARGB:          stackBlurARGB (image, radius); break;
        case juce::Image::RGB:           stackBlurRGB (image, radius); break;
        case juce::Image::SingleChannel: stackBlurSingleChannel (image, radius); break;
        case juce::Image::UnknownFormat:
        default:                         break;
    }
}

} // namespace quor::ImageEffects
