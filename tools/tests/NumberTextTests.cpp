// Numbers written and read in printf's and strtod's notations, as the "C" locale has them,
// whatever LC_NUMERIC the process runs under: under the "C" locale character for character
// what std::snprintf writes and what std::strtod reads, and the same under a locale with a
// decimal comma (de_DE.UTF-8), where those two write "0,5" and read "0.5" as 0.
#include "tools/text/NumberText.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace number_text_tests
{

using namespace quor;
using number_text::Notation;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

const char* conversionOf (Notation notation)
{
    return notation == Notation::fixed ? "%.*f" : notation == Notation::scientific ? "%.*e" : "%.*g";
}

/** What std::snprintf writes for the same conversion, under the locale in force. */
std::string printed (double value, Notation notation, int precision, size_t size = 1200)
{
    std::vector<char> buffer (juce::jmax ((size_t) 1, size));
    const auto length = std::snprintf (buffer.data(), size, conversionOf (notation), precision, value);
    return std::to_string (length) + ":" + std::string (size > 0 ? buffer.data() : "");
}

std::string written (double value, Notation notation, int precision, size_t size = 1200)
{
    std::vector<char> buffer (juce::jmax ((size_t) 1, size));
    const auto length = number_text::write (buffer.data(), size, value, notation, precision);
    return std::to_string (length) + ":" + std::string (size > 0 ? buffer.data() : "");
}

std::vector<double> values()
{
    std::vector<double> v = { 0.0, -0.0, 0.5, -0.5, 1.0, 0.1, 1.0 / 3.0, 123.456, -1234.5678, 1e-7, 1.5e-7, 5e-324, 2.2250738585072014e-308,
                              1e21, 1e300, 1.7976931348623157e308, -1.7976931348623157e308, 9007199254740993.0, 0.125, 2.5, 3.5, 1e15,
                              999999.5, 0.0001, 0.00001, 100000.0, 1000000.0, infinity, -infinity, notANumber, -notANumber };

    juce::Random random (20270103);

    while (v.size() < 400)
    {
        const auto bits = (juce::uint64) random.nextInt64();
        double d;
        std::memcpy (&d, &bits, sizeof (d));
        v.push_back (d);
    }

    return v;
}

const Notation notations[] = { Notation::fixed, Notation::scientific, Notation::general };
const int precisions[] = { 0, 1, 2, 3, 6, 15, 16, 17, 40, 300, -1 };

// Under the "C" locale (where every test program runs unless a test switches it) each
// conversion gives snprintf's text and length, cut as snprintf cuts it.
TEST (NumberText, WritesWhatSnprintfWritesUnderTheCLocale)
{
    ASSERT_STREQ (std::setlocale (LC_NUMERIC, nullptr), "C");

    for (const auto d : values())
        for (const auto notation : notations)
            for (const auto precision : precisions)
                EXPECT_EQ (written (d, notation, precision), printed (d, notation, precision))
                    << conversionOf (notation) << " " << precision << " of " << juce::String (d, 17);

    const size_t sizes[] = { 0, 1, 2, 5, 12 };

    for (const auto size : sizes)
        for (const auto d : { 1234.5678, -0.5, notANumber, 1e300 })
            EXPECT_EQ (written (d, Notation::fixed, 4, size), printed (d, Notation::fixed, 4, size)) << size << " for " << d;

    EXPECT_EQ (number_text::toString (0.5, Notation::fixed, 2), "0.50");
    EXPECT_EQ (number_text::toString (1e300, Notation::fixed, 0).length(), 301);
}

struct ReadOutcome
{
    double value;
    long used;

    bool operator== (const ReadOutcome& other) const
    {
        const auto sameValue = std::isnan (value) ? std::isnan (other.value) && std::signbit (value) == std::signbit (other.value)
                                                  : value == other.value && std::signbit (value) == std::signbit (other.value);
        return sameValue && used == other.used;
    }
};

std::ostream& operator<< (std::ostream& out, const ReadOutcome& o)
{
    return out << juce::String (o.value, 17) << " from " << o.used << " characters";
}

ReadOutcome strtodRead (const std::string& text)
{
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);
    return { value, (long) (end - text.c_str()) };
}

ReadOutcome ourRead (const std::string& text)
{
    const char* end = nullptr;
    const auto value = number_text::read (text.c_str(), &end);
    return { value, (long) (end - text.c_str()) };
}

