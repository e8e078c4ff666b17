// libFuzzer entry for the reader of numbers on programs' command lines (quor::argument_number):
// the bytes, when they are well-formed UTF-8 without a zero byte (what utf8::readArguments lets
// through), are an option's value. Checked against the C library's reader:
// - the text is a number exactly when, blanks around it aside, it is made of digits, signs,
//   points and exponent letters and std::strtod reads all of it;
// - a number from minimum to maximum is the double std::strtod gives, and a whole one also
//   when it has no fraction; a refused text leaves the value as it was;
// - every refusal starts with the option's name.
// Any other outcome is a finding.
//
//   ./quor-argument-number-fuzzer -max_total_time=600 /tmp/argument-number-fuzz tools/fuzz/seeds/argument-number

#include "tools/text/ArgumentNumber.h"
#include "tools/text/Utf8.h"

#define QUOR_FUZZ_DEFAULT_FLAGS "-timeout=5", "-max_len=4096"
#include "tools/fuzz/FuzzTimeout.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
/** The C library's answer: the nearest double, or nothing when the text is no number. */
bool readByStrtod (const juce::String& text, double& value)
{
    const auto trimmed = text.trim().toStdString();

    if (trimmed.empty() || trimmed.find_first_not_of ("0123456789+-.eE") != std::string::npos)
        return false;

    char* end = nullptr;
    value = std::strtod (trimmed.c_str(), &end);
    return end == trimmed.c_str() + trimmed.size();
}

void check (const juce::String& text, double minimum, double maximum)
{
    double expected = 0.0;
    const bool isNumber = readByStrtod (text, expected);
    const bool inRange = isNumber && std::isfinite (expected) && expected >= minimum && expected <= maximum;

    if (quor::argument_number::isDecimalNumber (text) != isNumber)
        __builtin_trap();

    double value = -7.0;
    const auto r = quor::argument_number::read ("--x", text, minimum, maximum, value);

    if (r.wasOk() != inRange || (r.wasOk() ? value != expected : value != -7.0) || (r.failed() && ! r.getErrorMessage().startsWith ("--x ")))
        __builtin_trap();

    juce::int64 whole = -7;
    const auto w = quor::argument_number::readWhole ("--n", text, (juce::int64) minimum, (juce::int64) maximum, whole);
    const bool isWhole = inRange && expected == std::floor (expected);

    if (w.wasOk() != isWhole || (w.wasOk() ? (double) whole != expected : whole != -7) || (w.failed() && ! w.getErrorMessage().startsWith ("--n ")))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;

    if (size > 0 && std::memchr (data, 0, size) != nullptr)
        return 0;

    if (quor::utf8::toText (data, size, text).failed())
        return 0;

    check (text, -1000000.0, 1000000.0);
    check (text, 0.0, 4294967296.0);
    return 0;
}
