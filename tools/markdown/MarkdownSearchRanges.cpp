/*
 * Matching and numbering run apart: the pointer visits each character, while k can stand still on
 * a line feed. "a\nbcd" searched for "bc" gives 1 to 3, or 2 to 4 when line feeds count.
 */
#include "MarkdownSearchRanges.h"

namespace quor
{

juce::Array<juce::Range<int>> findSearchRanges (const juce::String& text, const juce::String& searchText,
                                                bool countLineFeeds)
{
    juce::Array<juce::Range<int>> ranges;
    const auto length = searchText.length();

    if (length < 2)
        return ranges;

    auto p = text.getCharPointer();
    int k = 0;

    while (! p.isEmpty())
    {
        if (p.compareUpTo (searchText.getCharPointer(), length) == 0)
        {
            ranges.add ({ k, k + length });
            p += length;
            k += length;
            continue;
        }

        if (countLineFeeds || *p != '\n')
            ++k;

        ++p;
    }

    return ranges;
}

} // namespace quor
