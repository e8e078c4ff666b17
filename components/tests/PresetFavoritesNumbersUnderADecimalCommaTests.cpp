// A host may run the plug-in under its user's locale, where LC_NUMERIC has a decimal comma
// (de_DE.UTF-8): the favourites reader refuses a number beyond a double's range as it does
// under the "C" locale. Its check read the number with std::strtod, which stops at the point
// there, so "1.5e400" passed as 1.
#include "components/presets/PresetFavoritesReader.h"

#include "quor_test/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::preset_favorites_decimal_comma_tests
{
namespace
{
juce::String outcome (const std::string& text)
{
    const auto r = PresetFavoritesReader::read (text.data(), text.size(), 100);
    return r.error.isEmpty() ? "read " + juce::String ((int) r.entries.size()) + " entries" : r.error;
}

TEST (PresetFavoritesUnderADecimalComma, NumbersAreCheckedAsUnderTheCLocale)
{
    const std::vector<std::string> texts = {
        R"({"A":{"Favorite":true,"Rating":1.5e400}})",
        R"({"A":{"Favorite":true,"Rating":-0.5e309}})",
        R"({"A":{"Favorite":true,"Rating":0.5}})",
        R"({"A":{"Favorite":false,"Rating":2.5e-400}})",
    };

    std::vector<juce::String> inC;

    for (const auto& text : texts)
        inC.push_back (outcome (text));

    EXPECT_TRUE (inC[0].contains ("out of range")) << inC[0];
    EXPECT_EQ (inC[2], "read 1 entries");

    const test::ScopedDecimalCommaLocale decimalComma;

    if (! decimalComma.wasSwitched())
        GTEST_SKIP() << decimalComma.getProblem();

    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ (outcome (texts[i]), inC[i]) << texts[i];
}
} // namespace
} // namespace quor::preset_favorites_decimal_comma_tests
