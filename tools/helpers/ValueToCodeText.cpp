/*
 * Formats a number as a source-code literal, choosing between an integer, a double with a decimal
 * point and a float with an "f" suffix.
 */
#include "tools/helpers/ValueToCodeText.h"

#include "tools/helpers/SaturatingConversions.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace sigex::Types
{

juce::String valueToCodeText (const juce::var& value, ID typeId)
{
    if (typeId != ID::Float && typeId != ID::Double)
        return juce::String (quor::toInt64Saturating (value));

    const double d = quor::parser_text::toDouble (value);
    juce::String text;

    if (! std::isfinite (d))
        text = juce::String (d);
    else
    {
        const double integerPart = std::trunc (d);
        const double fraction = d - integerPart;
        // 12.0004 counts as an integer and becomes "12.0", while 5.0004 keeps its digits because
        // it is not above 10.
        const bool nearlyInteger = fraction == 0.0 || (std::abs (d) > 10.0 && std::abs (fraction) < 0.001);

        // The limit keeps the cast to a 64-bit integer well inside its range; larger values are
        // written from the double.
        if (nearlyInteger && std::abs (integerPart) < 9.0e15)
            text = juce::String ((juce::int64) integerPart) + ".0";
        else
        {
            text = juce::String (d);

            // With an exponent the trailing zeros belong to it: trimming "1.5e20" would give
            // "1.5e2".
            if (text.containsChar ('.') && ! text.containsAnyOf ("eE"))
                text = text.trimCharactersAtEnd ("0");
        }
    }

    return typeId == ID::Float ? text + "f" : text;
}

} // namespace sigex::Types
