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

// The word starting at index (up to the next white space); empty when the character is white space.
juce::String wordAt (const juce::String& text, int index)
{
    auto p = text.getCharPointer() + index;
    auto end = p;

    while (! end.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*end))
        ++end;

    return juce::String (p, end);
}
} // namespace

MarkdownLayout::MarkdownLayout (const juce::AttributedString& text, float width, StringWidthFunction widthFunction,
                                bool allInNormalText)
    : stringWidthFunction (std::move (widthFunction))
{
    if (! stringWidthFunction)
        stringWidthFunction = [] (const juce::Font& f, const juce::String& s) { return f.getStringWidthFloat (s); };

    if (! (width > 0.0f) || ! std::isfinite (width))
        return;

    normalText.clear();
    codeText.clear();

    float x = 0.0f, y = 0.0f;
    bool breakAllowed = false;
    const auto allText = text.getText();

    for (int r = 0; r < text.getNumAttributes(); ++r)
    {
        const auto& attribute = text.getAttribute (r);
        const auto& font = attribute.font;
        const auto runText = allText.substring (attribute.range.getStart(), attribute.range.getEnd());
        x += 2.0f;

        juce::Array<int> glyphNumbers;
        juce::Array<float> offsets;
        font.getGlyphPositions (runText, glyphNumbers, offsets);

        juce::Array<juce::PositionedGlyph> glyphs;
        auto chars = runText.getCharPointer();

        for (int i = 0; i < glyphNumbers.size() && ! chars.isEmpty(); ++i, ++chars)
        {
            const auto c = *chars;

            if (juce::CharacterFunctions::isWhitespace (c))
                breakAllowed = true;

            // Measured only while a break is possible: a long word is measured once, not once per letter.
            const bool isLineFeed = c == '\n';
            const bool overflows = breakAllowed && ! isLineFeed
                                && x + stringWidthFunction (font, wordAt (runText, i)) > width + 1.0f;

            if (breakAllowed && (overflows || isLineFeed))
            {
                y += font.getHeight() * 1.5f;
                x = 2.0f;
                breakAllowed = false;

                if (isLineFeed)
                    continue;
            }

            const auto advance = offsets[i + 1] - offsets[i];
            glyphs.add (juce::PositionedGlyph (font, c, glyphNumbers[i], x, y, advance, isSpaceOrControl (c)));
            x += advance;
        }

        const bool isLink = font.isUnderlined();
        const bool isCode = isCodeFont (font);
        juce::GlyphArrangement linkGlyphs;
        auto& target = allInNormalText ? normalText : (isLink ? linkGlyphs : (isCode ? codeText : normalText));
        juce::RectangleList<float> linkBox;

        for (const auto& g : glyphs)
        {
            target.addGlyph (g);
            const juce::Rectangle<float> box (g.getLeft() - 2.0f, g.getBaselineY() - font.getAscent(),
                                              juce::jmax (0.0f, g.getRight() - g.getLeft() + 4.0f),
                                              juce::jmax (0.0f, font.getHeight()));

            if (isLink)
                linkBox.add (box);

            if (isCode)
                codeBoxes.add (box);
        }

        if (isLink)
        {
            linkBox.consolidate();
            linkBoxes.add (linkBox.getBounds());
            linkAreas.add ({ linkBox.getBounds(), attribute.range });
            linkTexts.add (linkGlyphs);
        }
    }

    codeBoxes.consolidate();
    linkBoxes.consolidate();
}

float MarkdownLayout::getHeight() const
{
    float top = 0.0f, bottom = 0.0f;

    const auto include = [&] (const juce::GlyphArrangement& a)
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

void MarkdownLayout::draw (juce::Graphics& g) const
{
    g.setColour (styleData.codeBgColour);

    for (const auto& r : codeBoxes)
        g.fillRoundedRectangle (r, 2.0f);

    g.setColour (styleData.linkBgColour);

    for (const auto& r : linkBoxes)
        g.fillRoundedRectangle (r, 2.0f);

    g.setColour (styleData.textColour);
    normalText.draw (g);
    g.setColour (styleData.codeColour);
    codeText.draw (g);
    g.setColour (styleData.linkColour);

    for (const auto& l : linkTexts)
        l.draw (g);
}

void MarkdownLayout::draw (juce::Graphics& g, juce::Rectangle<float> area) const
{
    auto copy = *this;
    copy.translateY (area.getY());
    copy.translateX (area.getX());
    copy.draw (g);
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
