#include "MarkdownCodeComponentBase.h"

namespace quor
{

MarkdownCodeComponentBase::MarkdownCodeComponentBase (int lang, const juce::String& codeText, float fontSize,
                                                      MarkdownParser*)
    : language (lang),
      code (codeText),
      lines (juce::StringArray::fromLines (codeText)),
      font ("Consolas", std::isfinite (fontSize) && fontSize > 0.0f ? fontSize : 14.0f, juce::Font::plain),
      characterWidth (font.getStringWidthFloat ("M"))
{
    setOpaque (false);
}

int MarkdownCodeComponentBase::getPreferredHeight() const
{
    return (int) (getLineHeight() * (float) (lines.size() + 2));
}

juce::Rectangle<float> MarkdownCodeComponentBase::getCharacterBounds (int line, int column) const
{
    const auto x = (float) (int) ((float) column * characterWidth + (float) gutterWidth);
    return { x, (float) (line + 1) * getLineHeight(), (float) juce::roundToInt (characterWidth), getLineHeight() };
}

juce::Array<juce::Rectangle<float>> MarkdownCodeComponentBase::getRangeBounds (const juce::Array<juce::Range<int>>& ranges) const
{
    juce::Array<juce::Rectangle<float>> boxes;
    juce::Rectangle<float> box;
    int line = 0, column = 0, index = 0, r = 0;

    for (auto p = code.getCharPointer(); ! p.isEmpty() && r < ranges.size(); ++p, ++index)
    {
        const auto& range = ranges.getReference (r);

        if (index >= range.getStart() && *p != '\n')
        {
            const auto c = getCharacterBounds (line, column);
            box = box.isEmpty() ? c : box.getUnion (c);
        }

        if (index + 1 >= range.getEnd())
        {
            boxes.add (box);
            box = {};
            ++r;
        }

        if (*p == '\n')
        {
            ++line;
            column = 0;
        }
        else
        {
            ++column;
        }
    }

    return boxes;
}

void MarkdownCodeComponentBase::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (backgroundColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (font);

    const auto h = getLineHeight();

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto y = (float) (i + 1) * h;

        if (y > (float) getHeight())
            break;

        g.drawSingleLineText (lines[i], gutterWidth, (int) (y + font.getAscent()));
    }
}

} // namespace quor
