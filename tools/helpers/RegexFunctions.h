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

    /** What findMatchRangesWithin found, and why it stopped. */
    struct BoundedRanges
    {
        enum class Outcome
        {
            complete,       ///< every match of the text is in ranges
            invalidPattern, ///< the expression is not valid: no ranges
            tooComplex,     ///< the step budget ran out: the ranges found before
            tooManyMatches  ///< maxMatches were found: the first maxMatches
        };

        juce::Array<juce::Range<int>> ranges;
        Outcome outcome = Outcome::complete;
    };

    /** The character ranges of successive non-empty matches, as a global ECMAScript search
        finds them (each search continues after the last match, anchors and word boundaries
        see the text before it), stopping at the first empty match. Matched by the bounded
        matcher (tools/regex/BoundedRegex.h) over the text's UTF-8 bytes, so it never throws
        and always ends: all searches of one call share stepBudget steps (about 10 ns each),
        and at most maxMatches ranges are collected. A match edge inside a multi-byte
        character is moved out to the whole character. For interactive searches of large
        texts, such as the code editor's find bar. */
    static BoundedRanges findMatchRangesWithin (const juce::String& expression, const juce::String& text,
                                                juce::int64 stepBudget, int maxMatches);
};

} // namespace quor
