/*
 * Renders shadows as coloured images and reuses them across repaints. drawShadows and
 * drawTextShadows key the shape, clamp each shadow's parameters and ask render for the entry at
 * the shadow's index. render returns a matching entry as it stands; otherwise it fills a
 * one-channel mask, blurs, trims and colours it. Drop, inner and text shadows have lists of their
 * own, so drawing one kind leaves the entries of the others alone. The lists and the last shape
 * key are shared without a lock, so calls must not overlap.
 */
#include "tools/blur/ShadowCache.h"

#include <cmath>

namespace quor::blur
{

std::array<int, 3> getBoxSizesForGauss (float sigma)
{
    // Three boxes of widths wl (and wl + 2) whose variances (w² - 1) / 12 sum to sigma².
    const auto n = 3.0f;
    // The width that three equal boxes would need. For sigma 2 it is sqrt(17), about 4.12, which
    // becomes wl = 3 after the step to an odd width (a box needs a centre pixel) and wu = 5.
    const auto ideal = std::sqrt (12.0f * sigma * sigma / n + 1.0f);
    auto wl = (int) std::floor (ideal);

    if (wl % 2 == 0)
        --wl;

    const auto wu = wl + 2;
    // The number of narrow boxes. For sigma 2 it is -24 / -16 = 1.5, rounded to 2, so the sizes
    // are 3, 3 and 5.
    const auto m = (int) std::round ((12.0f * sigma * sigma - n * (float) (wl * wl) - 4.0f * n * (float) wl - 3.0f * n)
                                     / (-4.0f * (float) wl - 4.0f));
    std::array<int, 3> sizes {};

    for (int i = 0; i < 3; ++i)
        sizes[(size_t) i] = i < m ? wl : wu;

    return sizes;
}

namespace
{
void boxPass (juce::Image::BitmapData& d, int halfWidth, bool horizontal, std::vector<int>& line)
{
    if (halfWidth <= 0)
        return;

    const auto length = horizontal ? d.width : d.height;
    const auto lines = horizontal ? d.height : d.width;
    const auto width = 2 * halfWidth + 1;
    line.resize ((size_t) length);

    for (int l = 0; l < lines; ++l)
    {
        auto at = [&] (int i) -> juce::uint8& { return horizontal ? *d.getPixelPointer (i, l) : *d.getPixelPointer (l, i); };

        // Copied first: the sum below must subtract the original values of pixels that have
        // already been overwritten.
        for (int i = 0; i < length; ++i)
            line[(size_t) i] = at (i);

        // Running sum over [i - h, i + h], zero outside the image.
        int sum = 0;

        // Holds one pixel less than the first window, as the loop below adds the pixel at i +
        // halfWidth before it writes.
        for (int i = 0; i < juce::jmin (halfWidth, length); ++i)
            sum += line[(size_t) i];

        for (int i = 0; i < length; ++i)
        {
            if (i + halfWidth < length)
                sum += line[(size_t) (i + halfWidth)];

            if (i - halfWidth - 1 >= 0)
                sum -= line[(size_t) (i - halfWidth - 1)];

            // Adding half the width rounds to nearest: a sum of 13 over 5 pixels gives (13 + 2) /
            // 5 = 3. A full window of 255s gives 255 again, so the cast cannot wrap.
            at (i) = (juce::uint8) ((sum + width / 2) / width);
        }
    }
}

/** The shape's identity: a 64-bit FNV-1a hash of its binary form (every point, exactly) with
    its size; much cheaper per repaint than its text form, and it sees the whole path. */
juce::String keyOf (const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);

    juce::uint64 h = 14695981039346656037ull;
    const auto* bytes = static_cast<const juce::uint8*> (out.getData());

