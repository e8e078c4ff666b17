#pragma once

#include "MarkdownParser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The component a code block shows its code in: the code painted line by line in the
    monospace face ("Consolas", mapped by the look-and-feel) on a dark box. A plain stand-in
    until the editor-based code component exists; its geometry (line height, character width,
    left gutter) is what the code block's search measures against.
    Message thread only.
*/
class MarkdownCodeComponentBase : public juce::Component
{
public:
    /** The parser is the page the code belongs to; the stand-in does not use it. */
    MarkdownCodeComponentBase (int language, const juce::String& code, float fontSize, MarkdownParser* parser);

    /** Line height × (lines + 2): one empty line of padding above and below the code. */
    int getPreferredHeight() const;

    float getLineHeight() const noexcept { return font.getHeight(); }
    float getCharacterWidth() const noexcept { return characterWidth; }

    /** Left gutter before the first column; no line numbers are shown. */
    static constexpr int gutterWidth = 5;
    static constexpr juce::uint32 backgroundColour = 0xff262626;

    /** The bounds of one character (zero-based line and column) in component coordinates;
        the first line is drawn one line height below the top. */
    juce::Rectangle<float> getCharacterBounds (int line, int column) const;

    /** The bounding box of the characters of each range of the code (line feeds counted;
        ranges sorted and not overlapping, as a search finds them), in one pass over the code. */
    juce::Array<juce::Rectangle<float>> getRangeBounds (const juce::Array<juce::Range<int>>& ranges) const;

    void paint (juce::Graphics& g) override;

    const int language;
    const juce::String code;

private:
    const juce::StringArray lines;
    const juce::Font font;
    const float characterWidth;
};

} // namespace quor