std::vector<std::string> textsToRead()
{
    std::vector<std::string> texts = {
        "0.5", "  -1.5e3x", "+.5", "-.5e-2", "1e", "1e+", "1e-x", "5.", ".", "-.", "", " ", "\t\n\v\f\r12", "abc", "1,5", "1.2.3", "12e3e4",
        "0x1p3", "0x1.8p1", "0X.8", "-0x10", "0x", "-0x", "0xg", "0x.", "0x-1", "0x+1", "-0XnAn2p5880", "0xinf", "0x.p1", "0XDp+-2", "0x1p-+2", "0x1.p1", "0x1p++1", "0x1p", "0x1p-", "0x1P+4z", "--5", "+-5", "-+5", "++5",
        "inf", "-Infinity", "INFINITY", "infinit", "in", "nan", "-nan", "NaN(12)", "nan(", "nan(x y)", "1e400", "-1e400", "1e-400", "-1e-400",
        "2e-324", "3e-324", "1e-310", "5e-324", "2.4703282292062328e-324", "2.4703282292062327e-324", "1.7976931348623157e308",
        "1.7976931348623159e308", "0.0001e310", "1000e-330", "0x1p2000", "-0x1p2000", "0x1p-2000", "0x0.0001p-1070", "0x1.fffffffffffffp1023",
        "0x1.fffffffffffffcp1023", "1e99999999999999999999", "1e-99999999999999999999", "0e99999", "0.000e-99999", "9007199254740993",
        "0.1", "123456.789e-3", "1.5 dB", "0.25%",
    };

    texts.push_back (std::string (400, '7'));
    texts.push_back ("0." + std::string (400, '0') + "1");
    texts.push_back (std::string (400, '0') + "1e-5");
    texts.push_back ("0." + std::string (330, '0') + "5e20");
    texts.push_back ("0x" + std::string (300, 'f'));
    texts.push_back ("0x0." + std::string (300, '0') + "1");
    return texts;
}

// Each text reads to strtod's value (an infinity or a zero beyond the range, a nan's sign)
// and as far as strtod reads it, and errno stays as it was.
TEST (NumberText, ReadsWhatStrtodReadsUnderTheCLocale)
{
    ASSERT_STREQ (std::setlocale (LC_NUMERIC, nullptr), "C");

    for (const auto& text : textsToRead())
    {
        errno = 0;
        const auto ours = ourRead (text);
        EXPECT_EQ (errno, 0) << text;
        EXPECT_EQ (ours, strtodRead (text)) << text.substr (0, 40);
    }

    EXPECT_EQ (number_text::read ("0.5"), 0.5);

    // Every double's shortest and longest texts read back to it.
    for (const auto d : values())
    {
        for (const auto notation : notations)
        {
            const auto text = number_text::toString (d, notation, 17).toStdString();
            EXPECT_EQ (ourRead (text), strtodRead (text)) << text;
        }
    }
}

// Under a locale with a decimal comma, where std::snprintf writes "0,5" and std::strtod reads
// "0.5" as 0, the texts and values are those of the "C" locale.
TEST (NumberText, GivesTheCLocaleTextsUnderADecimalComma)
{
    struct Written { double d; Notation notation; int precision; std::string text; };
    std::vector<Written> writes;

    for (const auto d : values())
        for (const auto notation : notations)
            for (const auto precision : { 0, 3, 6, 17 })
                writes.push_back ({ d, notation, precision, written (d, notation, precision) });

    std::vector<std::pair<std::string, ReadOutcome>> reads;

    for (const auto& text : textsToRead())
        reads.emplace_back (text, ourRead (text));

    const test::ScopedDecimalCommaLocale decimalComma;

    if (! decimalComma.wasSwitched())
        GTEST_SKIP() << decimalComma.getProblem();

    ASSERT_EQ (printed (0.5, Notation::general, 6), "3:0,5") << "the locale writes a decimal comma";
    ASSERT_EQ (std::strtod ("0.5", nullptr), 0.0) << "the locale stops reading at a point";

    for (const auto& w : writes)
        EXPECT_EQ (written (w.d, w.notation, w.precision), w.text) << conversionOf (w.notation) << " " << w.precision;

    for (const auto& [text, outcome] : reads)
        EXPECT_EQ (ourRead (text), outcome) << text.substr (0, 40);
}

// Texts are written and read where a thread must not allocate (a script error raised on the
// audio thread writes its numbers): neither allocates.
TEST (NumberText, WritesAndReadsWithoutAllocating)
{
    const auto texts = textsToRead();
    char buffer[64];
    double sum = 0.0;

    {
        const test::ScopedAllocationCounter counter;

        for (const auto& text : texts)
            sum += std::isfinite (number_text::read (text.c_str())) ? 1.0 : 0.0;

        for (const auto notation : notations)
            sum += number_text::write (buffer, sizeof (buffer), 1e300, notation, 300);

        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    EXPECT_GT (sum, 0.0);
}

} // namespace number_text_tests
