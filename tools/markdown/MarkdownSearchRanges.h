#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The character ranges of the exact, case-sensitive, non-overlapping occurrences of
    searchText in text, scanning left to right. Search texts shorter than 2 characters find
    nothing. With countLineFeeds false a line feed does not advance the character index, so the
    ranges index a layout's glyphs (which hold no line feeds); code blocks count them.
    Pure function; any thread.
*/
juce::Array<juce::Range<int>> findSearchRanges (const juce::String& text, const juce::String& searchText,
                                                bool countLineFeeds);

} // namespace quor
