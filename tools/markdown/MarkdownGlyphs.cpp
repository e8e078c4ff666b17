/*
 * Moves, measures and draws parts of a glyph list. The public methods here pass their range
 * through clampedRange, so their loops can index the vector unchecked. Drawing shifts a temporary
 * copy, so the stored positions stay as laid out.
 */
#include "MarkdownGlyphs.h"

namespace quor
{

juce::Range<int> MarkdownGlyphs::clampedRange (int startIndex, int num) const noexcept
{
    const auto size = getNumGlyphs();
    const auto start = juce::jlimit (0, size, startIndex);
    // Comparing with size - start avoids an overflow in start + num. With 10 glyphs, start 8 and
    // num 5 give 8 to 10.
    const auto end = (num < 0 || num > size - start) ? size : start + num;
    return { start, end };
}

void MarkdownGlyphs::moveRangeOfGlyphs (int startIndex, int num, float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;

    const auto range = clampedRange (startIndex, num);

    for (auto i = range.getStart(); i < range.getEnd(); ++i)
        glyphs[(size_t) i].moveBy (dx, dy);
}

juce::Rectangle<float> MarkdownGlyphs::getBoundingBox (int startIndex, int num, bool includeWhitespace) const
{
    const auto range = clampedRange (startIndex, num);
    juce::Rectangle<float> result;

    for (auto i = range.getStart(); i < range.getEnd(); ++i)
    {
        const auto& glyph = glyphs[(size_t) i];

        if (includeWhitespace || ! glyph.isWhitespace())
            result = result.getUnion (glyph.getBounds());
    }

    return result;
}

void MarkdownGlyphs::drawRange (juce::Graphics& g, int first, int last, juce::Point<float> offset) const
{
    // This has to come before clampedRange: first 5 and last 3 would pass -2, which there means
    // everything from glyph 5 on.
    if (last <= first)
        return;

    const auto range = clampedRange (first, last - first);

    if (range.isEmpty())
        return;

    juce::GlyphArrangement shown;

    for (auto i = range.getStart(); i < range.getEnd(); ++i)
        shown.addGlyph (glyphs[(size_t) i]);

    shown.moveRangeOfGlyphs (0, -1, offset.x, offset.y);
    shown.draw (g);
}

} // namespace quor
