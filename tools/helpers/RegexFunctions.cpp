/*
 * Runs ECMAScript searches through two matchers. Most functions compile a std::wregex on each call
 * and turn an exception, whether from compiling or matching, into an empty result.
 * findMatchRangesWithin instead runs BoundedRegex over UTF-8 bytes under one step budget and
 * converts the byte offsets back to characters. Both range walks resume at the end of the last
 * match and stop at an empty one, which would not move them forward.
 */
#include "RegexFunctions.h"

#include "tools/regex/BoundedRegex.h"

#include <optional>
#include <regex>

namespace quor
{

namespace regex_functions_detail
{
// wchar_t is 32 bits here, so one element is one code point, as in juce::String.
std::optional<std::wregex> compile (const juce::String& expression)
{
    // std::regex_error derives from std::exception, so a malformed pattern ends as nullopt, which
    // the callers treat as no match.
    try
    {
        return std::wregex (expression.toWideCharPointer(), std::regex_constants::ECMAScript);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

juce::String toString (const std::wssub_match& m)
{
    return m.matched ? juce::String (m.str().c_str()) : juce::String();
}
} // namespace regex_functions_detail

bool RegexFunctions::matchesWildcard (const juce::String& expression, const juce::String& text)
{
    const auto re = regex_functions_detail::compile (expression);

    if (! re)
        return false;

    // Matching can throw as well, for instance when std::regex gives up on a pattern as too
    // complex.
    try
    {
        const std::wstring t (text.toWideCharPointer());
        return std::regex_search (t, *re);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

juce::StringArray RegexFunctions::getFirstMatch (const juce::String& expression, const juce::String& text)
{
    juce::StringArray result;
    const auto re = regex_functions_detail::compile (expression);

    if (! re)
        return result;

    try
    {
        // The match results hold iterators into t, so it must be a named string that outlives
        // them.
        const std::wstring t (text.toWideCharPointer());
        std::wsmatch m;

        if (std::regex_search (t, m, *re))
            for (size_t i = 0; i < m.size(); ++i)
                result.add (regex_functions_detail::toString (m[i]));
    }
    catch (const std::exception&)
    {
        result.clear();
    }

    return result;
}

juce::StringArray RegexFunctions::findAllMatches (const juce::String& expression, const juce::String& text, int groupIndex)
{
    juce::StringArray result;
    const auto re = regex_functions_detail::compile (expression);

    if (! re || groupIndex < 0)
        return result;

    try
    {
        const std::wstring t (text.toWideCharPointer());

        // The iterator steps past empty matches by itself, so this walk goes on where
        // findMatchRanges stops: "a*" on "ba" gives "", "a" and "".
        for (std::wsregex_iterator it (t.begin(), t.end(), *re), end; it != end; ++it)
            if ((size_t) groupIndex < it->size())
                result.add (regex_functions_detail::toString ((*it)[(size_t) groupIndex]));
    }
    catch (const std::exception&)
    {
        // Drops the matches collected before the exception, so a caller never gets a partial list.
        result.clear();
    }

    return result;
}

juce::Array<juce::Range<int>> RegexFunctions::findMatchRanges (const juce::String& expression, const juce::String& text)
{
    juce::Array<juce::Range<int>> ranges;
    const auto re = regex_functions_detail::compile (expression);

    if (! re)
        return ranges;

    try
    {
        const std::wstring t (text.toWideCharPointer());
        size_t offset = 0;

        // Each match is placed by its own position (not by searching its text
        // again, which would find an earlier equal text), and the search goes on
        // in the whole text so that anchors and lookarounds see what precedes it.
        while (offset <= t.size())
        {
            std::wsmatch m;
            // The flag promises a readable character before the start, which is true only once
            // offset is above 0. With it, "^a" on "aa" gives one range, not two.
            const auto flags = offset > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;

            if (! std::regex_search (t.begin() + (std::ptrdiff_t) offset, t.end(), m, *re, flags) || m.length (0) == 0)
                break;

            // position() counts from where this search began: offset 3 and position 2 give 5.
            const auto start = (int) offset + (int) m.position (0);
            const auto range = juce::Range<int>::withStartAndLength (start, (int) m.length (0));
            ranges.add (range);
            offset = (size_t) range.getEnd();
        }
    }
    catch (const std::exception&)
    {
        ranges.clear();
    }

    return ranges;
}

namespace
{
/** Counts characters (UTF-8 lead bytes) from one byte offset to a later one, walking forwards only. */
struct ByteToCharacter
{
    explicit ByteToCharacter (const std::string& t) : text (t) {}

    // Offsets must not decrease between calls: counting resumes at position, so all matches
    // together cost one pass over the text. Rounding down stops at position, rounding up at the
    // next lead byte or the end. In "aéb" (four bytes) byte 2 lies inside the "é" and gives 1
    // rounded down, 2 rounded up.
    int characterAt (size_t byte, bool roundUp)
    {
        byte = std::min (byte, text.size());

        if (roundUp)
            while (byte < text.size() && isContinuation (text[byte]))
                ++byte;
        else
            while (byte > position && isContinuation (text[byte]))
                --byte;

        for (; position < byte; ++position)
            if (! isContinuation (text[position]))
                ++characters;

        return characters;
    }

    // UTF-8 continuation bytes are 0x80 to 0xbf; every other byte is counted as a character.
    static bool isContinuation (char c) noexcept { return (static_cast<unsigned char> (c) & 0xc0) == 0x80; }

    const std::string& text;
    size_t position = 0;
    int characters = 0;
};
} // namespace

RegexFunctions::BoundedRanges RegexFunctions::findMatchRangesWithin (const juce::String& expression, const juce::String& text,
                                                                    juce::int64 stepBudget, int maxMatches)
{
    BoundedRanges result;
    const BoundedRegex re (std::string (expression.toRawUTF8(), expression.getNumBytesAsUTF8()));

    if (! re.isValid())
    {
        result.outcome = BoundedRanges::Outcome::invalidPattern;
        return result;
    }

    const std::string bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    BoundedRegex::Budget budget;
    budget.stepsLeft = stepBudget;
    BoundedRegex::Match m;
    ByteToCharacter characters (bytes);
    size_t from = 0;

    for (;;)
    {
        const auto status = re.search (bytes.data(), bytes.size(), from, m, budget);

        if (status == BoundedRegex::Status::tooComplex)
        {
            result.outcome = BoundedRanges::Outcome::tooComplex;
            break;
        }

        // The outcome stays complete here, also when an empty match ends the walk.
        if (status == BoundedRegex::Status::noMatch || m.groups.empty() || m.groups[0].second <= m.groups[0].first)
            break;

        // Checked only after a further match was found, so a text with exactly maxMatches matches
        // still reports complete.
        if (result.ranges.size() >= maxMatches)
        {
            result.outcome = BoundedRanges::Outcome::tooManyMatches;
            break;
        }

        // Start is converted before end because the counter only walks forwards.
        const auto start = characters.characterAt ((size_t) m.groups[0].first, false);
        const auto end = characters.characterAt ((size_t) m.groups[0].second, true);
        result.ranges.add ({ start, end });
        from = (size_t) m.groups[0].second;
    }

    return result;
}

} // namespace quor
