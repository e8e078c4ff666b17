// A host may run the plug-in under its user's locale, where LC_NUMERIC has a decimal comma
// (de_DE.UTF-8): the numbers the script API writes keep the point they have under the "C"
// locale. Engine.doubleToString, the ISO 8601 seconds, the web view's zoom script and a
// buffer's text in a script error wrote "0,50", "07,250" and "1,5" there.
#include "scripting/api_objects/EngineConversions.h"
#include "scripting/content/WebViewData.h"
#include "scripting_base/engine/ScriptErrorText.h"

#include "quor_test/DecimalCommaLocale.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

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
// The command-line runner prints numbers as JavaScript does under every environment: it never
// takes the user's locale from the environment (it calls no setlocale), so LC_ALL=de_DE.UTF-8
// prints the point as LC_ALL=C does.
TEST (ScriptNumberTextUnderADecimalComma, TheRunnerPrintsTheSameNumbersUnderAGermanEnvironment)
{
    const auto folder = test::createUniqueTemporaryFolder ("runner_numbers");
    const auto script = folder.getChildFile ("numbers.js");
    ASSERT_TRUE (script.replaceWithText ("print(0.1 + 0.2, 1.5e-7, -2.5, 1e21, 0.000001, 123456.789);\n"));

    const auto run = [&] (const char* locale)
    {
        juce::String output;
        EXPECT_EQ (test::runProgram ({ "env", juce::String ("LC_ALL=") + locale, QUOR_SCRIPT_RUNNER, script.getFullPathName() }, &output), 0)
            << output;
        return output;
    };

    const auto inC = run ("C");
    EXPECT_EQ (inC.trim(), "0.30000000000000004 1.5e-7 -2.5 1e+21 0.000001 123456.789");

    // LOCPATH, set while the locale is in place, reaches the runner with the environment.
    const test::ScopedDecimalCommaLocale decimalComma;

    if (! decimalComma.wasSwitched())
        GTEST_SKIP() << decimalComma.getProblem();

    EXPECT_EQ (run ("de_DE.UTF-8"), inC);
}
} // namespace
} // namespace quor::script_number_text_tests
