#include "MarkdownLayout.h"


namespace quor
{
namespace
{
bool isCodeFont (const juce::Font& f)
{
    static const auto consolasName = juce::Font ("Consolas", "Regular", 14.0f).getTypefaceName();
    return f.getTypefaceName() == consolasName;
}

bool isSpaceOrControl (juce::juce_wchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/** Adds a glyph box to boxes that come in reading order: a box that continues the last one on
    its line (same top and height, touching or overlapping) widens it, as juce::RectangleList
    would merge them, without comparing it with every box laid out before. */
void appendBox (std::vector<juce::Rectangle<float>>& boxes, juce::Rectangle<float> box)
{
    if (box.isEmpty())
        return;

    if (! boxes.empty())
    {
        auto& last = boxes.back();

        if (last.getY() == box.getY() && last.getHeight() == box.getHeight()
            && box.getX() <= last.getRight() && box.getRight() >= last.getX())
        {
            last = last.getUnion (box);
            return;
        }
    }

    boxes.push_back (box);
}

void fillList (juce::RectangleList<float>& list, const std::vector<juce::Rectangle<float>>& boxes)
{
    list.clear();
    list.ensureStorageAllocated ((int) boxes.size());

    for (const auto& b : boxes)
        list.addWithoutMerging (b);
}
} // namespace

MarkdownLayout::Colours::Colours (const MarkdownStyleData& style)
    : text (style.textColour), code (style.codeColour), link (style.linkColour),
      codeBackground (style.codeBgColour), linkBackground (style.linkBgColour)
{
}

const MarkdownLayout::Colours& MarkdownLayout::getDefaultColours()
{
    static const Colours defaults { MarkdownStyleData() };
    return defaults;
}

MarkdownLayout::MarkdownLayout (const juce::AttributedString& text, float width, StringWidthFunction widthFunction,
                                bool allInNormalText, const juce::Array<juce::Range<int>>& linkRanges)
{
    // Measuring happens here only: the function is not kept with the layout.
    const auto stringWidthFunction = widthFunction ? std::move (widthFunction)
                                                   : StringWidthFunction ([] (const juce::Font& f, const juce::String& s) { return f.getStringWidthFloat (s); });

    if (! (width > 0.0f) || ! std::isfinite (width))
        return;

    normalText.clear();
    codeText.clear();

    // A word wider than the width overflows its line, but no line runs on past this extent:
    // glyph runs millions of pixels long crash JUCE's software renderer.
    const auto lineLimit = juce::jmax (maxLineExtent, width + 1.0f);

    // The character positions where a link begins or ends: runs are split there, so that two
    // adjacent links (which juce::AttributedString merges into one run) keep an area each.
    std::vector<int> cuts;

    for (const auto& r : linkRanges)
    {
        cuts.push_back (r.getStart());
        cuts.push_back (r.getEnd());
    }

    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());
    auto nextCut = cuts.begin();

    std::vector<juce::Rectangle<float>> codeBoxList, linkBoxList;

    float x = 0.0f, y = 0.0f;
    bool breakAllowed = false;
    const auto allText = text.getText();

    // One walk over the text: runs come in order, so each starts where the last one ended.
    auto textPosition = allText.getCharPointer();
    int textIndex = 0;

    juce::Array<int> glyphNumbers;
    juce::Array<float> offsets;
    std::vector<juce::PositionedGlyph> glyphs;
    std::vector<int> glyphCharacters;

