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

/** The character positions where a link begins or ends, sorted, each once: runs are split
    there, so that two adjacent links (which juce::AttributedString merges into one run) keep
    an area each. */
std::vector<int> linkBoundaries (const juce::Array<juce::Range<int>>& linkRanges)
{
    std::vector<int> cuts;

    for (const auto& r : linkRanges)
    {
        cuts.push_back (r.getStart());
        cuts.push_back (r.getEnd());
    }

    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

/** One walk over the text: runs come in order, so each starts where the last one ended. */
struct TextWalk
{
    explicit TextWalk (const juce::String& text) : position (text.getCharPointer()) {}

    /** The text from start (or where the walk is, when that is further) to end. */
    juce::String take (int start, int end)
    {
        while (index < start && ! position.isEmpty())
        {
            ++position;
            ++index;
        }

        const auto begin = position;

        while (index < end && ! position.isEmpty())
        {
            ++position;
            ++index;
        }

        return juce::String (begin, position);
    }

    juce::String::CharPointerType position;
    int index = 0;
};

/** Where the next glyph goes, and whether a line may break before the next word. */
struct Pen
{
    void newLine (const juce::Font& font) noexcept
    {
        y += font.getHeight() * 1.5f;
        x = 2.0f;
        breakAllowed = false;
    }

    float x = 0.0f, y = 0.0f;
    bool breakAllowed = false;
};

/** The positioned glyphs of one run with the character index of each; the buffers are kept
    from run to run. */
struct RunGlyphs
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    std::vector<juce::PositionedGlyph> glyphs;
    std::vector<int> characters;
};

/** Lays out the glyphs of one run from the pen on: a word that would pass the width starts
    a new line (measured once, at its first character: the rest of it would land at the same
    right edge), a line feed starts one, and an unbreakable run goes on below once it reaches
    lineLimit. */
void placeRunGlyphs (const juce::String& runText, int runStart, const juce::Font& font, float width, float lineLimit,
                     const MarkdownLayout::StringWidthFunction& measure, Pen& pen, RunGlyphs& run)
{
    run.numbers.clearQuick();
    run.offsets.clearQuick();
    font.getGlyphPositions (runText, run.numbers, run.offsets);

    run.glyphs.clear();
    run.characters.clear();
    run.glyphs.reserve ((size_t) run.numbers.size());
    run.characters.reserve ((size_t) run.numbers.size());
    auto chars = runText.getCharPointer();
    bool wordStart = true;

    for (int i = 0; i < run.numbers.size() && ! chars.isEmpty(); ++i)
    {
        const auto c = *chars;
        const bool isSpace = juce::CharacterFunctions::isWhitespace (c);

        if (isSpace)
            pen.breakAllowed = true;

        const bool isLineFeed = c == '\n';

        if (pen.breakAllowed && (isSpace || wordStart) && ! isLineFeed)
        {
            auto wordEnd = chars;

            while (! wordEnd.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*wordEnd))
                ++wordEnd;

            if (pen.x + measure (font, juce::String (chars, wordEnd)) > width + 1.0f)
                pen.newLine (font);
        }
        else if (pen.breakAllowed && isLineFeed)
        {
            pen.newLine (font);
            wordStart = true;
            ++chars;
            continue;
        }

        wordStart = isSpace;
        const auto advance = run.offsets[i + 1] - run.offsets[i];

        if (! isLineFeed && pen.x > 2.0f && pen.x + advance > lineLimit)
            pen.newLine (font);

        run.glyphs.emplace_back (font, c, run.numbers[i], pen.x, pen.y, advance, isSpaceOrControl (c));
        run.characters.push_back (runStart + i);
        pen.x += advance;
        ++chars;
    }
}

/** Sorts the laid-out runs into the layout's glyph sets and boxes. */
struct GlyphSorter
{
    GlyphSorter (MarkdownLayout& l, const juce::Array<juce::Range<int>>& linkRanges, bool allNormal)
        : layout (l), cuts (linkBoundaries (linkRanges)), nextCut (cuts.begin()), allInNormalText (allNormal)
    {
    }

    /** The run in pieces between link boundaries; each piece is a link when the run's font is
        underlined. */
    void addRun (const RunGlyphs& run, const juce::AttributedString::Attribute& attribute, int runStart, int runEnd)
    {
        const auto& font = attribute.font;
        const bool isLink = font.isUnderlined();
        const bool isCode = isCodeFont (font);

        while (nextCut != cuts.end() && *nextCut <= runStart)
            ++nextCut;

        if (runEnd <= runStart)
        {
            // An empty link run still has its (empty) area and arrangement.
            if (isLink)
            {
                layout.linkAreas.add ({ {}, attribute.range });
                layout.linkTexts.add ({});
            }

            return;
        }

        size_t g = 0;

        for (auto pieceStart = runStart, pieceEnd = runStart; pieceStart < runEnd; pieceStart = pieceEnd)
        {
            pieceEnd = (nextCut != cuts.end() && *nextCut < runEnd) ? *nextCut++ : runEnd;
            MarkdownGlyphs linkGlyphs;
            auto& target = allInNormalText ? layout.normalText : (isLink ? linkGlyphs : (isCode ? layout.codeText : layout.normalText));
            juce::Rectangle<float> linkBound;

            for (; g < run.glyphs.size() && run.characters[g] < pieceEnd; ++g)
            {
                const auto& glyph = run.glyphs[g];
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
                layout.linkAreas.add ({ linkBound, { pieceStart, pieceEnd } });
                linkGlyphs.shrinkToFit();
                layout.linkTexts.add (std::move (linkGlyphs));
            }
        }
    }

    /** Compacts the glyph sets and hands the boxes over. */
    void finish()
    {
        layout.normalText.shrinkToFit();
        layout.codeText.shrinkToFit();
        layout.linkTexts.minimiseStorageOverheads();
        layout.linkAreas.minimiseStorageOverheads();
        fillList (layout.codeBoxes, codeBoxList);
        fillList (layout.linkBoxes, linkBoxList);
    }

    MarkdownLayout& layout;
    const std::vector<int> cuts;
    std::vector<int>::const_iterator nextCut;
    const bool allInNormalText;
    std::vector<juce::Rectangle<float>> codeBoxList, linkBoxList;
};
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

    GlyphSorter sorter (*this, linkRanges, allInNormalText);
    TextWalk walk (text.getText());
    Pen pen;
    RunGlyphs run;

    for (int r = 0; r < text.getNumAttributes(); ++r)
    {
        const auto& attribute = text.getAttribute (r);
        const auto runStart = juce::jmax (walk.index, attribute.range.getStart());
        pen.x += 2.0f;

        const auto runText = walk.take (runStart, attribute.range.getEnd());
        maxGlyphHeight = juce::jmax (maxGlyphHeight, attribute.font.getHeight());
        placeRunGlyphs (runText, runStart, attribute.font, width, lineLimit, stringWidthFunction, pen, run);
        sorter.addRun (run, attribute, runStart, walk.index);
    }

    sorter.finish();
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
