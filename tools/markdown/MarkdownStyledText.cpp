/*
 * Keeps the text as one flat string of code points and the formatting as a list of run lengths
 * beside it. The lengths must add up to the number of characters, so each append extends both, and
 * the conversion cuts the string at the running sum of the lengths.
 */
#include "MarkdownStyledText.h"

namespace quor
{
namespace
{
juce::AttributedString emptyBlockText()
{
    juce::AttributedString s;
    s.setLineSpacing (8.0f);
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    return s;
}
} // namespace

void MarkdownStyledText::clear()
{
    chars.clear();
    runs.clear();
}

// Neighbours of equal style merge: 3 characters followed by 2 in the same font and colour leave
// one run of 5. Empty text adds no run, so its style cannot become the one that appendUnstyled
// picks up.
void MarkdownStyledText::addRun (int len, const juce::Font& font, juce::Colour colour)
{
    if (len <= 0)
        return;

    if (! runs.empty() && runs.back().colour == colour && runs.back().font == font)
        runs.back().length += len;
    else
        runs.push_back ({ len, font, colour });
}

void MarkdownStyledText::append (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    int n = 0;

    for (auto c : text)
    {
        chars.push_back ((char32_t) c);
        ++n;
    }

    addRun (n, font, colour);
}

void MarkdownStyledText::appendUnstyled (const juce::String& text)
{
    // Passing the last run's own style makes addRun extend that run, so the references into runs
    // stay valid during the call.
    if (runs.empty())
        append (text, juce::Font(), juce::Colour (0xff000000u));
    else
        append (text, runs.back().font, runs.back().colour);
}

void MarkdownStyledText::appendCharacter (juce::juce_wchar c, const juce::Font& font, juce::Colour colour)
{
    chars.push_back ((char32_t) c);
    addRun (1, font, colour);
}

void MarkdownStyledText::setFontForAll (const juce::Font& font)
{
    // Rebuilding through addRun merges runs that differed in font alone.
    auto old = std::move (runs);
    runs.clear();

    for (auto& r : old)
        addRun (r.length, font, r.colour);
}

juce::String MarkdownStyledText::fromCodePoints (const std::u32string& codePoints)
{
    if (codePoints.empty())
        return {};

    // The pointer reads up to the terminating zero that c_str supplies.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (codePoints.c_str())));
}

juce::String MarkdownStyledText::getText() const
{
    return fromCodePoints (chars);
}

juce::AttributedString MarkdownStyledText::toAttributedString() const
{
    auto result = emptyBlockText();

    if (runs.empty())
        return result;

    // Halves are joined pairwise: each join merges only the two halves' runs once, so the
    // whole conversion stays O(n log n) where appending run by run would be quadratic.
    std::vector<juce::AttributedString> parts;
    parts.reserve (runs.size());
    size_t offset = 0;

    for (auto& r : runs)
    {
        std::u32string piece (chars, offset, (size_t) r.length);
        offset += (size_t) r.length;
        juce::AttributedString a;
        a.append (fromCodePoints (piece), r.font, r.colour);
        parts.push_back (std::move (a));
    }

    while (parts.size() > 1)
    {
        std::vector<juce::AttributedString> joined;
        joined.reserve ((parts.size() + 1) / 2);

        for (size_t i = 0; i < parts.size(); i += 2)
        {
            auto a = std::move (parts[i]);

            // An odd last part moves on unjoined: 5 parts become 3, then 2, then 1.
            if (i + 1 < parts.size())
                a.append (parts[i + 1]);

            joined.push_back (std::move (a));
        }

        parts = std::move (joined);
    }

    // Appending to the prepared string keeps its line spacing, justification and word wrap.
    result.append (parts.front());
    return result;
}

} // namespace quor
