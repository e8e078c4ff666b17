#include "tools/text/ValueTextReading.h"

namespace quor
{

bool isWholeNumber (const juce::String& text, const juce::String& unit)
{
    const auto t = text.trim();
    const auto n = t.length();
    const auto digitAt = [&t, n] (int i) { return i < n && juce::CharacterFunctions::isDigit (t[i]); };
    int i = 0, digits = 0;

    if (i < n && (t[i] == '-' || t[i] == '+'))
        ++i;

    for (; digitAt (i); ++i)
        ++digits;

    if (i < n && t[i] == '.')
        for (++i; digitAt (i); ++i)
            ++digits;

    if (digits == 0)
        return false;

    if (i < n && (t[i] == 'e' || t[i] == 'E'))
    {
        ++i;

        if (i < n && (t[i] == '-' || t[i] == '+'))
            ++i;

        if (! digitAt (i))
            return false;

        while (digitAt (i))
            ++i;
    }

    const auto rest = t.substring (i).trimStart();
    return rest.isEmpty() || (unit.trim().isNotEmpty() && rest.equalsIgnoreCase (unit.trim()));
}

} // namespace quor
