// A host may run the plug-in under its user's locale, where LC_NUMERIC has a decimal comma
// (de_DE.UTF-8): a model file's numbers read as they read under the "C" locale. The reader
// handed their text to std::strtod, which stops at the point there: 0.25 read as 0 and 1.5e-3
// as 1, so every weight of a model lost its fraction.
#include "dsp_library/neural/ModelJson.h"

#include "quor_test/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <vector>

namespace quor::model_json_decimal_comma_tests
{
namespace
{
std::vector<double> readNumbers (const juce::String& json)
{
    juce::var parsed;
    const auto r = neural::ModelJson::parse (json, parsed);
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

    std::vector<double> numbers;

    if (const auto* values = parsed["weights"].getArray())
        for (const auto& v : *values)
            numbers.push_back ((double) v);

    return numbers;
}

TEST (ModelJsonUnderADecimalComma, NumbersReadAsUnderTheCLocale)
{
    const juce::String json = R"({"weights": [0.25, -1.5e-3, 12345678901234567890, 3.0E+2, 1e-320, 2.5e308, 7]})";
    const auto inC = readNumbers (json);
    ASSERT_EQ (inC.size(), 7u);
    EXPECT_EQ (inC[0], 0.25);
    EXPECT_EQ (inC[1], -1.5e-3);

    const test::ScopedDecimalCommaLocale decimalComma;

    if (! decimalComma.wasSwitched())
        GTEST_SKIP() << decimalComma.getProblem();

    const auto underDecimalComma = readNumbers (json);
    ASSERT_EQ (underDecimalComma.size(), inC.size());

    for (size_t i = 0; i < inC.size(); ++i)
        EXPECT_EQ (underDecimalComma[i], inC[i]) << "weight " << i;
}
} // namespace
} // namespace quor::model_json_decimal_comma_tests
