#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace quor::text
{

/** One text to find and the text that takes its place (both UTF-8, `from` not empty). */
struct Replacement
{
    const char* from;
    const char* to;
};

/** The text with every occurrence of each `from` replaced by its `to`, in one walk from left
    to right: where several patterns start at the same place the first in the list wins, and
    the walk goes on after the replaced text, so a replacement is never searched again.

    For pattern sets whose replacements hold none of the later patterns (escaping, line-end
    normalising) this gives what a chain of juce::String::replace calls gives, in time linear
    in the text: each replace call copies the whole text once per occurrence and walks from
    the start to find the next, which is quadratic in a page with many line feeds or '&'.
    A text without any occurrence is returned as it is (shared, no copy). Works on the UTF-8
    bytes, so a text that is not valid UTF-8 keeps its bytes. Any thread.
*/
juce::String replaceAll (const juce::String& text, std::initializer_list<Replacement> replacements);

} // namespace quor::text