    for (int r = 0; r < text.getNumAttributes(); ++r)
    {
        const auto& attribute = text.getAttribute (r);
        const auto& font = attribute.font;
        const auto runStart = juce::jmax (textIndex, attribute.range.getStart());
        x += 2.0f;

        while (textIndex < runStart && ! textPosition.isEmpty())
        {
            ++textPosition;
            ++textIndex;
        }

        const auto runBegin = textPosition;

        while (textIndex < attribute.range.getEnd() && ! textPosition.isEmpty())
        {
            ++textPosition;
            ++textIndex;
        }

        const juce::String runText (runBegin, textPosition);
        const auto runEnd = textIndex;

        glyphNumbers.clearQuick();
        offsets.clearQuick();
        font.getGlyphPositions (runText, glyphNumbers, offsets);
        maxGlyphHeight = juce::jmax (maxGlyphHeight, font.getHeight());

        glyphs.clear();
        glyphCharacters.clear();
        glyphs.reserve ((size_t) glyphNumbers.size());
        glyphCharacters.reserve ((size_t) glyphNumbers.size());
        auto chars = runText.getCharPointer();
        bool wordStart = true;

        for (int i = 0; i < glyphNumbers.size() && ! chars.isEmpty(); ++i)
        {
            const auto c = *chars;
            const bool isSpace = juce::CharacterFunctions::isWhitespace (c);

            if (isSpace)
                breakAllowed = true;

            const bool isLineFeed = c == '\n';

            // A word is measured once, at its first character: the rest of it would land at
            // the same right edge, so measuring it again letter by letter changes nothing.
            if (breakAllowed && (isSpace || wordStart) && ! isLineFeed)
            {
                auto wordEnd = chars;

                while (! wordEnd.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*wordEnd))
                    ++wordEnd;

                if (x + stringWidthFunction (font, juce::String (chars, wordEnd)) > width + 1.0f)
                {
                    y += font.getHeight() * 1.5f;
                    x = 2.0f;
                    breakAllowed = false;
                }
            }
            else if (breakAllowed && isLineFeed)
            {
                y += font.getHeight() * 1.5f;
                x = 2.0f;
                breakAllowed = false;
                wordStart = true;
                ++chars;
                continue;
            }

            wordStart = isSpace;
            const auto advance = offsets[i + 1] - offsets[i];

            // An unbreakable run goes on below once it reaches the line limit.
            if (! isLineFeed && x > 2.0f && x + advance > lineLimit)
            {
                y += font.getHeight() * 1.5f;
                x = 2.0f;
                breakAllowed = false;
            }

            glyphs.emplace_back (font, c, glyphNumbers[i], x, y, advance, isSpaceOrControl (c));
            glyphCharacters.push_back (runStart + i);
            x += advance;
            ++chars;
        }

        // The run in pieces between link boundaries; each piece is a link when the run's font
        // is underlined.
        const bool isLink = font.isUnderlined();
        const bool isCode = isCodeFont (font);

        while (nextCut != cuts.end() && *nextCut <= runStart)
            ++nextCut;

        if (runEnd <= runStart)
        {
            // An empty link run still has its (empty) area and arrangement.
            if (isLink)
            {
                linkAreas.add ({ {}, attribute.range });
                linkTexts.add ({});
            }

            continue;
        }

        size_t g = 0;

        for (auto pieceStart = runStart, pieceEnd = runStart; pieceStart < runEnd; pieceStart = pieceEnd)
        {
            pieceEnd = (nextCut != cuts.end() && *nextCut < runEnd) ? *nextCut++ : runEnd;
            MarkdownGlyphs linkGlyphs;
            auto& target = allInNormalText ? normalText : (isLink ? linkGlyphs : (isCode ? codeText : normalText));
            juce::Rectangle<float> linkBound;

            for (; g < glyphs.size() && glyphCharacters[g] < pieceEnd; ++g)
            {
                const auto& glyph = glyphs[g];
                target.addGlyph (glyph);
                const juce::Rectangle<float> box (glyph.getLeft() - 2.0f, glyph.getBaselineY() - font.getAscent(),
                                                  juce::jmax (0.0f, glyph.getRight() - glyph.getLeft() + 4.0f),
                                                  juce::jmax (0.0f, font.getHeight()));

                if (isLink && ! box.isEmpty())
                    linkBound = linkBound.isEmpty() ? box : linkBound.getUnion (box);

                if (isCode)
                    appendBox (codeBoxList, box);
            }

            if (isLink)
            {
                appendBox (linkBoxList, linkBound);
                linkAreas.add ({ linkBound, { pieceStart, pieceEnd } });
                linkGlyphs.shrinkToFit();
                linkTexts.add (std::move (linkGlyphs));
            }
        }
    }

