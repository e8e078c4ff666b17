// A host may run the plug-in under its user's locale, where LC_NUMERIC has a decimal comma
// (de_DE.UTF-8): the numbers the script API writes keep the point they have under the "C"
// locale. Engine.doubleToString, the ISO 8601 seconds, the web view's zoom script and a
// buffer's text in a script error wrote "0,50", "07,250" and "1,5" there.
#include "scripting/api_objects/EngineConversions.h"
#include "scripting/content/WebViewData.h"
#include "scripting_base/engine/ScriptErrorText.h"

#include "quor_test/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace quor::script_number_text_tests
{
namespace
{
struct Row
{
    const char* what;
    std::function<juce::String()> text;
};

juce::String fixedInErrorText (double value, int decimals)
{
    ScriptErrorText text;
    text.appendFixed (value, decimals);
    return text.toString();
}

TEST (ScriptNumberTextUnderADecimalComma, TheScriptTextsAreTheCLocaleTexts)
{
    const juce::Time moment (2024, 1, 29, 13, 5, 7, 250, false);

    const Row rows[] = {
        { "doubleToString (0.5, 2)", [] { return EngineConversions::doubleToString (0.5, 2); } },
        { "doubleToString (-1234.5678, 3)", [] { return EngineConversions::doubleToString (-1234.5678, 3); } },
        { "doubleToString (0.1, 0)", [] { return EngineConversions::doubleToString (0.1, 0); } },
        { "doubleToString (1.5e-7, 0)", [] { return EngineConversions::doubleToString (1.5e-7, 0); } },
        { "doubleToString (nan, 0)", [] { return EngineConversions::doubleToString (std::numeric_limits<double>::quiet_NaN(), 0); } },
        { "formatIso8601, with dividers", [&] { return EngineConversions::formatIso8601 (moment, true); } },
        { "formatIso8601, without", [&] { return EngineConversions::formatIso8601 (moment, false); } },
        { "buildZoomScript (1.5)", [] { return WebViewData::buildZoomScript (true, 1.5, 0, 0); } },
        { "buildZoomScript (0.8333333333)", [] { return WebViewData::buildZoomScript (true, 0.8333333333, 0, 0); } },
        { "ScriptErrorText::appendFixed (0.125, 3)", [] { return fixedInErrorText (0.125, 3); } },
        { "ScriptErrorText::appendFixed (-7.5, 1)", [] { return fixedInErrorText (-7.5, 1); } },
    };

    std::vector<juce::String> inC;

    for (const auto& row : rows)
        inC.push_back (row.text());

    EXPECT_EQ (inC[0], "0.50");
    EXPECT_EQ (inC[5].substring (0, 23), "2024-02-29T13:05:07.250");
    EXPECT_EQ (inC[7], "document.body.style.zoom = 1.5;");

    const test::ScopedDecimalCommaLocale decimalComma;

    if (! decimalComma.wasSwitched())
        GTEST_SKIP() << decimalComma.getProblem();

    for (size_t i = 0; i < std::size (rows); ++i)
        EXPECT_EQ (rows[i].text(), inC[i]) << rows[i].what;
}
} // namespace
} // namespace quor::script_number_text_tests
