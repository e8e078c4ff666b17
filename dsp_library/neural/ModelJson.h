#pragma once

#include <juce_core/juce_core.h>

namespace quor::neural
{

/** The reader of model descriptions and weight texts (JSON) that come from scripts and
    files: numbers, strings, arrays, objects, true, false and null, into juce::var.

    Bounded, unlike a general JSON reader: the text may hold at most maxTextLength
    characters, values nest at most maxDepth deep and the whole text at most maxValues
    values, so a hostile text costs bounded time, stack and memory. Numbers are read
    with their own digits (no exponent beyond 3 digits); strings are plain UTF-8 with the
    usual escapes.

    A plain function; any thread except the audio thread (it allocates).
*/
struct ModelJson
{
    static constexpr int maxDepth = 8;
    static constexpr int maxValues = 1 << 22;
    static constexpr int maxTextLength = 1 << 26;

    /** Parses the whole text into result; the failure names what was wrong and where. */
    static juce::Result parse (const juce::String& text, juce::var& result);
};

} // namespace quor::neural