    for (size_t i = 0; i < out.getDataSize(); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;

    const auto b = p.getBounds();
    return juce::String::toHexString ((juce::int64) h) + "|" + juce::String (b.getWidth()) + "x" + juce::String (b.getHeight());
}

/** The smallest rectangle holding every non-zero pixel of the mask (empty when all are 0). */
juce::Rectangle<int> findOpaqueBounds (const juce::Image& mask)
{
    const juce::Image::BitmapData d (mask, juce::Image::BitmapData::readOnly);
    int x0 = d.width, y0 = d.height, x1 = -1, y1 = -1;

    for (int y = 0; y < d.height; ++y)
    {
        const auto* row = d.getLinePointer (y);

        for (int x = 0; x < d.width; ++x)
        {
            if (row[x * d.pixelStride] != 0)
            {
                x0 = juce::jmin (x0, x);
                x1 = juce::jmax (x1, x);
                y0 = juce::jmin (y0, y);
                y1 = juce::jmax (y1, y);
            }
        }
    }

    // x1 and y1 are the last set pixels, while a rectangle's right and bottom are exclusive, hence
    // the + 1. A single pixel at (3, 5) gives a 1 x 1 rectangle there.
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1);
}

/** A large rectangle (in the shape's coordinates) of pixels that the shape covers fully when
    filled: the shape's bounds shrunk step by step until every pixel of the rectangle is fully
    set in the shape's own mask. Empty when no such rectangle is found. */
juce::Rectangle<int> findCoveredArea (const juce::Path& shape)
{
    const auto bounds = shape.getBounds().getSmallestIntegerContainer();

    // Widened before the product, which could overflow an int for a very large shape.
    if (bounds.isEmpty() || (juce::int64) bounds.getWidth() * bounds.getHeight() > ShadowCache::maxMaskPixels)
        return {};

    juce::Image mask (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true);

    {
        juce::Graphics mg (mask);
        mg.setOrigin (-bounds.getPosition());
        mg.setColour (juce::Colours::white);
        mg.fillPath (shape);
    }

    const juce::Image::BitmapData d (mask, juce::Image::BitmapData::readOnly);

    auto allSet = [&d] (juce::Rectangle<int> r)
    {
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* row = d.getLinePointer (y);

            // Antialiased edge pixels are below 255 and are refused, because a fill would let the
            // shadow show through them.
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (row[x * d.pixelStride] != 255)
                    return false;
        }

        return true;
    };

    const juce::Rectangle<int> local (0, 0, bounds.getWidth(), bounds.getHeight());

    // Tries insets 0, 1, 2, 4, 8 and so on while a rectangle remains; a 100 x 40 shape ends at 16.
    // Doubling keeps the scans few, at the price of a rectangle that may be smaller than the
    // largest possible.
    for (int inset = 0; inset * 2 < juce::jmin (local.getWidth(), local.getHeight()); inset = inset == 0 ? 1 : inset * 2)
        if (const auto r = local.reduced (inset); allSet (r))
            return r + bounds.getPosition();

    return {};
}

// Bounds the values before render does integer arithmetic with them: at the limits its margin is 2
// * 256 + 256 + 2 = 770 pixels.
ShadowParameters sanitise (ShadowParameters p)
{
    p.radius = juce::jlimit (0, ShadowCache::maxExtent, p.radius);
    p.spread = juce::jlimit (-ShadowCache::maxExtent, ShadowCache::maxExtent, p.spread);
    p.offset = { juce::jlimit (-10000, 10000, p.offset.x), juce::jlimit (-10000, 10000, p.offset.y) };
    return p;
}
} // namespace

void blurSingleChannel (juce::Image& mask, float sigma)
{
    // The negated comparison turns away NaN as well as zero and negative sigmas, so a radius of 0
    // keeps a sharp mask.
    if (! mask.isValid() || ! (sigma > 0.0f) || ! std::isfinite (sigma))
        return;

    juce::Image::BitmapData d (mask, juce::Image::BitmapData::readWrite);
    std::vector<int> line;

    // A width of 1 gives a half width of 0, for which boxPass does nothing. The line buffer is
    // shared by all passes to save allocations.
    for (auto size : getBoxSizesForGauss (sigma))
    {
        boxPass (d, (size - 1) / 2, true, line);
        boxPass (d, (size - 1) / 2, false, line);
    }
}

