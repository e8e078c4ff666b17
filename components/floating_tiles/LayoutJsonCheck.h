#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Checks a floating-tile layout (a panel object as parsed from JSON) before a tile is built
    from it: containers nest at most maxDepth deep, the tree holds at most maxTiles tiles, and
    every "Size", "MinSize" and "FontSize" that is a number is finite. Pure: reads only.

    A layout given as a value rather than a text (a script's popup data) may hold itself or
    share its parts: at every level (the style data too) it nests at most maxBracketDepth deep
    and holds at most maxValues values, each place of a shared part counted. The tiles keep
    such parts, and writing the layout out walks them recursively, once per place.

    A failure names where it is, e.g. "Content[1].LayoutData.Size: not a finite number". */
struct LayoutJsonCheck
{
    static constexpr int maxDepth = 32;
    static constexpr int maxTiles = 1024;
    static constexpr int maxBracketDepth = 4 * maxDepth + 16;
    static constexpr int maxValues = 1 << 18;

    /** The longest layout text checkText reads, in UTF-8 bytes. The widest and the deepest
        layouts the tree check takes write out to a small part of it (1023 notes with their
        texts, colours and layout data take 0.7 MB), so a longer text is no layout: it is
        refused by its length, before the UTF-8 check and the parse, which took 0.9 s and
        424 MB for a text of 39 MB. */
    static constexpr size_t maxTextBytes = 8 * 1024 * 1024;

    static juce::Result check (const juce::var& layout);

    /** Parses the text (a parse failure is an error too) and checks the result. A text longer
        than maxTextBytes is refused first, by its length: "Layout JSON: the text is <n> bytes
        long, more than the <maxTextBytes> a layout may take". Every reader of outside layout
        text (a tab's paste, the JSON editor, a tile's loadFromJSON) comes through here. */
    static juce::Result checkText (const juce::String& text, juce::var& parsed);
};

} // namespace quor
