#include "tools/helpers/ValueToCodeText.h"

#include <gtest/gtest.h>

using sigex::Types::ID;
using sigex::Types::valueToCodeText;

TEST (ValueToCodeText, NumbersBecomeTheirSourceCodeText)
{
    struct Case { double value; ID type; const char* text; };
    const Case cases[] = {
        { 60.0, ID::Double, "60.0" },
        { 0.5, ID::Double, "0.5" },
        { 0.5, ID::Float, "0.5f" },
        { -2.0, ID::Float, "-2.0f" },
        { 12.0004, ID::Double, "12.0" },    // above 10 with a fraction below 0.001
        { -12.9996, ID::Double, "-12.9996" },
        { 9.0004, ID::Double, "9.0004" },   // not above 10: in full
        { 1.25, ID::Integer, "1" },
        { -7.9, ID::Integer, "-7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (valueToCodeText (c.value, c.type), c.text) << c.value;

    EXPECT_EQ (valueToCodeText ((double) 0.1f, ID::Double), juce::String ((double) 0.1f).trimCharactersAtEnd ("0"));
}

// A value may come as text (a property read from XML): one whose exponent an int cannot hold
// gives the text of 0, as parser_text reads it, where JUCE's reader wrapped the exponent.
TEST (ValueToCodeText, ANumberTextWithAnExponentBeyondAnIntGivesTheTextOfZero)
{
    for (auto type : { ID::Double, ID::Float })
    {
        EXPECT_EQ (valueToCodeText ("1e4294967306", type), valueToCodeText ("0", type)) << (int) type;
        EXPECT_EQ (valueToCodeText ("0.5", type), valueToCodeText (0.5, type)) << (int) type;
    }
}