    normalText.shrinkToFit();
    codeText.shrinkToFit();
    linkTexts.minimiseStorageOverheads();
    linkAreas.minimiseStorageOverheads();
    fillList (codeBoxes, codeBoxList);
    fillList (linkBoxes, linkBoxList);
}

float MarkdownLayout::getHeight() const
{
    float top = 0.0f, bottom = 0.0f;

    const auto include = [&] (const MarkdownGlyphs& a)
    {
        if (a.getNumGlyphs() == 0)
            return;

        const auto b = a.getBoundingBox (0, -1, true);
        top = juce::jmin (top, b.getY());
        bottom = juce::jmax (bottom, b.getBottom());
    };

    include (normalText);
    include (codeText);

    for (const auto& l : linkTexts)
        include (l);

    return bottom - top;
}

void MarkdownLayout::drawVisible (juce::Graphics& g, const MarkdownGlyphs& glyphs, juce::Point<float> offset,
                                  juce::Range<float> visible) const
{
    const auto n = glyphs.getNumGlyphs();

    if (n == 0)
        return;

    const auto* all = glyphs.begin();

    // Baselines never go up within a glyph list (lines are laid out top to bottom), so the
    // visible lines are one stretch of glyphs, found by halving; whole lines are taken, so an
    // underline reaches the next glyph of its line as it does when everything is drawn.
    const auto margin = maxGlyphHeight;
    int low = 0, high = n;

    while (low < high)
    {
        const auto mid = (low + high) / 2;

        if (all[mid].getBaselineY() + offset.y + margin < visible.getStart())
            low = mid + 1;
        else
            high = mid;
    }

    auto last = low;

    while (last < n && ! (all[last].getBaselineY() + offset.y - margin > visible.getEnd()))
        ++last;

    glyphs.drawRange (g, low, last, offset);
}

void MarkdownLayout::drawMoved (juce::Graphics& g, juce::Point<float> offset) const
{
    const auto clip = g.getClipBounds().toFloat();

    if (clip.isEmpty())
        return;

    const juce::Range<float> visible (clip.getY(), clip.getBottom());

    const auto fillBoxes = [&] (const juce::RectangleList<float>& boxes)
    {
        for (const auto& r : boxes)
        {
            const auto moved = r.translated (offset.x, offset.y);

            if (moved.getBottom() >= visible.getStart() && moved.getY() <= visible.getEnd())
                g.fillRoundedRectangle (moved, 2.0f);
        }
    };

    g.setColour (colours.codeBackground);
    fillBoxes (codeBoxes);
    g.setColour (colours.linkBackground);
    fillBoxes (linkBoxes);

    g.setColour (colours.text);
    drawVisible (g, normalText, offset, visible);
    g.setColour (colours.code);
    drawVisible (g, codeText, offset, visible);
    g.setColour (colours.link);

    for (const auto& l : linkTexts)
        if (l.getNumGlyphs() > 0)
            drawVisible (g, l, offset, visible);
}

void MarkdownLayout::draw (juce::Graphics& g) const
{
    drawMoved (g, {});
}

void MarkdownLayout::draw (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawMoved (g, area.getPosition());
}

void MarkdownLayout::translateX (float dx)
{
    normalText.moveRangeOfGlyphs (0, -1, dx, 0.0f);
    codeText.moveRangeOfGlyphs (0, -1, dx, 0.0f);

    for (auto& l : linkTexts)
        l.moveRangeOfGlyphs (0, -1, dx, 0.0f);

    codeBoxes.offsetAll (dx, 0.0f);
    linkBoxes.offsetAll (dx, 0.0f);

    for (auto& a : linkAreas)
        a.area.translate (dx, 0.0f);
}

void MarkdownLayout::translateY (float dy)
{
    normalText.moveRangeOfGlyphs (0, -1, 0.0f, dy);
    codeText.moveRangeOfGlyphs (0, -1, 0.0f, dy);

    for (auto& l : linkTexts)
        l.moveRangeOfGlyphs (0, -1, 0.0f, dy);

    codeBoxes.offsetAll (0.0f, dy);
    linkBoxes.offsetAll (0.0f, dy);

    for (auto& a : linkAreas)
        a.area.translate (0.0f, dy);
}

} // namespace quor
