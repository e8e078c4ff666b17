// A number on a program's command line is read whole: a text that is not one decimal number
// is refused with the argument's name, where reading the number at its start took "12abc" as
// 12, "1-2" as 1 and "" or "-" as 0; a number outside the range (infinity and one beyond
// every double among them) is refused with the range.
#include "tools/text/ArgumentNumber.h"

#include <gtest/gtest.h>

#include <limits>

namespace argument_number_tests
{
using namespace quor;

// Runs each malformed text through both readers. The outputs are preset to 7, so a reader that
// wrote a partly read number before failing would show.
TEST (ArgumentNumber, TextsThatAreNotOneDecimalNumberAreRefusedNamingTheArgument)
{
    for (const auto* text : { "", " ", "-", "+", ".", "-.", "e5", "1e", "1e+", "1.2.3", "1-2", "1e5e5", "12abc", "0x10", "1,5",
                              "nan", "NaN", "inf", "-inf", "infinity", "1 2", "--5", "5%", "\xc2\xb2" })
    {
        SCOPED_TRACE (juce::String ("'") + text + "'");
        double value = 7.0;
        // The list ends with a text of non-ASCII bytes, so the texts are passed through fromUTF8
        // to reach the reader and the expected message alike.
        const auto r = argument_number::read ("--rate", juce::String::fromUTF8 (text), -1.0e9, 1.0e9, value);
        EXPECT_EQ (r.getErrorMessage(), "--rate needs a number, not '" + juce::String::fromUTF8 (text) + "'");
        EXPECT_EQ (value, 7.0) << "the value is kept";

        juce::int64 whole = 7;
        const auto w = argument_number::readWhole ("--block", juce::String::fromUTF8 (text), (juce::int64) -1000, (juce::int64) 1000, whole);
        EXPECT_EQ (w.getErrorMessage(), "--block needs a whole number, not '" + juce::String::fromUTF8 (text) + "'");
        EXPECT_EQ (whole, 7);
    }
}

// EXPECT_EQ compares exactly, so a result one step away from the nearest double fails. The rows
// also fix that leading zeros don't mean octal ("007" is 7), that spaces around the number are
// accepted though "1 2" is not, and that a tiny exponent underflows to 0 without an error.
TEST (ArgumentNumber, DecimalNumbersReadAsTheNearestDouble)
{
    const struct { const char* text; double expected; } rows[] = {
        { "0", 0.0 }, { "-0", 0.0 }, { "+5", 5.0 }, { "007", 7.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "-2.25", -2.25 },
        { "1e3", 1000.0 }, { "1E+3", 1000.0 }, { "2.5e-1", 0.25 }, { " 48000 ", 48000.0 }, { "1e-99999999999", 0.0 },
        { "0.1", 0.1 }, { "5e-324", 5.0e-324 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // No row expects -1, so a reader that succeeds without writing is caught.
        double value = -1.0;
        EXPECT_TRUE (argument_number::read ("--x", row.text, -1.0e6, 1.0e6, value).wasOk());
        EXPECT_EQ (value, row.expected);
    }
}

// These texts are well-formed numbers, so they must get the range message and not "needs a
// number", even where the value overflows a double, as "1e309" does.
TEST (ArgumentNumber, NumbersOutsideTheRangeAreRefusedWithTheRange)
{
    for (const auto* text : { "-1", "0", "7999.99", "768000.5", "1e309", "-1e309", "99999999999999999999", "1e99999999999", "-1e99999999999" })
    {
        SCOPED_TRACE (text);
        double value = 44100.0;
        const auto r = argument_number::read ("--rate", text, 8000.0, 768000.0, value);
        // The message repeats the argument's own text, so "1e309" appears as typed and not as
        // infinity.
        EXPECT_EQ (r.getErrorMessage(), juce::String ("--rate must be between 8000 and 768000, not ") + text);
        EXPECT_EQ (value, 44100.0);
    }

    double value = 0.0;
    EXPECT_TRUE (argument_number::read ("--rate", "8000", 8000.0, 768000.0, value).wasOk()) << "the ends are in the range";
    EXPECT_TRUE (argument_number::read ("--rate", "768000", 8000.0, 768000.0, value).wasOk());
    EXPECT_EQ (value, 768000.0);
    // The widest finite range still accepts 1e308, which lies below the largest double of about
    // 1.8e308.
    EXPECT_TRUE (argument_number::read ("--x", "1e308", std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max(), value).wasOk());
}

// The range is judged before wholeness: "0.5" lies below 1 and gets the range message, while "2.5"
// is in range and is refused as not whole. What counts is the value and not the spelling, so "1e3"
// and "2.0" pass.
TEST (ArgumentNumber, AWholeNumberIsNeverRounded)
{
    const struct { const char* text; const char* message; int expected; } rows[] = {
        { "512", "", 512 }, { "1e3", "", 1000 }, { "65536", "", 65536 }, { "1", "", 1 }, { "2.0", "", 2 },
        { "2.5", "--block needs a whole number, not '2.5'", 0 },
        { "0.5", "--block must be between 1 and 65536, not 0.5", 0 },
        { "0", "--block must be between 1 and 65536, not 0", 0 },
        { "65537", "--block must be between 1 and 65536, not 65537", 0 },
        { "99999999999999999999", "--block must be between 1 and 65536, not 99999999999999999999", 0 },
        { "-1", "--block must be between 1 and 65536, not -1", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // Refused rows expect 0, which is this starting value left untouched.
        int value = 0;
        const auto r = argument_number::readWhole ("--block", row.text, 1, 65536, value);
        EXPECT_EQ (r.getErrorMessage(), row.message);
        EXPECT_EQ (value, row.expected);
    }

    juce::int64 big = 0;
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold, so a reader that went
    // through a 32-bit integer would lose it.
    EXPECT_TRUE (argument_number::readWhole ("--part-size", "4294967296", (juce::int64) 1, (juce::int64) 1 << 50, big).wasOk());
    EXPECT_EQ (big, (juce::int64) 1 << 32);
}
} // namespace argument_number_tests
