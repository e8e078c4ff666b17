#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Checks a floating-tile layout (a panel object as parsed from JSON) before a tile is built
    from it: containers nest at most maxDepth deep, the tree holds at most maxTiles tiles, and
    every "Size", "MinSize" and "FontSize" that is a number is finite. Pure: reads only.

    A failure names where it is, e.g. "Content[1].LayoutData.Size: not a finite number". */
struct LayoutJsonCheck
{
    static constexpr int maxDepth = 32;
    static constexpr int maxTiles = 1024;
    static constexpr int maxBracketDepth = 4 * maxDepth + 16;

    static juce::Result check (const juce::var& layout);

    /** Parses the text (a parse failure is an error too) and checks the result. */
    static juce::Result checkText (const juce::String& text, juce::var& parsed);
};

} // namespace quor