// Returns a reference into the list, good only until the list is next resized, so callers draw
// from it before asking for another entry. An early return leaves the image invalid, which callers
// take as nothing to draw.
ShadowCache::Entry& ShadowCache::render (const juce::Path& shape, const juce::String& shapeKey, const ShadowParameters& p,
                                         bool inner, size_t index, std::vector<Entry>& list)
{
    if (list.size() <= index)
        list.resize (index + 1);

    auto& e = list[index];

    if (e.image.isValid() && e.parameters == p && e.shapeKey == shapeKey && e.inner == inner)
        return e;

    e.parameters = p;
    e.shapeKey = shapeKey;
    e.inner = inner;
    e.image = {};
    e.covered = {};
    ++numRenders;

    const auto margin = p.radius * 2 + std::abs (p.spread) + 2;
    const auto bounds = shape.getBounds().getSmallestIntegerContainer().expanded (margin);

    if (bounds.isEmpty() || (juce::int64) bounds.getWidth() * bounds.getHeight() > maxMaskPixels)
        return e;

    juce::Image mask (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true);

    {
        juce::Graphics mg (mask);
        mg.setOrigin (-bounds.getPosition());
        auto s = shape;

        if (p.spread != 0)
        {
            // Spread grows (or shrinks) the shape by its amount on every side.
            const auto sb = shape.getBounds();
            // An inner shadow grows when its hole shrinks, so the sign flips: a spread of 3 turns
            // a 20 x 10 shape into 26 x 16 for a drop shadow and 14 x 4 for an inner one.
            const auto grown = sb.expanded ((float) (inner ? -p.spread : p.spread));

            if (grown.getWidth() > 0.0f && grown.getHeight() > 0.0f && sb.getWidth() > 0.0f && sb.getHeight() > 0.0f)
                s.applyTransform (juce::AffineTransform::fromTargetPoints (sb.getTopLeft(), grown.getTopLeft(), sb.getTopRight(),
                                                                           grown.getTopRight(), sb.getBottomLeft(), grown.getBottomLeft()));
            else
                s.clear();
        }

        if (inner)
        {
            // The inner shadow is the blurred outside of the (moved) shape, later clipped to the shape.
            juce::Path outside;
            // Under the even-odd rule set below, the shape inside this rectangle becomes a hole.
            // The blur counts pixels beyond the mask as zero and so fades the fill near the mask's
            // edge; the margin keeps that fade away from the shape.
            outside.addRectangle (bounds.toFloat().expanded (1.0f));
            outside.addPath (s, juce::AffineTransform::translation ((float) p.offset.x, (float) p.offset.y));
            outside.setUsingNonZeroWinding (false);
            mg.setColour (juce::Colours::white);
            mg.fillPath (outside);
        }
        else
        {
            mg.setColour (juce::Colours::white);
            mg.fillPath (s, juce::AffineTransform::translation ((float) p.offset.x, (float) p.offset.y));
        }
    }

    blurSingleChannel (mask, (float) p.radius * 0.5f);

    // Only the pixels the blur reached are kept: a repaint composites no empty margin.
    const auto used = findOpaqueBounds (mask);

    if (used.isEmpty())
        return e;

    juce::Image coloured (juce::Image::ARGB, used.getWidth(), used.getHeight(), true);

    {
        juce::Graphics cg (coloured);
        cg.setColour (p.colour);
        // The final true uses the mask as a stencil for the current colour. The negative offsets
        // bring the corner of the used area to (0, 0).
        cg.drawImageAt (mask, -used.getX(), -used.getY(), true);
    }

    e.image = coloured;
    // Back in the shape's coordinates: bounds at (-12, -12) with used at (3, 3) give an origin of
    // (-9, -9).
    e.origin = bounds.getPosition() + used.getPosition();

    // Taken from the shape without spread or offset, because the fill that hides these pixels is
    // that of the shape itself.
    if (! inner)
        e.covered = findCoveredArea (shape);

    return e;
}

const juce::String& ShadowCache::getShapeKey (const juce::Path& shape)
{
    if (lastShapeKey.isEmpty() || ! (shape == lastShape))
    {
        lastShape = shape;
        lastShapeKey = keyOf (shape);
    }

    return lastShapeKey;
}

void ShadowCache::drawShadows (juce::Graphics& g, const juce::Path& shape, const std::vector<ShadowParameters>& shadows, bool inner,
                               bool opaqueFillFollows)
{
    if (shadows.empty() || shape.isEmpty() || ! shape.getBounds().isFinite())
        return;

    const auto key = getShapeKey (shape);
    auto& list = inner ? innerEntries : entries;
    const auto count = juce::jmin (shadows.size(), maxShadows);
    // Drops the images of shadows no longer in the list; render does the growing. Entries match by
    // index, so reordering different shadows renders them again.
    list.resize (juce::jmin (list.size(), count));

    for (size_t i = 0; i < count; ++i)
    {
        // Clamped before the cache compares: radii of 300 and 400 both become 256 and share one
        // image.
        const auto& e = render (shape, key, sanitise (shadows[i]), inner, i, list);

        if (! e.image.isValid())
            continue;

        // Saved per shadow, so clip regions do not add up from one to the next and the caller's
        // state comes back.
        juce::Graphics::ScopedSaveState s (g);

        if (inner)
            g.reduceClipRegion (shape);
        else if (opaqueFillFollows && ! e.covered.isEmpty())
            g.excludeClipRegion (e.covered);

        // Image drawing follows the current opacity, and the shadow's own alpha is already in the
        // image.
        g.setOpacity (1.0f);
        g.drawImageAt (e.image, e.origin.x, e.origin.y);
    }
}

void ShadowCache::drawTextShadows (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification j,
                                   const std::vector<ShadowParameters>& shadows)
{
    if (shadows.empty() || text.isEmpty() || ! area.isFinite())
        return;

    juce::GlyphArrangement ga;
    ga.addFittedText (g.getCurrentFont(), text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), j, 1);
    juce::Path shape;
    ga.createPath (shape);

    // Calls keyOf directly, so lastShape keeps the shape of drawShadows and a text between two
    // repaints does not force it to be hashed again.
    const auto key = keyOf (shape) + text;
    const auto count = juce::jmin (shadows.size(), maxShadows);
    textEntries.resize (juce::jmin (textEntries.size(), count));

    for (size_t i = 0; i < count; ++i)
    {
        const auto& e = render (shape, key, sanitise (shadows[i]), false, i, textEntries);

        if (e.image.isValid())
            g.drawImageAt (e.image, e.origin.x, e.origin.y);
    }
}

} // namespace quor::blur
