#include "tools/text/ValueTextReading.h"

namespace quor
{

bool isWholeNumber (const juce::String& text, const juce::String& unit)
{
    // One walk of a character pointer: indexing a juce::String counts from its start each
    // time, which made a long text quadratic. The text ends in a zero, which is no digit.
    const auto t = text.trim();
    auto p = t.getCharPointer();
    const auto isDigit = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isDigit (c); };
    int digits = 0;

    if (*p == '-' || *p == '+')
        ++p;

    for (; isDigit (*p); ++p)
        ++digits;

    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            ++digits;

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        if (! isDigit (*p))
            return false;

        while (isDigit (*p))
            ++p;
    }

    const auto rest = juce::String (p).trimStart();
    return rest.isEmpty() || (unit.trim().isNotEmpty() && rest.equalsIgnoreCase (unit.trim()));
}

juce::String withDecimalPoint (const juce::String& typed)
{
    const auto comma = typed.indexOfChar (',');

    if (comma < 0 || typed.containsChar ('.') || typed.indexOfChar (comma + 1, ',') >= 0
        || ! juce::CharacterFunctions::isDigit (typed[comma + 1]))
        return typed;

    return typed.replaceSection (comma, 1, ".");
}

} // namespace quor
