#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The styled text of one block while the parser builds it: characters and runs of font and
    colour. Appending is amortised O(1) (juce::AttributedString merges all its runs on every
    append, which makes long adversarial pages quadratic); toAttributedString converts once.
    Owned by one parser; not shared between threads.
*/
class MarkdownStyledText
{
public:
    struct Run
    {
        int length = 0;
        juce::Font font;
        juce::Colour colour;
    };

    void clear();

    /** Appends with a font and colour of its own. */
    void append (const juce::String& text, const juce::Font& font, juce::Colour colour);

    /** Appends in the font and colour of the last run (the default font and opaque black when
        there is none), as juce::AttributedString does for unstyled text. */
    void appendUnstyled (const juce::String& text);

    void appendCharacter (juce::juce_wchar c, const juce::Font& font, juce::Colour colour);

    /** Gives every run the font. */
    void setFontForAll (const juce::Font& font);

    int length() const noexcept { return (int) chars.size(); }
    bool isEmpty() const noexcept { return chars.empty(); }
    juce::String getText() const;
    const std::vector<Run>& getRuns() const noexcept { return runs; }

    /** A juce::String of collected code points (appending to a juce::String one character at
        a time reallocates every time). */
    static juce::String fromCodePoints (const std::u32string& codePoints);

    /** The text with line spacing 8, left justification and word wrap by word. */
    juce::AttributedString toAttributedString() const;

private:
    void addRun (int length, const juce::Font& font, juce::Colour colour);

    std::u32string chars;
    std::vector<Run> runs;
};

} // namespace quor
