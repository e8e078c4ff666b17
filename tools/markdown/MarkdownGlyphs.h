#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace quor
{

/** The glyphs of one group of a laid-out markdown text (plain text, inline code, one link),
    in reading order, with the parts of juce::GlyphArrangement's interface the layout uses.

    juce::GlyphArrangement reserves room for 128 glyphs (about 6 kB) as soon as it is made, so
    a page that keeps a laid-out text per paragraph and list item held kilobytes for every
    item, however short. This list holds only the glyphs it was given (an empty one holds no
    memory), and makes a GlyphArrangement of the glyphs to be drawn when they are drawn.

    A value; owned by one layout (message thread, or whichever single thread owns it).
*/
class MarkdownGlyphs
{
public:
    int getNumGlyphs() const noexcept { return (int) glyphs.size(); }
    bool isEmpty() const noexcept { return glyphs.empty(); }

    const juce::PositionedGlyph& getGlyph (int index) const noexcept { return glyphs[(size_t) index]; }

    const juce::PositionedGlyph* begin() const noexcept { return glyphs.data(); }
    const juce::PositionedGlyph* end() const noexcept { return glyphs.data() + glyphs.size(); }

    void addGlyph (const juce::PositionedGlyph& glyph) { glyphs.push_back (glyph); }
    void clear() noexcept { glyphs.clear(); }

    /** Gives back the room the list grew into beyond its glyphs (called once it is complete). */
    void shrinkToFit() { glyphs.shrink_to_fit(); }

    /** Moves num glyphs from startIndex (all from there when num < 0 or past the end). */
    void moveRangeOfGlyphs (int startIndex, int num, float dx, float dy);

    /** The union of the glyphs' bounds, as juce::GlyphArrangement::getBoundingBox gives it
        (num < 0 or past the end: to the last glyph; white space only when asked). */
    juce::Rectangle<float> getBoundingBox (int startIndex, int num, bool includeWhitespace) const;

    /** Draws the glyphs from first up to (not including) last, moved by the offset. */
    void drawRange (juce::Graphics& g, int first, int last, juce::Point<float> offset) const;

private:
    juce::Range<int> clampedRange (int startIndex, int num) const noexcept;

    std::vector<juce::PositionedGlyph> glyphs;
};

} // namespace quor
