#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Search and capture helpers over regular expressions in the ECMAScript grammar
    (as std::regex reads it), used by file filters, code-editor searches,
    settings and sample-map tools.

    A malformed expression never throws: it simply matches nothing. Positions
    and lengths are in characters (code points) of the juce::String.

    Stateless; the expression is compiled on every call, so keep these off the
    audio thread.
*/
struct RegexFunctions
{
    /** True when the expression matches anywhere in the text (a search, not a full match). */
    static bool matchesWildcard (const juce::String& expression, const juce::String& text);

    /** The first match followed by each of its capture groups (empty text for a
        group that took no part); empty when nothing matches. */
    static juce::StringArray getFirstMatch (const juce::String& expression, const juce::String& text);

    /** The text of the given group (0: the whole match) of every non-overlapping
        match, left to right; matches without that group are left out. */
    static juce::StringArray findAllMatches (const juce::String& expression, const juce::String& text, int groupIndex = 0);

    /** The character ranges of successive non-empty matches, left to right. The
        walk stops at the first empty match. */
    static juce::Array<juce::Range<int>> findMatchRanges (const juce::String& expression, const juce::String& text);
};

} // namespace quor
